/*
 * Tests the stores in which the news feature keeps its state: impressions, seen marks, rollout
 * dates and variants, the programs known to be present, and the features that were used.
 * Impressions and presence are tested both as JSON files in a folder and as keys in a settings
 * file, feature signals as marker files. Many cases write through one store and then check through
 * a second store or the raw file, so that memory alone cannot satisfy them. Times come from a
 * clock the test sets, which makes the expected dates exact. One case runs recordNewsState in two
 * child processes at once, and another uses ReadOnlyFolder to make saving fail.
 */
#include "news/AppPresenceStore.h"
#include "news/CompanyProduct.h"
#include "news/FeatureSignalStore.h"
#include "news/NewsImpressionStore.h"

#include "NewsTestSupport.h"
#include "platform/defaults/UserDefaults.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThreadPool>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <limits>

namespace varnelle {
namespace {

using test::fileBytes;
using test::writeFile;

// Makes a folder refuse new files, also for root (through the immutable flag); undone on destruction.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString &path) : m_path(path)
    {
        // Leaves reading and listing possible, so a store can still load its files and just the
        // writing fails.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        // Root ignores permission bits, so the result is tried out rather than assumed. The
        // immutable flag is the second attempt, and the test asks refusesNewFiles() again in case
        // that did not work either.
        if (!refusesNewFiles())
            m_immutable = test::setImmutableFlag(path, true);
    }
    ~ReadOnlyFolder()
    {
        // The flag goes first, because permissions of an immutable folder cannot be changed. If it
        // stayed, the temporary folder could not be removed either.
        if (m_immutable)
            test::setImmutableFlag(m_path, false);
        QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // Finds out by really creating a file and removing it again, since permission bits say nothing
    // about root or the immutable flag.
    bool refusesNewFiles() const
    {
        const QByteArray probe = QFile::encodeName(m_path + QStringLiteral("/probe"));
        // O_EXCL makes the call fail if the name is taken, so the file unlinked below is one that
        // this call created.
        const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0)
            return true;
        ::close(fd);
        ::unlink(probe.constData());
        return false;
    }

private:
    QString m_path;
    bool m_immutable = false;
};

// The file stores write their dates as Unix seconds, so at(1234.5) shows up in the JSON as the
// number 1234.5.
Date at(double unixSeconds)
{
    return Date::fromUnixSeconds(unixSeconds);
}

// ---- Child processes that record at the same time as another ----

constexpr int recordsPerChild = 40;

// Runs in a child process of the test program. The exit code tells the parent what failed: 2 for
// the file store, 3 for the settings store, 0 when all rounds were recorded.
VARNELLE_CHILD_ENTRY(recordNewsState)
{
    // arguments: folder, own bundle id, settings file
    FileImpressionStore impressions(arguments.value(0));
    // The scan callback finds nothing, so the programs known afterwards come from recordPresence()
    // and not from what is installed on the machine.
    FilePresenceStore presence(arguments.value(0), arguments.value(0), [] { return QSet<QString>(); });
    UserDefaults defaults(arguments.value(2));
    UserDefaultsImpressionStore groupImpressions(defaults);
    for (int i = 0; i < recordsPerChild; ++i) {
        if (!impressions.recordImpression(QStringLiteral("shared-item")))
            return 2;
        if (!groupImpressions.recordImpression(QStringLiteral("shared-item")))
            return 3;
        // The remainder gives three ids for each child, such as org.example.One0 to
        // org.example.One2. With two children the parent expects six known programs.
        presence.recordPresence(arguments.value(1) + QString::number(i % 3));
        // Each child writes under its own id, and a later date replaces the earlier one. After 40
        // rounds, i from 0 to 39, the date left is at(39).
        impressions.recordRolloutDate(at(i), arguments.value(1));
    }
    return 0;
}

// Looking at an empty store must not leave files behind. The final listing comes after all the
// queries, so a query that saved something would show up there.
TEST(FileImpressionStore, FreshFolderAnswersNothingAndWritesNothing)
{
    test::TempDir dir;
    const QString folder = dir.filePath(QStringLiteral("vendor/appnews"));
    FileImpressionStore store(folder);
    EXPECT_TRUE(QFileInfo(folder).isDir()) << "the folder is made with its parents";
    EXPECT_EQ(store.impressionCount(QStringLiteral("a")), 0);
    EXPECT_FALSE(store.lastShown(QStringLiteral("a")));
    EXPECT_FALSE(store.isItemSeen(QStringLiteral("a")));
    EXPECT_FALSE(store.rolloutDate(QStringLiteral("a")));
    EXPECT_FALSE(store.assignedVariant(QStringLiteral("g")));
    EXPECT_FALSE(store.lastAutomaticPresentationDate());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList());
}

