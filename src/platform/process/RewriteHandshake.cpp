/*
 * Answers a script that rewrites a file by way of a temporary file beside it, and clears away
 * temporaries whose writers have died. hear follows the script's lines and decides once between
 * commit and abort. It also notes the temporary's folder in a list on disk, which
 * removeLeftoversOfEarlierRuns reads to find the folders to search. The process id in a
 * temporary's name tells whether its writer still runs.
 */
#include "platform/process/RewriteHandshake.h"

#include "platform/FilePath.h"
#include "platform/Log.h"
#include "platform/files/DirectoryWalker.h"
#include "platform/plain/SettingsDomain.h"

#include <cerrno>
#include <climits>
#include <mutex>
#include <set>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnelle {

namespace {
constexpr char temporaryPrefix[] = ".varnelle-";
constexpr char temporarySuffix[] = ".tmp";
const QByteArray temporaryWord = QByteArrayLiteral("temporary ");
const QByteArray readyWord = QByteArrayLiteral("ready ");
const QByteArray commitLine = QByteArrayLiteral("commit\n");
const QByteArray abortLine = QByteArrayLiteral("abort\n");
// The innermost gate of this thread; other threads do not see it.
thread_local const std::function<bool()> *currentCommitGate = nullptr;
} // namespace

// The outer gate is kept so that gates can nest. The pointer leads into this object, so gates must
// end on their own thread, in reverse order of their making.
CommitGate::CommitGate(std::function<bool()> wait) : m_wait(std::move(wait)), m_outer(currentCommitGate)
{
    currentCommitGate = &m_wait;
}

CommitGate::~CommitGate()
{
    currentCommitGate = m_outer;
}

const std::function<bool()> *CommitGate::current()
{
    return currentCommitGate;
}

RewriteHandshake::RewriteHandshake(QByteArray rewrittenFile, std::function<bool(const QByteArray &)> beforeReplacing)
    : m_rewrittenFile(std::move(rewrittenFile)), m_beforeReplacing(std::move(beforeReplacing))
{
}

// "/a/b" gives "/a" and "b" gives ".". "/b" gives an empty name, so that adding '/' and a file
// name yields "/name" without a doubled slash.
QByteArray RewriteHandshake::folderOf(const QByteArray &file)
{
    const qsizetype slash = file.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("") : file.left(slash);
}

// Takes 4711 from ".varnelle-4711.tmp" and answers 0 for any name of another form.
std::int64_t RewriteHandshake::writerOfTemporaryName(const QByteArray &name)
{
    if (!name.startsWith(temporaryPrefix) || !name.endsWith(temporarySuffix))
        return 0;
    const QByteArray digits =
        name.mid(qsizetype(sizeof temporaryPrefix - 1),
                 name.size() - qsizetype(sizeof temporaryPrefix - 1) - qsizetype(sizeof temporarySuffix - 1));
    // Ten digits are enough for INT_MAX (2147483647) and cannot overflow a long long. Refusing a
    // leading zero leaves one spelling for each id.
    if (digits.isEmpty() || digits.size() > 10 || digits.front() == '0')
        return 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return 0;
    }
    const long long id = digits.toLongLong();
    return id > 0 && id <= INT_MAX ? id : 0;
}

// The folder comes from our own file path and the name can hold only digits between its fixed
// ends, so no slash in the script's line can lead elsewhere.
std::optional<QByteArray> RewriteHandshake::fileNamed(const QByteArray &name) const
{
    if (writerOfTemporaryName(name) == 0)
        return std::nullopt;
    return folderOf(m_rewrittenFile) + '/' + name;
}

// Answers whether the line belongs to the handshake; `answer` is set only when a reply is due. The
// line must come without its line end, or the suffix test on the name fails.
bool RewriteHandshake::hear(const QByteArray &line, const std::function<bool()> &inTime,
                             std::optional<QByteArray> *answer)
{
    answer->reset();
    if (line.startsWith(temporaryWord)) {
        if (const std::optional<QByteArray> file = fileNamed(line.mid(temporaryWord.size()))) {
            m_temporaryFile = *file;
            noteFolderOf(*file);
        }
        return true;
    }
    if (!line.startsWith(readyWord))
        return false;
    const std::optional<QByteArray> file = fileNamed(line.mid(readyWord.size()));
    if (file)
        m_temporaryFile = *file;
    // Without a time check the line is taken but not answered, and the one chance to commit is not
    // used up.
    if (!inTime)
        return true;
    // A repeated ready line gets abort, so m_beforeReplacing runs at most once.
    if (m_asked) {
        *answer = abortLine;
        return true;
    }
    m_asked = true;
    bool replace = file && m_beforeReplacing && m_beforeReplacing(*file);
    // Past the time limit the script is about to be ended; it must not replace the file now.
    replace = replace && inTime();
    m_committed = replace;
    *answer = replace ? commitLine : abortLine;
    return true;
}

