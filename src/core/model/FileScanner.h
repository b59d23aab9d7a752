#pragma once

#include "core/model/FileList.h"

#include <QString>

#include <atomic>
#include <functional>
#include <optional>

namespace varnelle {

// Turns source paths into one flat, sorted list of nodes. One scanner serves one scan run, on one
// thread; the two progress figures may be read from any thread.
class FileScanner {
public:
    // The nodes and the list are made with the context.
    explicit FileScanner(const NodeContext &context = NodeContext::standard()) : fileList(context) {}

    FileList fileList;
    qint64 firstSortMode = 0;
    qint64 secondSortMode = 0;

    qint64 currentTotalItemsScanned() const { return m_currentTotalItemsScanned.load(std::memory_order_relaxed); }
    bool isSorting() const { return m_isSorting.load(std::memory_order_relaxed); }
    // Checked between items: a cancelled scan stops where it is (its result is then discarded).
    void setCancellationCheck(std::function<bool()> isCancelled) { m_isCancelled = std::move(isCancelled); }

    // Adds the source path itself (as a file or folder) and, for a folder when asked, everything
    // below it. Nothing is sorted here: see sortFileList(). `knownFolder`, when given, is whether the
    // path names a folder (isFolder()) as found just before, and it is not asked again.
    void scan(const QString &sourcePath, bool processFiles, bool processFolders, bool processSubfolders,
              std::optional<bool> knownFolder = std::nullopt);
    // Sorts everything gathered, once, after the last source path. Sorting after each path would give
    // the same order (the sort is stable and no key changes between two paths) at the cost of sorting
    // the whole list, and reading every node's keys, once per path.
    void sortFileList();
    // Everything below a source folder: hidden items are left out (not their contents), packages are
    // single items, and a symbolic link is an item of its own, never followed.
    void deepScan(const QString &sourcePath, bool includeFiles, bool includeFolders);
    void createOneFile(const QString &path, const QString &relativePath, bool isRoot,
                       std::optional<bool> isWritable = std::nullopt);
    void createOneFolder(const QString &path, const QString &relativePath, bool isRoot,
                         std::optional<bool> isWritable = std::nullopt);

    // A path that is not an existing folder (or is a package) is treated as one file.
    static bool shouldTreatAsFile(const QString &path);
    // An existing folder; a link to a folder counts as one (a source path may be such a link).
    static bool isFolder(const QString &path);
    // A folder shown as one document (an application, a bundle, a document package).
    static bool isBundle(const QString &path);
    // Whether an item of this name is a package when it is a folder.
    static bool hasPackageExtension(const QString &name);
    static bool isCurrent(const QString &subPath, const std::optional<QString> &of);

private:
    bool cancelled() const { return m_isCancelled && m_isCancelled(); }
    // The walk hands over the name it listed, so the node shares that text instead of cutting a copy
    // out of the path.
    template <typename NodeType>
    void addNode(const QString &name, const QString &path, const QString &relativePath, bool isRoot,
                 std::optional<bool> isWritable);

    std::atomic<qint64> m_currentTotalItemsScanned{0};
    std::atomic<bool> m_isSorting{false};
    std::function<bool()> m_isCancelled;
};

} // namespace varnelle
