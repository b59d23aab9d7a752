/*
 * Supplies tests with scratch folders, files, property lists, dates and child processes. Temporary
 * folders are made below scratchRoot, so their tests share one area of the build tree. Child
 * entries go into a map while static objects are initialised; when the program is started again
 * with the arguments from childProgramArguments, runChildEntryIfAsked finds the entry there and
 * runs it in place of the tests. Helpers differ in how they report trouble: some record a test
 * failure themselves, others only tell it through their result, which the caller has to check.
 */
#include "support/TestSupport.h"

#include "platform/BuildSettings.h"
#include "platform/Date.h"
#include "platform/defaults/PropertyList.h"
#include "platform/FilePath.h"
#include "platform/process/ChildLaunch.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimeZone>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <map>

#include <fcntl.h>
#include <ftw.h>
#include <linux/fs.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace varnelle::test {

QString scratchRoot()
{
    // The environment variable wins over the compiled-in build folder; a relative value is
    // resolved against the current directory.
    QString root = qEnvironmentVariable("VARNELLE_BUILD_DIR");
    if (root.isEmpty())
        root = QString::fromUtf8(build::buildDir);
    const QString path = QDir(root).absoluteFilePath(QStringLiteral("test-tmp"));
    QDir().mkpath(path);
    return path;
}

TempDir::TempDir() : m_dir(std::make_unique<QTemporaryDir>(scratchRoot() + QStringLiteral("/t-XXXXXX")))
{
    // Without a folder there is nothing to probe. The recorded failure does not stop the test, so
    // a caller that cannot go on should look at isValid.
    if (!m_dir->isValid()) {
        ADD_FAILURE() << "cannot create a temporary folder under " << scratchRoot().toStdString();
        return;
    }
    const QByteArray probe = QFile::encodeName(m_dir->path());
    // Setting a one-byte attribute is the test itself, since support depends on the mounted file
    // system. The attribute is removed again so that the folder starts without it.
    if (::setxattr(probe.constData(), "user.varnelle.probe", "1", 1, 0) != 0) {
        ADD_FAILURE() << "the file system of " << probe.constData()
                      << " does not support user extended attributes; build on ext4, xfs or btrfs";
    } else {
        ::removexattr(probe.constData(), "user.varnelle.probe");
    }
}

// Defined here because the header only declares QTemporaryDir, and the unique_ptr needs the whole
// type to delete it.
TempDir::~TempDir() = default;

QString TempDir::path() const
{
    return m_dir->path();
}

QString TempDir::filePath(const QString &name) const
{
    return m_dir->filePath(name);
}

bool TempDir::isValid() const
{
    return m_dir->isValid();
}

// A crash also gives -1, like a failed start or a timeout. In the last two cases *out and *err are
// left as they were.
int runProgram(const QString &program, const QStringList &arguments, QByteArray *out, QByteArray *err,
               int timeoutMs)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return -1;
    // A child that reads its standard input sees the end at once, where it would otherwise wait
    // until the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // Waits for the killed process to be gone before the QProcess object is destroyed.
        process.waitForFinished();
        return -1;
    }
    if (out)
        *out = process.readAllStandardOutput();
    if (err)
        *err = process.readAllStandardError();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

std::optional<QByteArray> runWithBytes(const QList<QByteArray> &command, int timeoutMs)
{
    if (command.isEmpty())
        return std::nullopt;
    const int nullDevice = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    int output[2] = {-1, -1};
    if (nullDevice < 0 || ::pipe2(output, O_CLOEXEC) != 0) {
        if (nullDevice >= 0)
            ::close(nullDevice);
        return std::nullopt;
    }
    ChildLaunch launch;
    launch.program = command.first();
    // The list includes command[0], because a program expects its own name as the first argument.
    launch.arguments = command;
    launch.standardInput = nullDevice;
    launch.standardOutput = output[1];
    launch.standardError = nullDevice;
    // Our copy of the pipe's write end has to be closed after the launch: while it stays open,
    // read never reports the end of the output.
    const pid_t pid = launchChildEndingWithUs(launch, nullptr);
    ::close(nullDevice);
    ::close(output[1]);
    if (pid == 0) {
        ::close(output[0]);
        return std::nullopt;
    }
    QByteArray bytes;
    QElapsedTimer clock;
    clock.start();
    bool inTime = true;
    for (;;) {
        // The limit covers the whole reading, not each wait: with timeoutMs 1000 and 300 ms gone,
        // poll waits at most 700 ms.
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0) {
            inTime = false;
            break;
        }
        pollfd ready{output[0], POLLIN, 0};
        const int polled = ::poll(&ready, 1, int(left));
        if (polled < 0 && errno != EINTR)
            break;
        // A wait that ran out or was interrupted by a signal goes back to the top, where the clock
        // decides whether to stop.
        if (polled <= 0)
            continue;
        char buffer[4096];
        const ssize_t got = ::read(output[0], buffer, sizeof buffer);
        if (got > 0)
            bytes.append(buffer, got);
        else if (got == 0 || errno != EINTR)
            break;
    }
    ::close(output[0]);
    if (!inTime)
        ::kill(pid, SIGKILL);
    int status = 0;
    // Collects the child in the killed case too, so that no zombie stays behind; a signal only
    // restarts the wait.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Output read before a timeout or a failing exit is dropped, so a caller never takes a part
    // for the whole.
    if (!inTime || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return bytes;
}

