/*
 * Turns one source path into nodes of the file list and then sorts that list. A scan first settles
 * whether the source counts as a file or a folder, adds a root node if that kind is wanted, and
 * walks a folder's contents only when subfolders are asked for. Root items and walked entries both
 * end in the same append, which also advances the progress counter. Sorting is a separate call, to
 * be made once the sources have been scanned, and both stages heed cancellation.
 */
#include "core/model/FileScanner.h"

#include "platform/Log.h"
#include "platform/files/DirectoryWalker.h"
#include "platform/files/FileAttributes.h"

#include <QSet>

#include <cstring>

namespace varnelle {

namespace {

// Folder extensions that mark a package on the volumes of Macs (compared without case).
const QSet<QString> &packageExtensions()
{
    // Entries must be in lower case, since the lookup lowers only the name's extension.
    static const QSet<QString> extensions = {
        QStringLiteral("app"),          QStringLiteral("bundle"),        QStringLiteral("framework"),
        QStringLiteral("plugin"),       QStringLiteral("kext"),          QStringLiteral("pkg"),
        QStringLiteral("mpkg"),         QStringLiteral("rtfd"),          QStringLiteral("pages"),
        QStringLiteral("numbers"),      QStringLiteral("key"),           QStringLiteral("photoslibrary"),
        QStringLiteral("photolibrary"), QStringLiteral("aplibrary"),     QStringLiteral("fcpbundle"),
        QStringLiteral("imovielibrary"), QStringLiteral("logicx"),       QStringLiteral("band"),
        QStringLiteral("xcodeproj"),    QStringLiteral("playground"),    QStringLiteral("scptd"),
        QStringLiteral("wdgt"),         QStringLiteral("saver"),         QStringLiteral("prefpane"),
        QStringLiteral("appex"),        QStringLiteral("docarchive"),    QStringLiteral("lproj_pkg"),
    };
    return extensions;
}

QString lastComponent(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return path;
    // A trailing slash is dropped before looking again, so "/a/b/" gives "b"; the root "/" is
    // returned whole, as it would otherwise have an empty name.
    if (slash == path.size() - 1 && path.size() > 1) {
        const QString trimmed = path.left(path.size() - 1);
        return lastComponent(trimmed);
    }
    return slash == 0 && path.size() == 1 ? path : path.mid(slash + 1);
}

} // namespace

bool FileScanner::isFolder(const QString &path)
{
    return FileAttributes::isDirectory(path);
}

bool FileScanner::hasPackageExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // No dot, or a dot at the very end, means there is no extension to look up.
    if (dot < 0 || dot == name.size() - 1)
        return false;
    return packageExtensions().contains(name.mid(dot + 1).toLower());
}

bool FileScanner::isBundle(const QString &path)
{
    // The name is tested first, so the disk is asked only about paths with a package extension.
    return hasPackageExtension(lastComponent(path)) && isFolder(path);
}

namespace {
bool treatedAsFile(const QString &path, bool isFolder)
{
    return !isFolder || FileScanner::hasPackageExtension(lastComponent(path));
}
} // namespace

bool FileScanner::shouldTreatAsFile(const QString &path)
{
    return treatedAsFile(path, isFolder(path));
}

bool FileScanner::isCurrent(const QString &subPath, const std::optional<QString> &of)
{
    if (!of)
        return false;
    // The added slash makes this a test for whole path components: "/a/b/c" lies under "/a/b", but
    // "/a/bc" does not, and neither does "/a/b" itself.
    return subPath.startsWith(*of + QLatin1Char('/'));
}

void FileScanner::scan(const QString &sourcePath, bool processFiles, bool processFolders, bool processSubfolders,
                       std::optional<bool> knownFolder)
{
    // A known kind spares asking the file system again. A package takes the file branch, so it is
    // governed by processFiles and is not walked even when subfolders are wanted.
    if (knownFolder ? treatedAsFile(sourcePath, *knownFolder) : shouldTreatAsFile(sourcePath)) {
        if (processFiles)
            createOneFile(sourcePath, QString(), true);
    } else {
        if (processFolders)
            createOneFolder(sourcePath, QString(), true);
        // Independent of processFolders: the contents can be listed without a node for the source
        // folder itself.
        if (processSubfolders)
            deepScan(sourcePath, processFiles, processFolders);
    }
}

void FileScanner::sortFileList()
{
    if (cancelled())
        return;
    m_isSorting.store(true, std::memory_order_relaxed);
    // A cancel during the sort leaves the list in the order the scan produced.
    fileList.sort(firstSortMode, secondSortMode, m_isCancelled);
}

void FileScanner::deepScan(const QString &sourcePath, bool includeFiles, bool includeFolders)
{
    // The walk never follows a link: a link is an item of its own, listed as a file, and its target's
    // contents are not entered. Packages are single items, so their contents are not walked at all;
    // hidden folders are walked, only the hidden item itself is left out.
    qint64 seen = 0;
    walkDirectory(
        sourcePath,
        [&](const DirectoryEntry &entry) {
            // Every entry counts, listed or not, and the cancel is asked at the 64th, 128th and so
            // on. Nodes added before a stop remain in the list.
            if ((++seen % 64) == 0 && cancelled())
                return WalkStep::stop;
            // Tested ahead of the kind, so a hidden file or folder gets no node under either flag.
            if (entry.name.startsWith(QLatin1Char('.')))
                return WalkStep::enter;
            if (entry.kind == FileKind::directory) {
                if (hasPackageExtension(entry.name)) {
                    if (includeFiles)
                        addNode<FileNode>(entry.name, entry.path, entry.relativeFolder, false, std::nullopt);
                    // Returned even when files are not wanted; otherwise the package's inner
                    // folders would turn up as items of their own.
                    return WalkStep::skipContents;
                }
                if (includeFolders)
                    addNode<FolderNode>(entry.name, entry.path, entry.relativeFolder, false, std::nullopt);
                // Entered whether or not the folder was listed, so files deeper down are found
                // with includeFolders off.
                return WalkStep::enter;
            }
            if (includeFiles)
                addNode<FileNode>(entry.name, entry.path, entry.relativeFolder, false, std::nullopt);
            return WalkStep::enter;
        },
        [](const QString &folder, int errorNumber) {
            ov_log("cannot list the folder %s: %s", qUtf8Printable(folder), std::strerror(errorNumber));
        });
}

template <typename NodeType>
void FileScanner::addNode(const QString &name, const QString &path, const QString &relativePath, bool isRoot,
                          std::optional<bool> isWritable)
{
    fileList.mutableFiles().push_back(std::make_shared<NodeType>(name, path, relativePath, isRoot, isWritable, fileList.context()));
    // Relaxed order is enough for a progress figure, but another thread must not take the count as
    // leave to read the nodes.
    m_currentTotalItemsScanned.fetch_add(1, std::memory_order_relaxed);
}

void FileScanner::createOneFile(const QString &path, const QString &relativePath, bool isRoot,
                                std::optional<bool> isWritable)
{
    // The name is worked out from the path here, while walked entries bring their own; the path
    // itself is stored unchanged.
    addNode<FileNode>(lastComponent(path), path, relativePath, isRoot, isWritable);
}

void FileScanner::createOneFolder(const QString &path, const QString &relativePath, bool isRoot,
                                  std::optional<bool> isWritable)
{
    addNode<FolderNode>(lastComponent(path), path, relativePath, isRoot, isWritable);
}

} // namespace varnelle