TEST(FileImpressionStore, RecordsAndKeepsEverythingAcrossARestart)
{
    test::TempDir dir;
    double clock = 1000;
    {
        FileImpressionStore store(dir.path());
        // The lambda reads the variable by reference, so assigning to clock later moves the time
        // of the store.
        store.setClock([&] { return at(clock); });
        EXPECT_TRUE(store.recordImpression(QStringLiteral("a")));
        clock = 2000.5;
        EXPECT_TRUE(store.recordImpression(QStringLiteral("a")));
        EXPECT_EQ(store.impressionCount(QStringLiteral("a")), 2);
        store.markItemAsSeen(QStringLiteral("a"));
        clock = 3000;
        // Marking again at 3000 must not move the date, which stays at 2000.5 from the first mark.
        // Rollout dates behave the other way round: the second one replaces the first.
        store.markItemAsSeen(QStringLiteral("a"));
        store.recordRolloutDate(at(50), QStringLiteral("a"));
        store.recordRolloutDate(at(60), QStringLiteral("a"));
        store.recordVariantAssignment(QStringLiteral("v1"), QStringLiteral("g"));
        store.recordVariantAssignment(QStringLiteral("v2"), QStringLiteral("h"));
        // An assignment that was cleared must also be gone after the restart, while the one for g
        // stays.
        store.clearVariantAssignment(QStringLiteral("h"));
        // The date is passed in here and does not come from the clock, which stands at 3000.
        EXPECT_TRUE(store.recordAutomaticPresentation(at(4000.25)));
    }
    FileImpressionStore again(dir.path());
    EXPECT_EQ(again.impressionCount(QStringLiteral("a")), 2);
    EXPECT_EQ(again.lastShown(QStringLiteral("a")), at(2000.5));
    EXPECT_TRUE(again.isItemSeen(QStringLiteral("a")));
    EXPECT_EQ(again.rolloutDate(QStringLiteral("a")), at(60)) << "a rollout date is replaced";
    EXPECT_EQ(again.assignedVariant(QStringLiteral("g")), QStringLiteral("v1"));
    EXPECT_FALSE(again.assignedVariant(QStringLiteral("h")));
    EXPECT_EQ(again.lastAutomaticPresentationDate(), at(4000.25));
    // Checks the file itself, since isItemSeen() tells whether an item was seen but not when.
    const QJsonObject seen = QJsonDocument::fromJson(fileBytes(dir.filePath(QStringLiteral("seen-items.json")))).object();
    EXPECT_EQ(seen.value(QStringLiteral("a")).toDouble(), 2000.5) << "the first seen date stays";
    const QJsonObject impressions =
        QJsonDocument::fromJson(fileBytes(dir.filePath(QStringLiteral("impressions.json")))).object();
    EXPECT_EQ(impressions.value(QStringLiteral("a")).toObject().value(QStringLiteral("count")).toInt(), 2);
}

