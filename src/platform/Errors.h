#pragma once

#include <QString>

namespace varnelle {

// strerror text for an errno value.
QString errnoText(int error);

// For functions that report a failure through an optional text: stores `text` when asked for and
// answers false, so a failing branch is one return statement.
inline bool failWith(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace varnelle
