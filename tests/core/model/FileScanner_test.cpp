/*
 * Exercises the scan that turns source paths into nodes and the sort that orders a list of nodes.
 * The scanner tests lay out real items in a temporary folder, scan them with switches for files,
 * folders and subfolders, and check the nodes as text or by the raw bytes of their paths. The
 * sorting tests build their nodes directly, without a scan, and compare the resulting order with
 * fixed lists or with a plain stable sort. Some also take the difference of a running per-thread
 * count of computed keys around a sort, or look into the shared metadata store, which must be
 * cleared first so that earlier fetches do not count.
 */
#include "core/model/FileScanner.h"
#include "core/model/SourceListData.h"
#include "metadata/volumes/VolumeChecker.h"
#include "metadata/coordinator/DataCoordinator.h"
#include "metadata/store/MetadataStorage.h"
#include "platform/FilePath.h"
#include "platform/files/FileAttributes.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <tuple>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace varnelle;
using varnelle::test::TempDir;
using varnelle::test::makeFile;
using varnelle::test::makeRawFile;
using varnelle::test::removeRawTree;

namespace {

// name -> relative path of every node, in list order.
QStringList describe(const FileList &list, const QString &root)
{
    // An entry is the path below root, a slash for a folder, the relative path in brackets, and
    // "root" for a source itself: folder b inside S/a reads "S/a/b/ [a]". The paths must lie under
    // root, because its length plus one for the separator is cut off without a check.
    QStringList result;
    for (const NodePtr &node : list.files())
        result << node->absolutePathRef().mid(root.size() + 1) + (node->isFolder() ? QStringLiteral("/") : QString()) +
                      QStringLiteral(" [") + node->relativePath() + (node->isRoot() ? QStringLiteral("] root") : QStringLiteral("]"));
    return result;
}

// Takes the name from the last section of the path, so "/d/x/a.jpg" is named "a.jpg" and the two
// cannot disagree. Nothing is created on disk; text modes can sort such nodes with no file behind
// them.
std::shared_ptr<FileNode> fileNode(const QString &path)
{
    return std::make_shared<FileNode>(path.section(QLatin1Char('/'), -1), path, QString(), true);
}

QStringList namesOf(const FileList &list)
{
    QStringList names;
    for (const NodePtr &node : list.files())
        names << node->name();
    return names;
}


} // namespace