TEST(FileImpressionStore, TwoProgramsRecordingAtOnceKeepEveryCount)
{
    test::TempDir dir;
    const QString settings = dir.filePath(QStringLiteral("group.plist"));
    // A store opened before the others write sees their counts when it next looks and adds to them.
    FileImpressionStore early(dir.path());
    // Makes this store look at the count while it is still 0. Any value it held on to would be out
    // of date once the children have written.
    EXPECT_EQ(early.impressionCount(QStringLiteral("shared-item")), 0);

    std::vector<std::unique_ptr<QProcess>> children;
    for (const char *id : {"org.example.One", "org.example.Two"}) {
        auto child = std::make_unique<QProcess>();
        // Starts this same test program again, with arguments that lead it to recordNewsState
        // instead of the tests.
        child->start(test::testProgramPath(),
                     test::childProgramArguments(QStringLiteral("recordNewsState"),
                                                 {dir.path(), QString::fromUtf8(id), settings}));
        ASSERT_TRUE(child->waitForStarted());
        children.push_back(std::move(child));
    }
    // Waiting is a loop of its own, after both children were started. Waiting inside the first
    // loop would run them one after the other, and they would not compete for the files.
    for (auto &child : children) {
        ASSERT_TRUE(child->waitForFinished(120000));
        EXPECT_EQ(child->exitCode(), 0) << child->readAllStandardError().constData();
    }

    // Two children with 40 rounds each make 80. A smaller number would mean that one program
    // overwrote a count of the other.
    EXPECT_EQ(early.impressionCount(QStringLiteral("shared-item")), 2 * recordsPerChild);
    // Adds to the 80 now in the file and not to the 0 read at the start, so a new store must find
    // 81.
    EXPECT_TRUE(early.recordImpression(QStringLiteral("shared-item")));
    EXPECT_EQ(FileImpressionStore(dir.path()).impressionCount(QStringLiteral("shared-item")), 2 * recordsPerChild + 1);
    EXPECT_EQ(early.rolloutDate(QStringLiteral("org.example.One")), at(recordsPerChild - 1));
    EXPECT_EQ(early.rolloutDate(QStringLiteral("org.example.Two")), at(recordsPerChild - 1));

    FilePresenceStore presence(dir.path(), dir.path(), [] { return QSet<QString>(); });
    EXPECT_EQ(presence.knownApps().size(), 6);
    UserDefaults defaults(settings);
    // The settings store gets the same 80 from the children. The extra impression above went to
    // the file store alone.
    EXPECT_EQ(UserDefaultsImpressionStore(defaults).impressionCount(QStringLiteral("shared-item")), 2 * recordsPerChild);
}

// A save that fails must be reported and must not leave a higher count or a later date in memory,
// or the store would claim more than its files hold. Seen marks are the exception, as they are
// kept for the rest of the run.
TEST(FileImpressionStore, ReadOnlyFolderAnswersFalseAndChangesNothing)
{
    test::TempDir dir;
    FileImpressionStore store(dir.path());
    ASSERT_TRUE(store.recordImpression(QStringLiteral("a")));
    ASSERT_TRUE(store.recordAutomaticPresentation(at(500)));
    const QByteArray before = fileBytes(dir.filePath(QStringLiteral("impressions.json")));
    {
        ReadOnlyFolder readOnly(dir.path());
        // Skipping returns from the test here, and the destructors still make the folder writable
        // again and remove it.
        if (!readOnly.refusesNewFiles()) {
            GTEST_SKIP() << "this process can write into any folder";
        }
        EXPECT_FALSE(store.recordImpression(QStringLiteral("a")));
        // Still 1, not 2: the failed impression is not counted in memory either.
        EXPECT_EQ(store.impressionCount(QStringLiteral("a")), 1);
        EXPECT_FALSE(store.recordAutomaticPresentation(at(900)));
        EXPECT_EQ(store.lastAutomaticPresentationDate(), at(500));
        // Seen marks stay in memory for the rest of the run, and are written with the next save.
        store.markItemAsSeen(QStringLiteral("a"));
        EXPECT_TRUE(store.isItemSeen(QStringLiteral("a")));
    }
    EXPECT_EQ(fileBytes(dir.filePath(QStringLiteral("impressions.json"))), before);
    // The folder accepts files again. Saving the mark for b writes the whole set, so the mark for
    // a that could not be saved before reaches the file as well.
    store.markItemAsSeen(QStringLiteral("b"));
    FileImpressionStore again(dir.path());
    EXPECT_TRUE(again.isItemSeen(QStringLiteral("a")));
    EXPECT_TRUE(again.isItemSeen(QStringLiteral("b")));
}

