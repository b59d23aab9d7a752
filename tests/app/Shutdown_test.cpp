// The program's end, run as the user runs it: the real program in a child process (offscreen), quit while
// its preview is being computed, and droplet runs that end by themselves. Every run must exit 0, leave
// its settings file readable and have done its work.
#include "ApplyTestSupport.h"
#include "../droplet/DropletTestSupport.h"

#include "droplet/DropletSettings.h"
#include "platform/BuildSettings.h"
#include "platform/defaults/PropertyList.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/files/FileAttributes.h"
#include "support/MediaFixtures.h"
#include "views/perform/ReviewPrompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>

#include <csignal>
#include <sys/stat.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {

const QString shutdownAppId = QString::fromUtf8(build::appId);

// A settings folder of its own for the child, with the settings file's path.
struct ChildSettings {
    TempDir config;
    QString domainFile() const
    {
        return config.filePath(QStringLiteral("varnelle/") + shutdownAppId + QStringLiteral(".plist"));
    }
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
        return environment;
    }
    void store(const QVariantMap &values) const
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(domainFile()).absolutePath()));
        UserDefaults file(domainFile());
        ASSERT_TRUE(file.setValues(values));
    }
};

struct ChildEnd {
    bool ended = false;
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    QByteArray errors;
};

// Runs the program until it ends; with `quitAfterMs`, the session asks it to quit (SIGTERM) that long
// after its log has the line `quitAfter` (by default: start-up has reached the main controller, and the
// engine starts right after). Its standard error is kept for the report.
ChildEnd runChild(const QStringList &arguments, const ChildSettings &settings, int quitAfterMs = -1,
                  const QByteArray &quitAfter = "MainController: start-up")
{
    QProcess child;
    child.setProcessEnvironment(settings.environment());
    child.setStandardOutputFile(QProcess::nullDevice());
    ChildEnd end;
    QTimer quit;
    quit.setSingleShot(true);
    QObject::connect(&quit, &QTimer::timeout, [&child] { ::kill(pid_t(child.processId()), SIGTERM); });
    QObject::connect(&child, &QProcess::readyReadStandardError, [&] {
        end.errors += child.readAllStandardError();
        if (quitAfterMs >= 0 && !quit.isActive() && end.errors.contains(quitAfter)) {
            quit.start(quitAfterMs);
            quitAfterMs = -1;
        }
    });
    child.start(QStringLiteral(VARNELLE_PROGRAM), arguments);
    if (!child.waitForStarted(30000))
        return end;
    end.ended = spinUntil([&] { return child.state() == QProcess::NotRunning; }, 180000);
    if (!end.ended) {
        child.kill();
        child.waitForFinished(10000);
    }
    end.status = child.exitStatus();
    end.code = child.exitCode();
    end.errors += child.readAllStandardError();
    return end;
}

std::string describeEnd(const ChildEnd &end)
{
    return "ended " + std::to_string(end.ended) + ", status " + std::to_string(int(end.status)) + ", code "
           + std::to_string(end.code) + "\n" + end.errors.right(4000).toStdString();
}

QStringList copiesOfAJpeg(const QString &folder, int count)
{
    const QString first = folder + QStringLiteral("/photo0000.jpg");
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    EXPECT_TRUE(image.save(first, "JPEG"));
    QStringList paths{first};
    for (int i = 1; i < count; ++i) {
        const QString path = folder + QStringLiteral("/photo%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        EXPECT_TRUE(QFile::copy(first, path));
        paths << path;
    }
    return paths;
}

// A droplet's settings file, as the window saves it.
QString saveDroplet(const QString &folder, const QString &action, const QVariantMap &parameters,
                    const QVariantMap &globalSettings)
{
    const QString droplet = folder + QStringLiteral("/Droplet");
    EXPECT_TRUE(QDir().mkpath(droplet));
    const QString settingsPath = droplet::settingsFilePathInDroplet(droplet);
    const QVariantMap settings = droplet::makeDropletSettings(compositeOfOne(action, parameters), globalSettings,
                                                              QStringLiteral(VARNELLE_PROGRAM), shutdownAppId);
    EXPECT_TRUE(droplet::writeDropletSettings(settings, settingsPath).isEmpty());
    return settingsPath;
}

QStringList dropletRun(const QString &settingsPath, const QStringList &files)
{
    return QStringList{QStringLiteral("--droplet-run"), settingsPath, QStringLiteral("--")} + files;
}

std::int64_t modifiedAt(const QString &path)
{
    struct stat info {};
    EXPECT_EQ(::stat(nativePath(path).constData(), &info), 0) << path.toStdString();
    return info.st_mtim.tv_sec;
}

void setModifiedAt(const QString &path, std::int64_t seconds)
{
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, nativePath(path).constData(), times, 0), 0);
}

// The counts the issue asks for are run with VARNELLE_STRESS=1 (by hand: they take many minutes); the
// suite runs a few of each, to keep its time.
int stressOr(int everyDay, int stress)
{
    return qEnvironmentVariableIntValue("VARNELLE_STRESS") == 1 ? stress : everyDay;
}