// Scans one tree under several settings and compares whole lists, so an item too many fails as
// surely as one missing.
TEST(FileScanner, WhatASourceFolderContributes)
{
    TempDir dir;
    const QString s = dir.filePath(QStringLiteral("S"));
    makeFile(s + QStringLiteral("/a/b/c.jpg"));
    makeFile(s + QStringLiteral("/c.jpg"));
    // This file is in none of the expected lists, while the file in the hidden folder .cache is.
    // The folder .cache itself gets no entry, even with folders switched on.
    makeFile(s + QStringLiteral("/.DS_Store"));
    makeFile(s + QStringLiteral("/.cache/a.txt"));
    // The package must come out as the single file entry "S/Thing.app", without a trailing slash
    // and without inside.txt.
    makeFile(s + QStringLiteral("/Thing.app/Contents/inside.txt"));
    makeFile(dir.filePath(QStringLiteral("outside/secret.txt")));
    // A link to a folder found below a source is listed as an item and not followed: "S/link" has
    // no slash, and secret.txt must not turn up.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("outside")), s + QStringLiteral("/link")));
    ASSERT_TRUE(QFile::link(s + QStringLiteral("/c.jpg"), s + QStringLiteral("/filelink.jpg")));

    // Without subfolders the contents of S are left out altogether, even c.jpg directly inside it,
    // so files on and folders off then give an empty list. The order expected is by path without
    // regard to case, which puts "S/link" before "S/Thing.app".
    const struct {
        const char *name;
        bool files, folders, subfolders;
        QStringList expected;
    } rows[] = {
        {"everything", true, true, true,
         {"S/ [] root", "S/.cache/a.txt [.cache]", "S/a/ []", "S/a/b/ [a]", "S/a/b/c.jpg [a/b]", "S/c.jpg []",
          "S/filelink.jpg []", "S/link []", "S/Thing.app []"}},
        {"contents without the folder itself", true, false, true,
         {"S/.cache/a.txt [.cache]", "S/a/b/c.jpg [a/b]", "S/c.jpg []", "S/filelink.jpg []", "S/link []", "S/Thing.app []"}},
        {"folders only", false, true, true, {"S/ [] root", "S/a/ []", "S/a/b/ [a]"}},
        {"the folder alone", true, true, false, {"S/ [] root"}},
        {"nothing", true, false, false, {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Scans add to the scanner's list, so a scanner shared between rows would carry one row's
        // nodes into the next.
        FileScanner scanner;
        scanner.firstSortMode = 14; // by full path
        scanner.secondSortMode = 14;
        scanner.scan(s, row.files, row.folders, row.subfolders);
        scanner.sortFileList();
        EXPECT_EQ(describe(scanner.fileList, dir.path()), row.expected);
        // The count covers the items that became nodes, 9 for "everything"; .DS_Store, the folder
        // .cache and the package's contents do not raise it.
        EXPECT_EQ(scanner.currentTotalItemsScanned(), row.expected.size());
        // The flag is still set once sortFileList() has returned, so it tells that the sorting
        // stage was reached, not that a sort is under way.
        EXPECT_TRUE(scanner.isSorting());
    }
}

TEST(FileScanner, SourcePathsThatAreNotFolders)
{
    TempDir dir;
    makeFile(dir.filePath(QStringLiteral("Pkg.app/Contents/x")));
    makeFile(dir.filePath(QStringLiteral("one.jpg")));
    FileScanner scanner;
    // A package given as the source itself is one file and also a root. The three scans go into
    // the same list, and the second adds nothing, which leaves two nodes.
    scanner.scan(dir.filePath(QStringLiteral("Pkg.app")), true, true, true);
    scanner.scan(dir.filePath(QStringLiteral("one.jpg")), false, true, true); // files off: nothing
    scanner.scan(dir.filePath(QStringLiteral("missing.jpg")), true, true, true);
    // Fatal on failure, since at(0) and at(1) below need both nodes.
    ASSERT_EQ(scanner.fileList.files().size(), 2u);
    for (const NodePtr &node : scanner.fileList.files()) {
        EXPECT_TRUE(node->isRoot());
        EXPECT_FALSE(node->isFolder());
    }
    // The list has not been sorted here, so the node is picked by name instead of by an assumed
    // position.
    const auto &missing = scanner.fileList.files().at(0)->name() == QLatin1String("missing.jpg") ? scanner.fileList.files().at(0)
                                                                                                    : scanner.fileList.files().at(1);
    // A path with nothing behind it still gets a node; that it is not writable is what sets it
    // apart here.
    EXPECT_FALSE(missing->isWritable());
}

// The kinds an intake found are the ones the scan would find: the list is the same with them as without
// (a link to a folder is the folder, a package is one file).
TEST(FileScanner, SourcePathsWithTheKindsTheirIntakeFound)
{
    TempDir dir;
    makeFile(dir.filePath(QStringLiteral("Pkg.app/Contents/x")));
    makeFile(dir.filePath(QStringLiteral("folder/inside.jpg")));
    makeFile(dir.filePath(QStringLiteral("real/f.jpg")));
    makeFile(dir.filePath(QStringLiteral("one.jpg")));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("real")), dir.filePath(QStringLiteral("linkdir"))));
    SourceListData list;
    list.addPaths({dir.filePath(QStringLiteral("Pkg.app")), dir.filePath(QStringLiteral("folder")),
                   dir.filePath(QStringLiteral("linkdir")), dir.filePath(QStringLiteral("one.jpg")),
                   dir.filePath(QStringLiteral("missing.jpg"))},
                  VolumeChecker::sharedInstance());
    // The kinds match the sources by index, so both must come from the same state of the list. The
    // size check comes before the loop that pairs them up.
    const QStringList sources = list.value();
    const std::vector<std::optional<bool>> kinds = list.takeKindsFoundOnJoining();
    ASSERT_EQ(kinds.size(), size_t(sources.size()));
    // One scanner is handed each kind, the other has to find it out for itself.
    FileScanner known, asked;
    for (FileScanner *scanner : {&known, &asked})
        scanner->firstSortMode = scanner->secondSortMode = 14;
    for (qsizetype i = 0; i < sources.size(); ++i) {
        known.scan(sources.at(i), true, true, true, kinds.at(size_t(i)));
        asked.scan(sources.at(i), true, true, true);
    }
    known.sortFileList();
    asked.sortFileList();
    // Checked against a fixed list as well as against each other, since two scanners that went
    // wrong in the same way would still agree. A link given as a source is walked, hence
    // "linkdir/f.jpg", unlike a link met inside a source.
    EXPECT_EQ(describe(known.fileList, dir.path()),
              (QStringList{"folder/ [] root", "folder/inside.jpg []", "linkdir/ [] root", "linkdir/f.jpg []",
                           "missing.jpg [] root", "one.jpg [] root", "Pkg.app [] root"}));
    EXPECT_EQ(describe(known.fileList, dir.path()), describe(asked.fileList, dir.path()));
}

