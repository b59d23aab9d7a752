// Stands in for a desktop's file manager: owns org.freedesktop.FileManager1 on the session bus that started
// it (or, started by hand, on the session bus of its environment), appends every URI of a ShowItems call to
// the file named by its one argument, one a line, answers, and ends. It also ends when its bus goes away,
// and after a minute whatever happens, so that a failed test leaves nothing running.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>
#include <QTimer>

#include <cstdio>

namespace {

const QString service = QStringLiteral("org.freedesktop.FileManager1");

class StandIn : public QDBusVirtualObject {
public:
    explicit StandIn(QString record) : m_record(std::move(record)) {}

    QString introspect(const QString &) const override
    {
        return QStringLiteral("<interface name=\"org.freedesktop.FileManager1\"><method name=\"ShowItems\">"
                              "<arg name=\"URIs\" type=\"as\" direction=\"in\"/>"
                              "<arg name=\"StartupId\" type=\"s\" direction=\"in\"/></method></interface>");
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() != service || message.member() != QLatin1String("ShowItems"))
            return false;
        QFile record(m_record);
        if (!record.open(QIODevice::WriteOnly | QIODevice::Append)) {
            connection.send(message.createErrorReply(QDBusError::Failed, QStringLiteral("no record")));
            return true;
        }
        for (const QString &uri : message.arguments().value(0).toStringList())
            record.write(uri.toUtf8() + '\n');
        record.close();
        connection.send(message.createReply());
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return true;
    }

private:
    QString m_record;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    const bool activated = qEnvironmentVariableIsSet("DBUS_STARTER_ADDRESS");
    QDBusConnection bus = activated ? QDBusConnection::connectToBus(QDBusConnection::ActivationBus, QStringLiteral("starter"))
                                    : QDBusConnection::sessionBus();
    StandIn standIn(QString::fromLocal8Bit(argv[1]));
    if (!bus.isConnected()
        || !bus.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), &standIn)
        || !bus.registerService(service))
        return 1;
    std::puts("ready");
    std::fflush(stdout);
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &app, [&bus] {
        if (!bus.isConnected())
            QCoreApplication::quit();
    });
    watch.start(500);
    QTimer::singleShot(60000, &app, &QCoreApplication::quit);
    return app.exec();
}
