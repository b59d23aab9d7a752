#include "AppTestSupport.h"

#include "app/InstanceHandOver.h"
#include "droplet/DropletSettings.h"
#include "droplet/HandOverMessage.h"
#include "platform/BuildSettings.h"
#include "platform/defaults/UserDefaults.h"

#include "support/ScriptedAlerts.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <thread>

using namespace varnelle;
using namespace varnelle::test;

namespace {

// Ends the processes a test started, whatever happened in it.
struct StartedProcesses {
    QList<qint64> pids;
    ~StartedProcesses()
    {
        for (const qint64 pid : pids)
            ::kill(pid_t(pid), SIGKILL);
    }
    int running() const
    {
        int count = 0;
        for (const qint64 pid : pids)
            count += processEnded(pid) ? 0 : 1;
        return count;
    }
};

QByteArray deeplyNestedSettings()
{
    return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>actions</key>" + QByteArray("<array>").repeated(50000)
           + QByteArray("</array>").repeated(50000) + "</dict></plist>";
}

// Arrays opened by tags whose quoted attribute holds "/>", 250,000 deep (5.5 MB).
QByteArray attributeNestedSettings()
{
    return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>actions</key>"
           + QByteArray("<array a=\"/>\">").repeated(250000) + "</dict></plist>";
}

// A settings file whose one text holds "&;".
QByteArray brokenReferenceSettings()
{
    return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>note</key><string>Tom &; Jerry</string></dict></plist>";
}

// The program starts with what is at its settings path, the user is told once, naming the file.
void expectStartWithSettingsProblem(const QString &title)
{
    ScriptedAlerts alerts;
    std::unique_ptr<RunningApplication> app = startApplication(QStringList());
    ASSERT_TRUE(spinUntil([&] { return app->controller && app->controller->hasFinishedInitializing()
                                       && alerts.titles().contains(title); },
                          30000))
        << alerts.titles().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(alerts.titles().count(title), 1);
    for (const AlertPresenter::Alert &alert : alerts.alerts)
        if (alert.title == title) {
            EXPECT_TRUE(alert.text.contains(UserDefaults::standard().filePath())) << alert.text.toStdString();
        }
}

// A droplet settings file that the run queue accepts (its action list is empty: nothing runs here).
QString acceptedSettingsFile(const TempDir &dir)
{
    const QString settingsPath = dir.filePath(QStringLiteral("Settings.plist"));
    EXPECT_TRUE(droplet::writeDropletSettings(
                    droplet::makeDropletSettings({{QStringLiteral("composite actions array"), QVariantList{}}}, {},
                                                 QStringLiteral("/bin/true"), QString::fromUtf8(build::appId)),
                    settingsPath)
                    .isEmpty());
    return settingsPath;
}

// Runs as real processes, started detached as the program starts its own (each a long sleep), noted in
// `started`, with the files each was given in `files`.
DropletRunQueue::Starter sleepingRuns(StartedProcesses &started, QList<QStringList> *files = nullptr)
{
    return [&started, files](const QString &, const QStringList &given) -> std::optional<qint64> {
        qint64 pid = 0;
        if (!QProcess::startDetached(QStringLiteral("sleep"), {QStringLiteral("600")}, QString(), &pid))
            return std::nullopt;
        started.pids << pid;
        if (files)
            *files << given;
        return pid;
    };
}

} // namespace

