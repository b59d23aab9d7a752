#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace varnelle {

// File names on Linux are bytes, not text. Every path is carried as a QString that maps back to its exact
// bytes: valid UTF-8 decodes as usual, and each byte that is not part of a valid UTF-8 sequence (always
// 0x80 or above) is kept as the lone low surrogate U+DC00 + byte. A name whose bytes are not UTF-8 can
// thus still be read, written and handed to a child process; QFile::encodeName would have turned those
// bytes into U+FFFD and named another file (or none).
//
// Use these two, never QFile::encodeName/decodeName or toUtf8/fromUtf8, wherever a path turns into bytes
// or back.

// The bytes of a path: each lone surrogate U+DC80...U+DCFF becomes its byte, everything else UTF-8 (any
// other lone surrogate, which no name decoded here holds, becomes U+FFFD).
QByteArray nativePath(const QString &path);

// The path for native bytes. Never loses a byte: nativePath(pathFromNative(b)) == b for every b. Unlike
// QString::fromUtf8 it keeps a leading byte order mark, which is part of the name.
QString pathFromNative(QByteArrayView bytes);

// Whether the path's bytes are valid UTF-8 (it holds no escaped byte and no other lone surrogate), so that
// it can be sent as text.
bool isValidUtf8Path(const QString &path);

} // namespace varnelle
