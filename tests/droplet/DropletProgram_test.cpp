#include "droplet/DropletProgram.h"
#include "droplet/DropletSettings.h"
#include "droplet/HandOverMessage.h"
#include "platform/defaults/PropertyList.h"
#include "platform/defaults/UserDefaults.h"

#include "support/QtTestHelpers.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>
#include <QLocalServer>
#include <QLocalSocket>

#include <gtest/gtest.h>

#include <thread>

using namespace varnelle;
using namespace varnelle::droplet;
using namespace varnelle::test;

namespace {

// The droplet program with its desktop recorded: alerts and launches are noted, never shown or started.
struct RecordedRun {
    QStringList alerts;
    QList<QStringList> launches;
    bool launchSucceeds = true;

    DropletEnvironment environment()
    {
        DropletEnvironment env;
        env.showCriticalAlert = [this](const QString &title, const QString &) { alerts << title; };
        env.launch = [this](const QString &program, const QStringList &arguments) {
            launches << (QStringList{program} + arguments);
            return launchSucceeds;
        };
        env.now = [] { return QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc()); };
        env.socketTimeoutMs = 500;
        return env;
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
const QString brokenLink = QStringLiteral("The link between the 'Host' application and the droplet is broken.");

} // namespace

// The failures: each gives its alert, writes nothing into the main program's settings and starts nothing.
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
        if (row.recordedLocation)
            ASSERT_TRUE(UserDefaults::forDomain(domain).setValue(QStringLiteral("location"), *row.recordedLocation));
        RecordedRun run;
        MainController droplet(settingsPath, run.environment());
        droplet.openFiles({dir.filePath(QStringLiteral("a.jpg"))});
        EXPECT_EQ(droplet.openHostAndSendData(), 1);
        EXPECT_EQ(run.alerts, QStringList{row.alert});
        EXPECT_TRUE(run.launches.isEmpty());
        EXPECT_FALSE(UserDefaults::forDomain(domain).contains(QStringLiteral("droplet settings")));
    }
}

// The main program is not running: the hand-over goes into its settings with the time, and the program
// found under "location" (else the default location) is started to take it. A second hand-over in the
// same run is ignored.
TEST(DropletProgram, HandsOverThroughTheSettingsAndStartsTheMainProgram)
{
    for (const bool recorded : {false, true}) {
        SCOPED_TRACE(recorded ? "recorded location" : "default location");
        TempDir dir;
        const QString domain = freshDomain();
        const QString settingsPath = writeSettings(dir, dropletSettings(domain, recorded ? missingProgram : existingProgram));
        if (recorded)
            ASSERT_TRUE(UserDefaults::forDomain(domain).setValue(QStringLiteral("location"), existingProgram));
        RecordedRun run;
        MainController droplet(settingsPath, run.environment());
        droplet.openFiles({QStringLiteral("/p/one.jpg")});
        droplet.openFiles({QStringLiteral("/p/two.jpg"), QStringLiteral("/p/three.mov")});
        ASSERT_EQ(droplet.openHostAndSendData(), 0);
        EXPECT_EQ(droplet.openHostAndSendData(), 0);
        EXPECT_TRUE(run.alerts.isEmpty()) << run.alerts.join(QLatin1Char('|')).toStdString();
        ASSERT_EQ(run.launches.size(), 1);
        EXPECT_EQ(run.launches.first(), (QStringList{existingProgram, QStringLiteral("--droplet-hand-over")}));

        UserDefaults stored(UserDefaults::domainFilePath(domain));
        const std::optional<QVariantMap> handOver = stored.dictionary(QStringLiteral("droplet settings"));
        ASSERT_TRUE(handOver);
        QVariantMap expected = hostSettings();
        expected.insert(QStringLiteral("settings plist path"), settingsPath);
        expected.insert(QStringLiteral("file list"),
                        QVariantList{QStringLiteral("/p/one.jpg"), QStringLiteral("/p/two.jpg"), QStringLiteral("/p/three.mov")});
        expected.insert(QStringLiteral("hand-over date"), QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc()));
        EXPECT_TRUE(propertyListValuesEqual(*handOver, expected));
    }
}

// Without files the hand-over lists none (the main program then edits the droplet); a main program that
// cannot be started takes its hand-over back out of the settings.
TEST(DropletProgram, EmptyFileListAndFailedStart)
{
    TempDir dir;
    const QString domain = freshDomain();
    const QString settingsPath = writeSettings(dir, dropletSettings(domain, existingProgram));
    RecordedRun run;
    run.launchSucceeds = false;
    MainController droplet(settingsPath, run.environment());
    EXPECT_EQ(droplet.openHostAndSendData(), 1);
    EXPECT_EQ(run.alerts, QStringList{brokenLink});
    EXPECT_FALSE(UserDefaults::forDomain(domain).contains(QStringLiteral("droplet settings")));

    RecordedRun second;
    MainController again(settingsPath, second.environment());
    ASSERT_EQ(again.openHostAndSendData(), 0);
    const std::optional<QVariantMap> handOver =
        UserDefaults(UserDefaults::domainFilePath(domain)).dictionary(QStringLiteral("droplet settings"));
    ASSERT_TRUE(handOver);
    EXPECT_EQ(handOver->value(QStringLiteral("file list")).toList(), QVariantList());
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
                socket->write(handover::confirmation);
                socket->flush();
            }
        });
    });
    RecordedRun run;
    MainController droplet(settingsPath, run.environment());
    droplet.openFiles({QStringLiteral("/p/a b.jpg"), QStringLiteral("/p/c.jpg")});
    int result = -1;
    std::thread worker([&] { result = droplet.openHostAndSendData(); });
    ASSERT_TRUE(spinUntil([&] { return result != -1; }, 20000));
    worker.join();
    EXPECT_EQ(result, 0);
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
