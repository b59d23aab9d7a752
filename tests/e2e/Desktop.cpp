/*
 * Runs programs on a private X desktop, with a virtual server, a window manager and simulated
 * input, and waits for what they do. The constructor prepares folders and an environment under a
 * temporary root; start must succeed before a window method is used, since it puts the display's
 * number into that environment, which all later processes get. Windows are passed about as the
 * decimal numbers xdotool prints. Input goes through xdotool, while geometry and close requests go
 * to the X server over a connection opened for the one call. Waiting methods look again and again
 * until deadlineMs has passed. The destructor takes everything down in reverse order: programs,
 * window manager, server.
 */
#include "Desktop.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/types.h>
#include <unistd.h>

#include <xcb/xcb.h>

namespace varnelle::e2e {

namespace {

// A look again after this long: the wait is on a window or a process, the pause only spaces the looks.
constexpr unsigned long pollMs = 100;
// How long a window manager just started is given to answer a request before another one is started.
constexpr qint64 answerWaitMs = 15000;

// Must be called before the process is started, because the modifier runs in the child between
// fork and exec. It makes the child the leader of a new group whose number is the child's own pid,
// and endGroup relies on that.
void inOwnProcessGroup(QProcess &process)
{
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
}

// Ends the process and every process of its group.
void endGroup(QProcess &process)
{
    // A process that has ended reports 0 as its id, and a kill of group 0 would hit the group of
    // the tests themselves.
    if (process.state() == QProcess::NotRunning)
        return;
    // The number is taken now because it is no longer available after the wait. Given as a
    // negative number, it makes kill address the whole group.
    const pid_t group = pid_t(process.processId());
    ::kill(-group, SIGTERM);
    // Ten seconds are allowed for an orderly end; after that comes the signal that cannot be
    // caught.
    if (!process.waitForFinished(10000)) {
        ::kill(-group, SIGKILL);
        process.waitForFinished(10000);
    }
    // What else ran in the group (a child the program started) goes too.
    ::kill(-group, SIGKILL);
}

// A connection to the desktop's X server for the questions of one call, closed with it.
class XConnection {
public:
    // xcb_connect returns an object even when it fails, so the caller has to ask failed() before
    // the first request, and the destructor can disconnect in either case.
    explicit XConnection(const QString &display) : m_connection(xcb_connect(display.toLocal8Bit().constData(), nullptr)) {}
    ~XConnection() { xcb_disconnect(m_connection); }
    // A copy would close the same connection a second time.
    XConnection(const XConnection &) = delete;
    XConnection &operator=(const XConnection &) = delete;
    bool failed() const { return xcb_connection_has_error(m_connection) != 0; }
    // Lets an XConnection be passed directly to the xcb functions.
    operator xcb_connection_t *() const { return m_connection; }

private:
    xcb_connection_t *m_connection;
};

// The server's answer to one request, freed with it; null when the request failed.
template <class T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
// The library allocates replies with malloc and leaves them to the caller, hence free as the
// deleter. A null answer may be wrapped as well, since unique_ptr does not call the deleter for
// it.
template <class T> Reply<T> reply(T *answer)
{
    return Reply<T>(answer, &std::free);
}

// The 0 in the request tells the server to create the atom when it does not exist yet, so
// XCB_ATOM_NONE comes back only when the request itself failed.
xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    const auto answer = reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, quint16(std::strlen(name)), name), nullptr));
    return answer ? answer->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

