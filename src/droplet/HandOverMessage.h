#pragma once

#include "droplet/core/HandOverWire.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace varnelle::handover {

// What passes over the local socket of a running main program: a second launch's files to open, or a
// droplet's run (its settings file, then its files). The message is outside input: the receiver checks
// who sent it and what it holds before anything reaches the program.
enum class MessageKind { openFiles, dropletRun };

struct Message {
    MessageKind kind = MessageKind::openFiles;
    // openFiles: the files. dropletRun: the settings file first, then the files.
    QStringList paths;
};

// The socket of the main program whose settings live in `settingsFile`: per user and settings folder,
// so test runs and other folders get their own. It lives in a folder only this user can enter:
// $XDG_RUNTIME_DIR when that is such a folder, else one this program makes and checks (our own, 0700,
// no link). Empty when there is no such folder: then nothing is handed over a socket.
QString serverNameForSettingsFile(const QString &settingsFile);
// That folder; empty (with a log line) when none can be used.
QString privateSocketFolder();
// Whether the process at the other end of a connected local socket runs as this user.
bool peerIsSameUser(qintptr socketDescriptor);

// The messages, as native bytes, so that no name is changed on the way.
QByteArray encode(const QStringList &paths);
QByteArray encodeDropletRun(const QString &settingsPath, const QStringList &files);
// A complete message of either kind; nullopt for anything malformed (wrong header, truncated beyond
// repair, too large, a relative path or one holding a NUL, a droplet run without its settings file).
// While more bytes may still arrive it answers an empty message with `complete` false.
std::optional<Message> decodeMessage(const QByteArray &message, bool *complete = nullptr);
// The files of a complete open-files message; nullopt for anything else (see decodeMessage).
std::optional<QStringList> decode(const QByteArray &message, bool *complete = nullptr);
// Sends a message to the program listening under `serverName`; true when it confirmed it. Nothing is sent
// to a listener of another user: false, with the reason in *problem (left empty when simply no program
// listens).
bool send(const QString &serverName, const QByteArray &message, int timeoutMs = 5000, QString *problem = nullptr);

// A droplet run for a main program that is not running goes to it as its standard input: the droplet
// writes the message to a new file in the private folder above (made exclusively, readable by this user
// only) and gives that file to the program it starts, then removes the name. The file's path, or empty
// with the reason in *problem.
QString writeHandOverFile(const QByteArray &message, QString *problem);
// The main program's argument for such a start.
inline constexpr const char *standardInputArgument = wire::standardInputArgument;
// The main program's end: a complete droplet run read from `descriptor` (its standard input), which
// must be a regular file of this user that no one else can read or write. nullopt with the reason in
// *problem for anything else (a terminal, a pipe, a malformed or too large message).
std::optional<Message> readHandOverFile(int descriptor, QString *problem);

constexpr qsizetype maximumMessageSize = 16 * 1024 * 1024;
constexpr quint32 maximumPathCount = 1000000;
constexpr quint32 maximumPathLength = 4096;
// The receiver's answer to a message it took.
inline constexpr std::string_view confirmation = wire::confirmation;

} // namespace varnelle::handover