// Twenty droplet runs arrive over the socket at once, half of them naming a settings file that is not
// there: those start nothing and their droplets are told why, and the others run one after another, so at
// most one extra process runs at any time. A droplet is told its run was taken only once it waits in the
// queue: beyond 16 waiting, the droplet learns that its files were not processed.
TEST(DropletRunQueue, AFloodOfHandOversStartsOneProcessAtATime)
{
    TempDir dir;
    const QString settingsPath = acceptedSettingsFile(dir);
    StartedProcesses started;
    InstanceServer server;
    DropletRunQueue &queue = server.dropletRuns();
    queue.setStarter(sleepingRuns(started));
    ASSERT_TRUE(server.listen());

    const auto sendRuns = [&](int first, int count, const std::function<QString(int)> &settingsFor) {
        std::atomic<int> confirmed = 0;
        QStringList refusals;
        std::atomic<bool> done = false;
        std::thread sender([&] {
            for (int i = first; i < first + count; ++i) {
                QString problem;
                if (handover::send(handover::serverName(),
                                   handover::encodeDropletRun(settingsFor(i), {QStringLiteral("/p/%1.jpg").arg(i)}), 10000,
                                   &problem))
                    ++confirmed;
                else
                    refusals << problem;
            }
            done = true;
        });
        const bool allAnswered = spinUntil([&] { return done.load(); }, 60000);
        sender.join();
        EXPECT_TRUE(allAnswered);
        return std::make_pair(confirmed.load(), refusals);
    };
    const QString missing = dir.filePath(QStringLiteral("missing/Settings.plist"));
    const auto [confirmed, refusals] = sendRuns(0, 20, [&](int i) { return i % 2 ? settingsPath : missing; });
    EXPECT_EQ(confirmed, 10);
    ASSERT_EQ(refusals.size(), 10);
    for (const QString &refusal : refusals)
        EXPECT_TRUE(refusal.contains(missing)) << refusal.toStdString();
    EXPECT_EQ(started.pids.size(), 1);
    EXPECT_EQ(started.running(), 1);
    EXPECT_EQ(queue.waitingCount(), 9);

    // When the running one ends, the next starts; still one at a time.
    ::kill(pid_t(started.pids.first()), SIGKILL);
    ASSERT_TRUE(spinUntil([&] { return started.pids.size() == 2; }, 30000));
    EXPECT_TRUE(spinUntil([&] { return processEnded(started.pids.first()); }, 30000));
    EXPECT_EQ(started.running(), 1);
    EXPECT_EQ(queue.waitingCount(), 8);
    // The same run again while it waits is not queued twice; the droplet learns why.
    QString why;
    EXPECT_FALSE(queue.enqueue(settingsPath, {QStringLiteral("/p/5.jpg")}, &why));
    EXPECT_TRUE(why.contains(QLatin1String("already waiting"))) << why.toStdString();

    // Sixteen wait at most: of ten more, eight are taken and two refused.
    const auto [moreConfirmed, moreRefusals] = sendRuns(100, 10, [&](int) { return settingsPath; });
    EXPECT_EQ(moreConfirmed, 8);
    ASSERT_EQ(moreRefusals.size(), 2);
    EXPECT_TRUE(moreRefusals.first().contains(QLatin1String("16 droplet runs are already waiting")))
        << moreRefusals.first().toStdString();
    EXPECT_EQ(queue.waitingCount(), 16);
    EXPECT_EQ(started.running(), 1);
}

// A droplet opened for editing (no files) while another droplet's run is going, and a run dropped while
// that droplet is being edited: an edit window stays open as long as the user likes, so neither waits for
// the other. Runs with files still go one at a time.
TEST(DropletRunQueue, EditingADropletNeitherWaitsForNorHoldsBackARun)
{
    TempDir dir;
    const QString settingsPath = acceptedSettingsFile(dir);
    StartedProcesses started;
    QList<QStringList> startedFiles;
    DropletRunQueue queue(sleepingRuns(started, &startedFiles));
    const QStringList photo{QStringLiteral("/p/1.jpg")};
    EXPECT_TRUE(queue.enqueue(settingsPath, {}));
    EXPECT_TRUE(queue.enqueue(settingsPath, photo));
    EXPECT_EQ(startedFiles, (QList<QStringList>{{}, photo})) << "the run starts while the droplet is edited";
    EXPECT_TRUE(queue.enqueue(settingsPath, {}));
    EXPECT_EQ(startedFiles.size(), 3) << "editing starts while a run is going";
    EXPECT_TRUE(queue.enqueue(settingsPath, {QStringLiteral("/p/2.jpg")}));
    EXPECT_EQ(startedFiles.size(), 3) << "a second run waits for the first";
    EXPECT_EQ(queue.waitingCount(), 1);
    EXPECT_EQ(started.running(), 3);
}

// The program's settings file holds `contents`: it is set aside, the program starts with its defaults and
// says so once, naming the file.
void expectSetAsideAtStart(const QByteArray &contents)
{
    const QString path = UserDefaults::domainFilePath(QString::fromUtf8(build::appId));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
    file.close();
    expectStartWithSettingsProblem(QStringLiteral("Your settings could not be read."));
    EXPECT_EQ(QDir(QFileInfo(path).path()).entryList({QFileInfo(path).fileName() + QStringLiteral(".damaged-*")}).size(), 1);
}