QStringList Desktop::missingTools()
{
    QStringList missing;
    // Everything the desktop runs: the X server, the window manager, the keyboard and mouse, and ImageMagick's
    // import for a picture of the screen.
    for (const char *name : {"Xvfb", "openbox", "xdotool", "import"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty())
            missing << QString::fromLatin1(name);
    return missing;
}

// Starts nothing yet. The folders must exist before a program runs, as the variables below point
// into them.
Desktop::Desktop()
{
    const QString root = m_root.path();
    for (const char *folder : {"home", "files", "config", "data", "cache", "runtime"})
        QDir().mkpath(root + QLatin1Char('/') + QLatin1String(folder));
    // The runtime folder has to be accessible to its owner alone; programs may complain about it
    // or reject it otherwise.
    QFile::setPermissions(root + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Starting from the environment of the tests keeps PATH and the like. What follows replaces or
    // removes only what would lead out of the private desktop.
    m_environment = QProcessEnvironment::systemEnvironment();
    m_environment.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    // This value also serves as a mark: programsRunning recognises the programs of this desktop by
    // it.
    m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    m_environment.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    m_environment.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
    m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
    // No bus can be reached at this address, so the programs do not talk to the session of the
    // person running the tests.
    m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    // Windows have to open on the X server started here, even when the tests run in a Wayland
    // session.
    m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // No desktop of a kind the toolkit knows: what the programs would open goes to what is installed.
    m_environment.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
    m_environment.remove(QStringLiteral("BROWSER"));
    m_environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    m_environment.remove(QStringLiteral("VARNELLE_DROPLET_PROGRAM"));
}

// Programs go first, while their display is still there. Both pointers are null if start was never
// called or gave up early.
Desktop::~Desktop()
{
    for (auto &program : m_programs)
        endGroup(*program);
    // Finds what endGroup cannot reach: a program that was started by another one and has moved to
    // a process group of its own.
    for (const qint64 pid : programsRunning())
        ::kill(pid_t(pid), SIGKILL);
    if (m_windowManager)
        endGroup(*m_windowManager);
    if (m_server)
        endGroup(*m_server);
}

// On failure it returns false and sets the reason, so why must not be null. One deadline covers
// the server and all attempts at a window manager.
bool Desktop::start(QString *why)
{
    m_server = std::make_unique<QProcess>();
    inOwnProcessGroup(*m_server);
    m_server->setProcessEnvironment(m_environment);
    m_server->setStandardErrorFile(m_root.path() + QStringLiteral("/xvfb.log"));
    // The server names the display it found free on its standard output once it takes connections.
    m_server->start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                             QStringLiteral("0"),
                                             QStringLiteral("%1x%2x24").arg(m_screenSize.width()).arg(m_screenSize.height()),
                                             QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QDeadlineTimer deadline(deadlineMs);
    QByteArray number;
    // The number may arrive in pieces, so only the newline shows that it is complete: "1" could be
    // the beginning of "12". The loop also ends when the server has died or time is up.
    while (!number.endsWith('\n') && !deadline.hasExpired() && m_server->state() != QProcess::NotRunning) {
        m_server->waitForReadyRead(int(pollMs));
        number += m_server->readAllStandardOutput();
    }
    if (!number.endsWith('\n')) {
        *why = QStringLiteral("the X server did not start");
        return false;
    }
    // A line "99" becomes the display ":99".
    m_display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    // Has to be set before the window manager is started, since a process gets a copy of the
    // environment as it is at that moment.
    m_environment.insert(QStringLiteral("DISPLAY"), m_display);

    // The window manager is at work once it answers a request. On a busy machine openbox now and then named
    // itself on the root window and then framed nothing until it was asked something (a program's first
    // alert stayed unmapped), or stopped while starting, before naming itself: one that answers nothing for a
    // while is replaced.
    for (int attempt = 1;; ++attempt) {
        m_windowManager = std::make_unique<QProcess>();
        inOwnProcessGroup(*m_windowManager);
        m_windowManager->setProcessEnvironment(m_environment);
        m_windowManager->setStandardOutputFile(QProcess::nullDevice());
        // Appended, so the output of an earlier attempt is still there after a later one.
        m_windowManager->setStandardErrorFile(m_root.path() + QStringLiteral("/openbox.log"), QIODevice::Append);
        m_windowManager->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        // No attempt may outlast the common deadline: with 4 seconds left it waits 4 and not 15.
        if (windowManagerAnswers(std::min<qint64>(answerWaitMs, deadline.remainingTime())))
            return true;
        if (m_windowManager->state() == QProcess::NotRunning || attempt == 3 || deadline.hasExpired()) {
            *why = QStringLiteral("the window manager did not start");
            return false;
        }
        // The silent one must be gone first, because the X server lets only one client at a time
        // manage the windows of a screen.
        endGroup(*m_windowManager);
    }
}

// Sends the window manager a request for the frame's size and then watches for the property that
// is its answer. It returns false after waitMs, or earlier when the connection fails or the window
// manager ends.
bool Desktop::windowManagerAnswers(qint64 waitMs) const
{
    // A window of our own, never shown, asks for the frame it would get: the window manager states it on the
    // window.
    XConnection connection(m_display);
    if (connection.failed())
        return false;
    const xcb_atom_t request = internAtom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = internAtom(connection, "_NET_FRAME_EXTENTS");
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (request == XCB_ATOM_NONE || extents == XCB_ATOM_NONE || !screen)
        return false;
    const xcb_window_t probe = xcb_generate_id(connection);
    // One pixel in size and never mapped, so it does not appear on the screen or in a search for
    // visible windows.
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    // The message's data is made of 32-bit units. All of them stay zero, because the request needs
    // no more than the window and the type.
    message.format = 32;
    message.window = probe;
    message.type = request;
    // A request that comes while the window manager is still starting goes unanswered: it is asked again.
    constexpr int askEveryLooks = 3;
    bool answered = false;
    QDeadlineTimer deadline(waitMs);
    for (int look = 0; !answered && !deadline.hasExpired(); ++look) {
        // Looks 0, 3, 6 and so on send the request, which with a pause of 100 ms is about every
        // 300 ms. The looks in between only read the property.
        if (look % askEveryLooks == 0) {
            // Sent to the root window with these masks, the message reaches the client that has
            // claimed control over its child windows, which is the window manager.
            xcb_send_event(connection, 0, screen->root,
                           XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char *>(&message));
            xcb_flush(connection);
        }
        const auto stated = reply(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, probe, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr));
        // Four values of 32 bits make 16 bytes. A property not set yet comes back with another
        // type and no length, which counts as no answer so far.
        answered = stated && stated->type == XCB_ATOM_CARDINAL && xcb_get_property_value_length(stated.get()) == 16;
        // The pause between looks ends early when the window manager has ended.
        if (!answered && m_windowManager->waitForFinished(int(pollMs)))
            break;
    }
    xcb_destroy_window(connection, probe);
    xcb_flush(connection);
    return answered;
}

// Lies in the folder given to the programs as XDG_CONFIG_HOME. This is only the path; the file
// need not exist.
QString Desktop::settingsFile() const
{
    return m_root.path() + QStringLiteral("/config/varnelle/org.example.Varnelle.plist");
}

// The reference stays valid as more programs are launched, because the list holds pointers and the
// processes themselves do not move. It ends with the Desktop.
QProcess &Desktop::launch(const QString &program, const QStringList &arguments, const QString &workingFolder)
{
    auto process = std::make_unique<QProcess>();
    inOwnProcessGroup(*process);
    process->setProcessEnvironment(m_environment);
    // Without a folder of its own the program runs in the one files() names.
    process->setWorkingDirectory(workingFolder.isEmpty() ? files() : workingFolder);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(m_root.path() + QStringLiteral("/programs.log"), QIODevice::Append);
    process->start(program, arguments);
    // Returns once the program runs or has failed to start. In the second case the process is
    // handed back all the same, in the state NotRunning.
    process->waitForStarted();
    m_programs.push_back(std::move(process));
    return *m_programs.back();
}

bool Desktop::waitForEnd(QProcess &process)
{
    // The state is asked first because waitForFinished returns false for a process that has
    // already ended.
    return process.state() == QProcess::NotRunning || process.waitForFinished(deadlineMs);
}

// Searches /proc, so it also finds programs that were not started by launch. A process counts when
// its command line contains "varnelle" and its environment carries this desktop's config folder,
// which leaves out the user's own programs and those of another desktop running at the same time.
QList<qint64> Desktop::programsRunning() const
{
    const QByteArray wanted = "XDG_CONFIG_HOME=" + QFile::encodeName(m_root.path() + QStringLiteral("/config"));
    QList<qint64> found;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        // /proc has other folders beside those of the processes, and only the names that are
        // numbers are wanted.
        if (!isPid)
            continue;
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(entry));
        // A process may end between the listing and this line. Its file then cannot be opened and
        // it is passed over.
        if (!command.open(QIODevice::ReadOnly) || !command.readAll().contains("varnelle"))
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(entry));
        // The entries are separated by zero bytes. Comparing whole entries keeps a longer path
        // with the same beginning from matching.
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(wanted)) {
            // A process that has ended but is not yet reaped runs nothing.
            QFile status(QStringLiteral("/proc/%1/stat").arg(entry));
            // The state letter follows the name in brackets, as in "4242 (varnelle) Z 1", where Z
            // stands for a process waiting to be reaped.
            if (status.open(QIODevice::ReadOnly) && !status.readAll().contains(") Z "))
                found << pid;
        }
    }
    return found;
}

