/*
 * Lays out an installed copy in a temporary folder, tells SandboxHelper through its Setup value
 * that the folder is on a read-only volume, and checks which alert appears, what lands in the
 * user's prefix, what is started and whether termination is requested. The mount table and the
 * start and terminate actions all come from that Setup, so no real volume is mounted and starting
 * a program only records its path. Answers are queued in ScriptedAlerts before the call, and the
 * alerts it recorded are read afterwards. The Setup's callbacks write into the ReadOnlyCopy that
 * made it, so that object must outlive every use of its Setup.
 */
#include "shell/app/SandboxHelper.h"
#include "shell/app/SmartAppDelegate.h"

#include "platform/BuildSettings.h"
#include "support/TestSupport.h"
#include "support/ScriptedAlerts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTranslator>

#include <gtest/gtest.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {

// Relative to a prefix, so the same text finds the entry both on the volume and in the user's
// prefix.
const QString desktopEntry = QStringLiteral("share/applications/") + QString::fromUtf8(build::appId) + ".desktop";

// A whole installed copy in "<volume>/varnelle" on a volume that the mount table lists as read-only, and
// the user's own prefix beside it.
struct ReadOnlyCopy {
    // The paths below are built from this folder in declaration order, so it has to stay first,
    // with volume before prefix and prefix before program.
    TempDir dir;
    QString volume = dir.filePath("volume");
    QString prefix = volume + "/varnelle";
    QString program = prefix + "/bin/varnelle";
    QString userPrefix = dir.filePath("home/.local");
    // Holds every path handed to the start callback, including one whose file does not exist.
    QStringList started;
    int terminations = 0;

    // The version goes into the file contents, so "program new" or "program old" later tells which
    // copy a file came from.
    explicit ReadOnlyCopy(const QByteArray &version = "new")
    {
        EXPECT_TRUE(writeFile(program, "program " + version));
        // A newly written file has no execute permission, and the copied program is expected to be
        // executable, so the source must be.
        QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
        writeFile(prefix + "/share/varnelle/scripts/extract.pl", "script " + version);
        writeFile(prefix + "/" + desktopEntry, "[Desktop Entry]\n");
    }
    // Both mount entries contain the program's path; the read-only one is the deeper of the two
    // and is expected to decide over the writable root.
    SandboxHelper::Setup setup()
    {
        SandboxHelper::Setup setup;
        setup.programPath = program;
        setup.mounts = {{"/", "ext4", false}, {volume, "iso9660", true}};
        setup.userPrefix = userPrefix;
        // Succeeds only if the file is there at the moment of the call, so starting a copy before
        // it is in place counts as a failed start.
        setup.start = [this](const QString &path) {
            started << path;
            return QFileInfo::exists(path);
        };
        setup.terminate = [this] { ++terminations; };
        return setup;
    }
    // The script only-in-old.pl has no counterpart on the volume: it survives if the new files are
    // merged into the old copy and goes if the copy is replaced.
    void makeExistingCopy()
    {
        writeFile(userPrefix + "/bin/varnelle", "program old");
        writeFile(userPrefix + "/share/varnelle/scripts/extract.pl", "script old");
        writeFile(userPrefix + "/share/varnelle/scripts/only-in-old.pl", "old");
    }
};

// Makes a folder refuse new entries, even for root, while it lives.
struct Immutable {
    // Must be declared before the flag below, whose initialiser reads this member; the parameter
    // has already been moved from by then.
    QString path;
    bool on;
    explicit Immutable(QString p) : path(std::move(p)), on(setImmutableFlag(path, true)) {}
    // Clears the flag so that the temporary folder can be removed. This needs the object to be
    // declared after the ReadOnlyCopy, so that it is destroyed first.
    ~Immutable() { setImmutableFlag(path, false); }
};

} // namespace

TEST(LaunchLocation, OnlyAWholeCopyOnAReadOnlyVolumeIsOffered)
{
    ReadOnlyCopy copy;
    writeFile(copy.dir.filePath("disk2/bin/varnelle"), "x");
    writeFile(copy.dir.filePath("build/src/app/varnelle"), "x");
    struct Row {
        const char *name;
        QString program;
        std::vector<MountEntry> mounts;
        LaunchLocation::Kind expected;
    };
    // The name prefix row has a program under "disk2" and a read-only mount at "disk": the text
    // matches but the folder does not, so the writable root decides. With no mount table the
    // answer is writableVolume, the kind for which no alert is shown.
    const Row rows[] = {
        {"whole copy on a read-only volume", copy.program, copy.setup().mounts, LaunchLocation::Kind::readOnlyVolume},
        {"same volume writable", copy.program, {{copy.volume, "ext4", false}}, LaunchLocation::Kind::writableVolume},
        {"read-only volume that is only a name prefix", copy.dir.filePath("disk2/bin/varnelle"),
         {{"/", "ext4", false}, {copy.dir.filePath("disk"), "iso9660", true}}, LaunchLocation::Kind::writableVolume},
        {"read-only root", copy.program, {{"/", "ext4", true}}, LaunchLocation::Kind::notRelocatable},
        {"build tree on a read-only volume", copy.dir.filePath("build/src/app/varnelle"),
         {{copy.dir.path(), "squashfs", true}}, LaunchLocation::Kind::notRelocatable},
        {"system package under /usr", "/usr/bin/perl", {{"/", "ext4", false}, {"/usr", "ext4", true}},
         LaunchLocation::Kind::notRelocatable},
        {"no mount table", copy.program, {}, LaunchLocation::Kind::writableVolume},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const LaunchLocation location = SandboxHelper::launchLocation(row.program, row.mounts);
        EXPECT_EQ(location.kind, row.expected);
        if (location.kind == LaunchLocation::Kind::readOnlyVolume) {
            // The location's prefix has its symbolic links resolved, so the expected one is
            // resolved too, in case the temporary folder is reached through a link.
            EXPECT_EQ(location.prefix, QFileInfo(copy.prefix).canonicalFilePath());
        }
        // Checks both directions at once: a reason is given for notRelocatable, and the other
        // kinds leave it empty.
        EXPECT_EQ(location.reason.isEmpty(), location.kind != LaunchLocation::Kind::notRelocatable);
    }
}

