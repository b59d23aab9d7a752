// Revealing the error report in the file manager, with a file manager of the test's own: a private session
// bus (dbus-daemon) that starts the stand-in on demand, as a desktop's bus starts its file manager. What
// reaches the file manager is the report's address with every byte of its name; without a file manager
// that can be started, an alert names the report.

#include "shell/app/ErrorReportManager.h"
#include "shell/app/FileManagerReveal.h"

#include "platform/FilePath.h"
#include "support/QtTestHelpers.h"
#include "support/ScriptedAlerts.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#ifdef STAND_IN_FILE_MANAGER

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cstdio>

using namespace varnelle;
using namespace varnelle::test;

namespace {

const QString fileManager = QStringLiteral("org.freedesktop.FileManager1");

// A session bus of the test's own whose one activatable service is the file manager started by `exec`.
class PrivateSessionBus {
public:
    explicit PrivateSessionBus(const TempDir &dir) : m_services(dir.filePath(QStringLiteral("services")))
    {
        QDir().mkpath(m_services);
        const QString config = dir.filePath(QStringLiteral("bus.conf"));
        writeFile(config, QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                                         "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                         "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                                         "<servicedir>%2</servicedir><policy context=\"default\">"
                                         "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                         "<allow own=\"*\"/></policy></busconfig>\n")
                              .arg(dir.path(), m_services)
                              .toUtf8());
        m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--nofork"), QStringLiteral("--config-file=") + config,
                                                       QStringLiteral("--print-address=1")});
        while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(10000)) {
        }
        address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateSessionBus()
    {
        m_daemon.kill();
        m_daemon.waitForFinished();
    }
    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;

    // The file manager the bus starts when it is asked for; the bus reads its services again.
    bool setFileManager(const QString &exec)
    {
        if (!writeFile(m_services + QStringLiteral("/org.freedesktop.FileManager1.service"),
                       QStringLiteral("[D-BUS Service]\nName=%1\nExec=%2\n").arg(fileManager, exec).toUtf8()))
            return false;
        const QDBusMessage reload = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ReloadConfig"));
        return QDBusConnection::sessionBus().call(reload).type() == QDBusMessage::ReplyMessage;
    }

    QString address;

private:
    QString m_services;
    QProcess m_daemon;
};

class FileUrlRecorder : public QObject {
    Q_OBJECT
public:
    FileUrlRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openUrl"); }
    ~FileUrlRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QStringList opened;

public slots:
    void openUrl(const QUrl &url) { opened << url.toString(QUrl::FullyEncoded); }
};

} // namespace

TEST(FileManagerReveal, TheFileManagerGetsEveryByteOfTheReportsNameAndWithoutOneAnAlertNamesTheReport)
{
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    TempDir dir;
    // A name that is not UTF-8 (0xFF), an accented letter, a space and a "#" that would end a path in an address.
    const QString report = pathFromNative(nativePath(dir.path()) + "/r\xff\xc3\xa9 port#1.txt");
    ASSERT_TRUE(writeFile(report, "report"));
    ASSERT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9/._-]+$")).match(dir.path()).hasMatch()) << "a plain folder";
    const QString expected = QStringLiteral("file://") + dir.path() + QStringLiteral("/r%FF%C3%A9%20port%231.txt");

    PrivateSessionBus bus(dir);
    ASSERT_FALSE(bus.address.isEmpty());
    EnvironmentScope address("DBUS_SESSION_BUS_ADDRESS", bus.address.toUtf8().constData());
    const QString shown = dir.filePath(QStringLiteral("shown"));
    ASSERT_TRUE(bus.setFileManager(QStringLiteral(STAND_IN_FILE_MANAGER " ") + shown));
    ScriptedAlerts alerts;
    const ErrorReportManager::Setup setup = ErrorReportManager::standardSetup();
    {
        FileUrlRecorder opened;
        // Not running: the bus starts it. It shows the report in its folder; then the report is opened.
        ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(fileManager).value());
        setup.show(report);
        EXPECT_EQ(QString::fromUtf8(fileBytes(shown)), expected + QLatin1Char('\n'));
        EXPECT_EQ(opened.opened, QStringList{expected});
        EXPECT_EQ(alerts.count(), 0);
    }

    // A file manager that cannot be started: the folder cannot be opened either (the offscreen platform
    // opens nothing), so an alert names the report, and nothing opens it.
    ASSERT_TRUE(spinUntil([] { return !QDBusConnection::sessionBus().interface()->isServiceRegistered(fileManager).value(); }))
        << "the stand-in ends after its call";
    ASSERT_TRUE(bus.setFileManager(QStringLiteral("/bin/false")));
    EXPECT_FALSE(revealInFileManager(report));
    ASSERT_EQ(alerts.count(), 1);
    EXPECT_EQ(alerts.alerts[0].title, QStringLiteral("\"%1\" could not be opened.").arg(report));
    EXPECT_TRUE(alerts.alerts[0].text.endsWith(QLatin1Char('\n') + report)) << alerts.alerts[0].text.toStdString();
    EXPECT_EQ(QString::fromUtf8(fileBytes(shown)), expected + QLatin1Char('\n')) << "nothing more was shown";
    std::remove(nativePath(report).constData()); // the temporary folder's removal cannot name it
}

#include "FileManagerReveal_test.moc"

#endif