// Waits for every program of this desktop, including those started by other programs, whereas
// waitForEnd knows just the one process it is given.
bool Desktop::waitForNoProgram() const
{
    QDeadlineTimer deadline(deadlineMs);
    while (!programsRunning().isEmpty()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(pollMs);
    }
    return true;
}

// The first argument is the program, so the list must not be empty. The call blocks for at most 30
// seconds before the tool is killed, and it returns whatever the tool printed, even if it failed.
QString Desktop::tool(const QStringList &arguments, int *exitCode) const
{
    QProcess process;
    process.setProcessEnvironment(m_environment);
    process.start(arguments.first(), arguments.mid(1));
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
    }
    // A tool that crashed or was killed has no exit code of its own and is reported as -1.
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The pattern is a regular expression matched against the title. xdotool prints one number per
// line, so no match gives an empty list.
QStringList Desktop::windows(const QString &titlePattern) const
{
    return tool({QStringLiteral("xdotool"), QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                 QStringLiteral("--name"), titlePattern})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Returns the first match, or an empty string when the time is up. The deadline is checked after
// the look, so there is at least one look and a window that appeared during the last pause is
// still found.
QString Desktop::waitForWindow(const QString &titlePattern) const
{
    QDeadlineTimer deadline(deadlineMs);
    for (;;) {
        const QStringList found = windows(titlePattern);
        if (!found.isEmpty())
            return found.first();
        if (deadline.hasExpired())
            return QString();
        QThread::msleep(pollMs);
    }
}

bool Desktop::waitForNoWindow(const QString &titlePattern) const
{
    QDeadlineTimer deadline(deadlineMs);
    while (!windows(titlePattern).isEmpty()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(pollMs);
    }
    return true;
}

QString Desktop::title(const QString &window) const
{
    // Trimming removes the newline xdotool adds, and with it any blanks at either end of the
    // title.
    return tool({QStringLiteral("xdotool"), QStringLiteral("getwindowname"), window}).trimmed();
}

// Spaces separate the strokes: "ctrl+a Delete" presses the combination first and then the single
// key. Each stroke is passed to xdotool as an argument of its own.
void Desktop::press(const QString &window, const QString &keys) const
{
    focus(window);
    tool(QStringList{QStringLiteral("xdotool"), QStringLiteral("key"), QStringLiteral("--clearmodifiers")}
         + keys.split(QLatin1Char(' '), Qt::SkipEmptyParts));
}

void Desktop::type(const QString &window, const QString &text) const
{
    focus(window);
    // The text is passed as one argument, so its spaces are typed and do not separate anything,
    // unlike in press.
    tool({QStringLiteral("xdotool"), QStringLiteral("type"), QStringLiteral("--clearmodifiers"), text});
}

void Desktop::focus(const QString &window) const
{
    tool({QStringLiteral("xdotool"), QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    // The keys go to the window with the focus, as typed; the window manager has given it to ours.
    QDeadlineTimer deadline(deadlineMs);
    // The option -f asks for the very window that holds the focus. Its number is compared as text,
    // which works because both come from xdotool. Once the deadline has passed the method returns
    // without a report.
    while (tool({QStringLiteral("xdotool"), QStringLiteral("getwindowfocus"), QStringLiteral("-f")}).trimmed() != window
           && !deadline.hasExpired()) {
        tool({QStringLiteral("xdotool"), QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        QThread::msleep(pollMs);
    }
}

// Asks the program to close the window, as a window manager does for its close button. The program
// may show a question first or keep the window, so true means only that the server took the
// message; waitForNoWindow tells whether the window went.
bool Desktop::requestClose(const QString &window) const
{
    XConnection connection(m_display);
    if (connection.failed())
        return false;
    xcb_client_message_event_t request {};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = xcb_window_t(window.toUInt());
    request.type = internAtom(connection, "WM_PROTOCOLS");
    request.data.data32[0] = internAtom(connection, "WM_DELETE_WINDOW");
    request.data.data32[1] = XCB_CURRENT_TIME;
    if (request.type == XCB_ATOM_NONE || request.data.data32[0] == XCB_ATOM_NONE)
        return false;
    // With an empty event mask the server delivers the message to the client that created the
    // window, which is the program itself. The checked form lets the next call wait for the
    // server's verdict, and a window that no longer exists gives false.
    const xcb_void_cookie_t sent = xcb_send_event_checked(connection, 0, request.window, XCB_EVENT_MASK_NO_EVENT,
                                                          reinterpret_cast<const char *>(&request));
    // Answered once the server has handled the request, before the connection goes.
    return !reply(xcb_request_check(connection, sent));
}

// The part the program draws, without title bar and borders, in coordinates of the screen.
std::optional<QRect> Desktop::area(const QString &window, QString *why) const
{
    return readGeometry(window, false, why);
}

std::optional<QRect> Desktop::frameGeometry(const QString &window, QString *why) const
{
    return readGeometry(window, true, why);
}

// Serves both methods above. An empty result means the geometry is not known at the moment, with
// the reason in why if the caller gave one; the window may be gone or not framed yet.
std::optional<QRect> Desktop::readGeometry(const QString &window, bool withFrame, QString *why) const
{
    const auto fail = [why](const QString &reason) {
        if (why)
            *why = reason;
        return std::optional<QRect>();
    };
    bool isNumber = false;
    // Read as a decimal number, so a hexadecimal one such as "0x1a" is refused.
    const xcb_window_t id = window.toUInt(&isNumber);
    if (!isNumber)
        return fail(QStringLiteral("\"%1\" is no window number").arg(window));
    XConnection connection(m_display);
    if (connection.failed())
        return fail(QStringLiteral("the X server %1 could not be reached").arg(m_display));
    const auto size = reply(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr));
    // The position in the geometry reply is relative to the parent, which for a framed window is
    // the frame. The window's own corner 0, 0 is therefore translated to the root window. The root
    // is known only from the first reply, so the second request depends on it.
    const auto corner = size ? reply(xcb_translate_coordinates_reply(
                                   connection, xcb_translate_coordinates(connection, id, size->root, 0, 0), nullptr))
                             : reply<xcb_translate_coordinates_reply_t>(nullptr);
    if (!size || !corner)
        return fail(QStringLiteral("the window %1 is gone").arg(window));
    const QRect area(corner->dst_x, corner->dst_y, size->width, size->height);
    if (!withFrame)
        return area;
    // The frame's width on each side, as the window manager states it: left, right, top (the title bar), bottom.
    const xcb_atom_t extents = internAtom(connection, "_NET_FRAME_EXTENTS");
    const auto stated = reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, id, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr));
    // The window manager may not have set the property on a new window yet. The caller can simply
    // ask again, as moveFrame does.
    if (!stated || stated->type != XCB_ATOM_CARDINAL || xcb_get_property_value_length(stated.get()) != 16)
        return fail(QStringLiteral("the window manager states no frame for the window %1 (yet)").arg(window));
    const auto *side = static_cast<const quint32 *>(xcb_get_property_value(stated.get()));
    // The order is left, right, top, bottom. An area at 100, 100 of 200 x 150 with the sides 1, 1,
    // 20, 5 gives a frame at 99, 80 of 202 x 175.
    return area.adjusted(-int(side[0]), -int(side[2]), int(side[1]), int(side[3]));
}

// Measures from the corner of the window's own area and not of its frame. In a window of 400 x
// 300, the distances 20 and 10 give the point 380, 290. If the window's size cannot be read, the
// test fails and nothing is clicked.
void Desktop::clickFromBottomRight(const QString &window, int fromRight, int fromBottom) const
{
    QString why;
    const std::optional<QRect> own = area(window, &why);
    if (!own) {
        ADD_FAILURE() << "no click from the bottom-right corner: " << why.toStdString();
        return;
    }
    clickAt(window, QPoint(own->width() - fromRight, own->height() - fromBottom));
}

void Desktop::clickAt(const QString &window, QPoint at) const
{
    // The window is activated first, so that it is in front at the point of the click.
    tool({QStringLiteral("xdotool"), QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    // The point is relative to the window's top-left corner. Move and click are one xdotool
    // command, so nothing else is run between them.
    tool({QStringLiteral("xdotool"), QStringLiteral("mousemove"), QStringLiteral("--window"), window,
          QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
}

void Desktop::moveFrame(const QString &window, QPoint to) const
{
    // The window manager moves the frame so that the window sits at the point given plus the frame's
    // corner; a drag moves both together.
    QString why;
    // Each round measures first and moves only if the frame is not in place yet. A move that ended
    // somewhere else is corrected in the next round, starting from where the frame lies then.
    for (QDeadlineTimer deadline(deadlineMs);; QThread::msleep(pollMs)) {
        const std::optional<QRect> frame = frameGeometry(window, &why);
        if (frame && frame->topLeft() == to)
            return;
        if (deadline.hasExpired()) {
            ADD_FAILURE() << "the frame of the window " << window.toStdString() << " did not come to " << to.x() << ", "
                          << to.y() << ": "
                          << (frame ? QStringLiteral("it lies at %1, %2").arg(frame->x()).arg(frame->y()) : why).toStdString();
            return;
        }
        // Without a frame there is nothing to calculate with, so this round moves nothing and the
        // next look decides.
        if (const std::optional<QRect> own = frame ? area(window, &why) : std::nullopt) {
            // The window is shifted by the distance the frame still has to go. With the window at
            // 101, 120, its frame at 100, 100 and the goal 50, 50, the target is 51, 70.
            const QPoint target = own->topLeft() + to - frame->topLeft();
            tool({QStringLiteral("xdotool"), QStringLiteral("windowmove"), QStringLiteral("--sync"), window,
                  QString::number(target.x()), QString::number(target.y())});
        }
    }
}

// Takes the whole screen, as the root window is what is captured. The format follows from the
// ending of the path.
bool Desktop::screenshot(const QString &path, QString *why) const
{
    int exitCode = 0;
    tool({QStringLiteral("import"), QStringLiteral("-window"), QStringLiteral("root"), path}, &exitCode);
    // The exit code alone does not count: there must also be a file with something in it.
    if (exitCode == 0 && QFileInfo(path).size() > 0)
        return true;
    if (why)
        *why = QStringLiteral("import made no picture %1 (exit status %2)").arg(path).arg(exitCode);
    return false;
}

// Each file contains its own name, so a file can still be identified by its content after it was
// renamed. The folder must exist, and the paths come back in the order of the names.
QStringList makeNamedFiles(const QString &folder, const QStringList &names)
{
    QStringList paths;
    for (const QString &name : names) {
        QFile file(folder + QLatin1Char('/') + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(name.toUtf8());
        paths << file.fileName();
    }
    return paths;
}

void DesktopTest::SetUp()
{
    // A skip leaves SetUp at once and the test body is not run, so no desktop is started with only
    // some of its tools.
    if (const QStringList missing = Desktop::missingTools(); !missing.isEmpty())
        GTEST_SKIP() << "the desktop's tools are not installed: " << missing.join(QLatin1String(", ")).toStdString();
    QString why;
    // A failure here also keeps the test body from running, so a test can count on a display and a
    // working window manager.
    ASSERT_TRUE(desktop.start(&why)) << why.toStdString();
}

} // namespace varnelle::e2e
