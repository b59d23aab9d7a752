#pragma once

#include <QByteArrayView>
#include <QString>

namespace varnelle {

// UTF-8 text read from a file or another program, as a string that keeps every character: a byte order
// mark at its start is the text's first character (QString::fromUtf8 drops it there, so that a value
// stored as "\uFEFFx" would read back as "x"). Bytes that are no UTF-8 become U+FFFD, as there.
QString textFromUtf8(QByteArrayView bytes);

} // namespace varnelle
