#include "platform/process/RewriteHandshake.h"

#include "platform/FilePath.h"
#include "platform/Log.h"
#include "platform/files/DirectoryWalker.h"

#include <cerrno>
#include <climits>
#include <mutex>
#include <set>

#include <signal.h>
#include <unistd.h>

namespace varnelle {

namespace {
constexpr char temporaryPrefix[] = ".varnelle-";
constexpr char temporarySuffix[] = ".tmp";
const QByteArray temporaryWord = QByteArrayLiteral("temporary ");
const QByteArray readyWord = QByteArrayLiteral("ready ");
const QByteArray commitLine = QByteArrayLiteral("commit\n");
const QByteArray abortLine = QByteArrayLiteral("abort\n");
thread_local const std::function<bool()> *currentCommitGate = nullptr;
} // namespace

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

QByteArray RewriteHandshake::folderOf(const QByteArray &file)
{
    const qsizetype slash = file.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("") : file.left(slash);
}

std::int64_t RewriteHandshake::writerOfTemporaryName(const QByteArray &name)
{
    if (!name.startsWith(temporaryPrefix) || !name.endsWith(temporarySuffix))
        return 0;
    const QByteArray digits =
        name.mid(qsizetype(sizeof temporaryPrefix - 1),
                 name.size() - qsizetype(sizeof temporaryPrefix - 1) - qsizetype(sizeof temporarySuffix - 1));
    if (digits.isEmpty() || digits.size() > 10 || digits.front() == '0')
        return 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return 0;
    }
    const long long id = digits.toLongLong();
    return id > 0 && id <= INT_MAX ? id : 0;
}

std::optional<QByteArray> RewriteHandshake::fileNamed(const QByteArray &name) const
{
    if (writerOfTemporaryName(name) == 0)
        return std::nullopt;
    return folderOf(m_rewrittenFile) + '/' + name;
}

bool RewriteHandshake::hear(const QByteArray &line, const std::function<bool()> &inTime,
                             std::optional<QByteArray> *answer)
{
    answer->reset();
    if (line.startsWith(temporaryWord)) {
        if (const std::optional<QByteArray> file = fileNamed(line.mid(temporaryWord.size())))
            m_temporaryFile = *file;
        return true;
    }
    if (!line.startsWith(readyWord))
        return false;
    const std::optional<QByteArray> file = fileNamed(line.mid(readyWord.size()));
    if (file)
        m_temporaryFile = *file;
    if (!inTime)
        return true;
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
        if (entry.kind != FileKind::regular)
            return WalkStep::skipContents;
        const pid_t writer = pid_t(writerOfTemporaryName(nativePath(entry.name)));
        if (writer == 0 || !(::kill(writer, 0) != 0 && errno == ESRCH))
            return WalkStep::skipContents;
        if (::unlink(nativePath(entry.path).constData()) == 0)
            systemLog(QStringLiteral("Removed \"%1\", left behind by a writer that was ended with the program.")
                          .arg(entry.path));
        return WalkStep::skipContents;
    });
}

} // namespace varnelle