// The exit code is not looked at: a missing tag and an exiftool that cannot start both give an
// empty string.
QString exiftoolValue(const QString &path, const QString &tag)
{
    QByteArray out;
    runProgram(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-n"), tag, QStringLiteral("--"), path}, &out);
    return QString::fromUtf8(out).trimmed();
}

namespace {
std::map<std::string, ChildEntry> &childEntries()
{
    // Built on first use, since entries register from static initialisers of other source files,
    // whose order is not fixed.
    static std::map<std::string, ChildEntry> entries;
    return entries;
}
} // namespace

// The result is there so that a static variable can be initialised with the call. A second entry
// of the same name replaces the first.
bool registerChildEntry(const char *name, ChildEntry entry)
{
    childEntries()[name] = std::move(entry);
    return true;
}

QString makeFile(const QString &path, int size)
{
    writeFile(path, QByteArray(size, 'x'));
    return path;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    // Everything before the last slash: "a/b/c.txt" gives "a/b", and a bare name gives an empty
    // string, which needs no folder.
    const QString parent = path.section(QLatin1Char('/'), 0, -2);
    if (!parent.isEmpty() && !QFileInfo::exists(parent))
        QDir().mkpath(parent);
    const int fd = ::open(nativePath(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool written = fd >= 0;
    if (written) {
        // A short write counts as a failure as well.
        written = ::write(fd, bytes.constData(), std::size_t(bytes.size())) == bytes.size();
        // close stands first so that it runs even after a failed write; its own error counts too,
        // as some file systems report a write error only then.
        written = ::close(fd) == 0 && written;
    }
    if (!written) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
    }
    return written;
}

bool makeRawFile(const QByteArray &path)
{
    // O_EXCL refuses a name that is already taken, even by a dangling symbolic link.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    return fd >= 0 && ::close(fd) == 0;
}

std::optional<QByteArray> readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

QByteArray fileBytes(const QString &path)
{
    return readFile(path).value_or(QByteArray());
}

QVariantMap propertyListFile(const QString &path)
{
    // An unreadable file is parsed as empty bytes, and a root that is not a dictionary turns into
    // an empty map.
    const std::optional<QVariant> root = propertyListFromData(fileBytes(path));
    return root ? root->toMap() : QVariantMap{};
}

QByteArray propertyListWithKeys(int count)
{
    QByteArray xml = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>";
    for (int i = 0; i < count; ++i)
        xml += "<key>k" + QByteArray::number(i) + "</key><true/>";
    return xml + "</dict></plist>";
}

QStringList folderEntries(const QString &folder)
{
    // QDir::System adds sockets, FIFOs and broken symbolic links, which would otherwise be left
    // out.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

bool runChecked(const QString &program, const QStringList &arguments, QString *problem)
{
    QByteArray err;
    const int status = runProgram(program, arguments, nullptr, &err);
    if (status == 0)
        return true;
    const QString text = QStringLiteral("%1 %2 failed (%3): %4")
                             .arg(program, arguments.join(QLatin1Char(' ')))
                             .arg(status)
                             .arg(QString::fromUtf8(err));
    if (problem)
        *problem = text;
    else
        ADD_FAILURE() << text.toStdString();
    return false;
}

Date utc(int year, int month, int day, int hour, int minute, double second)
{
    const QDateTime start(QDate(year, month, day), QTime(hour, minute), QTimeZone::utc());
    // Seconds are added outside QTime to keep their fraction: 1970-01-01 00:01 with second 2.5
    // gives 60 + 2.5 = 62.5.
    return Date::fromUnixSeconds(double(start.toSecsSinceEpoch()) + second);
}

std::int64_t utcSeconds(int year, int month, int day, int hour, int minute, int second)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc()).toSecsSinceEpoch();
}

Date localDate(int year, int month, int day, int hour, int minute, int second)
{
    // Without a time zone argument QDateTime means local time, so the result depends on the zone
    // the test runs in.
    return Date::fromQDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute, second)));
}