TEST(FileImpressionStore, TakesOverOlderData)
{
    test::TempDir dir;
    // The older form is a plain list without dates, and x is in it twice. It must end up as one
    // entry each for x and y.
    writeFile(dir.filePath(QStringLiteral("seen-items.json")), R"(["x", "y", "x"])");
    writeFile(dir.filePath(QStringLiteral("impressions.json")),
              R"({"a": {"count": 1, "lastShown": 100}, "b": {"count": 2, "lastShown": 300}})");
    writeFile(dir.filePath(QStringLiteral("category-impressions.json")), R"({"cross_sell": 700.5})");
    FileImpressionStore store(dir.path());
    store.setClock([] { return at(5000); });

    EXPECT_TRUE(store.isItemSeen(QStringLiteral("x")));
    EXPECT_TRUE(store.isItemSeen(QStringLiteral("y")));
    const QJsonDocument seen = QJsonDocument::fromJson(fileBytes(dir.filePath(QStringLiteral("seen-items.json"))));
    ASSERT_TRUE(seen.isObject()) << "the older array form is rewritten as an object";
    EXPECT_EQ(seen.object().keys(), (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
    // The list holds no dates, so the store has to supply one. The test asks that both items get
    // the same date, not which one it is.
    EXPECT_EQ(seen.object().value(QStringLiteral("x")), seen.object().value(QStringLiteral("y")));

    // The candidates are 100 and 300 from the impressions and 700.5 from the category file. The
    // largest wins and is then written to a file of its own.
    EXPECT_EQ(store.lastAutomaticPresentationDate(), at(700.5)) << "the latest of the older dates";
    const QJsonObject automatic =
        QJsonDocument::fromJson(fileBytes(dir.filePath(QStringLiteral("automatic-presentation.json")))).object();
    EXPECT_EQ(automatic.value(QStringLiteral("lastPresentation")).toDouble(), 700.5);
}

// Damage in one file must not affect the others, must not stop later recording, and a count at its
// upper end must stay there instead of overflowing.
TEST(FileImpressionStore, DamagedFileIsReplacedAndCountsSaturate)
{
    test::TempDir dir;
    writeFile(dir.filePath(QStringLiteral("impressions.json")), R"({"a": {"count": 3}})");
    writeFile(dir.filePath(QStringLiteral("rollout-dates.json")),
              R"({"max": 1, "full": 2})");
    FileImpressionStore store(dir.path());
    // The count of 3 is not used, because one incomplete entry makes the store drop all of that
    // file's entries.
    EXPECT_EQ(store.impressionCount(QStringLiteral("a")), 0) << "an entry without lastShown spoils the map";
    EXPECT_EQ(store.rolloutDate(QStringLiteral("full")), at(2)) << "the other files load on their own";
    // Recording replaces the damaged file with a good one, which the new store on the next line
    // can read.
    EXPECT_TRUE(store.recordImpression(QStringLiteral("b")));
    EXPECT_EQ(FileImpressionStore(dir.path()).impressionCount(QStringLiteral("b")), 1);

    // Written behind the back of the open store, which must read the file again before it adds.
    // The count is the largest qint64, so adding 1 would overflow. It would also lose its exact
    // value if it were read as a double.
    writeFile(dir.filePath(QStringLiteral("impressions.json")),
              R"({"max": {"count": 9223372036854775807, "lastShown": 1}})");
    EXPECT_TRUE(store.recordImpression(QStringLiteral("max")));
    EXPECT_EQ(store.impressionCount(QStringLiteral("max")), std::numeric_limits<qint64>::max());
}

TEST(UserDefaultsImpressionStore, KeepsItsKeysInTheGroupDomain)
{
    test::TempDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("group.org.example.apps.plist")));
    UserDefaultsImpressionStore store(defaults);
    store.setClock([] { return Date(1000); });
    // A value that is no number counts as 0, so the next impression writes 1 over it.
    defaults.setValue(QStringLiteral("news.impression.count.a"), QStringLiteral("no number"));
    EXPECT_EQ(store.impressionCount(QStringLiteral("a")), 0);
    EXPECT_TRUE(store.recordImpression(QStringLiteral("a")));
    EXPECT_EQ(defaults.integer(QStringLiteral("news.impression.count.a")), 1);
    EXPECT_EQ(store.lastShown(QStringLiteral("a")), Date(1000));

    // The stored date cannot be read, so the store falls back to the older category key. It
    // returns 1500 and also writes that date under the current key, which the check on the raw
    // value shows.
    defaults.setValue(QStringLiteral("news.automatic.last"), QStringLiteral("not a date"));
    defaults.setValue(QStringLiteral("news.category.last.news"), Date(1500).toQDateTime());
    EXPECT_EQ(store.lastAutomaticPresentationDate(), Date(1500));
    EXPECT_EQ(defaults.date(QStringLiteral("news.automatic.last")), Date(1500).toQDateTime());
    EXPECT_TRUE(store.recordAutomaticPresentation(Date(2000)));
    EXPECT_EQ(store.lastAutomaticPresentationDate(), Date(2000));

    store.markItemAsSeen(QStringLiteral("a"));
    // The later clock must have no effect on the seen date, which stays at 1000 from the first
    // mark.
    store.setClock([] { return Date(9000); });
    store.markItemAsSeen(QStringLiteral("a"));
    EXPECT_EQ(defaults.date(QStringLiteral("news.seen.a")), Date(1000).toQDateTime());
    store.recordVariantAssignment(QStringLiteral("v"), QStringLiteral("g"));
    EXPECT_EQ(store.assignedVariant(QStringLiteral("g")), QStringLiteral("v"));
    store.clearVariantAssignment(QStringLiteral("g"));
    // Looks for the key itself, because clearing has to remove it and not just leave an empty
    // value behind.
    EXPECT_FALSE(defaults.contains(QStringLiteral("news.variant.assignment.g")));
    store.recordRolloutDate(Date(7), QStringLiteral("r"));
    EXPECT_EQ(store.rolloutDate(QStringLiteral("r")), Date(7));
    // The name would lead to the parent folder if it were used in a path, so no store is made for
    // it.
    EXPECT_FALSE(UserDefaultsImpressionStore::create(QStringLiteral("..")));
}