TEST(FileScanner, NamesThatAreNotUtf8NameTheRealItems)
{
    TempDir dir;
    // Everything is built from bytes with system calls, because these names are not valid UTF-8
    // and an ordinary conversion to QString would not keep them.
    const QByteArray top = nativePath(dir.path());
    const QByteArray s = top + "/S";
    ASSERT_EQ(::mkdir(s.constData(), 0755), 0);
    ASSERT_EQ(::mkdir((top + "/outside").constData(), 0755), 0);
    ASSERT_TRUE(makeRawFile(top + "/outside/secret.txt"));
    ASSERT_TRUE(makeRawFile(s + "/\xff\xfe.jpg"));
    ASSERT_EQ(::mkdir((s + "/caf\xe9").constData(), 0755), 0);
    ASSERT_TRUE(makeRawFile(s + "/caf\xe9/inside.jpg"));
    ASSERT_EQ(::mkdir((s + "/\xe9t\xe9.app").constData(), 0755), 0);
    ASSERT_TRUE(makeRawFile(s + "/\xe9t\xe9.app/in-package.txt"));
    // The link's name ends in a lone continuation byte, and its target lies outside S, so
    // following it would bring in secret.txt.
    ASSERT_EQ(::symlink((top + "/outside").constData(), (s + "/link\x80").constData()), 0);

    // The test relies on a round trip: nativePath() must give back exactly the bytes that
    // pathFromNative() was given.
    const QString source = pathFromNative(s);
    EXPECT_TRUE(FileScanner::isFolder(pathFromNative(s + "/caf\xe9")));
    EXPECT_TRUE(FileScanner::shouldTreatAsFile(pathFromNative(s + "/\xe9t\xe9.app")));
    FileScanner scanner;
    scanner.firstSortMode = 14;
    scanner.secondSortMode = 14;
    scanner.scan(source, true, true, true);

    const struct {
        QByteArray bytes; // below S
        QByteArray relativeFolder;
        bool folder;
    } expected[] = {
        {"", "", true},
        {"/\xff\xfe.jpg", "", false},
        {"/caf\xe9", "", true},
        {"/caf\xe9/inside.jpg", "caf\xe9", false},
        {"/link\x80", "", false},
        {"/\xe9t\xe9.app", "", false},
    };
    // The exact count rules out extra nodes, such as secret.txt behind the link or in-package.txt
    // inside the package, which the search by row below would not notice.
    ASSERT_EQ(scanner.fileList.files().size(), std::size(expected));
    for (const auto &row : expected) {
        SCOPED_TRACE(row.bytes.toStdString());
        const QByteArray bytes = s + row.bytes;
        // Matched by bytes, not by position, so the rows need not be in sorted order.
        const auto found = std::find_if(scanner.fileList.files().begin(), scanner.fileList.files().end(),
                                        [&](const NodePtr &node) { return nativePath(node->absolutePathRef()) == bytes; });
        ASSERT_NE(found, scanner.fileList.files().end());
        const NodePtr &node = *found;
        struct stat info {};
        // lstat looks at the link itself, where stat would report on its target. Success shows
        // that the node's path names an item that exists.
        EXPECT_EQ(::lstat(nativePath(node->absolutePathRef()).constData(), &info), 0);
        EXPECT_EQ(nativePath(node->name()), bytes.mid(bytes.lastIndexOf('/') + 1));
        EXPECT_EQ(nativePath(node->relativePath()), row.relativeFolder);
        EXPECT_EQ(node->isFolder(), row.folder);
        EXPECT_EQ(node->isRoot(), row.bytes.isEmpty());
        // Writability is asked of the item itself, not of a look-alike that does not exist.
        EXPECT_TRUE(node->isWritable());
    }
    removeRawTree(top);
}

