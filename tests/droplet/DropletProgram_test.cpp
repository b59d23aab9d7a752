#include "droplet/core/DropletProgram.h"
#include "droplet/DropletSettings.h"
#include "droplet/HandOverMessage.h"
#include "platform/FilePath.h"
#include "platform/defaults/PropertyList.h"
#include "platform/defaults/UserDefaults.h"

#include "support/QtTestHelpers.h"
#include "support/StandardErrorCapture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace varnelle;
using namespace varnelle::droplet;
using namespace varnelle::test;

namespace {

// The droplet program with its desktop recorded: alerts and launches are noted, never shown or started.
// The main program's domain is the test's own; the main program "installed beside" is /bin/true unless
// a test says otherwise. With `realLaunch` the program chosen is really started.
struct RecordedRun {
    QStringList alerts;
    QStringList alertTexts;
    QList<QStringList> launches;
    // The standard input each launch was given: its path, its bytes and permission bits at the launch.
    QStringList inputFiles;
    QList<QByteArray> inputs;
    QList<uint> inputModes;
    bool launchSucceeds = true;
    bool realLaunch = false;
    QString mainProgram = QStringLiteral("/bin/true");

    DropletEnvironment environment(const QString &domain)
    {
        DropletEnvironment env;
        env.showCriticalAlert = [this](const std::string &title, const std::string &text) {
            alerts << pathFromNative(title);
            alertTexts << pathFromNative(text);
        };
        env.launch = [this](const std::string &programBytes, const std::vector<std::string> &argumentBytes,
                            const std::string &inputBytes, int) {
            const QString program = pathFromNative(programBytes);
            const QString input = pathFromNative(inputBytes);
            QStringList arguments;
            for (const std::string &argument : argumentBytes)
                arguments << pathFromNative(argument);
            launches << (QStringList{program} + arguments);
            inputFiles << input;
            QFile file(input);
            inputs << (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
            struct stat status {};
            inputModes << (::lstat(QFile::encodeName(input).constData(), &status) == 0 ? uint(status.st_mode & 07777) : 0u);
            return realLaunch ? QProcess::startDetached(program, arguments) : launchSucceeds;
        };
        env.mainProgram = nativePath(mainProgram).toStdString();
        env.hostDomain = nativePath(domain).toStdString();
        env.socketTimeoutMs = 500;
        return env;
    }
};

std::string native(const QString &path)
{
    return nativePath(path).toStdString();
}

std::vector<std::string> natives(const QStringList &paths)
{
    std::vector<std::string> bytes;
    for (const QString &path : paths)
        bytes.push_back(native(path));
    return bytes;
}

// What the droplet code writes to standard error while it lives (it logs without Qt): each line's text
// after its "time name[pid] " prefix.
class DropletLogCapture : public test::StandardErrorCapture {
public:
    QStringList lines() const
    {
        QStringList texts;
        for (const QByteArray &line : text().split('\n')) {
            const qsizetype end = line.indexOf("] ");
            if (end >= 0)
                texts << QString::fromUtf8(line.mid(end + 2));
        }
        return texts;
    }
    QStringList linesStartingWith(const QString &prefix) const
    {
        QStringList found;
        for (const QString &line : lines())
            if (line.startsWith(prefix))
                found << line;
        return found;
    }
};

// A settings domain of its own per test, in the test's settings folder.
QString freshDomain()
{
    static int counter = 0;
    return QStringLiteral("org.example.DropletTest%1").arg(++counter);
}

QVariantMap hostSettings()
{
    return {{QStringLiteral("composite action"),
             QVariantMap{{QStringLiteral("composite actions array"),
                          QVariantList{QVariantMap{{QStringLiteral("action name"), QStringLiteral("creation date")}}}}}},
            {QStringLiteral("global settings"), QVariantMap{{QStringLiteral("processFiles"), qint64(1)}}},
            {QStringLiteral("extra"), QStringLiteral("kept")}};
}

QString writeSettings(const TempDir &dir, const QVariantMap &settings)
{
    const QString path = dir.filePath(QStringLiteral("Settings.plist"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(xmlPropertyListData(settings));
    return path;
}

QVariantMap dropletSettings(const QString &domain, const QString &defaultLocation)
{
    QVariantMap settings = makeDropletSettings({}, {}, defaultLocation, domain);
    settings.insert(QStringLiteral("Host Application Settings"), hostSettings());
    return settings;
}

const QString existingProgram = QStringLiteral("/bin/true");
const QString missingProgram = QStringLiteral("/nonexistent/varnelle");
const QString noSettings = QStringLiteral("No settings found in droplet bundle");
const QString refused = QStringLiteral("This droplet's settings were refused.");
const QString brokenLink = QStringLiteral("The link between the 'Host' application and the droplet is broken.");

} // namespace

// The failures: each gives its alert naming the droplet, writes nothing into the main program's settings and starts nothing.
TEST(DropletProgram, BadInputGivesItsAlertAndStartsNothing)
{
    struct Row {
        const char *name;
        std::function<QVariantMap(const QString &domain)> settings; // none: no settings file
        std::optional<QString> recordedLocation;
        QString alert;
    };
    const Row rows[] = {
        {"no settings file", nullptr, std::nullopt, noSettings},
        {"no host settings",
         [](const QString &domain) { return makeDropletSettings({}, {}, existingProgram, domain).value(QStringLiteral("Droplet Settings")).toMap(); },
         std::nullopt, noSettings},
        {"host settings without action",
         [](const QString &domain) {
             QVariantMap s = dropletSettings(domain, existingProgram);
             s.insert(QStringLiteral("Host Application Settings"), QVariantMap{{QStringLiteral("global settings"), QVariantMap()}});
             return s;
         },
         std::nullopt, noSettings},
        {"location key that names a path",
         [](const QString &) { return dropletSettings(QStringLiteral("../escape"), existingProgram); }, std::nullopt, noSettings},
        {"nothing at the default location", [](const QString &domain) { return dropletSettings(domain, missingProgram); },
         std::nullopt, brokenLink},
        // A recorded path that is gone is not replaced by the default location, even where that exists.
        {"stale location record", [](const QString &domain) { return dropletSettings(domain, existingProgram); },
         missingProgram, brokenLink},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const QString domain = freshDomain();
        QString settingsPath = dir.filePath(QStringLiteral("Settings.plist"));
        if (row.settings) {
            QVariantMap settings = row.settings(domain);
            if (!settings.contains(QStringLiteral("Droplet Settings")))
                settings = {{QStringLiteral("Droplet Settings"), settings}};
            settingsPath = writeSettings(dir, settings);
        }
        if (row.recordedLocation) {
            ASSERT_TRUE(UserDefaults::forDomain(domain).setValue(QStringLiteral("location"), *row.recordedLocation));
        }
        RecordedRun run;
        MainController droplet(native(settingsPath), run.environment(domain));
        droplet.openFiles(natives({dir.filePath(QStringLiteral("a.jpg"))}));
        EXPECT_EQ(droplet.openHostAndSendData(), 1);
        EXPECT_EQ(run.alerts, QStringList{row.alert});
        // The user may have several droplets: the alert says which one failed, by its folder.
        EXPECT_TRUE(run.alertTexts.value(0).contains(QStringLiteral("\"%1\"").arg(dir.path())))
            << run.alertTexts.value(0).toStdString();
        EXPECT_TRUE(run.launches.isEmpty());
        EXPECT_FALSE(UserDefaults::forDomain(domain).contains(QStringLiteral("droplet settings")));
    }
}

// The bytes of a domain's settings file (empty when there is none).
QByteArray settingsFileBytes(const QString &domain)
{
    QFile file(UserDefaults::domainFilePath(domain));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The main program is not running: it is started for this run, with the run as its standard input, a
// file of this user's alone in the private folder that is gone once the droplet has ended. The user's
// settings file is not touched. The program found under "location" (else the default location) is
// started. A second hand-over in the same run is ignored.
TEST(DropletProgram, StartsTheMainProgramWithTheRunOnItsInput)
{
    for (const bool recorded : {false, true}) {
        SCOPED_TRACE(recorded ? "recorded location" : "default location");
        TempDir dir;
        const QString domain = freshDomain();
        const QString settingsPath = writeSettings(dir, dropletSettings(domain, recorded ? missingProgram : existingProgram));
        if (recorded) {
            ASSERT_TRUE(UserDefaults::forDomain(domain).setValue(QStringLiteral("location"), existingProgram));
        }
        const QByteArray settingsBefore = settingsFileBytes(domain);
        RecordedRun run;
        MainController droplet(native(settingsPath), run.environment(domain));
        droplet.openFiles(natives({QStringLiteral("/p/one.jpg")}));
        droplet.openFiles(natives({QStringLiteral("/p/two.jpg"), QStringLiteral("/p/three\nlines.mov")}));
        ASSERT_EQ(droplet.openHostAndSendData(), 0);
        EXPECT_EQ(droplet.openHostAndSendData(), 0);
        EXPECT_TRUE(run.alerts.isEmpty()) << run.alerts.join(QLatin1Char('|')).toStdString();
        ASSERT_EQ(run.launches.size(), 1);
        // It holds the launch lock for the droplets dropped meanwhile, and is told so.
        EXPECT_EQ(run.launches.first(), (QStringList{existingProgram, QStringLiteral("--droplet-run-from-stdin"),
                                                     QStringLiteral("--holding-launch-lock")}));

        EXPECT_EQ(QFileInfo(run.inputFiles.first()).path(), handover::privateSocketFolder());
        EXPECT_EQ(run.inputModes.first(), 0600u);
        EXPECT_FALSE(QFileInfo::exists(run.inputFiles.first()));
        const std::optional<handover::Message> message = handover::decodeMessage(run.inputs.first());
        ASSERT_TRUE(message);
        EXPECT_EQ(message->kind, handover::MessageKind::dropletRun);
        EXPECT_EQ(message->paths, (QStringList{settingsPath, QStringLiteral("/p/one.jpg"), QStringLiteral("/p/two.jpg"),
                                               QStringLiteral("/p/three\nlines.mov")}));
        EXPECT_EQ(settingsFileBytes(domain), settingsBefore);
    }
}

// Without files the run lists none (the main program then edits the droplet); when the main program
// cannot be started, the alert says so and nothing is left behind.
TEST(DropletProgram, EmptyFileListAndFailedStart)
{
    TempDir dir;
    const QString domain = freshDomain();
    const QString settingsPath = writeSettings(dir, dropletSettings(domain, existingProgram));
    RecordedRun run;
    run.launchSucceeds = false;
    MainController droplet(native(settingsPath), run.environment(domain));
    EXPECT_EQ(droplet.openHostAndSendData(), 1);
    EXPECT_EQ(run.alerts, QStringList{brokenLink});
    ASSERT_EQ(run.inputFiles.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(run.inputFiles.first()));
    EXPECT_FALSE(UserDefaults::forDomain(domain).contains(QStringLiteral("droplet settings")));

    RecordedRun second;
    MainController again(native(settingsPath), second.environment(domain));
    ASSERT_EQ(again.openHostAndSendData(), 0);
    ASSERT_EQ(second.inputs.size(), 1);
    const std::optional<handover::Message> message = handover::decodeMessage(second.inputs.first());
    ASSERT_TRUE(message);
    EXPECT_EQ(message->paths, QStringList{settingsPath});
}

// A path longer than the system takes cannot be processed: the droplet names it in its alert and ends
// with status 1, after handing the other files over; with no other file, nothing is started. The alert
// shows the path's beginning and its end, where the file's name is, on a line a window can hold, and cuts
// no character of a name apart.
TEST(DropletProgram, APathTooLongToProcessIsNamed)
{
    TempDir dir;
    const QString domain = freshDomain();
    const QString settingsPath = writeSettings(dir, dropletSettings(domain, existingProgram));
    const QString tooLong = QStringLiteral("/p/") + QString(300, QChar(0x00e9)) + QStringLiteral("/")
                            + QString(4000, QChar(0x00e9)) + QStringLiteral("/holiday-") + QString(40, QChar(0x00e9))
                            + QStringLiteral(".jpg");
    const QString fine = QStringLiteral("/p/fine.jpg");
    for (const bool withAnother : {true, false}) {
        SCOPED_TRACE(withAnother ? "with another file" : "alone");
        RecordedRun run;
        MainController droplet(native(settingsPath), run.environment(domain));
        droplet.openFiles(natives(withAnother ? QStringList{tooLong, fine} : QStringList{tooLong}));
        EXPECT_EQ(droplet.openHostAndSendData(), 1);
        ASSERT_EQ(run.alerts.size(), 1);
        EXPECT_EQ(run.alerts.first(), QStringLiteral("A file was not processed."));
        const QString text = run.alertTexts.first();
        const QString shown = text.section(QLatin1Char('\n'), -1);
        EXPECT_TRUE(text.startsWith(QStringLiteral("Its path is longer than 4095 bytes"))) << text.toStdString();
        EXPECT_TRUE(shown.startsWith(QStringLiteral("\"/p/") + QString(13, QChar(0x00e9)))) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(QStringLiteral("/holiday-") + QString(40, QChar(0x00e9)) + QStringLiteral(".jpg\"")))
            << shown.toStdString();
        EXPECT_LT(shown.size(), 120) << shown.toStdString();
        EXPECT_FALSE(text.contains(QChar::ReplacementCharacter)) << text.toStdString();
        ASSERT_EQ(run.inputs.size(), withAnother ? 1 : 0);
        if (withAnother) {
            const std::optional<handover::Message> message = handover::decodeMessage(run.inputs.first());
            ASSERT_TRUE(message);
            EXPECT_EQ(message->paths, (QStringList{settingsPath, fine}));
        }
    }
}

// Droplets started one right after the other, before any main program has read its run, each start
// their own run: none waits for or replaces another's.
TEST(DropletProgram, DropletsStartedTogetherKeepTheirOwnRuns)
{
    TempDir dir;
    const QString domain = freshDomain();
    const QString settingsPath = writeSettings(dir, dropletSettings(domain, existingProgram));
    RecordedRun first;
    MainController firstDroplet(native(settingsPath), first.environment(domain));
    firstDroplet.openFiles(natives({QStringLiteral("/p/first.jpg")}));
    RecordedRun second;
    MainController secondDroplet(native(settingsPath), second.environment(domain));
    secondDroplet.openFiles(natives({QStringLiteral("/p/second.jpg")}));
    ASSERT_EQ(firstDroplet.openHostAndSendData(), 0);
    ASSERT_EQ(secondDroplet.openHostAndSendData(), 0);
    EXPECT_TRUE(first.alerts.isEmpty());
    EXPECT_TRUE(second.alerts.isEmpty());
    ASSERT_EQ(first.inputs.size(), 1);
    ASSERT_EQ(second.inputs.size(), 1);
    EXPECT_NE(first.inputFiles.first(), second.inputFiles.first());
    EXPECT_EQ(handover::decodeMessage(first.inputs.first())->paths.value(1), QStringLiteral("/p/first.jpg"));
    EXPECT_EQ(handover::decodeMessage(second.inputs.first())->paths.value(1), QStringLiteral("/p/second.jpg"));
}

// The main program's end takes a run only from a regular file of this user's alone holding one whole
// droplet run; anything else on its standard input is refused with a reason.
TEST(HandOverMessage, AHandOverFileIsReadOnlyWhenPrivateAndWhole)
{
    TempDir dir;
    const QByteArray run = handover::encodeDropletRun(QStringLiteral("/d/Settings.plist"), {QStringLiteral("/f -x")});
    QString problem;
    const QString written = handover::writeHandOverFile(run, &problem);
    ASSERT_FALSE(written.isEmpty()) << problem.toStdString();
    struct Row {
        const char *name;
        QByteArray content;
        mode_t mode;
        bool accepted;
    };
    const Row rows[] = {
        {"a droplet run, private", run, 0600, true},
        {"readable by others", run, 0644, false},
        {"files to open", handover::encode({QStringLiteral("/f")}), 0600, false},
        {"cut short", run.left(run.size() - 3), 0600, false},
        {"empty", QByteArray(), 0600, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QFile file(written);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(row.content);
        file.close();
        ASSERT_EQ(::chmod(QFile::encodeName(written).constData(), row.mode), 0);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        problem.clear();
        const std::optional<handover::Message> message = handover::readHandOverFile(file.handle(), &problem);
        EXPECT_EQ(bool(message), row.accepted) << problem.toStdString();
        if (message)
            EXPECT_EQ(message->paths, (QStringList{QStringLiteral("/d/Settings.plist"), QStringLiteral("/f -x")}));
        else
            EXPECT_FALSE(problem.isEmpty());
    }
    QFile::remove(written);
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    ASSERT_EQ(::write(pipeEnds[1], run.constData(), size_t(run.size())), run.size());
    EXPECT_FALSE(handover::readHandOverFile(pipeEnds[0], &problem));
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

// A running main program gets the run over its socket: nothing is written into its settings and nothing is
// started, so no hand-over is left for a later launch.
TEST(DropletProgram, RunningMainProgramTakesTheRunOverItsSocket)
{
    TempDir dir;
    const QString domain = freshDomain();
    const QString settingsPath = writeSettings(dir, dropletSettings(domain, existingProgram));
    QLocalServer server;
    const QString name = handover::serverNameForSettingsFile(UserDefaults::domainFilePath(domain));
    QLocalServer::removeServer(name);
    ASSERT_TRUE(server.listen(name));
    std::optional<handover::Message> received;
    QObject::connect(&server, &QLocalServer::newConnection, [&] {
        QLocalSocket *socket = server.nextPendingConnection();
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [&, socket, buffer] {
            buffer->append(socket->readAll());
            bool complete = false;
            const std::optional<handover::Message> message = handover::decodeMessage(*buffer, &complete);
            if (message && complete) {
                received = message;
                socket->write(handover::confirmation.data(), qint64(handover::confirmation.size()));
                socket->flush();
            }
        });
    });
    RecordedRun run;
    MainController droplet(native(settingsPath), run.environment(domain));
    droplet.openFiles(natives({QStringLiteral("/p/a b.jpg"), QStringLiteral("/p/c.jpg")}));
    std::atomic<int> result{-1};
    std::thread worker([&] { result = droplet.openHostAndSendData(); });
    ASSERT_TRUE(spinUntil([&] { return result != -1; }, 20000));
    worker.join();
    EXPECT_EQ(result.load(), 0);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->kind, handover::MessageKind::dropletRun);
    EXPECT_EQ(received->paths, (QStringList{settingsPath, QStringLiteral("/p/a b.jpg"), QStringLiteral("/p/c.jpg")}));
    EXPECT_TRUE(run.launches.isEmpty());
    EXPECT_FALSE(UserDefaults::forDomain(domain).contains(QStringLiteral("droplet settings")));
}

TEST(HandOverMessage, DropletRunsAndOpenFilesAreToldApart)
{
    const QByteArray run = handover::encodeDropletRun(QStringLiteral("/d/Settings.plist"), {QStringLiteral("/f")});
    bool complete = false;
    const std::optional<handover::Message> decoded = handover::decodeMessage(run, &complete);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(complete);
    EXPECT_EQ(decoded->kind, handover::MessageKind::dropletRun);
    // A droplet run is never read as files to open, and files to open never as a run.
    EXPECT_EQ(handover::decode(run), std::nullopt);
    EXPECT_EQ(handover::decodeMessage(handover::encode({QStringLiteral("/f")}))->kind, handover::MessageKind::openFiles);
    // Parts of either are incomplete, not refused; a run without its settings file is refused.
    for (qsizetype cut : {qsizetype(3), qsizetype(12), run.size() - 2}) {
        SCOPED_TRACE(cut);
        const std::optional<handover::Message> part = handover::decodeMessage(run.left(cut), &complete);
        ASSERT_TRUE(part);
        EXPECT_FALSE(complete);
    }
    EXPECT_EQ(handover::decodeMessage(QByteArray("VARNELLE-DROPLET/1\n\0\0\0\0", 23)), std::nullopt);
    EXPECT_EQ(handover::decodeMessage(handover::encodeDropletRun(QStringLiteral("relative"), {})), std::nullopt);
}

namespace {
// A program that leaves a mark when it runs: what a hostile droplet file would have started.
QString makeMarkerProgram(const TempDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("marker.sh"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\ntouch \"$0.started\"\n");
    file.close();
    EXPECT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    return path;
}

QByteArray nestedArraysSettings(int depth)
{
    return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Droplet Settings</key><dict/>"
           "<key>Host Application Settings</key><dict><key>composite action</key><dict><key>deep</key>"
           + QByteArray("<array>").repeated(depth) + QByteArray("</array>").repeated(depth) + "</dict></dict></dict></plist>";
}
} // namespace

// A droplet file is data from anyone: it never chooses the program that runs nor the key its hand-over
// replaces, and a file that would run the readers out of stack or memory is refused. Each hostile file
// gives its alert (the refusal says why), starts nothing, and leaves the user's settings as they were.
// The launches are real here: whatever the droplet chose would run.
TEST(DropletProgram, HostileSettingsFilesStartNothingAndSayWhy)
{
    struct Row {
        const char *name;
        // Changes the droplet's own settings, given the marker program and the test's domain.
        std::function<void(QVariantMap &own, QVariantMap &host, const QString &marker, const QString &domain)> edit;
        QString alert;
        QString alertNames; // a text the alert's message holds
    };
    const Row rows[] = {
        {"default location names another program",
         [](QVariantMap &own, QVariantMap &, const QString &marker, const QString &) {
             own.insert(QStringLiteral("default location"), marker);
         },
         refused, QStringLiteral("marker.sh")},
        // The attack as found: a domain that records no location, so that the default location was used.
        {"location key of an empty domain with another program as default",
         [](QVariantMap &own, QVariantMap &, const QString &marker, const QString &) {
             own.insert(QStringLiteral("location key"), freshDomain());
             own.insert(QStringLiteral("default location"), marker);
         },
         refused, QStringLiteral("belong to no Varnelle program")},
        {"location key of a domain that records another program",
         [](QVariantMap &own, QVariantMap &, const QString &marker, const QString &) {
             const QString other = freshDomain();
             UserDefaults::forDomain(other).setValue(QStringLiteral("location"), marker);
             own.insert(QStringLiteral("location key"), other);
         },
         refused, QStringLiteral("belong to no Varnelle program")},
        {"hand-over key that names another setting",
         [](QVariantMap &own, QVariantMap &, const QString &, const QString &) {
             own.insert(QStringLiteral("temporary settings key"), QStringLiteral("actions"));
         },
         refused, QStringLiteral("\"actions\"")},
        {"host settings too large to hand over",
         [](QVariantMap &, QVariantMap &host, const QString &, const QString &) {
             host.insert(QStringLiteral("padding"), QString(2 * 1024 * 1024, QLatin1Char('x')));
         },
         refused, QStringLiteral("larger than")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const QString domain = freshDomain();
        const QString marker = makeMarkerProgram(dir);
        // The user's own per-action settings, which a hand-over under "actions" would have replaced.
        const QVariantMap actions{{QStringLiteral("creation date"), QVariantMap{{QStringLiteral("year"), qint64(1999)}}}};
        ASSERT_TRUE(UserDefaults::forDomain(domain).setValue(QStringLiteral("actions"), actions));
        QVariantMap settings = dropletSettings(domain, existingProgram);
        QVariantMap own = settings.value(QStringLiteral("Droplet Settings")).toMap();
        QVariantMap host = settings.value(QStringLiteral("Host Application Settings")).toMap();
        row.edit(own, host, marker, domain);
        settings.insert(QStringLiteral("Droplet Settings"), own);
        settings.insert(QStringLiteral("Host Application Settings"), host);
        const QString settingsPath = writeSettings(dir, settings);

        RecordedRun run;
        run.realLaunch = true;
        MainController droplet(native(settingsPath), run.environment(domain));
        droplet.openFiles(natives({dir.filePath(QStringLiteral("a.jpg"))}));
        EXPECT_EQ(droplet.openHostAndSendData(), 1);
        EXPECT_EQ(run.alerts, QStringList{row.alert});
        EXPECT_TRUE(run.alertTexts.value(0).contains(row.alertNames)) << run.alertTexts.value(0).toStdString();
        EXPECT_TRUE(run.alertTexts.value(0).contains(settingsPath)) << run.alertTexts.value(0).toStdString();
        EXPECT_TRUE(run.launches.isEmpty());
        EXPECT_FALSE(QFile::exists(marker + QStringLiteral(".started")));
        UserDefaults stored(UserDefaults::domainFilePath(domain));
        EXPECT_FALSE(stored.contains(QStringLiteral("droplet settings")));
        EXPECT_TRUE(propertyListValuesEqual(stored.object(QStringLiteral("actions")), actions));
    }
}

// The same program under another name is the same program: a default location that is a link to the
// program beside the droplet, and a location key of another domain that records this program, are
// used. No settings domain gets a hand-over.
TEST(DropletProgram, OtherNamesOfTheSameProgramAreAccepted)
{
    TempDir dir;
    const QString domain = freshDomain();
    const QString link = dir.filePath(QStringLiteral("varnelle-link"));
    ASSERT_TRUE(QFile::link(existingProgram, link));
    const QString other = freshDomain();
    ASSERT_TRUE(UserDefaults::forDomain(other).setValue(QStringLiteral("location"), link));
    QVariantMap settings = dropletSettings(other, link);
    const QString settingsPath = writeSettings(dir, settings);
    RecordedRun run;
    MainController droplet(native(settingsPath), run.environment(domain));
    ASSERT_EQ(droplet.openHostAndSendData(), 0) << run.alertTexts.join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(run.launches.size(), 1);
    EXPECT_EQ(run.launches.first().value(0), existingProgram);
    EXPECT_EQ(handover::decodeMessage(run.inputs.value(0))->paths, QStringList{settingsPath});
    EXPECT_FALSE(UserDefaults(UserDefaults::domainFilePath(domain)).contains(QStringLiteral("droplet settings")));
    EXPECT_FALSE(UserDefaults(UserDefaults::domainFilePath(other)).contains(QStringLiteral("droplet settings")));
}

// Settings files that are no files or that would exhaust the reader: refused at once with the
// "no settings" alert; nothing starts.
TEST(DropletProgram, SettingsThatAreNoFileOrNestTooDeeplyAreRefusedAtOnce)
{
    TempDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo.plist"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString deep = dir.filePath(QStringLiteral("deep.plist"));
    {
        QFile file(deep);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(nestedArraysSettings(50000));
    }
    for (const QString &path : {fifo, QStringLiteral("/dev/zero"), deep}) {
        SCOPED_TRACE(path.toStdString());
        const QString domain = freshDomain();
        RecordedRun run;
        MainController droplet(native(path), run.environment(domain));
        EXPECT_EQ(droplet.openHostAndSendData(), 1);
        EXPECT_EQ(run.alerts, QStringList{noSettings});
        EXPECT_TRUE(run.launches.isEmpty());
    }
}

// Arguments: the socket path. Listens there as whoever runs it, prints "listening", and after one
// connection prints how many bytes it received before the other end went away.
VARNELLE_CHILD_ENTRY(listenForHandOver)
{
    QLocalServer server;
    if (!server.listen(arguments.value(0)))
        return 2;
    std::fputs("listening\n", stdout);
    std::fflush(stdout);
    if (!server.waitForNewConnection(60000))
        return 3;
    QLocalSocket *socket = server.nextPendingConnection();
    QByteArray received;
    while (socket->state() == QLocalSocket::ConnectedState && socket->waitForReadyRead(10000))
        received += socket->readAll();
    received += socket->readAll();
    std::printf("received %lld\n", static_cast<long long>(received.size()));
    std::fflush(stdout);
    return 0;
}

// A listener of another user at the main program's socket (as if it had taken the name first) gets
// nothing: the droplet checks who listens before it sends, says so in the log, and hands over through
// the settings instead. The listener runs under another user id (tests run as root).
TEST(DropletProgram, AListenerOfAnotherUserGetsNothing)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run a listener under another user id";
    }
    QTemporaryDir runtime(QDir::tempPath() + QStringLiteral("/varnelle-runtime-XXXXXX"));
    ASSERT_TRUE(runtime.isValid());
    EnvironmentScope runtimeScope("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()).constData());
    QTemporaryDir open(QDir::tempPath() + QStringLiteral("/varnelle-other-XXXXXX"));
    ASSERT_TRUE(open.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(open.path()).constData(), 0777), 0);

    TempDir dir;
    const QString domain = freshDomain();
    const QString settingsPath = writeSettings(dir, dropletSettings(domain, existingProgram));
    const QString serverName = handover::serverNameForSettingsFile(UserDefaults::domainFilePath(domain));
    ASSERT_TRUE(serverName.startsWith(runtime.path() + QLatin1Char('/'))) << serverName.toStdString();

    const QString ownSocket = open.filePath(QStringLiteral("socket"));
    QProcess listener;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    listener.setProcessEnvironment(environment);
    listener.start(QStringLiteral("setpriv"), QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                                          QStringLiteral("--clear-groups"), QStringLiteral("--"), testProgramPath()}
                                                  + childProgramArguments(QStringLiteral("listenForHandOver"), {ownSocket}));
    ASSERT_TRUE(listener.waitForStarted(20000));
    QByteArray out;
    ASSERT_TRUE(spinUntil([&] {
        listener.waitForReadyRead(100);
        out += listener.readAllStandardOutput();
        return out.contains("listening\n") || listener.state() == QProcess::NotRunning;
    }, 30000));
    ASSERT_TRUE(out.contains("listening\n")) << listener.readAllStandardError().toStdString();
    // The other user's socket put where the main program's would be.
    ASSERT_EQ(::rename(QFile::encodeName(ownSocket).constData(), QFile::encodeName(serverName).constData()), 0);