TEST(LaunchFromReadOnlyVolume, NoCopyYet_CopyAndLaunch)
{
    ReadOnlyCopy copy;
    ScriptedAlerts alerts;
    // Without an existing copy there are two buttons, and index 0 is the one that copies and
    // launches.
    alerts.answer(0);
    SandboxHelper::dealWithLaunchFromDiskImage(copy.setup());

    ASSERT_EQ(alerts.count(), 1);
    EXPECT_EQ(alerts.alerts[0].title, "It is not recommended to launch this application from a read-only disk image.");
    EXPECT_EQ(alerts.alerts[0].buttons,
              QStringList({"Copy to Applications Folder & Launch", "Just Continue Launching this Copy"}));
    EXPECT_EQ(fileBytes(copy.userPrefix + "/bin/varnelle"), "program new");
    EXPECT_TRUE(QFileInfo(copy.userPrefix + "/bin/varnelle").isExecutable());
    EXPECT_EQ(fileBytes(copy.userPrefix + "/share/varnelle/scripts/extract.pl"), "script new");
    EXPECT_TRUE(QFile::exists(copy.userPrefix + "/" + desktopEntry));
    EXPECT_EQ(copy.started, QStringList({copy.userPrefix + "/bin/varnelle"}));
    EXPECT_EQ(copy.terminations, 1);
}

