#pragma once

#include "platform/plain/PlistText.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnelle::plain {

// The settings store's files, without Qt: where a domain lives, the lock that its writers take, and how
// a reader deals with a file that does not parse. The store (UserDefaults) and the droplet program, which
// reads the main program's domain, both go through these. Paths are native bytes.

// A settings domain is a plain file name in the settings folder.
bool isDomainName(std::string_view name);
// $XDG_CONFIG_HOME/varnelle/<domain>.plist, ~/.config when the variable is unset or relative.
std::string domainFilePath(std::string_view domain);
// The side file whose lock every writer of `filePath` holds.
std::string lockPathFor(std::string_view filePath);

// An exclusive advisory lock (flock) on a side lock file, created when missing, held for the life of
// the object. Blocks until the lock is free.
class FileLock {
public:
    explicit FileLock(const std::string &lockPath);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    bool isLocked() const { return m_fd >= 0; }
    // errno of the failed open or lock.
    int error() const { return m_error; }

private:
    int m_fd = -1;
    int m_error = 0;
};

// Moves a settings file that does not parse out of the way (to "<file>.damaged-<UTC time>", numbered when
// taken), keeping it for the user to look at. Run under the file's lock.
struct SetAside {
    bool moved = false;
    std::string target; // moved
    int error = 0;      // otherwise
};
SetAside setAsideDamagedFile(const std::string &filePath);
// The log lines of a set-aside, as the store writes them.
std::string setAsideLogLine(const std::string &filePath, const SetAside &result);

// Before a domain file is first read: its folder is made, and its lock taken once to see that it can be,
// so that a store that cannot save is known before anything is changed.
struct DomainFolder {
    std::string folder;
    bool made = false;
    int lockError = 0; // errno of the lock that could not be had (folder made)
};
DomainFolder prepareDomainFolder(const std::string &filePath);
// The log line of a folder that could not be made.
std::string folderLogLine(const DomainFolder &folder);

// The one read sequence of a settings file. `readOnce` reads the file and answers whether it is damaged;
// a damaged file is read again under the file's lock (unless the caller holds it already), so that a
// file another process is replacing right now is not mistaken for a damaged one, and set aside when it
// still is. The set-aside's outcome when one was tried, for the caller to report.
std::optional<SetAside> readSettingAsideDamaged(const std::string &filePath, bool haveLock,
                                                const std::function<bool()> &readOnce);

// What a reader of a domain file finds: its values (null root when it is missing, cannot be read or was
// damaged), and the lines for the log. As the store reads a domain when it first opens it: the folder is
// made, its lock taken once to see that it can be, and a file that does not parse is read again under
// the lock and set aside when it still does not.
struct DomainRead {
    ParsedPlist values;
    std::vector<std::string> logLines;
};
DomainRead readDomainFile(const std::string &filePath);

} // namespace varnelle::plain
