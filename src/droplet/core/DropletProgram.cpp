#include "droplet/core/DropletProgram.h"

#include "platform/BuildSettings.h"
#include "platform/plain/LocalSocket.h"
#include "platform/plain/LogLine.h"
#include "platform/plain/SettingsDomain.h"
#include "platform/plain/SmallFile.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace varnelle::droplet {

namespace {

// Diagnostic lines, written only while the host's switch is on.
template <typename Make>
void diagnostic(Make make)
{
    if (plain::plainLoggerIsOn())
        plain::writeLogLine(make());
}

std::string joined(const std::vector<std::string> &items)
{
    std::string text;
    for (const std::string &item : items) {
        if (!text.empty())
            text += ", ";
        text += item;
    }
    return text;
}

std::string quoted(const std::string &text)
{
    return "\"" + text + "\"";
}

// A path as one line of an alert shows it: its first and its last characters (UTF-8 ones, or bytes where it
// is not UTF-8), the end holding the file's name, with "…" between. It is cut only between characters, so
// that a name is never garbled.
std::string shownPath(const std::string &path)
{
    constexpr std::size_t head = 30;
    constexpr std::size_t tail = 70;
    const auto startsCharacter = [&path](std::size_t at) { return (static_cast<unsigned char>(path[at]) & 0xC0) != 0x80; };
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < path.size(); ++at)
        if (startsCharacter(at))
            starts.push_back(at);
    if (starts.size() <= head + tail)
        return path;
    return path.substr(0, starts[head]) + "…" + path.substr(starts[starts.size() - tail]);
}

std::string absolutePath(const std::string &path)
{
    if (path.starts_with('/'))
        return path;
    char *current = ::getcwd(nullptr, 0);
    std::string absolute = current ? std::string(current) : std::string();
    std::free(current);
    return absolute + "/" + path;
}

// The same program however it is named (links, "..", a second hard-linked name does not count): both
// names resolve to one existing file.
std::string canonical(const std::string &path)
{
    if (path.empty())
        return {};
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

bool isSameProgram(const std::string &a, const std::string &b)
{
    const std::string resolved = canonical(a);
    return !resolved.empty() && resolved == canonical(b);
}

bool exists(const std::string &path)
{
    struct stat status {};
    return !path.empty() && ::stat(path.c_str(), &status) == 0;
}

bool isRunnable(const std::string &path)
{
    struct stat status {};
    return !path.empty() && ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)
           && ::access(path.c_str(), X_OK) == 0;
}

// A droplet as the user knows it: the name of the folder that holds its settings file.
std::string dropletName(const std::string &settingsPath)
{
    const std::size_t slash = settingsPath.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : settingsPath.substr(0, slash);
    const std::size_t folderSlash = folder.find_last_of('/');
    const std::string name = folderSlash == std::string::npos ? folder : folder.substr(folderSlash + 1);
    return name.empty() ? settingsPath : name;
}

// The line of an alert that says which droplet it is about: the user may have several. Its folder (the
// one that holds its settings file), as one line shows a path.
std::string whichDroplet(const std::string &settingsPath)
{
    const std::size_t slash = settingsPath.find_last_of('/');
    const std::string folder = slash == std::string::npos || slash == 0 ? settingsPath : settingsPath.substr(0, slash);
    return "\n\nThe droplet: " + quoted(shownPath(folder));
}

void logAll(const std::vector<std::string> &lines)
{
    for (const std::string &line : lines)
        plain::writeLogLine(line);
}

} // namespace

MainController::MainController(std::string settingsPath, DropletEnvironment environment)
    : m_settingsPath(std::move(settingsPath)), m_environment(std::move(environment))
{
}

void MainController::openFiles(const std::vector<std::string> &filenames)
{
    diagnostic([&] {
        return "- (void)application:(NSApplication *)sender openFiles:(NSArray *)filenames called with: "
               + joined(filenames);
    });
    m_files.insert(m_files.end(), filenames.begin(), filenames.end());
}