QVariantList labelledRows(std::initializer_list<std::pair<const char *, const char *>> entries)
{
    // One map per row keeps the given order and allows a label to occur twice; a single map would
    // do neither.
    QVariantList list;
    for (const auto &[label, value] : entries)
        list << QVariantMap{{QString::fromUtf8(label), QString::fromUtf8(value)}};
    return list;
}

// FTW_DEPTH visits a folder after its contents, so it is empty when removed, and FTW_PHYS keeps
// the walk from following symbolic links. The callback answers 0 even when a removal fails, so the
// walk goes on.
void removeRawTree(const QByteArray &path)
{
    ::nftw(path.constData(), [](const char *item, const struct stat *, int, FTW *) { return ::remove(item), 0; }, 16,
           FTW_DEPTH | FTW_PHYS);
}

bool setImmutableFlag(const QString &path, bool on)
{
    // O_NONBLOCK keeps a FIFO from blocking the open; O_NOFOLLOW makes a symbolic link fail.
    const int fd = ::open(nativePath(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The current flags are read first so that only the immutable bit changes. A test that sets it
    // must clear it before its folder can be cleaned up.
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

QString makePrivateFolderOfLength(const QString &base, int length)
{
    QString path = QDir(base).absolutePath();
    // Names of at most 60 bytes, the last one making up the length exactly.
    while (path.size() < length) {
        // The slash takes one place. From 20 to 150: room 129 adds a name of 50 (path 71), room 78
        // another 50 (path 122), and room 27 is filled whole, ending at 150.
        const qsizetype room = length - path.size() - 1;
        if (room < 1)
            return {};
        const qsizetype next = room > 60 ? std::min<qsizetype>(50, room - 2) : room;
        path += QLatin1Char('/') + QString(next, QLatin1Char('d'));
        // Permissions are set level by level on the new folders; `base` keeps its own.
        if (!QDir().mkpath(path) || !QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            return {};
    }
    // A base that is already too long skips the loop and gives an empty string.
    return path.size() == length ? path : QString();
}

QStringList childProgramArguments(const QString &name, const QStringList &arguments)
{
    return QStringList{QStringLiteral("--varnelle-child"), name} + arguments;
}

QString testProgramPath()
{
    return QCoreApplication::applicationFilePath();
}

int runUnprivilegedChild(const QString &entry, const QStringList &arguments, QByteArray *out)
{
    const QStringList command = childProgramArguments(entry, arguments);
    if (::geteuid() != 0)
        return runProgram(testProgramPath(), command, out);
    // Clearing the groups matters: root's supplementary groups would otherwise still open files to
    // the child.
    return runProgram(QStringLiteral("setpriv"),
                      QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                  QStringLiteral("--clear-groups"), QStringLiteral("--"), testProgramPath()}
                          + command,
                      out);
}

void giveToUnprivilegedUser(const QString &path)
{
    if (::geteuid() == 0) {
        // ASSERT_EQ leaves only this function, so the calling test runs on after a failed chown.
        ASSERT_EQ(runProgram(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("65534:65534"), path}), 0);
    }
}

namespace {
// A constant initial value is in place before any static initialiser runs, so it cannot overwrite
// an early registration.
void (*g_endOfRun)() = nullptr;
} // namespace

bool registerEndOfRun(void (*endOfRun)())
{
    // There is one slot: a later registration replaces the earlier one.
    g_endOfRun = endOfRun;
    return true;
}

void runEndOfRun()
{
    if (g_endOfRun)
        g_endOfRun();
}

// Used by TestMain: runs a registered child entry when the program was started as a child.
int runChildEntryIfAsked(int argc, char **argv, bool *wasChild)
{
    *wasChild = false;
    // The 0 returned here means "not a child", not success; the caller tells them apart by
    // *wasChild.
    if (argc < 3 || std::string(argv[1]) != "--varnelle-child")
        return 0;
    *wasChild = true;
    const auto it = childEntries().find(argv[2]);
    // 127 is what a shell answers for an unknown command; *wasChild is already true, so the tests
    // do not run.
    if (it == childEntries().end())
        return 127;
    QStringList arguments;
    for (int i = 3; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return it->second(arguments);
}

} // namespace varnelle::test