TEST(FileList, StringModesAndTies)
{
    // The order matters: img_2.jpg stands before IMG_2.jpg, and the rows below show whether a tie
    // keeps it so.
    const QString names[] = {QStringLiteral("IMG_10.jpg"), QStringLiteral("img_2.jpg"), QStringLiteral("IMG_2.jpg"),
                             QStringLiteral("b.jpg")};
    std::vector<NodePtr> nodes;
    for (const QString &name : names)
        nodes.push_back(fileNode(QStringLiteral("/d/") + name));
    // Mode 0 compares numbers by value, so 2 comes before 10; mode 12 compares plain text, where
    // "img_10" comes before "img_2" because 1 is less than 2. In the reversed mode 13 the tied
    // pair still keeps its input order. Mode 15 cannot part that pair either, as the paths too
    // differ in case alone.
    const struct {
        const char *name;
        qint64 first, second;
        QStringList expected;
    } rows[] = {
        {"sequence numbers", 0, 18, {"b.jpg", "img_2.jpg", "IMG_2.jpg", "IMG_10.jpg"}},
        {"names differing in case only keep their order", 0, 15, {"b.jpg", "img_2.jpg", "IMG_2.jpg", "IMG_10.jpg"}},
        {"plain names", 12, 18, {"b.jpg", "IMG_10.jpg", "img_2.jpg", "IMG_2.jpg"}},
        {"plain names reversed", 13, 18, {"img_2.jpg", "IMG_2.jpg", "IMG_10.jpg", "b.jpg"}},
        {"unknown mode keeps the order", 18, 18, {"IMG_10.jpg", "img_2.jpg", "IMG_2.jpg", "b.jpg"}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        FileList list(nodes);
        list.sort(row.first, row.second);
        EXPECT_EQ(namesOf(list), row.expected);
    }
    // The second mode decides between names equal but for case.
    FileList ties(std::vector<NodePtr>{fileNode(QStringLiteral("/d/x/a.jpg")), fileNode(QStringLiteral("/d/y/A.jpg"))});
    // The names are equal once case is ignored, so mode 15, paths in descending order, decides and
    // puts /d/y before /d/x, against the input order.
    ties.sort(12, 15);
    EXPECT_EQ(ties.files().front()->absolutePathRef(), QStringLiteral("/d/y/A.jpg"));

    FileList empty;
    empty.sort(0, 14);
    EXPECT_TRUE(empty.files().empty());
    // The result reads the other way round from what one may expect: "after" means that the first
    // argument goes first in the list. Here img_2 is compared with IMG_10 by number and belongs
    // ahead of it.
    EXPECT_EQ(Node::compare(*nodes[1], *nodes[0], 0), NodeComparisonResult::after);
    EXPECT_EQ(Node::compare(*nodes[1], *nodes[2], 12), NodeComparisonResult::same);
}

TEST(FileList, DateAndSizeModesReadRealFiles)
{
    TempDir dir;
    const struct {
        const char *name;
        int size;
        qint64 created; // Unix seconds; 0: none set
        qint64 modified;
    } files[] = {
        {"a2020.jpg", 300, 1577880000, 1600000000},
        {"b2024.jpg", 100, 1704110000, 1500000000},
        {"c2020.jpg", 200, 1577880000, 1700000000},
    };
    std::vector<NodePtr> nodes;
    // The three properties each give a different order, so a mode that read the wrong one would
    // show. Two files share a creation date to make a tie.
    for (const auto &f : files) {
        const QString path = dir.filePath(QString::fromLatin1(f.name));
        makeFile(path, f.size);
        QString error;
        ASSERT_TRUE(FileAttributes::setDates(path, Date::fromUnixSeconds(double(f.created)),
                                             FileTime{f.modified, 0}, &error))
            << error.toStdString();
        nodes.push_back(fileNode(path));
    }
    // The tie on creation date follows the second mode: 14 puts a2020 before c2020, 15 puts c2020
    // first.
    const struct {
        const char *name;
        qint64 first, second;
        QStringList expected;
    } rows[] = {
        {"creation newest first, ties by path", 4, 14, {"b2024.jpg", "a2020.jpg", "c2020.jpg"}},
        {"creation oldest first", 5, 15, {"c2020.jpg", "a2020.jpg", "b2024.jpg"}},
        {"modification newest first", 6, 14, {"c2020.jpg", "a2020.jpg", "b2024.jpg"}},
        {"modification oldest first", 7, 14, {"b2024.jpg", "a2020.jpg", "c2020.jpg"}},
        {"size smallest first", 10, 14, {"b2024.jpg", "c2020.jpg", "a2020.jpg"}},
        {"size largest first", 11, 14, {"a2020.jpg", "c2020.jpg", "b2024.jpg"}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        FileList list(nodes);
        list.sort(row.first, row.second);
        EXPECT_EQ(namesOf(list), row.expected);
    }
    // An item without a date sorts last newest-first and first oldest-first.
    std::vector<NodePtr> withMissing = nodes;
    // No file of this name is created, so its dates cannot be read. It joins a copy of the list,
    // last in it, so coming out first in mode 5 takes a real move.
    withMissing.push_back(fileNode(dir.filePath(QStringLiteral("absent.jpg"))));
    FileList newest(withMissing);
    newest.sort(4, 14);
    EXPECT_EQ(newest.files().back()->name(), QStringLiteral("absent.jpg"));
    FileList oldest(withMissing);
    oldest.sort(5, 14);
    EXPECT_EQ(oldest.files().front()->name(), QStringLiteral("absent.jpg"));
}

// Sorting reads each node's values once per mode, before comparing: a comparator that read them
// would see values change under it and would read the metadata many times over.
TEST(FileList, EachSortReadsEveryNodeOncePerMode)
{
    TempDir dir;
    std::vector<NodePtr> nodes;
    for (int i = 0; i < 12; ++i) {
        // Sizes and dates repeat, so ties send comparisons on to the second mode too.
        const QString path = dir.filePath(QStringLiteral("f%1/IMG_%2.jpg").arg(i % 3).arg(11 - i));
        // The sizes 0, 100, 200 and 300 occur three times each, while the names count down from
        // 11, so the input is not already in name order.
        makeFile(path, 100 * (i % 4));
        ASSERT_TRUE(FileAttributes::setDates(path, Date::fromUnixSeconds(1500000000.0 + 3600.0 * (i % 5)),
                                             FileTime{1600000000 + 60 * (i % 6), 0}));
        nodes.push_back(fileNode(path));
    }
    const std::uint64_t count = nodes.size();
    for (qint64 mode = 0; mode < 18; ++mode) {
        SCOPED_TRACE(mode);
        // 18 stands for no second mode, so the two bounds below meet at exactly 12 keys; with 14
        // anything from 12 to 24 will do.
        for (const qint64 second : {qint64(18), qint64(14)}) {
            FileList list(nodes);
            // The counter keeps running from sort to sort, so just the difference around one sort
            // means anything.
            const std::uint64_t before = detail::sortKeysComputedOnThisThread();
            list.sort(mode, second);
            // At most one key per node and mode; a second key may be skipped where the first one decides.
            const std::uint64_t computed = detail::sortKeysComputedOnThisThread() - before;
            EXPECT_GE(computed, count) << "second mode " << second;
            EXPECT_LE(computed, second == 18 ? count : 2 * count) << "second mode " << second;
        }
    }
}

// A sort by modification date or size reads that key alone (one status call) and files nothing; the
// cells still fetch the whole source and show the same value. Once the source is fetched, the sort
// goes by the stored values, as the cells do, even when the file changed since.
TEST(FileList, DateAndSizeSortsReadTheKeyAloneUntilTheSourceIsFetched)
{
    TempDir dir;
    std::vector<NodePtr> nodes;
    for (const auto &[name, size, modified] : {std::tuple{"a.jpg", 300, 1600000000}, std::tuple{"b.jpg", 100, 1500000000},
                                               std::tuple{"c.jpg", 200, 1700000000}}) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        makeFile(path, size);
        ASSERT_TRUE(FileAttributes::setModificationDate(path, FileTime{modified, 0}));
        nodes.push_back(fileNode(path));
    }
    MetadataStorage &store = MetadataStorage::shared();
    const DataCoordinator &coordinator = nodes.front()->context().coordinator;
    const auto fetched = [&](const NodePtr &node) {
        return coordinator.isDataAvailable(MetadataSource::fileSystem, node->absolutePathRef());
    };
    // The store is shared, and values left in it by earlier work would make the sources count as
    // fetched and the sorts go by them.
    store.clear();
    FileList byDate(nodes);
    byDate.sort(7, 18);
    EXPECT_EQ(namesOf(byDate), (QStringList{"b.jpg", "a.jpg", "c.jpg"}));
    FileList bySize(nodes);
    bySize.sort(11, 18);
    EXPECT_EQ(namesOf(bySize), (QStringList{"a.jpg", "c.jpg", "b.jpg"}));
    // Checked after both sorts and before the cells are asked, as asking a cell fetches the
    // source.
    EXPECT_TRUE(std::none_of(nodes.begin(), nodes.end(), fetched));
    EXPECT_EQ(store.itemCounter(), 0);

    for (const NodePtr &node : nodes) {
        // Both keys are taken before the first cell value, while the node's source is still
        // unfetched. The comparison is thus between a key read on its own and the value stored by
        // a full fetch.
        const double key = sortKeyFor(*node, 7).date;
        const qint64 size = sortKeyFor(*node, 11).size;
        EXPECT_EQ(node->getWrappedValueSync(QStringLiteral("modification_date")).date()->secondsSinceReferenceDate, key);
        EXPECT_EQ(node->getWrappedValueSync(QStringLiteral("size")).integer(), size);
        EXPECT_TRUE(node->getWrappedValueSync(QStringLiteral("human_readable_size")).string());
        EXPECT_TRUE(fetched(node));
    }
    // b.jpg becomes the newest on disk; the store, and so the sort, still has it the oldest.
    ASSERT_TRUE(FileAttributes::setModificationDate(nodes[1]->absolutePathRef(), FileTime{1800000000, 0}));
    // Going by the disk, b.jpg with 1800000000 would now be last in this oldest-first sort; it
    // stays first because the stored 1500000000 is used.
    FileList again(nodes);
    again.sort(7, 18);
    EXPECT_EQ(namesOf(again), (QStringList{"b.jpg", "a.jpg", "c.jpg"}));

    // A key that needs more than a status call (the creation date) fetches its source.
    store.clear();
    FileList byCreation(nodes);
    byCreation.sort(4, 18);
    EXPECT_TRUE(std::all_of(nodes.begin(), nodes.end(), fetched));
    // Leaves nothing of these files in the shared store for tests that run later in the same
    // process.
    store.clear();
}

// The second mode's keys are read only for nodes the first mode leaves equal, and the order is that of
// one stable sort by both keys.
TEST(FileList, SecondModeOnlyDecidesTies)
{
    TempDir dir;
    std::vector<NodePtr> nodes;
    // Size 5 occurs three times and size 1 twice, which makes the 5 tied nodes of the rows that
    // sort by size first.
    const int sizes[] = {5, 1, 5, 3, 1, 5, 2, 9};
    for (int i = 0; i < 8; ++i) {
        // The numbers run 0 to 3 twice, so each name occurs in two folders: all 8 nodes tie by
        // name and none by path. Mode 18 as the first mode leaves all 8 equal.
        const QString path = dir.filePath(QStringLiteral("d%1/IMG_%2.jpg").arg(i % 3).arg((i * 5) % 4));
        makeFile(path, sizes[i]);
        nodes.push_back(fileNode(path));
    }
    const struct {
        qint64 first, second;
        std::uint64_t secondKeys; // read for the nodes in ties only
    } rows[] = {{10, 14, 5}, {11, 3, 5}, {12, 15, 8}, {13, 10, 8}, {14, 11, 0}, {18, 13, 8}};
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << row.first << " then " << row.second);
        // Sorts positions rather than nodes, giving the reference order. For 10 then 14 it is 4,
        // 1, 6, 3, 0, 5, 2, 7: the two files of size 1 come first, and d1/IMG_0 goes before
        // d1/IMG_1.
        std::vector<std::size_t> expected(nodes.size());
        std::iota(expected.begin(), expected.end(), std::size_t(0));
        std::stable_sort(expected.begin(), expected.end(), [&](std::size_t a, std::size_t b) {
            const NodeComparisonResult r = Node::compare(*nodes[a], *nodes[b], row.first);
            if (r != NodeComparisonResult::same)
                return r == NodeComparisonResult::after;
            // Nodes equal in both modes give false either way round, as a strict ordering must,
            // and the stable sort then keeps their input order.
            return Node::compare(*nodes[a], *nodes[b], row.second) == NodeComparisonResult::after;
        });
        FileList list(nodes);
        // Taken after the reference sort, so that any keys its comparisons compute stay out of the
        // count.
        const std::uint64_t before = detail::sortKeysComputedOnThisThread();
        list.sort(row.first, row.second);
        // One first key per node plus the second keys of the tied ones: 8 + 5 = 13 for 10 then 14,
        // and just 8 for 14 then 11, where no paths are equal.
        EXPECT_EQ(detail::sortKeysComputedOnThisThread() - before, nodes.size() + row.secondKeys);
        for (std::size_t i = 0; i < nodes.size(); ++i)
            EXPECT_EQ(list.files()[i], nodes[expected[i]]) << i;
    }
}