const QVariantMap filesOnly{{QStringLiteral("processFiles"), qint64(1)}, {QStringLiteral("processFolders"), qint64(0)}};

} // namespace

// Quit (as the session does, with SIGTERM) at random moments while the window computes the preview of
// 2,000 JPEGs with an action that reads their embedded dates. 5 quits in the suite, 20 with
// VARNELLE_STRESS=1: each costs a start of the program and part of a preview.
TEST(ProgramEnd, QuitWhileThePreviewIsComputedEndsCleanly)
{
    TempDir photos;
    const QStringList files = copiesOfAJpeg(photos.path(), 2000);
    ChildSettings settings;
    const QString sentinelKey = QStringLiteral("shutdown test sentinel");
    settings.store({{QStringLiteral("composite action"), compositeOfOne(QStringLiteral("EXIF date"), {})},
                    {QStringLiteral("loggerIsOn"), true},
                    {sentinelKey, QStringLiteral("kept")}});
    const int runs = stressOr(5, 20);
    for (int run = 0; run < runs; ++run) {
        const int quitAfter = int(QRandomGenerator::global()->bounded(1500));
        const ChildEnd end = runChild(files, settings, quitAfter);
        EXPECT_TRUE(end.ended && end.status == QProcess::NormalExit && end.code == 0)
            << "run " << run << " quit after " << quitAfter << " ms: " << describeEnd(end);
        // The settings file is whole: it reads, and it holds what was there and what the quit saved.
        QFile file(settings.domainFile());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const std::optional<QVariant> stored = propertyListFromData(file.readAll());
        ASSERT_TRUE(stored && stored->canConvert<QVariantMap>()) << "run " << run;
        const QVariantMap values = stored->toMap();
        EXPECT_EQ(values.value(sentinelKey).toString(), QStringLiteral("kept")) << "run " << run;
        EXPECT_TRUE(values.contains(QStringLiteral("composite action"))) << "run " << run;
    }
}

// The same droplet over and over on a copy of a JPEG: every run ends by itself, exit 0, with the work done.
// Rows: a plain settings file, and one whose review counter stands at its limit (the run's end counts
// the file). 5 runs per row in the suite, 100 with VARNELLE_STRESS=1: each run starts the whole program.
TEST(ProgramEnd, RepeatedDropletRunsEndCleanly)
{
    struct Row {
        const char *name;
        QVariantMap stored;
    };
    const Row rows[] = {
        {"plain", {}},
        {"review counter at its limit",
         {{QString::fromLatin1(ReviewPrompter::successfullyProcessedFilesKey), std::numeric_limits<qint64>::max()}}},
    };
    TempDir dir;
    const QStringList files = copiesOfAJpeg(dir.path(), 1);
    const QString settingsPath = saveDroplet(dir.path(), QStringLiteral("modification date"),
                                             dateParameters(QDate(2015, 6, 15), QTime(12, 0), true, true, 1), filesOnly);
    const int runs = stressOr(5, 100);
    for (const Row &row : rows) {
        ChildSettings settings;
        settings.store(row.stored);
        for (int run = 0; run < runs; ++run) {
            setModifiedAt(files[0], utcSeconds(2020, 1, 2, 3, 4, 5));
            const ChildEnd end = runChild(dropletRun(settingsPath, files), settings);
            EXPECT_TRUE(end.ended && end.status == QProcess::NormalExit && end.code == 0)
                << row.name << ", run " << run << ": " << describeEnd(end);
            EXPECT_EQ(modifiedAt(files[0]), utcSeconds(2015, 6, 15, 12, 0, 0)) << row.name << ", run " << run;
        }
        UserDefaults stored(settings.domainFile());
        const qint64 counted = stored.storedObject(QString::fromLatin1(ReviewPrompter::successfullyProcessedFilesKey)).toLongLong();
        EXPECT_EQ(counted, row.stored.isEmpty() ? runs : std::numeric_limits<qint64>::max()) << row.name;
    }
}

// "set finder label" on 3,000 small files through a droplet run: every label is on disk afterwards.
// 3 runs in the suite, 10 with VARNELLE_STRESS=1 (each labels every file).
TEST(ProgramEnd, LabelDropletOnThousandsOfFilesEndsCleanly)
{
    TempDir dir;
    QStringList files;
    for (int i = 0; i < 3000; ++i) {
        files << dir.filePath(QStringLiteral("f%1.txt").arg(i, 4, 10, QLatin1Char('0')));
        makeFile(files.last(), 8);
    }
    const int runs = stressOr(3, 10);
    for (int run = 0; run < runs; ++run) {
        const int label = 1 + run % 7; // a new label each run, so each run must write every file
        TempDir dropletDir;
        const QString settingsPath = saveDroplet(dropletDir.path(), QStringLiteral("set finder label"),
                                                 {{QStringLiteral("labelIndex"), qint64(label)}}, filesOnly);
        ChildSettings settings;
        const ChildEnd end = runChild(dropletRun(settingsPath, files), settings);
        EXPECT_TRUE(end.ended && end.status == QProcess::NormalExit && end.code == 0) << "run " << run << ": " << describeEnd(end);
        int labelled = 0;
        for (const QString &file : files) {
            const std::optional<FileAttributeSet> attributes = FileAttributes::read(file);
            labelled += attributes && attributes->label == label ? 1 : 0;
        }
        EXPECT_EQ(labelled, files.size()) << "run " << run;
    }
}

