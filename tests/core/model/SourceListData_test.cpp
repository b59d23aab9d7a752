/*
 * Checks the list of source paths and the data model that holds it. A path is legal when it is not
 * listed, not inside a listed folder and not a folder holding a listed item; links to folders are
 * followed before this is decided. isLegal() only answers, add() takes a path without asking, and
 * addPaths() sorts a whole batch into added, overlapping and read-only, telling the listeners
 * once. Many tests build real files and links in a temporary directory, because the answers depend
 * on what is on disk. The model tests cover snapshots, sort defaults and a variable made on first
 * use.
 */
#include "bricks/variables/UserDefaultsVariable.h"
#include "core/actions/VRNAGlobalPreferencesPseudoAction.h"
#include "core/model/DataModel.h"
#include "core/model/SourceListData.h"
#include "metadata/volumes/VolumeChecker.h"
#include "platform/FilePath.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace varnelle;
using varnelle::test::TempDir;
using varnelle::test::makeFile;
using varnelle::test::removeRawTree;

// Each row gets a new list with at most one entry, so rows can't affect each other. Paths are
// compared by whole components: /a/b covers /a/b/c but not /a/bc, although the text of both begins
// with /a/b.
TEST(SourceListData, LegalityTable)
{
    TempDir dir;
    const QString t = dir.path();
    QDir().mkpath(t + QStringLiteral("/a/b/c"));
    QDir().mkpath(t + QStringLiteral("/a/bc"));
    makeFile(t + QStringLiteral("/a/bc/x.jpg"));
    makeFile(t + QStringLiteral("/real/f.jpg"));
    // QFile::link() takes the existing target first and the name of the new link second.
    ASSERT_TRUE(QFile::link(t + QStringLiteral("/real"), t + QStringLiteral("/linkdir")));
    ASSERT_TRUE(QFile::link(t + QStringLiteral("/real/f.jpg"), t + QStringLiteral("/a/linkfile.jpg")));

    const struct {
        const char *name;
        const char *listed;
        const char *candidate;
        bool legal;
    } rows[] = {
        {"empty list", nullptr, "/a/b", true},
        {"same path", "/a/b", "/a/b", false},
        {"inside a listed folder", "/a/b", "/a/b/c/d.jpg", false},
        {"folder holding a listed item", "/a/b", "/a", false},
        {"sibling with a common prefix", "/a/b", "/a/bc", true},
        {"folder that is a prefix as text only", "/a/bc/x.jpg", "/a/b", true},
        {"trailing slash names the same folder", "/a/b/", "/a/b/c", false},
        {"dot-dot names the same folder", "/a/b", "/a/bc/../b/c", false},
        {"missing item under a listed folder", "/a/b", "/a/b/nothing.jpg", false},
        {"missing item elsewhere", "/a/b", "/a/nothing.jpg", true},
        {"through a link to a listed folder", "/real", "/linkdir/f.jpg", false},
        {"listed link to a folder covers its target", "/linkdir", "/real/f.jpg", false},
        {"a link to a file is an item of its own", "/real/f.jpg", "/a/linkfile.jpg", true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        SourceListData list;
        // A null entry leaves the list empty for that row.
        if (row.listed)
            list.add(t + QString::fromUtf8(row.listed));
        EXPECT_EQ(list.isLegal(t + QString::fromUtf8(row.candidate)), row.legal);
    }
    // The root is a case of its own: its path already ends in a slash, so a prefix made of the
    // path plus a slash would be "//" and match nothing below it.
    SourceListData root;
    root.add(QStringLiteral("/"));
    EXPECT_FALSE(root.isLegal(t + QStringLiteral("/a")));
    EXPECT_FALSE(root.isLegal(QStringLiteral("/")));
}

// A file name on disk is a row of bytes, and \xe9 on its own is not valid UTF-8. pathFromNative()
// must carry such a byte through a QString so that nativePath() gives the same byte back;
// otherwise different names could fall together.
TEST(SourceListData, NamesThatAreNotUtf8AreComparedAsThemselves)
{
    TempDir dir;
    const QByteArray top = nativePath(dir.path());
    const QByteArray folder = top + "/caf\xe9";
    // Made with system calls, which take the bytes as they are, rather than with QDir or QFile,
    // which start from a QString.
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    const int fd = ::open((folder + "/\xff.jpg").constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    ASSERT_EQ(::symlink(folder.constData(), (top + "/alias").constData()), 0);

    // The folder x in the dot-dot row does not exist, so the dots have to be worked out from the
    // text; a lookup of the raw path on disk would fail. When adding rows, mind that a hex escape
    // swallows all hex digits after it: \xe9x ends before the x, but \xe9a would not end before
    // the a.
    const struct {
        const char *name;
        QByteArray listed;
        QByteArray candidate;
        bool legal;
    } rows[] = {
        {"same bytes", "/caf\xe9", "/caf\xe9", false},
        {"trailing slash", "/caf\xe9", "/caf\xe9/", false},
        {"dot and dot-dot", "/caf\xe9", "/./x/../caf\xe9", false},
        {"through a link", "/caf\xe9", "/alias", false},
        {"item inside, through a link", "/caf\xe9", "/alias/\xff.jpg", false},
        {"folder holding a listed item", "/caf\xe9/\xff.jpg", "/alias", false},
        {"another name with the same text prefix", "/caf\xe9", "/caf\xe9x", true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        SourceListData list;
        list.add(pathFromNative(top + row.listed));
        EXPECT_EQ(list.isLegal(pathFromNative(top + row.candidate)), row.legal);
    }
    // The look-alike with U+FFFD is another name: it is not the listed folder, nor inside it.
    SourceListData list;
    list.add(pathFromNative(top + "/./caf\xe9/"));
    // The entry is stored cleaned, without the dot and the trailing slash. value(0) gives an empty
    // string for an empty list, so a failed add shows as a mismatch instead of an access out of
    // range.
    EXPECT_EQ(nativePath(list.value().value(0)), folder);
    EXPECT_TRUE(list.isLegal(QString::fromUtf8(folder)));
    removeRawTree(top);
}

// A drop of many separate paths: each candidate is resolved once for its test (its add right after
// reuses that), never again for later tests; the decisions are taken among many listed neighbours whose texts sort
// around the candidate's ("b-c", "b.d", "b/…", "b0"), and follow removals.
TEST(SourceListData, ManyPathsAreResolvedOnceAndDecidedAmongTheirNeighbours)
{
    TempDir dir;
    const QString t = dir.path();
    for (const char *folder : {"/a/b/x", "/a/b/z", "/a/b.d", "/a/b0", "/many"})
        QDir().mkpath(t + QString::fromLatin1(folder));
    for (const char *file : {"/a/b-c", "/a/b/x/y.jpg"})
        makeFile(t + QString::fromLatin1(file));

    SourceListData list;
    list.add(t + QStringLiteral("/a/b-c"));
    constexpr int count = 300;
    // The counter runs on through all tests of this thread, so only the difference counts.
    const std::uint64_t before = detail::identitiesResolvedOnThisThread();
    for (int i = 0; i < count; ++i) {
        const QString path = t + QStringLiteral("/many/IMG_%1.jpg").arg(i);
        // These files do not exist, which does not keep them from being legal. The add below must
        // follow at once with the same path to reuse what this call resolved.
        ASSERT_TRUE(list.isLegal(path)) << i;
        list.add(path);
    }
    // 300 test-and-add pairs cost 300 resolutions: a second one in add() would make 600, and
    // resolving the listed paths again for each test would make far more.
    EXPECT_EQ(detail::identitiesResolvedOnThisThread() - before, std::uint64_t(count));
    EXPECT_FALSE(list.isLegal(t + QStringLiteral("/many/IMG_0.jpg")));
    EXPECT_FALSE(list.isLegal(t + QStringLiteral("/many/IMG_299.jpg")));

    // In byte order the characters after /a/b run "-", ".", "/", "0", so b-c and b.d sort between
    // /a/b and /a/b/x/y.jpg, and b0 after it. Looking only at the entry next to /a/b would find
    // b-c and miss the item inside the folder. y.jpg is added twice on purpose, for the removal
    // below.
    for (const char *listed : {"/a/b.d", "/a/b0", "/a/b/x/y.jpg", "/a/b/x/y.jpg"})
        list.add(t + QString::fromLatin1(listed));
    const struct {
        const char *name;
        const char *candidate;
        bool legal;
    } rows[] = {
        {"folder holding a listed item between its neighbours", "/a/b", false},
        {"folder holding a listed item, two levels up", "/a", false},
        {"folder holding the listed item", "/a/b/x", false},
        {"sibling folder holding nothing listed", "/a/b/z", true},
        {"inside a listed folder", "/a/b.d/new.jpg", false},
        {"listed file", "/a/b-c", false},
        {"name that only extends a listed one", "/a/b-c2", true},
        {"folder holding all the listed files", "/many", false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(list.isLegal(t + QString::fromLatin1(row.candidate)), row.legal);
    }
    // The item listed twice goes with both entries; then nothing below /a/b is listed.
    list.deletePath(t + QStringLiteral("/a/b/x/y.jpg"));
    EXPECT_TRUE(list.isLegal(t + QStringLiteral("/a/b")));
    EXPECT_TRUE(list.isLegal(t + QStringLiteral("/a/b/x/y.jpg")));
    // /a still holds b-c, b.d and b0, so it becomes legal only after clear().
    EXPECT_FALSE(list.isLegal(t + QStringLiteral("/a")));
    list.clear();
    EXPECT_TRUE(list.isLegal(t + QStringLiteral("/a")));
}

TEST(SourceListData, AddDeleteClearAndListeners)
{
    SourceListData list;
    QList<QStringList> hot, cold;
    // A hot listener is called at once with the present value, here the empty list, and then on
    // changes; a cold one hears the changes only. That is why hot ends up exactly one call ahead.
    list.addHotListener([&](const QStringList &v) { hot << v; });
    list.addColdListener([&](const QStringList &v) { cold << v; });
    EXPECT_EQ(hot.size(), 1);
    EXPECT_TRUE(hot.first().isEmpty());
    EXPECT_TRUE(cold.isEmpty());

    const QString decomposed = QStringLiteral("/x/Cafe\u0301.jpg");
    const QString precomposed = QStringLiteral("/x/Caf\u00e9.jpg");
    list.add(decomposed);
    list.add(decomposed);
    EXPECT_EQ(list.value().size(), 2);
    list.deletePath(QStringLiteral("/not/listed"));
    // Two adds and one removal that found nothing make three calls: deleting a path that is not
    // listed still tells the listeners, with the list as it was.
    EXPECT_EQ(cold.size(), 3);
    EXPECT_EQ(cold.last().size(), 2);
    // A composed and a decomposed name are two files: removing one leaves the other, removing a name
    // takes every entry of it.
    list.add(precomposed);
    list.deletePath(precomposed);
    EXPECT_EQ(list.value(), (QStringList{decomposed, decomposed}));
    list.deletePath(decomposed);
    EXPECT_TRUE(list.value().isEmpty());
    list.add(QStringLiteral("/y/"));
    // The trailing slash is dropped on adding, so the entry reads /y.
    EXPECT_EQ(list.value(), QStringList{QStringLiteral("/y")});
    list.clear();
    EXPECT_TRUE(cold.last().isEmpty());
    EXPECT_EQ(hot.size(), cold.size() + 1);
}

TEST(DataModel, SnapshotAndSortReset)
{
    DataModel model;
    int firstHeard = 0, secondHeard = 0;
    model.firstSortOrderMode.addColdListener([&](const qint64 &) { ++firstHeard; });
    model.secondSortOrderMode.addColdListener([&](const qint64 &) { ++secondHeard; });
    // Both modes already have their default values, and setting a value that is already there
    // tells nobody.
    model.resetSortingOrderToDefaultValues();
    EXPECT_EQ(firstHeard + secondHeard, 0);

    // Without settings, files and folders are processed and subfolders are not. The snapshot is a
    // copy, so the path and the sort mode set after this line do not show in it.
    const DataModelSnapshot before = model.createSnapshot(nullptr);
    model.sourceList.add(QStringLiteral("/some/path"));
    model.firstSortOrderMode.setValue(4);
    EXPECT_TRUE(before.sourceList.isEmpty());
    EXPECT_EQ(before.firstSortMode, 0);
    EXPECT_EQ(before.secondSortMode, 14);
    EXPECT_TRUE(before.processFiles);
    EXPECT_TRUE(before.processFolders);
    EXPECT_FALSE(before.processSubFolders);
    // What to process is read from the settings handed in.
    VRNAGlobalPreferencesPseudoAction settings;
    settings.setShouldProcessFiles(0);
    settings.setShouldProcessSubfolders(1);
    const DataModelSnapshot given = model.createSnapshot(&settings);
    EXPECT_FALSE(given.processFiles);
    EXPECT_TRUE(given.processFolders);
    EXPECT_TRUE(given.processSubFolders);
    EXPECT_EQ(given.firstSortMode, 4);
    EXPECT_EQ(given.sourceList, QStringList{QStringLiteral("/some/path")});
    model.resetSortingOrderToDefaultValues();
    EXPECT_EQ(model.firstSortOrderMode.value(), 0);
    // Two real changes were heard: 0 to 4, then back to 0 by the reset. The second mode stayed at
    // 14 all along, so its listener heard nothing.
    EXPECT_EQ(firstHeard, 2);
    EXPECT_EQ(secondHeard, 0);
    EXPECT_EQ(model.ninteenSeventyTwoMode().value(), 0);
}

// The date checks of a run may be the first to ask for the mode, on the worker's thread, while the main
// thread asks too: every caller gets the one variable.
TEST(DataModel, TheModeVariableIsMadeOnceWhoeverAsksFirst)
{
    constexpr int threads = 8;
    // The variable is made once per model, so each round needs a new model to give the threads
    // another first call to meet on.
    for (int round = 0; round < 100; ++round) {
        auto model = std::make_unique<DataModel>();
        // Holds the threads back until all eight have been started; otherwise the first could be
        // through before the last begins, and the calls would not overlap.
        std::atomic<bool> go{false};
        std::vector<const void *> seen(threads, nullptr);
        std::vector<std::thread> askers;
        for (int t = 0; t < threads; ++t) {
            askers.emplace_back([&, t] {
                while (!go.load())
                    std::this_thread::yield();
                UserDefaultsVariable<qint64> &mode = model->ninteenSeventyTwoMode();
                // Each thread writes only its own slot and the slots are read after join(), so no
                // lock is needed. The address is what identifies the variable: two different ones
                // would mean it was made twice.
                seen[size_t(t)] = &mode;
                (void)mode.value();
            });
        }
        go = true;
        for (std::thread &asker : askers)
            asker.join();
        const std::set<const void *> distinct(seen.begin(), seen.end());
        ASSERT_EQ(distinct.size(), 1u) << "round " << round;
        EXPECT_EQ(*distinct.begin(), &model->ninteenSeventyTwoMode());
    }
}

TEST(SourceListData, OneIntakeSortsEveryPathAndTellsTheListenersOnce)
{
    TempDir dir;
    const QString t = dir.path();
    for (const char *file : {"/rw/a.jpg", "/rw/b.jpg", "/rw/sub/c.jpg", "/ro/d.jpg", "/ro/e.jpg"})
        makeFile(t + QString::fromLatin1(file));
    // The "ro" folder stands for a read-only mount: the table the checker reads says so.
    const QString readOnlyMount = QDir(t + QStringLiteral("/ro")).canonicalPath();
    const VolumeChecker volumes([readOnlyMount] {
        return std::vector<MountEntry>{{QStringLiteral("/"), QStringLiteral("ext4"), false},
                                       {readOnlyMount, QStringLiteral("iso9660"), true}};
    });

    SourceListData list;
    int told = 0;
    list.addColdListener([&](const QStringList &) { ++told; });
    // In order: rw/sub and a.jpg join, d.jpg is on the read-only mount, sub/c.jpg lies inside
    // rw/sub, the second a.jpg is already listed, rw/./b.jpg joins as rw/b.jpg, and e.jpg is
    // read-only. That makes 3 added, 2 overlapping and 2 read-only, which accounts for all seven
    // paths.
    const SourceListData::Intake intake =
        list.addPaths({t + QStringLiteral("/rw/sub"), t + QStringLiteral("/rw/a.jpg"), t + QStringLiteral("/ro/d.jpg"),
                       t + QStringLiteral("/rw/sub/c.jpg"), t + QStringLiteral("/rw/a.jpg"), t + QStringLiteral("/rw/./b.jpg"),
                       t + QStringLiteral("/ro/e.jpg")},
                      volumes);
    EXPECT_EQ(intake.added, 3);
    EXPECT_EQ(intake.overlapping, 2) << "inside a folder added earlier in the same intake, and listed twice";
    EXPECT_EQ(intake.onReadOnlyVolume, 2);
    EXPECT_EQ(list.value(), (QStringList{t + QStringLiteral("/rw/sub"), t + QStringLiteral("/rw/a.jpg"), t + QStringLiteral("/rw/b.jpg")}));
    EXPECT_EQ(told, 1);

    const SourceListData::Intake refused = list.addPaths({t + QStringLiteral("/rw")}, volumes);
    EXPECT_EQ(refused.overlapping, 1) << "a folder holding listed items";
    EXPECT_EQ(told, 1) << "nothing added, nobody told";
}

// Items of one folder look up the folders above it once; a folder above them that joins later without
// a test of its own (an add, or the first path of an intake into a list emptied meanwhile), here under its
// own name or through a link, holds the items that follow.
TEST(SourceListData, AFolderThatJoinsAfterItsItemsWereTestedHoldsTheItemsThatFollow)
{
    TempDir dir;
    const QString t = dir.path();
    for (const char *file : {"/other.jpg", "/a/d/x.jpg", "/a/d/y.jpg", "/real/f.jpg", "/real/g.jpg"})
        makeFile(t + QString::fromLatin1(file));
    ASSERT_TRUE(QFile::link(t + QStringLiteral("/real"), t + QStringLiteral("/linkdir")));
    const struct {
        const char *name;
        const char *tested;
        const char *joining;
        const char *following;
    } rows[] = {
        {"the folder itself", "/a/d/x.jpg", "/a/d", "/a/d/y.jpg"},
        {"a folder above it", "/a/d/x.jpg", "/a", "/a/d/y.jpg"},
        {"the folder through a link", "/real/f.jpg", "/linkdir", "/real/g.jpg"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        SourceListData list;
        // The unrelated entry keeps the list from being empty, so that the question below really
        // has to look at the folders above the tested item.
        list.add(t + QStringLiteral("/other.jpg"));
        EXPECT_TRUE(list.isLegal(t + QString::fromLatin1(row.tested)));
        // The test before this found the folder not listed. If that answer were kept after the
        // folder joins, the following item would pass as legal and be listed twice over, once by
        // itself and once through its folder.
        list.add(t + QString::fromLatin1(row.joining));
        EXPECT_FALSE(list.isLegal(t + QString::fromLatin1(row.following)));

        SourceListData emptied;
        emptied.add(t + QStringLiteral("/other.jpg"));
        EXPECT_TRUE(emptied.isLegal(t + QString::fromLatin1(row.tested)));
        emptied.deletePath(t + QStringLiteral("/other.jpg"));
        // The list is empty here, so the first path joins without a test and the second must be
        // refused because of it: one added, one overlapping.
        const SourceListData::Intake intake = emptied.addPaths(
            {t + QString::fromLatin1(row.joining), t + QString::fromLatin1(row.following)}, VolumeChecker::sharedInstance());
        EXPECT_EQ(intake.added, 1);
        EXPECT_EQ(intake.overlapping, 1);
    }
}

// The kind each path was found to have as it joined goes to the one scan that follows; later scans ask
// again. A link to a folder is the folder.
TEST(SourceListData, TheKindsFoundOnJoiningAreTakenOnce)
{
    TempDir dir;
    const QString t = dir.path();
    makeFile(t + QStringLiteral("/real/f.jpg"));
    makeFile(t + QStringLiteral("/g.jpg"));
    ASSERT_TRUE(QFile::link(t + QStringLiteral("/real"), t + QStringLiteral("/linkdir")));
    ASSERT_TRUE(QFile::link(t + QStringLiteral("/g.jpg"), t + QStringLiteral("/linkfile.jpg")));

    SourceListData list;
    list.addPaths({t + QStringLiteral("/linkdir"), t + QStringLiteral("/g.jpg"), t + QStringLiteral("/linkfile.jpg")},
                  VolumeChecker::sharedInstance());
    using Kinds = std::vector<std::optional<bool>>;
    // One answer per entry, in the order of the list: true for a folder, false for anything else.
    // Links are followed, so linkdir counts as a folder and linkfile.jpg does not.
    EXPECT_EQ(list.takeKindsFoundOnJoining(), (Kinds{true, false, false}));
    // Taking the kinds empties them but keeps one place per entry, so the answers still line up
    // with value().
    EXPECT_EQ(list.takeKindsFoundOnJoining(), (Kinds{std::nullopt, std::nullopt, std::nullopt}));
    // An entry that joins later brings its own; an entry removed takes its own away.
    list.add(t + QStringLiteral("/real/../real"));
    list.deletePath(t + QStringLiteral("/g.jpg"));
    // add() makes no legality test, so /real joins although the listed link leads to the same
    // folder; it is stored with its dots worked out.
    EXPECT_EQ(list.value(), (QStringList{t + QStringLiteral("/linkdir"), t + QStringLiteral("/linkfile.jpg"), t + QStringLiteral("/real")}));
    // With g.jpg gone from the middle, its place is gone too. The two older entries were already
    // taken, and only /real, which joined since, still has a kind to give.
    EXPECT_EQ(list.takeKindsFoundOnJoining(), (Kinds{std::nullopt, std::nullopt, true}));
    list.clear();
    EXPECT_TRUE(list.takeKindsFoundOnJoining().empty());
}