// A settings file of 50,000 nested arrays (one that once crashed every start).
TEST(SettingsProblems, ADeeplyNestedSettingsFileIsSetAsideAndTheProgramStarts)
{
    expectSetAsideAtStart(deeplyNestedSettings());
}

// Arrays opened by tags whose quoted attribute holds "/>" (read once as empty arrays by a check that
// did not read attributes), 250,000 deep.
TEST(SettingsProblems, ArraysNestedBehindAttributesAreSetAsideAndTheProgramStarts)
{
    expectSetAsideAtStart(attributeNestedSettings());
}

// "&;" is no reference: the whole file cannot be read (it once ended every start with an abort).
TEST(SettingsProblems, ASettingsFileHoldingABrokenReferenceIsSetAsideAndTheProgramStarts)
{
    expectSetAsideAtStart(brokenReferenceSettings());
}

// The program itself, offscreen, with a settings folder of its own holding a file made to break or exhaust
// its reader: it starts (its log says so), a file it cannot read is set aside with a line naming where it
// went, one of 1,000,000 references is read and kept, and the process lives until it is ended.
TEST(SettingsProblems, TheProgramStartsWithSettingsMadeToExhaustItsReader)
{
    struct Row {
        QByteArray contents;
        bool setAside;
    };
    const Row rows[] = {
        {attributeNestedSettings(), true},
        {propertyListWithKeys(600000), true},
        {brokenReferenceSettings(), true},
        {"<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>note</key><string>"
             + QByteArray("&#60;").repeated(1000000) + "</string></dict></plist>",
         false},
    };
    for (const auto &[contents, setAside] : rows) {
        SCOPED_TRACE(contents.left(80).toStdString());
        TempDir home;
        const QString settingsFile =
            home.filePath(QStringLiteral(".config/varnelle/") + QString::fromUtf8(build::appId) + QStringLiteral(".plist"));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(settingsFile).path()));
        ASSERT_TRUE(writeFile(settingsFile, contents));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral(".cache")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
        environment.remove(QStringLiteral("QT_MESSAGE_PATTERN"));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(VARNELLE_PROGRAM), {});
        ASSERT_TRUE(program.waitForStarted()) << program.errorString().toStdString();
        QString errors;
        const QString launched = QStringLiteral("has finished launching");
        while (!errors.contains(launched) && program.state() == QProcess::Running) {
            program.waitForReadyRead(200);
            errors += QString::fromUtf8(program.readAllStandardError());
        }
        EXPECT_EQ(program.state(), QProcess::Running) << errors.right(3000).toStdString();
        program.kill();
        program.waitForFinished();
        errors += QString::fromUtf8(program.readAllStandardError());
        const QStringList aside = QDir(QFileInfo(settingsFile).path()).entryList({QFileInfo(settingsFile).fileName() + QStringLiteral(".damaged-*")});
        if (!setAside) {
            EXPECT_TRUE(aside.isEmpty()) << errors.right(3000).toStdString();
            EXPECT_EQ(propertyListFile(settingsFile).value(QStringLiteral("note")).toString(), QString(1000000, QLatin1Char('<')));
            continue;
        }
        ASSERT_EQ(aside.size(), 1) << errors.right(3000).toStdString();
        EXPECT_TRUE(errors.contains(QStringLiteral("could not be read as a property list; it was moved to %1")
                                        .arg(QDir(QFileInfo(settingsFile).path()).filePath(aside.first()))))
            << errors.right(3000).toStdString();
    }
}

// A pipe at the settings path: never read (the start does not wait for a writer), never replaced, and
// the user is told that the settings cannot be saved.
TEST(SettingsProblems, APipeAsTheSettingsFileIsRefusedAndTheUserIsTold)
{
    const QString path = UserDefaults::domainFilePath(QString::fromUtf8(build::appId));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile::remove(path);
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    expectStartWithSettingsProblem(QStringLiteral("Your settings cannot be saved."));
    EXPECT_FALSE(QFileInfo(path).isFile());
    QFile::remove(path);
}
