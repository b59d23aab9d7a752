/*
 * Writes a string to a device as UTF-8 up to its first zero byte; a short write counts as failure.
 */
#include "shell/text/OVFileUtilities.h"

#include <QIODevice>
#include <QString>

namespace varnelle {

bool OVFileUtilities::writeString(const QString &text, QIODevice &fileHandle)
{
    QByteArray bytes = text.toUtf8();
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    if (bytes.isEmpty())
        return true;
    return fileHandle.write(bytes) == bytes.size();
}

} // namespace varnelle
