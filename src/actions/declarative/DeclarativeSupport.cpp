/*
 * Cuts the name of a file or folder out of its path.
 */
#include "actions/declarative/DeclarativeSupport.h"

namespace varnelle {

QString lastPathComponent(const QString &path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    // Without a slash lastIndexOf gives -1 and the whole text is kept; "/" gives an empty name.
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace varnelle