int MainController::fail(const std::string &title, const std::string &message)
{
    if (m_environment.showCriticalAlert)
        m_environment.showCriticalAlert(title, message);
    diagnostic([] { return std::string("[[NSApplication sharedApplication] terminate: self]"); });
    return 1;
}

int MainController::refuse(const std::string &reason)
{
    plain::writeLogLine("The droplet's settings were refused: " + reason);
    return fail("This droplet's settings were refused.", reason);
}

std::optional<int> MainController::checkHostProgram(plist_t dropletSettings, std::string_view dateMarker,
                                                    const std::string &hostDomain,
                                                    const plain::ParsedPlist &hostValues, std::string *location)
{
    const std::string brokenTitle = "The link between the 'Host' application and the droplet is broken.";
    const std::string brokenText =
        "Running the host application by double clicking it will fix this problem." + whichDroplet(m_settingsPath);
    // A recorded path that no longer exists is not replaced by the default: the record says where the
    // main program was last started, and another copy elsewhere may be another version.
    const std::optional<std::string> recorded =
        plain::textValue(plain::dictionaryItem(hostValues.node(), locationDefaultsKey), hostValues.dateMarker);
    const std::string expected = recorded ? *recorded : m_environment.mainProgram;
    const std::string locationKey = plain::valueAsText(plain::dictionaryItem(dropletSettings, locationKeyKey), dateMarker);
    if (locationKey != hostDomain) {
        // Another domain is only another name for this program's settings when the program it records is ours.
        const plain::DomainRead other = plain::readDomainFile(plain::domainFilePath(locationKey));
        logAll(other.logLines);
        const std::optional<std::string> named =
            plain::textValue(plain::dictionaryItem(other.values.node(), locationDefaultsKey), other.values.dateMarker);
        if (!named || !isSameProgram(*named, expected))
            return refuse("The settings file " + quoted(m_settingsPath) + " names the settings " + quoted(locationKey)
                          + ", which belong to no Varnelle program of yours.");
    }
    *location = expected;
    if (!recorded) {
        const std::string defaultLocation =
            plain::valueAsText(plain::dictionaryItem(dropletSettings, defaultLocationKey), dateMarker);
        diagnostic([&] { return "location: " + defaultLocation; });
        if (defaultLocation.empty() || !exists(defaultLocation))
            return fail(brokenTitle, brokenText);
        if (!isSameProgram(defaultLocation, expected))
            return refuse("The settings file " + quoted(m_settingsPath) + " names " + quoted(defaultLocation)
                          + " as the program to start, which is not Varnelle.");
    } else {
        diagnostic([&] { return "location: " + *location; });
    }
    if (!isRunnable(*location))
        return fail(brokenTitle, brokenText);
    return std::nullopt;
}