// The session ends (SIGTERM) while a droplet run rewrites the shooting date of 300 JPEGs: the run ends after
// the item at work, which is rewritten whole or left as it was; nothing after it is touched, no temporary
// copy is left, and the program ends as at any quit.
TEST(ProgramEnd, AQuitDuringARunEndsItAfterTheItemAtWork)
{
    TempDir dir;
    constexpr int count = 300;
    const QStringList files = copiesOfAJpeg(dir.path(), count);
    QFile first(files[0]);
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    const QByteArray original = first.readAll();
    QStringList names;
    for (const QString &file : files)
        names << QFileInfo(file).fileName();
    TempDir dropletDir;
    QVariantMap shootingDate = dateParameters(QDate(2015, 6, 15), QTime(12, 0), true, true, 1);
    shootingDate.insert(QStringLiteral("whichTimeStamp"), qint64(0));
    const QString settingsPath = saveDroplet(dropletDir.path(), QStringLiteral("EXIF date"), shootingDate, filesOnly);
    ChildSettings settings;

    const ChildEnd end = runChild(dropletRun(settingsPath, files), settings, 0, "MainController: processing");
    EXPECT_TRUE(end.ended && end.status == QProcess::NormalExit && end.code == 0) << describeEnd(end);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name), names);
    EXPECT_LT(photosDatedBeforeTheRest(files, QStringLiteral("2015:06:15 12:00:00"), original), count)
        << "the run went on to its end";
}

// A "folder dates from files" droplet saved while folders were off: the action switches them on when it is
// installed, so the folder is processed and the run ends by itself (no alert waits for an answer).
TEST(ProgramEnd, FolderDatesDropletSavedWithFoldersOffProcessesTheFolder)
{
    TempDir dir;
    const QString folder = dir.filePath(QStringLiteral("Trip"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QStringList inside = makeNamedFiles(folder, {QStringLiteral("early.txt"), QStringLiteral("late.txt")});
    setModifiedAt(inside[0], utcSeconds(2012, 3, 4, 5, 6, 7));
    setModifiedAt(inside[1], utcSeconds(2015, 6, 15, 12, 0, 0));
    setModifiedAt(folder, utcSeconds(2020, 1, 2, 3, 4, 5));
    TempDir dropletDir;
    const QString settingsPath = saveDroplet(dropletDir.path(), QStringLiteral("folder dates from files"),
                                             {{QStringLiteral("setCreationDate"), qint64(0)},
                                              {QStringLiteral("setModificationDate"), qint64(1)},
                                              {QStringLiteral("modificationSource"), qint64(3)},
                                              {QStringLiteral("includeSubfolders"), qint64(0)}},
                                             filesOnly);
    ChildSettings settings;
    const ChildEnd end = runChild(dropletRun(settingsPath, {folder}), settings);
    EXPECT_TRUE(end.ended && end.status == QProcess::NormalExit && end.code == 0) << describeEnd(end);
    EXPECT_EQ(modifiedAt(folder), utcSeconds(2015, 6, 15, 12, 0, 0));
    EXPECT_EQ(modifiedAt(inside[0]), utcSeconds(2012, 3, 4, 5, 6, 7)) << "files in the list are left alone";
}

// The session ends (SIGTERM) while a droplet run's start-up waits for an answer (a file dropped twice, under
// two spellings, asks nobody's leave here): the program ends as asked, and the run it had not begun is
// not run on the way out.
TEST(ProgramEnd, ADropletRunQuitBeforeItsApplyChangesNothing)
{
    TempDir dir;
    const QString file = makeNamedFiles(dir.path(), {QStringLiteral("f.txt")}).first();
    setModifiedAt(file, utcSeconds(2020, 1, 2, 3, 4, 5));
    const QString settingsPath = saveDroplet(dir.path(), QStringLiteral("add or substract from modification date"),
                                             {{QStringLiteral("operation"), qint64(0)}, {QStringLiteral("hours"), qint64(1)}},
                                             filesOnly);
    ChildSettings settings;
    settings.store({{QStringLiteral("loggerIsOn"), true}});
    const ChildEnd end = runChild(dropletRun(settingsPath, {file, dir.path() + QStringLiteral("/./f.txt")}), settings, 0);
    EXPECT_TRUE(end.ended && end.status == QProcess::NormalExit && end.code == 0) << describeEnd(end);
    EXPECT_EQ(modifiedAt(file), utcSeconds(2020, 1, 2, 3, 4, 5)) << describeEnd(end);
}
