/*
 * Finds a domain's settings file, makes its folder and reads its values, moving a damaged file
 * aside under a new name. readDomainFile runs the sequence: prepare the folder, read without the
 * lock, and read a second time under the lock when the first read found damage. Only damage leads
 * to a rename; a missing or unreadable file stays as it is and gives empty values. The lock sits
 * on a side file because a rename changes which file the settings path names.
 */
#include "platform/plain/SettingsDomain.h"

#include "platform/plain/SmallFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnelle::plain {

namespace {
std::string withoutTrailingSlashes(std::string path)
{
    // Stops at one character so that the root stays "/"; "/home/a//" becomes "/home/a".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// Makes the folder and those above it, as `mkdir -p`; false when it is not a folder in the end.
bool makeFolders(const std::string &folder)
{
    struct stat status {};
    // An existing path ends the recursion, with false when it is something other than a folder.
    if (::stat(folder.c_str(), &status) == 0)
        return S_ISDIR(status.st_mode);
    const std::size_t slash = folder.find_last_of('/');
    // Parents come first: for /a/b/c with only /a present, the calls go up to /a, then make /a/b
    // and /a/b/c. The test for a slash above 0 keeps the root from being cut to an empty path.
    if (slash != std::string::npos && slash > 0 && !makeFolders(folder.substr(0, slash)))
        return false;
    // Another process may make the folder between the check above and this call, so "already
    // exists" counts as success if it is a folder.
    return ::mkdir(folder.c_str(), 0777) == 0 || (errno == EEXIST && ::stat(folder.c_str(), &status) == 0
                                                  && S_ISDIR(status.st_mode));
}

// A read of the domain file: its values, or damaged (does not parse, or too large), or nothing.
struct FileRead {
    ParsedPlist values;
    bool damaged = false;
};

FileRead readOnce(const std::string &filePath, std::vector<std::string> *logLines)
{
    FileRead read;
    SmallFile file = readSmallRegularFile(filePath, maximumSettingsFileSize);
    switch (file.outcome) {
    // Neither damaged nor logged: a domain that was never saved has no file.
    case SmallFile::Outcome::missing:
        return read;
    case SmallFile::Outcome::notRegularFile:
    case SmallFile::Outcome::unreadable:
        // Not marked as damaged, since nothing is known of the content; the file is therefore not
        // moved.
        logLines->push_back("Cannot read the settings file " + filePath + ": " + file.reason);
        return read;
    case SmallFile::Outcome::tooLarge:
        read.damaged = true;
        return read;
    case SmallFile::Outcome::read:
        break;
    }
    read.values = parsePropertyList(file.bytes);
    // A well-formed list whose root is, say, an array counts as damaged too. Dropping the root
    // means callers get either a dictionary or null.
    if (!read.values.root || !isDictionary(read.values.node())) {
        read.values.root.reset();
        read.damaged = true;
    }
    return read;
}
} // namespace

bool isDomainName(std::string_view name)
{
    // The name becomes part of a path: a slash would lead into another folder, and a zero byte
    // would end the path early in system calls.
    return !name.empty() && name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos
           && name != "." && name != "..";
}

std::string domainFilePath(std::string_view domain)
{
    const char *configHome = std::getenv("XDG_CONFIG_HOME");
    std::string folder;
    // Relative values are not to be used.
    if (configHome && configHome[0] == '/') {
        folder = withoutTrailingSlashes(configHome);
    } else {
        const char *home = std::getenv("HOME");
        // An unset or empty HOME falls back to the root, giving /.config. The root already ends in
        // a slash, which is why it is joined differently here and below.
        folder = withoutTrailingSlashes(home && home[0] ? home : "/");
        folder += folder == "/" ? ".config" : "/.config";
    }
    return folder + (folder == "/" ? "" : "/") + "varnelle/" + std::string(domain) + ".plist";
}

std::string lockPathFor(std::string_view filePath)
{
    return std::string(filePath) + ".lock";
}

FileLock::FileLock(const std::string &lockPath)
{
    // Close-on-exec keeps a program started meanwhile from inheriting the descriptor and holding
    // the lock after this object is gone.
    m_fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        m_error = errno;
        return;
    }
    while (::flock(m_fd, LOCK_EX) != 0) {
        // A signal can interrupt the wait; that is no failure, so it waits again.
        if (errno == EINTR)
            continue;
        // Saved before the close, which may change errno. Resetting the descriptor then makes
        // isLocked() false and keeps the destructor from closing it twice.
        m_error = errno;
        ::close(m_fd);
        m_fd = -1;
        return;
    }
}

FileLock::~FileLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // closing the descriptor releases the lock
}

SetAside setAsideDamagedFile(const std::string &filePath)
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    std::string target = filePath + ".damaged-" + stamp;
    struct stat status {};
    // The stamp counts whole seconds, so names can collide, and a rename would replace the file
    // already there. The second one in a second ends in "-2".
    for (int n = 2; ::stat(target.c_str(), &status) == 0; ++n)
        target = filePath + ".damaged-" + stamp + "-" + std::to_string(n);
    SetAside result;
    if (::rename(filePath.c_str(), target.c_str()) == 0) {
        result.moved = true;
        result.target = std::move(target);
    } else {
        result.error = errno;
    }
    return result;
}

std::string setAsideLogLine(const std::string &filePath, const SetAside &result)
{
    if (result.moved)
        return "The settings file " + filePath + " could not be read as a property list; it was moved to "
               + result.target + " and the settings start again from their defaults";
    return "The settings file " + filePath + " could not be read as a property list and could not be moved aside: "
           + errnoString(result.error);
}

DomainFolder prepareDomainFolder(const std::string &filePath)
{
    DomainFolder result;
    const std::size_t slash = filePath.find_last_of('/');
    result.folder = slash == std::string::npos || slash == 0 ? "/" : filePath.substr(0, slash);
    result.made = makeFolders(result.folder);
    if (result.made) {
        // The probe lets go at the end of this block, so the folder check leaves no lock held.
        FileLock probe(lockPathFor(filePath));
        result.lockError = probe.error();
    }
    return result;
}

std::string folderLogLine(const DomainFolder &folder)
{
    return "Cannot create the settings folder " + folder.folder;
}

std::optional<SetAside> readSettingAsideDamaged(const std::string &filePath, bool haveLock,
                                                const std::function<bool()> &readOnce)
{
    if (!readOnce())
        return std::nullopt;
    // flock belongs to the opened descriptor, so a second FileLock on the same path would wait for
    // the first even within one process. A caller that holds the lock must say so, or it would
    // block on itself.
    if (!haveLock) {
        FileLock lock(lockPathFor(filePath));
        if (!readOnce())
            return std::nullopt;
    }
    return setAsideDamagedFile(filePath);
}

DomainRead readDomainFile(const std::string &filePath)
{
    DomainRead result;
    // A lock that cannot be had is no reader's concern.
    if (const DomainFolder folder = prepareDomainFolder(filePath); !folder.made)
        result.logLines.push_back(folderLogLine(folder));

    FileRead read;
    const std::optional<SetAside> setAside = readSettingAsideDamaged(filePath, false, [&] {
        // Each call replaces the earlier read, so the values returned below come from the last
        // one.
        read = readOnce(filePath, &result.logLines);
        return read.damaged;
    });
    if (setAside)
        result.logLines.push_back(setAsideLogLine(filePath, *setAside));
    result.values = std::move(read.values);
    return result;
}

} // namespace varnelle::plain