int MainController::openHostAndSendData()
{
    diagnostic([&] { return "- openHostAndSendData: " + joined(m_files) + " "; });
    if (m_handedOver) {
        diagnostic([] { return std::string("subsequent run of openHostAndSendData was ignored"); });
        return 0;
    }
    m_handedOver = true;

    const std::string noSettingsTitle = "No settings found in droplet bundle";
    const std::string noSettingsText = "This droplet is not operating correctly." + whichDroplet(m_settingsPath);
    const SettingsFileRead read = readSettingsFile(m_settingsPath);
    if (!read.settings.root) {
        plain::writeLogLine(read.error);
        return fail(noSettingsTitle, noSettingsText);
    }
    const std::string &marker = read.settings.dateMarker;
    const plist_t own = plain::dictionaryItem(read.settings.node(), dropletSettingsKey);
    const std::string locationKey = plain::valueAsText(plain::dictionaryItem(own, locationKeyKey), marker);
    const std::optional<std::string> temporaryKey = plain::textValue(plain::dictionaryItem(own, temporarySettingsKeyKey), marker);
    const plist_t host = plain::dictionaryItem(read.settings.node(), hostApplicationSettingsKey);
    // Without its own settings the droplet cannot find the main program; without the host settings the
    // main program would start with nothing to run. Either way it is reported and nothing is started.
    if (!plain::isDictionary(own) || !plain::isDomainName(locationKey) || !temporaryKey || temporaryKey->empty()
        || !plain::isDictionary(host) || !plain::isDictionary(plain::dictionaryItem(host, compositeActionKey))) {
        plain::writeLogLine("The settings file " + quoted(m_settingsPath) + " lacks the droplet's or the host's settings.");
        return fail(noSettingsTitle, noSettingsText);
    }
    // The main program reads its hand-over under one key; written under another it would replace a setting.
    if (*temporaryKey != handOverDefaultsKey)
        return refuse("The settings file " + quoted(m_settingsPath) + " asks for its files to be handed over as "
                      + quoted(*temporaryKey) + "; Varnelle takes them only as " + quoted(handOverDefaultsKey) + ".");
    const std::string stored = plain::xmlWithDates(host, marker);
    const std::string hostSettingsProblem =
        handOverSettingsSizeProblem(stored.empty() ? std::nullopt : std::optional<std::size_t>(stored.size()));
    if (!hostSettingsProblem.empty())
        return refuse("The settings file " + quoted(m_settingsPath) + " cannot be handed over: " + hostSettingsProblem);

    const std::string hostDomain = m_environment.hostDomain.empty() ? std::string(build::appId) : m_environment.hostDomain;
    const std::string hostFile = plain::domainFilePath(hostDomain);
    const plain::DomainRead hostValues = plain::readDomainFile(hostFile);
    logAll(hostValues.logLines);
    // The main program's logging switch holds for its droplets too.
    plain::setPlainLoggerIsOn(
        plain::booleanValue(plain::dictionaryItem(hostValues.values.node(), "loggerIsOn")).value_or(true));
    diagnostic([&] { return "About to run main application with settings: " + m_settingsPath; });
    std::string location;
    if (const std::optional<int> refused = checkHostProgram(own, marker, hostDomain, hostValues.values, &location))
        return *refused;

    // A running main program takes the run at once; a hand-over left in its settings would wait for its
    // next start.
    // A path longer than the system takes names no file that could be processed: it is left out and named
    // in an alert once the others are handed over.
    std::vector<std::string> paths{m_settingsPath};
    std::vector<std::string> tooLong;
    for (const std::string &file : m_files)
        (file.size() >= std::size_t(PATH_MAX) ? tooLong : paths).push_back(file);
    const auto tellOfTooLongPaths = [&](int status) {
        if (status != 0 || tooLong.empty())
            return status;
        std::string names;
        for (const std::string &path : tooLong)
            names += "\n" + quoted(shownPath(path));
        plain::writeLogLine("Paths too long to process: " + joined(tooLong));
        const bool one = tooLong.size() == 1;
        return fail(one ? "A file was not processed." : "Some files were not processed.",
                    (one ? "Its path is longer than " : "Their paths are longer than ") + std::to_string(PATH_MAX - 1)
                        + " bytes, the longest a path may be for a file to be processed:" + names);
    };
    // With no file left to run, nothing is handed over (without files the droplet would be edited).
    if (paths.size() == 1 && !tooLong.empty())
        return tellOfTooLongPaths(0);
    const std::string message = handover::wire::encode(handover::wire::dropletRunMagic, paths);
    std::string folderProblem;
    const std::string serverName = handover::wire::serverNameForSettingsFile(hostFile, &folderProblem);
    if (!folderProblem.empty())
        plain::writeLogLine(folderProblem);
    std::string sendProblem;
    if (const std::optional<int> handed = handToRunningProgram(serverName, message, &sendProblem))
        return tellOfTooLongPaths(*handed);
    // No main program answers. Droplets dropped at the same moment take turns: the first starts the main
    // program and hands it this lock, which it lets go once it listens; the others then find it there.
    const plain::ExclusiveFileLock lock = handover::wire::launchLock(serverName, m_environment.launchLockWaitMs);
    if (lock.isHeld()) {
        // What the first try met stays in the log when the second finds nobody: a listener of another
        // user may have gone in between.
        std::string retryProblem;
        if (const std::optional<int> handed = handToRunningProgram(serverName, message, &retryProblem))
            return tellOfTooLongPaths(*handed);
        if (!retryProblem.empty())
            sendProblem = retryProblem;
    }
    if (!sendProblem.empty())
        plain::writeLogLine("The droplet did not hand its files over the local socket: " + sendProblem);

    // The main program is started for this run with the message the socket would have carried; the
    // user's settings are left alone.
    std::string problem;
    folderProblem.clear();
    const std::string handOverFile = handover::wire::writeHandOverFile(message, &problem, &folderProblem);
    if (!folderProblem.empty())
        plain::writeLogLine(folderProblem);
    if (handOverFile.empty()) {
        plain::writeLogLine("The droplet could not hand its files over: " + problem);
        return fail("The droplet could not hand its files over.",
                    "Its files could not be written down for the host application (" + problem + ").");
    }
    diagnostic([] { return std::string("launching host application"); });
    std::vector<std::string> arguments{handOverArgument};
    if (lock.isHeld())
        arguments.emplace_back(handover::wire::launchLockArgument);
    const bool started =
        m_environment.launch && m_environment.launch(location, arguments, handOverFile, lock.descriptor());
    // The program started holds the file open as its standard input; its name is no longer needed.
    plain::removePrivateFile(handOverFile);
    if (!started)
        return fail("The link between the 'Host' application and the droplet is broken.",
                    "Running the host application by double clicking it will fix this problem."
                        + whichDroplet(m_settingsPath));
    if (!tooLong.empty())
        return tellOfTooLongPaths(0);
    diagnostic([] { return std::string("[[NSApplication sharedApplication] terminate: self]"); });
    return 0;
}

