#pragma once

#include <QCoreApplication>
#include <QString>

namespace varnelle {

// A user text of the code-built actions and their views: the application's default table, keyed by the
// English text, with a translator comment naming the action and the place.
inline QString localizable(const char *text, const char *comment)
{
    return QCoreApplication::translate("Localizable", text, comment);
}

} // namespace varnelle