// Lays out entries that count beside entries that must not: one in a subfolder, a hidden one, one
// whose first group is not Desktop Entry, and ids that the company's list does not hold. The scan
// may add just Geomarker5, Stillroom3 and, through its settings file, Ledgerline.
TEST(FilePresenceStore, RecordsItselfAndFindsDesktopEntriesAndSettingsDomains)
{
    test::TempDir dir;
    const QString news = dir.filePath(QStringLiteral("news"));
    const QString prefs = dir.filePath(QStringLiteral("prefs"));
    const QString userApps = dir.filePath(QStringLiteral("share/applications"));
    const QString systemApps = dir.filePath(QStringLiteral("usr/applications"));
    // The comment and the blank line come before the group header and must not keep the entry from
    // being recognised.
    const QByteArray entry = "# generated\n\n[Desktop Entry]\nType=Application\nName=X\n";
    writeFile(userApps + QStringLiteral("/org.example.Geomarker5.desktop"), entry);
    writeFile(systemApps + QStringLiteral("/org.example.Stillroom3.desktop"), entry);
    writeFile(systemApps + QStringLiteral("/games/org.example.Fernwick.desktop"), entry); // in a subfolder
    writeFile(systemApps + QStringLiteral("/org.example.NotOurs.desktop"), entry);
    writeFile(systemApps + QStringLiteral("/org.example.Moorhen.desktop"), "[Other Group]\n[Desktop Entry]\n");
    writeFile(systemApps + QStringLiteral("/.org.example.Brambling.desktop"), entry); // hidden
    writeFile(prefs + QStringLiteral("/org.example.Ledgerline.plist"), "<plist/>");
    writeFile(prefs + QStringLiteral("/org.example.Unknown.plist"), "<plist/>");

    // The scan is passed in as a function, so the test can point it at its own two folders instead
    // of those of the machine.
    FilePresenceStore store(news, prefs, [&] {
        return ApplicationScanner::scanInstalledApps(company_products::allBundleIDs(), {userApps, systemApps});
    });
    store.setClock([] { return at(1234.5); });
    store.recordPresence(QStringLiteral("org.example.Varnelle"));
    // Nothing is scanned on construction or while recording. Until the scan is asked for, the
    // store knows only what was recorded.
    EXPECT_EQ(store.knownApps(), QSet<QString>{QStringLiteral("org.example.Varnelle")}) << "before the scan";
    const QJsonObject file = QJsonDocument::fromJson(fileBytes(news + QStringLiteral("/presence.json"))).object();
    EXPECT_EQ(file, (QJsonObject{{QStringLiteral("org.example.Varnelle"), 1234.5}}));

    store.performDirectPresenceScan();
    EXPECT_EQ(store.knownApps(),
              (QSet<QString>{QStringLiteral("org.example.Varnelle"), QStringLiteral("org.example.Geomarker5"),
                             QStringLiteral("org.example.Stillroom3"), QStringLiteral("org.example.Ledgerline")}));
    EXPECT_EQ(store.lastSeen(QStringLiteral("org.example.Varnelle")), at(1234.5));
    // A scan shows that a program is there, not when it last ran, so it is known without having a
    // date.
    EXPECT_FALSE(store.lastSeen(QStringLiteral("org.example.Geomarker5"))) << "found by the scan only";

    // A scan queued for a store that is gone does nothing.
    {
        FilePresenceStore shortLived(news, prefs, [] { return QSet<QString>(); });
        shortLived.performDirectPresenceScanAsync();
    }
    // Gives the queued job the time to run while the folders still exist. Without the wait the
    // test could end before the job had a chance to touch the store that is gone.
    QThreadPool::globalInstance()->waitForDone();
}

