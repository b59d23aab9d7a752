/*
 * Carries a message to the main program either over a local socket or through a private file meant
 * to be its standard input. Both routes use the same private folder, and the launch lock's name is
 * built from the socket's. A caller therefore derives the server name first, then uses it to send
 * or to lock.
 */
#include "droplet/core/HandOverWire.h"

#include "droplet/core/Sha256.h"

namespace varnelle::handover::wire {

std::string encode(std::string_view magic, const std::vector<std::string> &paths)
{
    return plain::frameMessage(magic, paths);
}

std::string serverNameForSettingsFile(std::string_view settingsFile, std::string *problem)
{
    const std::string folder = plain::privateSocketFolder(problem);
    if (folder.empty())
        return {};
    // Sixteen hex digits keep 64 bits of the hash and a short socket path. The path's bytes are
    // hashed as given, so two spellings of one file yield different sockets.
    return folder + "/varnelle-" + plain::sha256Hex(settingsFile).substr(0, 16);
}

Reply send(const std::string &serverName, std::string_view message, int timeoutMs, std::string *problem)
{
    Reply reply;
    // The answer is limited to 3 + 4096 = 4099 bytes, the refusal mark plus the longest reason.
    const plain::LocalExchange exchange =
        plain::exchangeOverLocalSocket(serverName, message, timeoutMs, refusal.size() + maximumRefusalSize);
    if (exchange.outcome == plain::LocalExchange::Outcome::otherUser) {
        // Whoever listens there gets the names of the user's files: it must be the user's own program.
        if (problem)
            *problem = "the program listening at " + serverName + " belongs to another user; nothing was sent to it";
        return reply;
    }
    if (exchange.outcome == plain::LocalExchange::Outcome::failed && !exchange.problem.empty()) {
        // Not that no program listens: the socket cannot be reached from here, and a program started for
        // this message could not be reached either.
        if (problem)
            *problem = "the local socket " + serverName + " cannot be reached: " + exchange.problem;
        return reply;
    }
    if (exchange.outcome != plain::LocalExchange::Outcome::answered)
        return reply;
    // A confirmation must match exactly, whereas "NO\nbusy" is a refusal with the reason "busy".
    // Any other answer stays noAnswer, with *problem untouched.
    if (exchange.answer == confirmation) {
        reply.outcome = Reply::Outcome::confirmed;
    } else if (exchange.answer.starts_with(refusal)) {
        reply.outcome = Reply::Outcome::refused;
        reply.reason = exchange.answer.substr(refusal.size(), maximumRefusalSize);
    }
    return reply;
}

plain::ExclusiveFileLock launchLock(const std::string &serverName, int waitMs)
{
    // Without a server name the lock would be a file called ".launch" in the working directory.
    if (serverName.empty())
        return {};
    return plain::ExclusiveFileLock(serverName + ".launch", waitMs);
}

plain::ExclusiveFileLock adoptInheritedLaunchLock()
{
    return plain::ExclusiveFileLock::adoptInherited(launchLockDescriptor);
}

std::string writeHandOverFile(std::string_view message, std::string *problem, std::string *folderProblem)
{
    const std::string folder = plain::privateSocketFolder(folderProblem);
    // Unlike in send(), `problem` must not be null here.
    if (folder.empty()) {
        *problem = "there is no private folder for it (see the log)";
        return {};
    }
    return plain::writePrivateFile(folder, "varnelle-droplet-run-", message, problem);
}

} // namespace varnelle::handover::wire
