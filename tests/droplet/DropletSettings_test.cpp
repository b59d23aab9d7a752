/*
 * Checks how droplets are built, read, replaced and migrated, with real files in temporary
 * folders. Settings made by sampleSettings go in through buildDroplet or writeDropletSettings, and
 * the result is read back with readDropletSettings for the property list and with
 * desktopEntryValue or launcherCommand for the launcher. Build and write calls return an error
 * text, so an empty string is success throughout. Tests that need a write to fail freeze a folder
 * with setImmutableFlag and must release it again before they check anything.
 */
#include "DropletTestSupport.h"

#include "droplet/DropletSettings.h"
#include "droplet/MigrationManager.h"
#include "platform/FilePath.h"
#include "platform/defaults/PropertyList.h"

#include "support/QtTestHelpers.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTimeZone>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace varnelle;
using namespace varnelle::droplet;
using namespace varnelle::test;

namespace {

// The space in the folder name forces the launcher to quote its command. Read back, the path must
// come out as one argument and not two.
const QString program = QStringLiteral("/opt/var nelle/bin/varnelle-droplet");

// The year is fixed, so two composites made here differ in nothing but the action's name.
QVariantMap oneActionComposite(const QString &action)
{
    return compositeOfOne(action, {{QStringLiteral("year"), qint64(2015)}});
}

// The default action is what a test expects to find in the end. Tests pass "creation date" for the
// other state, so that old and new settings can be told apart when they are compared.
QVariantMap sampleSettings(const QString &action = QStringLiteral("modification date"))
{
    return makeDropletSettings(oneActionComposite(action), {{QStringLiteral("processFiles"), qint64(1)}},
                               QStringLiteral("/usr/bin/varnelle"), QStringLiteral("org.example.Varnelle"));
}

// Everything the trash holds, by name.
QStringList trashedNames(const QString &dataHome)
{
    // The trash keeps its items in Trash/files under the data home. Hidden entries are listed too,
    // so a trashed item whose name starts with a dot would also show. A trash that was never used
    // gives an empty list.
    return QDir(dataHome + QStringLiteral("/Trash/files")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

} // namespace

// QVariantMap hands out its keys sorted, so each expected list is written in alphabetical order.
// Comparing whole lists makes an extra key fail just as a missing one does.
TEST(DropletSettings, SettingsFileHoldsExactlyTheSharedKeys)
{
    const QVariantMap settings = sampleSettings();
    EXPECT_EQ(settings.keys(), (QStringList{QStringLiteral("Droplet Settings"), QStringLiteral("Host Application Settings")}));
    const QVariantMap own = settings.value(QStringLiteral("Droplet Settings")).toMap();
    EXPECT_EQ(own.keys(), (QStringList{QStringLiteral("default location"), QStringLiteral("location key"),
                                       QStringLiteral("temporary settings key")}));
    EXPECT_EQ(own.value(QStringLiteral("temporary settings key")).toString(), QStringLiteral("droplet settings"));
    const QVariantMap host = settings.value(QStringLiteral("Host Application Settings")).toMap();
    EXPECT_EQ(host.keys(), (QStringList{QStringLiteral("composite action"), QStringLiteral("global settings")}));

    // The hand-over keeps every host key and adds exactly the path, the files and the time.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc());
    // Only the host part goes into the hand-over, not the whole settings map. Its two keys and the
    // three added ones make the five expected below, in sorted order.
    const QVariantMap handOver = makeHandOver(host, QStringLiteral("/d/Settings.plist"), {QStringLiteral("/f")}, now);
    EXPECT_EQ(handOver.keys(), (QStringList{QStringLiteral("composite action"), QStringLiteral("file list"),
                                            QStringLiteral("global settings"), QStringLiteral("hand-over date"),
                                            QStringLiteral("settings plist path")}));
    // The time is passed in and not read from the clock inside, which is what lets the test
    // compare it exactly.
    EXPECT_EQ(handOver.value(QStringLiteral("hand-over date")).toDateTime(), now);
}

// Each row asks for one of two outcomes: settings and no error text, or an error text and no
// settings. A reader that failed silently, or gave settings along with a complaint, would fail
// here.
TEST(DropletSettings, ReadRefusesWhatIsNoSettingsFile)
{
    TempDir dir;
    // The length is spelled out because the data starts with a zero byte: taken as a C string it
    // would be empty. Two control bytes and the eleven characters of the text make 13.
    writeFile(dir.filePath(QStringLiteral("garbage.plist")), QByteArray("\x00\x01not a plist", 13));
    // This one is a well-formed property list, but its root is an array and not a dictionary, so
    // parsing alone is not enough to accept a file.
    writeFile(dir.filePath(QStringLiteral("array.plist")), xmlPropertyListData(QVariantList{qint64(1)}));
    // Here too the length must be given, since the last two of the twelve bytes are zero and would
    // be lost from a C string.
    writeFile(dir.filePath(QStringLiteral("binary.plist")), QByteArray("bplist00\xd0\x08\x00\x00", 12));
    writeFile(dir.filePath(QStringLiteral("good.plist")), xmlPropertyListData(sampleSettings()));
    struct Row {
        const char *name;
        const char *file;
        bool readable;
    } rows[] = {{"missing", "none.plist", false}, {"garbage", "garbage.plist", false}, {"array", "array.plist", false},
                {"binary", "binary.plist", false}, {"good", "good.plist", true}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const ReadSettings read = readDropletSettings(dir.filePath(QString::fromLatin1(row.file)));
        EXPECT_EQ(bool(read.settings), row.readable);
        EXPECT_EQ(read.error.isEmpty(), row.readable) << read.error.toStdString();
    }
}

// A write either replaces the file completely or leaves it as it was. The first write succeeds and
// its bytes are kept for comparison; the second is made with the folder frozen.
TEST(DropletSettings, FailedWriteKeepsTheOldFileAndSaysWhy)
{
    TempDir dir;
    const QString folder = dir.filePath(QStringLiteral("d"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/Settings.plist");
    ASSERT_TRUE(writeDropletSettings(sampleSettings(), path).isEmpty());
    const QByteArray before = fileBytes(path);
    // Where the flag cannot be set the second write would simply succeed and prove nothing, so the
    // test is skipped and not failed.
    if (!setImmutableFlag(folder, true)) {
        GTEST_SKIP() << "the folder cannot be made unwritable here";
    }
    // The action differs from that of the first write, so the byte comparison below would notice
    // if the new settings had reached the file.
    const QString error = writeDropletSettings(sampleSettings(QStringLiteral("creation date")), path);
    // The flag is cleared before any check, as the temporary folder could not be removed while it
    // is set.
    setImmutableFlag(folder, false);
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    EXPECT_EQ(fileBytes(path), before);
    // Settings.plist is the one entry allowed. Hidden files are counted, since a temporary file
    // may well have a name with a leading dot.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary file is left";
}

// The launcher shows the application's icon: the one installed beside the droplet program by its path,
// else the icon's name for the desktop to look up.
TEST(DropletSettings, LauncherNamesTheApplicationIcon)
{
    TempDir dir;
    const QString prefix = dir.filePath(QStringLiteral("inst all"));
    const QString dropletProgram = prefix + QStringLiteral("/bin/varnelle-droplet");
    ASSERT_TRUE(writeFile(dropletProgram, "#!/bin/sh\n"));
    // The order matters: the icon written in the second pass stays on disk, so the pass without an
    // icon has to come first.
    for (const bool installed : {false, true}) {
        SCOPED_TRACE(installed ? "icon installed" : "no icon installed");
        // The icon is expected under the prefix that holds the program's bin folder, and its file
        // name is the location key given in sampleSettings.
        const QString icon = prefix + QStringLiteral("/share/icons/hicolor/scalable/apps/org.example.Varnelle.svg");
        if (installed) {
            ASSERT_TRUE(writeFile(icon, "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"));
        }
        // Each pass builds under its own name. A second build at the same path would be refused,
        // as no replacing is asked for.
        const QString droplet = dir.filePath(installed ? QStringLiteral("With") : QStringLiteral("Without"));
        ASSERT_TRUE(buildDroplet(droplet, sampleSettings(), dropletProgram).isEmpty());
        const QString launcher = launcherPathInDroplet(droplet);
        EXPECT_EQ(desktopEntryValue(launcher, QStringLiteral("Icon")),
                  installed ? icon : QStringLiteral("org.example.Varnelle"));
        QByteArray out, err;
        EXPECT_EQ(runProgram(QStringLiteral("desktop-file-validate"), {launcher}, &out, &err), 0) << err.toStdString();
        // The checker can print hints and still exit with 0, so its output has to be empty as
        // well.
        EXPECT_TRUE(out.isEmpty()) << out.toStdString();
    }
}

// The launcher passes the desktop's own checker and, read back by the Desktop Entry quoting rules, starts the
// droplet program with the settings file whatever the names hold.
TEST(DropletSettings, LauncherSurvivesAwkwardNames)
{
    TempDir dir;
    // The second name holds the characters that are special inside a quoted argument (double
    // quote, dollar, backquote, backslash) and a percent sign, which would otherwise start a field
    // code. A backslash is escaped twice, once by quoting and once as a desktop entry string: four
    // on the Exec line become two in desktopEntryValue and one in launcherCommand. In the same way
    // "100%%" comes back as "100%".
    for (const char *name : {"Photos", "My \"100%\" $HOME `x` back\\slash", "Été 2024"}) {
        SCOPED_TRACE(name);
        const QString droplet = dir.filePath(QString::fromUtf8(name));
        ASSERT_TRUE(buildDroplet(droplet, sampleSettings(), program).isEmpty());
        const QString launcher = launcherPathInDroplet(droplet);
        EXPECT_EQ(QFileInfo(launcher).fileName(), QString::fromUtf8(name) + QStringLiteral(".desktop"));
        struct stat info {};
        ASSERT_EQ(::stat(nativePath(launcher).constData(), &info), 0);
        // The mask drops the file type bits. The launcher must be executable by everybody and
        // writable by its owner alone.
        EXPECT_EQ(info.st_mode & 0777, 0755u);
        QByteArray out, err;
        EXPECT_EQ(runProgram(QStringLiteral("desktop-file-validate"), {launcher}, &out, &err), 0) << err.toStdString();
        EXPECT_TRUE(out.isEmpty()) << out.toStdString();
        // launcherCommand puts the files in place of %F after the line has been split, so "/a b"
        // stays one argument despite its space.
        EXPECT_EQ(launcherCommand(launcher, {QStringLiteral("/a b"), QStringLiteral("/c")}),
                  (QStringList{program, QStringLiteral("--settings"), droplet + QStringLiteral("/Settings.plist"),
                               QStringLiteral("/a b"), QStringLiteral("/c")}));
        // The Name value follows the string escapes only, without the quoting of Exec, so it is
        // read with desktopEntryValue alone.
        EXPECT_EQ(desktopEntryValue(launcher, QStringLiteral("Name")), QString::fromUtf8(name));
        const ReadSettings read = readDropletSettings(droplet + QStringLiteral("/Settings.plist"));
        ASSERT_TRUE(read.settings);
        EXPECT_TRUE(propertyListValuesEqual(*read.settings, sampleSettings()));
    }
    // A path that is not UTF-8 cannot be written into a desktop entry: refused, nothing made.
    const QString latin1 = dir.path() + QLatin1Char('/') + pathFromNative(QByteArrayView("caf\xe9"));
    // The single byte 0xE9 is an accented letter in Latin-1, but in UTF-8 it opens a longer
    // sequence that never follows here.
    EXPECT_FALSE(buildDroplet(latin1, sampleSettings(), program).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(latin1));
}

// The endings .app and .desktop are dropped, .app in capitals too; another dot in the name stays,
// as in "My.Photos". "/h/.app" is kept whole, because cutting the ending would leave no name at
// all.
TEST(DropletSettings, ChosenNamesGiveOneDropletPath)
{
    const struct {
        const char *chosen;
        const char *droplet;
    } rows[] = {{"/h/Photos", "/h/Photos"},         {"/h/Photos.app", "/h/Photos"},    {"/h/Photos.desktop", "/h/Photos"},
                {"/h/Photos.APP", "/h/Photos"},     {"/h/My.Photos", "/h/My.Photos"}, {"/h/.app", "/h/.app"}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.chosen);
        EXPECT_EQ(dropletPathForChosenName(QString::fromUtf8(row.chosen)), QString::fromUtf8(row.droplet));
    }
}

// Saving over something never deletes it: a file or a folder that is no droplet is refused and left as it
// was; a droplet is replaced only when asked, and then goes to the trash whole.
TEST(DropletSettings, BuildReplacesOnlyDropletsAndTrashesThem)
{
    TempDir dir;
    TempDir dataHome;
    // The trash is looked up through this variable, so the replaced droplet lands in the temporary
    // data home that trashedNames reads, not in the trash of whoever runs the tests.
    EnvironmentScope data("XDG_DATA_HOME", QFile::encodeName(dataHome.path()).constData());
    const QString file = dir.filePath(QStringLiteral("Notes"));
    writeFile(file, "my notes");
    const QString folder = dir.filePath(QStringLiteral("Holiday"));
    ASSERT_TRUE(QDir().mkpath(folder));
    writeFile(folder + QStringLiteral("/photo.jpg"), "jpeg");
    for (const QString &path : {file, folder}) {
        SCOPED_TRACE(path.toStdString());
        // Replacing is allowed here by the last argument and the build must still refuse: the
        // permission covers droplets, not other files or folders.
        EXPECT_FALSE(buildDroplet(path, sampleSettings(), program, true).isEmpty());
        EXPECT_FALSE(isDropletFolder(path));
    }
    EXPECT_EQ(fileBytes(file), QByteArray("my notes"));
    EXPECT_EQ(fileBytes(folder + QStringLiteral("/photo.jpg")), QByteArray("jpeg"));

    const QString droplet = dir.filePath(QStringLiteral("Photos"));
    ASSERT_TRUE(buildDroplet(droplet, sampleSettings(QStringLiteral("creation date")), program).isEmpty());
    ASSERT_TRUE(isDropletFolder(droplet));
    EXPECT_FALSE(buildDroplet(droplet, sampleSettings(), program, false).isEmpty()) << "not without asking";
    ASSERT_TRUE(buildDroplet(droplet, sampleSettings(), program, true).isEmpty());
    const ReadSettings read = readDropletSettings(droplet + QStringLiteral("/Settings.plist"));
    ASSERT_TRUE(read.settings);
    EXPECT_TRUE(propertyListValuesEqual(*read.settings, sampleSettings()));
    // Exactly one entry: the refused builds above have moved neither Notes nor Holiday, and the
    // droplet went in under its own name.
    EXPECT_EQ(trashedNames(dataHome.path()), QStringList{QStringLiteral("Photos")});
    // Nothing but the droplets is left in the folder: no temporary folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{QStringLiteral("Holiday"), QStringLiteral("Notes"), QStringLiteral("Photos")}));
}

// The folder around the droplet is frozen, not the droplet itself, so nothing can be created,
// renamed or removed beside it. Replacing is asked for, which leaves the frozen folder as the
// reason for the error.
TEST(DropletSettings, BuildFailureLeavesTheOldDroplet)
{
    TempDir dir;
    const QString droplet = dir.filePath(QStringLiteral("Photos"));
    ASSERT_TRUE(buildDroplet(droplet, sampleSettings(QStringLiteral("creation date")), program).isEmpty());
    const QByteArray before = fileBytes(droplet + QStringLiteral("/Settings.plist"));
    if (!setImmutableFlag(dir.path(), true)) {
        GTEST_SKIP() << "the folder cannot be made unwritable here";
    }
    const QString error = buildDroplet(droplet, sampleSettings(), program, true);
    // Released before the checks, for the temporary folder's removal.
    setImmutableFlag(dir.path(), false);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(fileBytes(droplet + QStringLiteral("/Settings.plist")), before);
}

// An older droplet (the bundle layout of earlier versions) becomes a working droplet of this version; the
// old one stays beside it as "old <name>", untouched. Droplets of other programs and unreadable ones are
// left alone.
TEST(DropletSettings, MigrationRecognisesThisProgramWhereverItWasInstalled)
{
    const QString current = QStringLiteral("/home/u/.local/bin/varnelle");
    const struct {
        const char *location;
        bool ours;
    } rows[] = {
        {"/usr/bin/varnelle", true},
        {"/home/u/src/build/src/app/varnelle", true},
        {"/opt/VARNELLE", true},
        {"/Applications/Varnelle.app", true},
        {"/Applications/Varnelle 6.app/", true},
        {"/Applications/varnelle pro.APP", true},
        {"/Applications/My Varnelle.app", true},
        {"/Applications/MyVarnelle.app", true},
        {"/opt/Varnelle/bin/renamer", true},
        {"/Applications/Renamer.app", false},
        {"/Applications/Varnel.app", false},
        {"", false},
        {"/", false},
    };
    // The name looked for is the file name of the current program, here "varnelle", with case
    // ignored. It may be part of a longer name ("MyVarnelle.app") or belong to a folder further up
    // ("/opt/Varnelle/bin/renamer"). "Varnel.app" holds only a part of it and is refused, as are
    // an empty path and the bare root.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.location);
        EXPECT_EQ(MigrationManager::isLocationOfThisProgram(QString::fromUtf8(row.location), current), row.ours);
    }
    // A build under another name still knows the droplets it saved itself.
    EXPECT_TRUE(MigrationManager::isLocationOfThisProgram(QStringLiteral("/old/Fotodatum"), QStringLiteral("/new/fotodatum")));
}

TEST(DropletSettings, MigrationKeepsTheOldDropletAndItsSettings)
{
    TempDir dir;
    // Writes a droplet in the older layout and returns its settings for later comparison. The
    // default location decides whether the droplet counts as this program's. The check inside is
    // an EXPECT, because a failed ASSERT returns without a value and this lambda has one to
    // return.
    const auto makeOld = [&](const QString &name, const QString &defaultLocation) {
        const QString resources = dir.filePath(name + QStringLiteral("/Contents/Resources"));
        EXPECT_TRUE(QDir().mkpath(resources));
        QVariantMap settings = makeDropletSettings(oneActionComposite(QStringLiteral("both dates")), {},
                                                   defaultLocation, QStringLiteral("com.example.old"));
        writeFile(resources + QStringLiteral("/Settings.plist"), xmlPropertyListData(settings));
        return settings;
    };
    const QVariantMap oldSettings = makeOld(QStringLiteral("Photos.app"), QStringLiteral("/Applications/Varnelle 6.app"));
    makeOld(QStringLiteral("Other.app"), QStringLiteral("/Applications/Renamer.app"));
    const MigrationManager::Target target{QStringLiteral("/usr/bin/varnelle"), QStringLiteral("org.example.Varnelle"), program};

    QString error;
    ASSERT_TRUE(MigrationManager::migrateDroplet(dir.filePath(QStringLiteral("Photos.app")), target, &error))
        << error.toStdString();
    // The ending is dropped from the new droplet's name: Photos.app becomes Photos in the same
    // folder.
    const QString fresh = dir.filePath(QStringLiteral("Photos"));
    ASSERT_TRUE(isDropletFolder(fresh));
    const ReadSettings read = readDropletSettings(fresh + QStringLiteral("/Settings.plist"));
    ASSERT_TRUE(read.settings);
    // The host part is carried over unchanged, while the location and its key, checked next, are
    // taken from the target and no longer name the old installation.
    EXPECT_TRUE(propertyListValuesEqual(read.settings->value(QStringLiteral("Host Application Settings")),
                                        oldSettings.value(QStringLiteral("Host Application Settings"))));
    const QVariantMap own = read.settings->value(QStringLiteral("Droplet Settings")).toMap();
    EXPECT_EQ(own.value(QStringLiteral("default location")).toString(), target.defaultLocation);
    EXPECT_EQ(own.value(QStringLiteral("location key")).toString(), target.locationKey);
    QByteArray err;
    EXPECT_EQ(runProgram(QStringLiteral("desktop-file-validate"), {launcherPathInDroplet(fresh)}, nullptr, &err), 0)
        << err.toStdString();
    const ReadSettings kept = readDropletSettings(dir.filePath(QStringLiteral("old Photos.app/Contents/Resources/Settings.plist")));
    ASSERT_TRUE(kept.settings);
    EXPECT_TRUE(propertyListValuesEqual(*kept.settings, oldSettings));

    // Migrated again, and once more: each earlier droplet is kept under the next free "old" name.
    for (const char *aside : {"old Photos", "old Photos 2"}) {
        // The first round moves Photos to "old Photos". In the second that name is taken, so the
        // droplet goes to "old Photos 2". Both rounds leave a working droplet at the original
        // path.
        ASSERT_TRUE(MigrationManager::migrateDroplet(fresh, target, &error)) << error.toStdString();
        EXPECT_TRUE(isDropletFolder(fresh));
        EXPECT_TRUE(isDropletFolder(dir.filePath(QString::fromUtf8(aside)))) << aside;
    }
    EXPECT_TRUE(isDropletFolder(dir.filePath(QStringLiteral("old Photos.app"))));

    // A droplet of another program is refused before anything is moved: its settings stay where
    // they were and no "old" copy appears.
    EXPECT_FALSE(MigrationManager::migrateDroplet(dir.filePath(QStringLiteral("Other.app")), target, &error));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("Other.app/Contents/Resources/Settings.plist"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("old Other.app"))));
    // A path where nothing exists is reported as a failure too.
    EXPECT_FALSE(MigrationManager::migrateDroplet(dir.filePath(QStringLiteral("Nothing.app")), target, &error));
}
