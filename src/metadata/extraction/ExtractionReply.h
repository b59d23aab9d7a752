#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// The line protocol spoken with the extraction script: one escaped path per request line, one reply of
// key-line blocks ending with a closing key line.
namespace varnelle::extraction {

// Starts every key line of a reply.
inline constexpr char keyLinePrefix[] = "{extracted-key}:";
// Key text of the closing key line; never a real key.
inline constexpr char finishedKey[] = "-<-do-not_use_thisInMetaData-Finished-->";

// The request line for a path: its exact bytes (see platform/FilePath.h) with "%", every control
// byte and DEL written as "%" and two hex digits, then a line feed. Any name the file system allows
// thus travels as one line, whether it holds line breaks or bytes that are not UTF-8. No value for an
// empty path, one holding a NUL, or one holding a lone surrogate that stands for no byte: none of them
// names a file.
std::optional<QByteArray> requestLine(const QString &path);

// Whether the bytes received so far end a reply: they end with the closing key line, and that line
// starts the text or follows a line feed (a value line cannot start with the key prefix, so file
// content cannot end a reply early). Only the tail is looked at, so a growing buffer costs little.
bool isCompleteReply(const QByteArray &buffer);

// The reply as text: UTF-8, or Mac OS Roman when the bytes are not valid UTF-8.
QString decodeReply(const QByteArray &bytes);

// One value to file under the exifTool source.
struct ExtractedValue {
    QString key;
    QString value;
    bool operator==(const ExtractedValue &) const = default;
};

// Cuts a reply into the values to file, in reply order: one per block that has a non-empty value and
// is followed by another key line (so the closing line files the last real block); track and disc
// numbers become whole-number texts under "track"/"numTrack" and "cd"/"numCds". Value lines are
// trimmed, which also undoes the indentation the script puts in front of them.
std::vector<ExtractedValue> parseReply(const QString &reply);

// A whole number as plain decimal text ("07" -> "7", "+3" -> "3"): an optional sign and digits only,
// within the signed 64-bit range; anything else gives no value.
std::optional<QString> wholeNumberText(const QString &text);

} // namespace varnelle::extraction
