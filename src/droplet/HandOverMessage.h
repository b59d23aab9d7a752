#pragma once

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

// The socket name of the main program whose settings live in `settingsFile`: per user and settings
// folder, so test runs and other folders get their own.
QString serverNameForSettingsFile(const QString &settingsFile);

// The messages, as native bytes, so that no name is changed on the way.
QByteArray encode(const QStringList &paths);
QByteArray encodeDropletRun(const QString &settingsPath, const QStringList &files);
// A complete message of either kind; nullopt for anything malformed (wrong header, truncated beyond
// repair, too large, a relative path or one holding a NUL, a droplet run without its settings file).
// While more bytes may still arrive it answers an empty message with `complete` false.
std::optional<Message> decodeMessage(const QByteArray &message, bool *complete = nullptr);
// The files of a complete open-files message; nullopt for anything else (see decodeMessage).
std::optional<QStringList> decode(const QByteArray &message, bool *complete = nullptr);
// Sends a message to the program listening under `serverName`; true when it confirmed it.
bool send(const QString &serverName, const QByteArray &message, int timeoutMs = 5000);

constexpr qsizetype maximumMessageSize = 16 * 1024 * 1024;
constexpr quint32 maximumPathCount = 1000000;
constexpr quint32 maximumPathLength = 4096;
// The receiver's answer to a message it took.
inline constexpr char confirmation[] = "OK\n";

} // namespace varnelle::handover
