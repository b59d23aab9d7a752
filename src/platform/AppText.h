#pragma once

#include <QCoreApplication>
#include <QString>

namespace varnelle {

// Texts the user reads that belong to no QObject class share one translation context.
inline QString tr(const char *text)
{
    return QCoreApplication::translate("App", text);
}

// The same, for code inside QObject classes, where `tr` names the class's own context.
inline QString appText(const char *text)
{
    return tr(text);
}

// Texts shared with the main window's string table (the "Localizable" context).
inline QString localized(const char *text)
{
    return QCoreApplication::translate("Localizable", text);
}

// Keys of stored dictionaries are ASCII literals.
inline QString key(const char *text)
{
    return QString::fromLatin1(text);
}

} // namespace varnelle
