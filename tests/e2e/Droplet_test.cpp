// Droplet runs as a user starts them: the droplet program given a drop, its alerts answered by keyboard
// under a window manager, the files' dates read back from the disk.
#include "Desktop.h"

#include "droplet/DropletSettings.h"
#include "platform/BuildSettings.h"
#include "platform/FilePath.h"
#include "support/MediaFixtures.h"
#include "support/StoredActions.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QTimeZone>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>

#include <QFileInfo>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace varnelle;
using namespace varnelle::e2e;
using namespace varnelle::test;

namespace {

const std::int64_t june2015Noon = QDateTime(QDate(2015, 6, 15), QTime(12, 0), QTimeZone::utc()).toSecsSinceEpoch();

std::int64_t modifiedAt(const QString &path)
{
    struct stat info {};
    return ::stat(nativePath(path).constData(), &info) == 0 ? std::int64_t(info.st_mtim.tv_sec) : -1;
}

// A droplet of `action` for noon on 15 June 2015 (with `more` parameters) that processes files and
// subfolders' contents, saved as `name` in the folder.
QString makeNoonDroplet(const QString &folder, const QString &name, const QString &action, const QVariantMap &more = {})
{
    QVariantMap parameters{{QStringLiteral("year"), 2015}, {QStringLiteral("month"), 6}, {QStringLiteral("day"), 15},
                           {QStringLiteral("hour"), 12}, {QStringLiteral("minute"), 0}, {QStringLiteral("second"), 0},
                           {QStringLiteral("changeDate"), true}, {QStringLiteral("changeTime"), true},
                           {QStringLiteral("automaticResolution"), 1}};
    parameters.insert(more);
    const QVariantMap settings = droplet::makeDropletSettings(
        compositeOfOne(action, parameters),
        {{QStringLiteral("processFiles"), qint64(1)}, {QStringLiteral("processFolders"), qint64(0)},
         {QStringLiteral("processSubfolders"), qint64(1)}},
        QStringLiteral(VARNELLE_PROGRAM), QString::fromUtf8(build::appId));
    const QString path = folder + QLatin1Char('/') + name;
    EXPECT_TRUE(droplet::writeDropletSettings(settings, path).isEmpty());
    return path;
}

// A "modification date" droplet.
QString makeDroplet(const QString &folder)
{
    return makeNoonDroplet(folder, QStringLiteral("Droplet.plist"), QStringLiteral("modification date"));
}

// An "EXIF date" droplet: the shooting date of pictures.
QString makeShootingDateDroplet(const QString &folder)
{
    return makeNoonDroplet(folder, QStringLiteral("Shooting.plist"), QStringLiteral("EXIF date"),
                           {{QStringLiteral("whichTimeStamp"), qint64(0)}, {QStringLiteral("whichTimeStampForMovies"), qint64(6)}});
}

QString exiftoolValue(const QString &tag, const QString &path)
{
    QProcess tool;
    tool.start(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QLatin1Char('-') + tag, QStringLiteral("--"), path});
    tool.waitForFinished(60000);
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

QByteArray extendedAttribute(const QString &path, const char *name)
{
    char value[256];
    const ssize_t size = ::getxattr(nativePath(path).constData(), name, value, sizeof value);
    return size < 0 ? QByteArray() : QByteArray(value, int(size));
}

// An immutable file's flag, set and taken off again by the tool a user would use.
bool setImmutable(const QString &path, bool on)
{
    return QProcess::execute(QStringLiteral("chattr"), {on ? QStringLiteral("+i") : QStringLiteral("-i"), path}) == 0;
}

} // namespace

class DropletOnDesktop : public DesktopTest {
protected:
    void TearDown() override
    {
        for (const QString &path : immutable)
            setImmutable(path, false);
    }
    QStringList immutable;
};