// Being known depends on the key, and the date on the value. Text in place of a date leaves the
// program known but without a last seen date, and keys with another prefix are passed over.
TEST(UserDefaultsPresenceStore, AnyValueUnderTheKeyMakesAProgramKnown)
{
    test::TempDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("group.plist")));
    UserDefaultsPresenceStore store(defaults);
    store.setClock([] { return Date(50); });
    store.recordPresence(QStringLiteral("org.example.Varnelle"));
    defaults.setValue(QStringLiteral("news.lastSeen.org.example.Tidemark2"), QStringLiteral("yesterday"));
    defaults.setValue(QStringLiteral("news.seen.other"), Date(1).toQDateTime());
    EXPECT_EQ(store.knownApps(),
              (QSet<QString>{QStringLiteral("org.example.Varnelle"), QStringLiteral("org.example.Tidemark2")}));
    EXPECT_EQ(store.lastSeen(QStringLiteral("org.example.Varnelle")), Date(50));
    EXPECT_FALSE(store.lastSeen(QStringLiteral("org.example.Tidemark2")));
}

// Identifiers and keys become names of folders and files, so the test uses those that mean
// something to the file system. A second store must read all of them back unchanged, and nothing
// may appear outside the root.
TEST(MarkerFileFeatureSignalStore, HostileNamesSurviveARestartInsideTheRoot)
{
    test::TempDir dir;
    const QString root = dir.filePath(QStringLiteral("signals/v1"));
    const QStringList identifiers = {QStringLiteral("org.example.Varnelle"), QStringLiteral("."), QStringLiteral(".."),
                                     QStringLiteral(".hidden"), QStringLiteral("a/../../b")};
    // "%41" shows that the percent sign is encoded too. If it were written as it is, it would come
    // back as "A".
    const QStringList keys = {QStringLiteral("."),         QStringLiteral(".."),        QStringLiteral(".profile"),
                              QStringLiteral("a/b"),       QStringLiteral("with blank"), QStringLiteral("Grüße-ß_1.x"),
                              QStringLiteral("%41"),       QStringLiteral("emoji \U0001F600"),
                              QStringLiteral("line\nbreak"), QStringLiteral("-rf"), QStringLiteral("\uFEFFmark")};
    {
        MarkerFileFeatureSignalStore store(root);
        for (const QString &identifier : identifiers)
            for (const QString &key : keys)
                store.noteUsage(identifier, key);
        // An empty identifier or an empty key is ignored. The folder count below would be six
        // instead of five if the empty identifier had got a folder.
        store.noteUsage(QStringLiteral("org.example.Varnelle"), QString());
        store.noteUsage(QString(), QStringLiteral("k"));
        EXPECT_TRUE(store.hasUsed(QStringLiteral(".."), QStringLiteral(".")));
    }
    const QSet<QString> expected(keys.begin(), keys.end());
    MarkerFileFeatureSignalStore again(root);
    // Every identifier was given the same keys, so one expected set serves for all. Equal sets
    // also show that no two names ended up as the same file.
    for (const QString &identifier : identifiers) {
        SCOPED_TRACE(identifier.toStdString());
        EXPECT_EQ(again.usedKeys(identifier), expected);
    }
    EXPECT_FALSE(again.hasUsed(QString(), QStringLiteral("k")));
    EXPECT_FALSE(again.hasUsed(QStringLiteral("org.example.Varnelle"), QString()));
    EXPECT_TRUE(again.usedKeys(QString()).isEmpty());
    // Nothing escaped the root, and every name there is a plain, visible one.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("signals")});
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("signals"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("v1")});
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), identifiers.size());
    EXPECT_EQ(MarkerFileFeatureSignalStore::encodeName(QStringLiteral("a/b c")), QStringLiteral("a%2Fb%20c"));
    // Encoding the first dot is enough: the name no longer means the parent folder and is not
    // hidden, and the second dot can stay.
    EXPECT_EQ(MarkerFileFeatureSignalStore::encodeName(QStringLiteral("..")), QStringLiteral("%2E."));
}

