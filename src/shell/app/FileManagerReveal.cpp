/*
 * Shows a file to the user by trying the D-Bus file manager service first and opening the
 * containing folder second. Both routes build their address with localFileUrl(), so unusual names
 * are treated alike. Builds without D-Bus go straight to the folder.
 */
#include "shell/app/FileManagerReveal.h"

#include "platform/FilePath.h"
#include "shell/controls/AlertPresenter.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#ifdef VARNELLE_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#endif

namespace varnelle {

namespace {

bool showItemsOverDBus(const QString &path)
{
#ifdef VARNELLE_HAVE_DBUS
    // No session bus to talk to: do not let the bus library try to start one.
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // An empty runtime folder is tested separately, because appending to it would look for "/bus"
    // at the root.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")
        && (runtimeDir.isEmpty() || !QFileInfo::exists(runtimeDir + QStringLiteral("/bus"))))
        return false;
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    // A file manager that is not running is started by the bus when it is registered as activatable.
    const QStringList activatable = bus.interface()->activatableServiceNames().value();
    if (!bus.interface()->isServiceRegistered(service).value() && !activatable.contains(service))
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                       service, QStringLiteral("ShowItems"));
    call << QStringList{localFileUrl(path).toString(QUrl::FullyEncoded)} << QString();
    // Waits at most five seconds; an error reply or a timeout gives false, and the caller opens
    // the folder.
    return bus.call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
#else
    Q_UNUSED(path)
    return false;
#endif
}

} // namespace

QUrl localFileUrl(const QString &path)
{
    // Only "/" is exempt from encoding: "a b#1" becomes "a%20b%231", where a bare "#" would start
    // a fragment and cut the name short.
    return QUrl::fromEncoded("file://" + nativePath(path).toPercentEncoding("/"), QUrl::StrictMode);
}

bool revealInFileManager(const QString &path)
{
    // Absolute but not resolved, so a symbolic link is shown itself rather than its target.
    const QString item = QFileInfo(path).absoluteFilePath();
    if (showItemsOverDBus(item))
        return true;
    return AlertPresenter::openOrTell(localFileUrl(QFileInfo(item).absolutePath()), item);
}

} // namespace varnelle