TEST(LaunchFromReadOnlyVolume, ExistingCopy_ThreeChoices)
{
    struct Row {
        const char *name;
        int button;
        QByteArray expectedProgram;
        bool expectedStarted;
    };
    // An existing copy shifts the button indices: 0 now starts the old copy, 1 replaces it and
    // starts the new one, and 2 continues without starting or ending anything.
    const Row rows[] = {
        {"launch existing version", 0, "program old", true},
        {"copy and launch this version", 1, "program new", true},
        {"just continue", 2, "program old", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ReadOnlyCopy copy;
        copy.makeExistingCopy();
        ScriptedAlerts alerts;
        alerts.answer(row.button);
        SandboxHelper::dealWithLaunchFromDiskImage(copy.setup());
        ASSERT_EQ(alerts.count(), 1);
        EXPECT_EQ(alerts.alerts[0].buttons, QStringList({"Launch Existing Version", "Copy & Launch This Version",
                                                         "Just Continue Launching this Copy"}));
        EXPECT_TRUE(alerts.alerts[0].text.endsWith("so you need to decide which one to launch."));
        EXPECT_EQ(fileBytes(copy.userPrefix + "/bin/varnelle"), row.expectedProgram);
        // A replaced copy is the new one whole: nothing of the old one is left beside it.
        EXPECT_EQ(QFile::exists(copy.userPrefix + "/share/varnelle/scripts/only-in-old.pl"), row.button != 1);
        EXPECT_EQ(copy.started.size(), row.expectedStarted ? 1 : 0);
        EXPECT_EQ(copy.terminations, row.expectedStarted ? 1 : 0);
        EXPECT_EQ(fileBytes(copy.program), "program new"); // the copy on the volume is never touched
        // Hidden files are listed as well, so a temporary or backup file left beside the program
        // by the copying would show up here.
        EXPECT_EQ(QDir(copy.userPrefix + "/bin").entryList(QDir::Files | QDir::Hidden), QStringList({"varnelle"}));
    }
}

TEST(LaunchFromReadOnlyVolume, FailedCopyAlertsOnceAndThisCopyKeepsRunning)
{
    ReadOnlyCopy copy;
    // Both folders have to exist before the flag is set. Only "share" is locked, so the program
    // could still be placed in "bin" while the rest of the copy fails.
    QDir().mkpath(copy.userPrefix + "/bin");
    QDir().mkpath(copy.userPrefix + "/share");
    Immutable share(copy.userPrefix + "/share");
    // Setting the flag depends on the file system and on the rights of the process; without it the
    // copy would succeed and the test would prove nothing.
    if (!share.on) {
        GTEST_SKIP() << "cannot make a folder refuse writes here";
    }
    ScriptedAlerts alerts;
    alerts.answer(0);
    SandboxHelper::dealWithLaunchFromDiskImage(copy.setup());
    EXPECT_EQ(alerts.titles(), QStringList({"It is not recommended to launch this application from a read-only disk image.",
                                            "Could not copy application to Applications folder."}));
    EXPECT_EQ(copy.terminations, 0);
    // A copy that fails halfway has to leave no part behind: "bin" was writable throughout, so a
    // program or hidden temporary file there would be a remnant.
    EXPECT_TRUE(QDir(copy.userPrefix + "/bin").isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST(LaunchFromReadOnlyVolume, NoAlertWithoutACopyWhereNothingCanBeWritten)
{
    ReadOnlyCopy copy;
    QDir().mkpath(copy.userPrefix);
    Immutable prefix(copy.userPrefix);
    if (!prefix.on) {
        GTEST_SKIP() << "cannot make a folder refuse writes here";
    }
    ScriptedAlerts alerts;
    SandboxHelper::dealWithLaunchFromDiskImage(copy.setup());
    EXPECT_EQ(alerts.count(), 0);

    // With a copy there but no room to replace it, only starting it is offered.
    setImmutableFlag(copy.userPrefix, false);
    copy.makeExistingCopy();
    // Locking "bin" is enough to rule out replacing the program, while the old one in it can still
    // be started.
    Immutable bin(copy.userPrefix + "/bin");
    alerts.answer(0);
    SandboxHelper::dealWithLaunchFromDiskImage(copy.setup());
    ASSERT_EQ(alerts.count(), 1);
    EXPECT_EQ(alerts.alerts[0].buttons, QStringList({"Launch Existing Version in the Applications Folder",
                                                     "Just Continue Launching this Copy"}));
    EXPECT_EQ(copy.started, QStringList({copy.userPrefix + "/bin/varnelle"}));
}

TEST(LaunchFromReadOnlyVolume, NothingOnAWritableVolume)
{
    ReadOnlyCopy copy;
    SandboxHelper::Setup setup = copy.setup();
    setup.mounts = {{"/", "ext4", false}};
    ScriptedAlerts alerts;
    SandboxHelper::dealWithLaunchFromDiskImage(setup);
    EXPECT_EQ(alerts.count(), 0);
    // The fixture never creates the user's prefix itself, so its existence would mean that the
    // call had written something.
    EXPECT_FALSE(QFile::exists(copy.userPrefix));
}

namespace {
// Translates every text of the application's context, so that an untranslated text shows.
class MarkingTranslator : public QTranslator {
public:
    // A QTranslator that has loaded no file counts as empty; this one makes its texts in
    // translate(), so it has to say otherwise.
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        // A null string means "no translation here", so Qt falls back to the source text for other
        // contexts. In the "App" context, "Join" would become "«Join".
        return QByteArrayView(context) == "App" ? QStringLiteral("«") + QString::fromUtf8(sourceText) : QString();
    }
};

// Adds nothing of its own, so the test's call reaches the implementation in SmartAppDelegate.
class PlainDelegate : public SmartAppDelegate {};
} // namespace

// The delegate base's check: the same alert and copy, its texts as written, never translated.
TEST(LaunchFromReadOnlyVolume, TheDelegateBaseChecksWithUntranslatedTexts)
{
    MarkingTranslator translator;
    QCoreApplication::installTranslator(&translator);
    ReadOnlyCopy translated;
    ScriptedAlerts alerts;
    // Continues without copying; this first pass only has to show that the translator is at work.
    // Otherwise the plain texts expected from the delegate would prove nothing.
    alerts.answer(1);
    SandboxHelper::dealWithLaunchFromDiskImage(translated.setup());
    ASSERT_EQ(alerts.count(), 1);
    EXPECT_TRUE(alerts.alerts[0].title.startsWith(QStringLiteral("«"))) << "the main controller's check translates";

    // A second fixture with its own folder, so the delegate again finds no existing copy and
    // offers two buttons.
    ReadOnlyCopy copy;
    alerts.answer(0);
    auto delegate = SmartAppDelegate::make<PlainDelegate>();
    delegate->dealWithLaunchFromDiskImage(copy.setup());
    // If an assertion above ends the test early, the translator's destructor removes it from the
    // application instead.
    QCoreApplication::removeTranslator(&translator);
    ASSERT_EQ(alerts.count(), 2);
    EXPECT_EQ(alerts.alerts[1].title, "It is not recommended to launch this application from a read-only disk image.");
    EXPECT_EQ(alerts.alerts[1].buttons,
              QStringList({"Copy to Applications Folder & Launch", "Just Continue Launching this Copy"}));
    EXPECT_EQ(fileBytes(copy.userPrefix + "/bin/varnelle"), "program new");
    EXPECT_EQ(copy.started, QStringList({copy.userPrefix + "/bin/varnelle"}));
    EXPECT_EQ(copy.terminations, 1);
}