TEST(MarkerFileFeatureSignalStore, SharedSpaceMarkersOfOthersAndFailures)
{
    test::TempDir dir;
    const QString app = QStringLiteral("org.example.Varnelle");
    MarkerFileFeatureSignalStore store(dir.path());
    store.noteSharedUsage(QStringLiteral("geotag"));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("__shared__/geotag.signal"))));
    EXPECT_EQ(store.sharedKeys(), QSet<QString>{QStringLiteral("geotag")});
    EXPECT_TRUE(store.hasUsedShared(QStringLiteral("geotag")));
    // Shared use is kept apart from that of single programs, so it does not count as use by this
    // one.
    EXPECT_TRUE(store.usedKeys(app).isEmpty());

    // A marker another program made already: noting succeeds. One made after the first look is seen
    // only by the next process.
    writeFile(dir.filePath(QStringLiteral("org.example.Other/early.signal")), "");
    // This first question about the identifier makes the store read its folder. The answer is
    // kept, which is why the marker added next stays unknown to this store.
    EXPECT_TRUE(store.hasUsed(QStringLiteral("org.example.Other"), QStringLiteral("early")));
    writeFile(dir.filePath(QStringLiteral("org.example.Other/late.signal")), "");
    store.noteUsage(QStringLiteral("org.example.Other"), QStringLiteral("early"));
    EXPECT_FALSE(store.hasUsed(QStringLiteral("org.example.Other"), QStringLiteral("late")));
    EXPECT_TRUE(MarkerFileFeatureSignalStore(dir.path()).hasUsed(QStringLiteral("org.example.Other"), QStringLiteral("late")));

    // The identifier's folder is a plain file: the note fails and does not count.
    writeFile(dir.filePath(QStringLiteral("org.example.Blocked")), "");
    // No folder can be made where a file has the same name, so no marker is written. The store
    // must not remember the use in memory either.
    store.noteUsage(QStringLiteral("org.example.Blocked"), QStringLiteral("k"));
    EXPECT_FALSE(store.hasUsed(QStringLiteral("org.example.Blocked"), QStringLiteral("k")));
    const QFileInfo marker(dir.filePath(QStringLiteral("__shared__/geotag.signal")));
    // The marker is empty because its path already says everything. Group and others may not write
    // to it.
    EXPECT_EQ(marker.size(), 0);
    EXPECT_EQ(marker.permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther), QFileDevice::Permissions());
}

} // namespace
} // namespace varnelle