std::optional<int> MainController::handToRunningProgram(const std::string &serverName, const std::string &message,
                                                       std::string *sendProblem)
{
    sendProblem->clear();
    const handover::wire::Reply reply =
        handover::wire::send(serverName, message, m_environment.socketTimeoutMs, sendProblem);
    switch (reply.outcome) {
    case handover::wire::Reply::Outcome::confirmed:
        // Without files the running program opens the droplet's settings for editing; nothing is processed.
        diagnostic([this] {
            return std::string(m_files.empty()
                                   ? "handed the droplet's settings to the running host application for editing"
                                   : "handed the files to the running host application");
        });
        return 0;
    case handover::wire::Reply::Outcome::refused: {
        // The main program is there but cannot take the run: the user learns which droplet's files were
        // left as they are, and why.
        const std::string name = dropletName(m_settingsPath);
        plain::writeLogLine("The host application did not take the droplet's files: " + reply.reason);
        return fail("The droplet " + quoted(name) + " did not process its files.",
                    std::string(build::appName) + " did not take them: " + reply.reason);
    }
    case handover::wire::Reply::Outcome::noAnswer: break;
    }
    return std::nullopt;
}

int runDropletProgram(int argc, char **argv, const DropletEnvironment &environment)
{
    std::string settingsPath;
    std::vector<std::string> files;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (!optionsEnded && argument == "--settings" && i + 1 < argc && settingsPath.empty()) {
            settingsPath = absolutePath(argv[++i]);
        } else if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!argument.empty()) {
            files.push_back(absolutePath(std::string(argument)));
        }
    }
    if (settingsPath.empty()) {
        std::fprintf(stderr, "usage: %s --settings SETTINGS.plist [--] [FILE...]\n", argc > 0 ? argv[0] : "varnelle-droplet");
        return 2;
    }
    MainController controller(settingsPath, environment);
    if (!files.empty())
        controller.openFiles(files);
    return controller.openHostAndSendData();
}

} // namespace varnelle::droplet