// A folder dropped with a file inside it: the intake alert comes first, then the error of the one file
// that cannot be changed; the answer to that error decides what happens to the files after it.
TEST_F(DropletOnDesktop, AnIntakeAlertThenAnErrorAnsweredKeepTheRun)
{
    for (const bool continueAfterError : {true, false}) {
        SCOPED_TRACE(continueAfterError ? "Continue" : "Cancel");
        const QString folder = desktop.files() + (continueAfterError ? QStringLiteral("/continue") : QStringLiteral("/cancel"));
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/trip")));
        const QStringList files = makeNamedFiles(folder + QStringLiteral("/trip"),
                                                 {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt"),
                                                  QStringLiteral("d.txt"), QStringLiteral("e.txt")});
        ASSERT_TRUE(setImmutable(files[2], true)) << "chattr +i needs a file system with the flag and root";
        immutable << files[2];
        const std::int64_t before = modifiedAt(files[3]);

        QProcess &drop = desktop.launch(QStringLiteral(VARNELLE_DROPLET_PROGRAM),
                                        {QStringLiteral("--settings"), makeDroplet(folder), folder + QStringLiteral("/trip"),
                                         files[0]});
        const QString intake = desktop.waitForWindow(QStringLiteral("^Some files could not be added\\.$"));
        ASSERT_FALSE(intake.isEmpty()) << "the intake alert did not show";
        desktop.press(intake, QStringLiteral("Return"));
        const QString error = desktop.waitForWindow(QStringLiteral("c\\.txt"));
        ASSERT_FALSE(error.isEmpty()) << "the immutable file's error did not show";
        desktop.press(error, continueAfterError ? QStringLiteral("Return") : QStringLiteral("Escape"));
        EXPECT_TRUE(Desktop::waitForEnd(drop));
        EXPECT_TRUE(desktop.waitForNoProgram()) << "the run did not end";

        EXPECT_EQ(modifiedAt(files[0]), june2015Noon);
        EXPECT_EQ(modifiedAt(files[1]), june2015Noon);
        EXPECT_NE(modifiedAt(files[2]), june2015Noon);
        for (const QString &after : {files[3], files[4]}) {
            if (continueAfterError)
                EXPECT_EQ(modifiedAt(after), june2015Noon) << after.toStdString();
            else
                EXPECT_EQ(modifiedAt(after), before) << after.toStdString();
        }
    }
}

// A run that begins with an alert other than the intake's still shows what comes after it: the files on a
// read-only volume are left out, the error of a file that cannot be changed is asked about, and the others
// are set; a drop that leaves nothing to process says so after the intake alert.
TEST_F(DropletOnDesktop, LaterDialogsOfARunThatBeganWithAnAlertShow)
{
    // A read-only volume of our own, with a file on it.
    const QString volume = desktop.files() + QStringLiteral("/volume");
    ASSERT_TRUE(QDir().mkpath(volume));
    const bool mounted = QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                                                     QStringLiteral("-o"), QStringLiteral("size=1m"),
                                                                     QStringLiteral("none"), volume}) == 0;
    if (!mounted)
        GTEST_SKIP() << "no volume can be mounted here";
    const auto unmount = qScopeGuard([&] { QProcess::execute(QStringLiteral("umount"), {volume}); });
    const QString onVolume = makeNamedFiles(volume, {QStringLiteral("on-volume.txt")}).first();
    ASSERT_EQ(QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,ro"), volume}), 0);
    const QStringList files = makeNamedFiles(desktop.files(), {QStringLiteral("one.txt"), QStringLiteral("two.txt"),
                                                               QStringLiteral("three.txt")});
    ASSERT_TRUE(setImmutable(files[1], true));
    immutable << files[1];

    QProcess &drop = desktop.launch(QStringLiteral(VARNELLE_DROPLET_PROGRAM),
                                    {QStringLiteral("--settings"), makeDroplet(desktop.files()), onVolume, files[0],
                                     files[1], files[2]});
    const QString alert = desktop.waitForWindow(QStringLiteral("^Some files could not be added because they are on a read-only volume\\.$"));
    ASSERT_FALSE(alert.isEmpty()) << "the read-only volume's alert did not show";
    desktop.press(alert, QStringLiteral("Return"));
    const QString error = desktop.waitForWindow(QStringLiteral("two\\.txt"));
    ASSERT_FALSE(error.isEmpty()) << "the immutable file's error did not show";
    desktop.press(error, QStringLiteral("Return"));
    EXPECT_TRUE(Desktop::waitForEnd(drop));
    EXPECT_TRUE(desktop.waitForNoProgram()) << "the run did not end";
    EXPECT_EQ(modifiedAt(files[0]), june2015Noon);
    EXPECT_EQ(modifiedAt(files[2]), june2015Noon);

    // A folder and a folder inside it, without files: the intake alert, then the news that nothing is left.
    const QString empty = desktop.files() + QStringLiteral("/empty");
    ASSERT_TRUE(QDir().mkpath(empty + QStringLiteral("/inside")));
    QProcess &emptyDrop = desktop.launch(QStringLiteral(VARNELLE_DROPLET_PROGRAM),
                                         {QStringLiteral("--settings"), makeDroplet(desktop.files()), empty,
                                          empty + QStringLiteral("/inside")});
    const QString intake = desktop.waitForWindow(QStringLiteral("^Some files could not be added\\.$"));
    ASSERT_FALSE(intake.isEmpty()) << "the intake alert did not show";
    desktop.press(intake, QStringLiteral("Return"));
    const QString nothing = desktop.waitForWindow(QStringLiteral("^There were no files selected for processing\\.$"));
    ASSERT_FALSE(nothing.isEmpty()) << "the empty drop was not told";
    desktop.press(nothing, QStringLiteral("Return"));
    EXPECT_TRUE(Desktop::waitForEnd(emptyDrop));
    EXPECT_TRUE(desktop.waitForNoProgram()) << "the run did not end";
}