    DropletLogCapture log;
    RecordedRun run;
    MainController droplet(native(settingsPath), run.environment(domain));
    droplet.openFiles(natives({QStringLiteral("/p/secret name.jpg")}));
    EXPECT_EQ(droplet.openHostAndSendData(), 0);
    const QStringList told = log.linesStartingWith(QStringLiteral("The droplet did not hand its files over"));
    ASSERT_EQ(told.size(), 1) << log.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(told.first().contains(QStringLiteral("belongs to another user")));
    EXPECT_EQ(run.launches.size(), 1);
    EXPECT_FALSE(UserDefaults(UserDefaults::domainFilePath(domain)).contains(QStringLiteral("droplet settings")));

    ASSERT_TRUE(listener.waitForFinished(30000));
    out += listener.readAllStandardOutput();
    EXPECT_TRUE(out.contains("received 0\n")) << out.toStdString();
}

// Sockets live in a folder of this user's alone: $XDG_RUNTIME_DIR when it is private, else a private
// folder of the program's own making in the user's cache folder (no name in /tmp that another user could
// take first). One there that is not ours, or not private, is refused.
TEST(HandOverMessage, SocketsLiveInAPrivateFolder)
{
    QTemporaryDir runtime(QDir::tempPath() + QStringLiteral("/varnelle-runtime-XXXXXX"));
    ASSERT_TRUE(runtime.isValid());
    const QByteArray path = QFile::encodeName(runtime.path());
    EnvironmentScope runtimeScope("XDG_RUNTIME_DIR", path.constData());
    ASSERT_EQ(::chmod(path.constData(), 0700), 0);
    EXPECT_EQ(handover::privateSocketFolder(), runtime.path());
    TempDir home;
    EnvironmentScope homeScope("HOME", QFile::encodeName(home.path()).constData());
    const QString cache = home.filePath(QStringLiteral("cache"));
    for (const bool cacheNamed : {false, true}) {
        SCOPED_TRACE(cacheNamed ? "$XDG_CACHE_HOME" : "~/.cache");
        EnvironmentScope cacheScope("XDG_CACHE_HOME", cacheNamed ? QFile::encodeName(cache).constData() : "");
        const QString expected = (cacheNamed ? cache : home.filePath(QStringLiteral(".cache"))) + QStringLiteral("/varnelle-runtime");
        for (const mode_t notPrivate : {mode_t(0755), mode_t(0770)}) {
            SCOPED_TRACE(notPrivate);
            ASSERT_EQ(::chmod(path.constData(), notPrivate), 0);
            EXPECT_EQ(handover::privateSocketFolder(), expected);
            struct stat status {};
            ASSERT_EQ(::lstat(QFile::encodeName(expected).constData(), &status), 0);
            EXPECT_TRUE(S_ISDIR(status.st_mode));
            EXPECT_EQ(status.st_mode & 07777, 0700u);
            EXPECT_EQ(status.st_uid, ::geteuid());
        }
        // The refusal of a folder that is not ours (or not ours alone) holds.
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(QFile::encodeName(expected).constData(), 65534, 65534), 0);
            EXPECT_EQ(handover::privateSocketFolder(), QString());
            ASSERT_EQ(::chown(QFile::encodeName(expected).constData(), 0, 0), 0);
        }
        ASSERT_EQ(::chmod(QFile::encodeName(expected).constData(), 0750), 0);
        EXPECT_EQ(handover::privateSocketFolder(), QString());
    }
}
