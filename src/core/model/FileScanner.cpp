#include "core/model/FileScanner.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

namespace varnelle {

namespace {

// Folder extensions that mark a package on the volumes of Macs (compared without case).
const QSet<QString> &packageExtensions()
{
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
    if (slash == path.size() - 1 && path.size() > 1) {
        const QString trimmed = path.left(path.size() - 1);
        return lastComponent(trimmed);
    }
    return slash == 0 && path.size() == 1 ? path : path.mid(slash + 1);
}

} // namespace

bool FileScanner::isFolder(const QString &path)
{
    return QFileInfo(path).isDir();
}

bool FileScanner::isBundle(const QFileInfo &info)
{
    if (!info.isDir())
        return false;
    const QString suffix = info.suffix().toLower();
    return !suffix.isEmpty() && packageExtensions().contains(suffix);
}

bool FileScanner::isBundle(const QString &path)
{
    return isBundle(QFileInfo(path));
}

bool FileScanner::shouldTreatAsFile(const QString &path)
{
    const QFileInfo info(path);
    return !info.isDir() || isBundle(info);
}

bool FileScanner::isCurrent(const QString &subPath, const std::optional<QString> &of)
{
    if (!of)
        return false;
    return subPath.startsWith(*of + QLatin1Char('/'));
}

void FileScanner::scan(const QString &sourcePath, bool processFiles, bool processFolders, bool processSubfolders)
{
    if (shouldTreatAsFile(sourcePath)) {
        if (processFiles)
            createOneFile(sourcePath, QString(), true);
    } else {
        if (processFolders)
            createOneFolder(sourcePath, QString(), true);
        if (processSubfolders)
            deepScan(sourcePath, processFiles, processFolders);
    }
    if (cancelled())
        return;
    m_isSorting.store(true, std::memory_order_relaxed);
    fileList.sort(firstSortMode, secondSortMode, m_isCancelled);
}

void FileScanner::deepScan(const QString &sourcePath, bool includeFiles, bool includeFolders)
{
    const QString prefix = sourcePath.endsWith(QLatin1Char('/')) ? sourcePath : sourcePath + QLatin1Char('/');
    // Links are not followed: a link is yielded as itself and its target's contents are not entered.
    QDirIterator it(sourcePath, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    std::optional<QString> currentPackage;
    qint64 seen = 0;
    while (it.hasNext()) {
        const QString fullPath = it.next();
        if ((++seen % 64) == 0 && cancelled())
            return;
        const QFileInfo info = it.fileInfo();
        const QString name = info.fileName();
        if (name.startsWith(QLatin1Char('.')))
            continue;
        if (!fullPath.startsWith(prefix))
            continue;
        const QString relative = fullPath.mid(prefix.size());
        const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
        const QString relativeFolder = slash < 0 ? QString() : relative.left(slash);
        if (isCurrent(fullPath, currentPackage))
            continue;
        if (info.isSymLink()) {
            if (includeFiles)
                createOneFile(fullPath, relativeFolder, false);
            continue;
        }
        if (isBundle(info)) {
            if (includeFiles)
                createOneFile(fullPath, relativeFolder, false);
            currentPackage = fullPath;
        } else if (info.isDir()) {
            if (includeFolders)
                createOneFolder(fullPath, relativeFolder, false);
        } else if (includeFiles) {
            createOneFile(fullPath, relativeFolder, false);
        }
    }
}

void FileScanner::createOneFile(const QString &path, const QString &relativePath, bool isRoot,
                                std::optional<bool> isWritable)
{
    fileList.mutableFiles().push_back(
        std::make_shared<FileNode>(lastComponent(path), path, relativePath, isRoot, isWritable));
    m_currentTotalItemsScanned.fetch_add(1, std::memory_order_relaxed);
}

void FileScanner::createOneFolder(const QString &path, const QString &relativePath, bool isRoot,
                                  std::optional<bool> isWritable)
{
    fileList.mutableFiles().push_back(
        std::make_shared<FolderNode>(lastComponent(path), path, relativePath, isRoot, isWritable));
    m_currentTotalItemsScanned.fetch_add(1, std::memory_order_relaxed);
}

} // namespace varnelle