// Escape on "There were no files selected for processing." dismisses it as OK does: the run ends, and no
// help page is asked for (on this desktop, where no page can open, an alert would say so and hold the run).
TEST_F(DropletOnDesktop, EscapeOnTheNoFilesAlertAsksForNoHelp)
{
    const QString empty = desktop.files() + QStringLiteral("/empty");
    ASSERT_TRUE(QDir().mkpath(empty + QStringLiteral("/inside")));
    desktop.launch(QStringLiteral(VARNELLE_DROPLET_PROGRAM),
                   {QStringLiteral("--settings"), makeDroplet(desktop.files()), empty, empty + QStringLiteral("/inside")});
    const QString intake = desktop.waitForWindow(QStringLiteral("^Some files could not be added\\.$"));
    ASSERT_FALSE(intake.isEmpty()) << "the intake alert did not show";
    desktop.press(intake, QStringLiteral("Return"));
    const QString nothing = desktop.waitForWindow(QStringLiteral("^There were no files selected for processing\\.$"));
    ASSERT_FALSE(nothing.isEmpty()) << "the empty drop was not told";
    desktop.press(nothing, QStringLiteral("Escape"));
    // The run ends by itself, unless a page's alert holds it.
    QStringList pageAlerts;
    for (QDeadlineTimer deadline(deadlineMs); !desktop.programsRunning().isEmpty() && pageAlerts.isEmpty()
                                              && !deadline.hasExpired();)
        pageAlerts = desktop.windows(QStringLiteral("could not be opened"));
    EXPECT_TRUE(pageAlerts.isEmpty()) << "Escape asked for " << desktop.title(pageAlerts.value(0)).toStdString();
    EXPECT_TRUE(desktop.waitForNoProgram()) << "the run did not end";
}

// A run typed by hand names its settings file and its files from the working folder.
TEST_F(DropletOnDesktop, ARunByHandTakesPathsFromTheWorkingFolder)
{
    ASSERT_TRUE(QDir().mkpath(desktop.files() + QStringLiteral("/trip")));
    const QStringList files = makeNamedFiles(desktop.files() + QStringLiteral("/trip"), {QStringLiteral("a.txt")});
    makeDroplet(desktop.files());
    QProcess &run = desktop.launch(QStringLiteral(VARNELLE_PROGRAM),
                                   {QStringLiteral("--droplet-run"), QStringLiteral("Droplet.plist"), QStringLiteral("--"),
                                    QStringLiteral("trip/a.txt")},
                                   desktop.files());
    EXPECT_TRUE(Desktop::waitForEnd(run)) << "the run did not end";
    EXPECT_EQ(run.exitCode(), 0);
    EXPECT_EQ(modifiedAt(files[0]), june2015Noon);
}

// A picture its owner keeps read-only (mode 0444), in a folder the owner may write, has its shooting date
// rewritten as ExifTool itself would rewrite it: the new file keeps the mode, the user's extended attributes
// and the dates, and no error is shown. The run is a user's, not the administrator's, whom no mode stops.
TEST_F(DropletOnDesktop, APictureItsOwnerKeepsReadOnlyIsRewrittenWithEverythingKept)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs the program as another user, which needs root";
    constexpr uid_t user = 65534; // nobody
    const QString root = QFileInfo(desktop.home()).path();
    const QString photo = desktop.files() + QStringLiteral("/read-only.jpg");
    ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("photo.jpg")), photo));
    ASSERT_EQ(::setxattr(nativePath(photo).constData(), "user.note", "kept", 4, 0), 0);
    const QString settings = makeShootingDateDroplet(desktop.files());
    ASSERT_EQ(QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("%1:%1").arg(user), root}), 0);
    ASSERT_TRUE(QFile::setPermissions(photo, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    struct stat before {};
    ASSERT_EQ(::stat(nativePath(photo).constData(), &before), 0);

    QProcess &run = desktop.launch(QStringLiteral("setpriv"),
                                   {QStringLiteral("--reuid=%1").arg(user), QStringLiteral("--regid=%1").arg(user),
                                    QStringLiteral("--clear-groups"), QStringLiteral(VARNELLE_PROGRAM),
                                    QStringLiteral("--droplet-run"), settings, QStringLiteral("--"), photo});
    // The run ends on its own, or stops at an error about the file, which fails the test at once.
    QStringList errors;
    while (run.state() != QProcess::NotRunning && errors.isEmpty()) {
        run.waitForFinished(100);
        errors = desktop.windows(QStringLiteral("read-only\\.jpg"));
    }
    ASSERT_TRUE(errors.isEmpty()) << desktop.title(errors.first()).toStdString();
    EXPECT_EQ(run.exitCode(), 0);
    EXPECT_EQ(exiftoolValue(QStringLiteral("DateTimeOriginal"), photo), QStringLiteral("2015:06:15 12:00:00"));
    struct stat after {};
    ASSERT_EQ(::stat(nativePath(photo).constData(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0444u);
    EXPECT_EQ(after.st_uid, user);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(extendedAttribute(photo, "user.note"), QByteArray("kept"));
}