namespace {

// Whether the process still runs: one that has ended but was not reaped yet (a writer killed with its
// program, whose parent is gone) holds its number but runs no more.
bool processRuns(pid_t process)
{
    // Signal 0 only tests for existence. Any error but ESRCH, such as EPERM, means the process is
    // there.
    if (::kill(process, 0) != 0 && errno == ESRCH)
        return false;
    QByteArray stat(512, '\0');
    const int fd = ::open(("/proc/" + QByteArray::number(qint64(process)) + "/stat").constData(), O_RDONLY | O_CLOEXEC);
    // When the state cannot be read the process counts as running, which keeps its file.
    if (fd < 0)
        return true;
    const ssize_t n = ::read(fd, stat.data(), size_t(stat.size()));
    ::close(fd);
    // "<pid> (<name>) <state> ...": the state follows the last parenthesis.
    const qsizetype close = n > 0 ? stat.left(n).lastIndexOf(')') : -1;
    // The name may itself hold parentheses: in "7 (a) b) Z" the last one is followed by a space
    // and then the state, hence the + 2.
    return close < 0 || close + 2 >= n || (stat[close + 2] != 'Z' && stat[close + 2] != 'X');
}

} // namespace

// Only the folder part of `file` is used. Each folder is searched once per run, and the lock
// covers just that test, not the walk.
void RewriteHandshake::removeLeftoversBeside(const QByteArray &file)
{
    const QByteArray folder = folderOf(file);
    {
        static std::mutex mutex;
        static std::set<QByteArray> looked;
        std::lock_guard lock(mutex);
        if (!looked.insert(folder).second)
            return;
    }
    const QString root = pathFromNative(folder.isEmpty() ? QByteArray("/") : folder);
    walkDirectory(root, [](const DirectoryEntry &entry) {
        // Directories are skipped too, so the search stays in this one folder.
        if (entry.kind != FileKind::regular)
            return WalkStep::skipContents;
        const pid_t writer = pid_t(writerOfTemporaryName(nativePath(entry.name)));
        if (writer == 0 || processRuns(writer))
            return WalkStep::skipContents;
        if (::unlink(nativePath(entry.path).constData()) == 0)
            systemLog(QStringLiteral("Removed \"%1\", left behind by a writer that was ended with the program.")
                          .arg(entry.path));
        return WalkStep::skipContents;
    });
}

namespace {

// The real path of a folder named through a descriptor ("/proc/<pid>/fd/<n>"), as it is now; other names
// as they are.
QByteArray folderAsNamedNow(const QByteArray &folder)
{
    if (!folder.startsWith("/proc/"))
        return folder;
    QByteArray target(4096, '\0');
    const ssize_t n = ::readlink(folder.constData(), target.data(), size_t(target.size()));
    // A result that fills the buffer may be cut short, so it is refused like a failed call. A
    // descriptor's name would mean nothing to a later run.
    if (n <= 0 || n >= target.size() || target[0] != '/')
        return {};
    target.truncate(n);
    return target;
}

// The list, opened and locked (flock) for as long as the descriptor is open; -1 when it cannot be.
int openLeftoverList(int flags)
{
    const QByteArray path = RewriteHandshake::leftoverListPath();
    const int fd = ::open(path.constData(), flags | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return -1;
    // Waits while another holder has the lock; closing the descriptor releases it.
    if (::flock(fd, LOCK_EX) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

QByteArray RewriteHandshake::leftoverListPath()
{
    // Only the folder of this path is used, so the domain name given here does not matter.
    const QByteArray settings = QByteArray::fromStdString(plain::domainFilePath("x"));
    return settings.left(settings.lastIndexOf('/') + 1) + "rewrite-folders.list";
}

void RewriteHandshake::noteFolderOf(const QByteArray &temporaryFile)
{
    const QByteArray folder = folderAsNamedNow(folderOf(temporaryFile));
    if (folder.isEmpty())
        return;
    {
        static std::mutex mutex;
        static std::set<QByteArray> noted;
        std::lock_guard lock(mutex);
        if (!noted.insert(folder).second)
            return;
    }
    const QByteArray list = leftoverListPath();
    ::mkdir(list.left(list.lastIndexOf('/')).constData(), 0700);
    const int fd = openLeftoverList(O_WRONLY | O_APPEND | O_CREAT);
    if (fd < 0)
        return;
    // Encoding turns a line break in a folder's name into %0A, so one line is one folder; slashes
    // stay as they are.
    const QByteArray line = folder.toPercentEncoding("/") + '\n';
    if (::write(fd, line.constData(), size_t(line.size())) != ssize_t(line.size()))
        systemLog(QStringLiteral("Could not note the folder \"%1\" for a check at the next start.")
                      .arg(pathFromNative(folder)));
    ::close(fd);
}

// The lock is held from the first read until the list is emptied, so a folder noted meanwhile by
// another program waits and is not wiped unread.
void RewriteHandshake::removeLeftoversOfEarlierRuns()
{
    const int fd = openLeftoverList(O_RDWR);
    if (fd < 0)
        return;
    QByteArray text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, n);
        if (text.size() > (16 << 20))
            break; // nothing of ours grows so large
    }
    // The set drops folders that several runs have noted.
    std::set<QByteArray> folders;
    for (const QByteArray &line : text.split('\n')) {
        if (!line.isEmpty())
            folders.insert(QByteArray::fromPercentEncoding(line));
    }
    // The added "/x" is cut off again by folderOf; no such file needs to exist.
    for (const QByteArray &folder : folders)
        removeLeftoversBeside(folder + "/x");
    // Folders of writers still at work (another program's) are noted again by their next temporary name.
    if (::ftruncate(fd, 0) != 0)
        systemLog(QStringLiteral("Could not empty the list of folders to check at start."));
    ::close(fd);
}

} // namespace varnelle
