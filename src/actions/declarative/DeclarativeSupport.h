#pragma once

// What the code-built actions of this library share: their texts, the small menu font of their help
// texts, and the wall that holds a built panel.

#include <QCoreApplication>
#include <QFont>
#include <QString>

class QWidget;

namespace varnelle {

class Assembly;
class Wall;

// A user text of these actions, looked up in the application's default table by its English text.
inline QString localized(const char *text, const char *comment)
{
    return QCoreApplication::translate("Localizable", text, comment);
}

// The menu font at the small size: the font of the panels' help texts.
QFont smallMenuFont();

// A new wall, laid out by constraints, with the assembly's first view filling it.
Wall *wallFilledWith(const Assembly &assembly);

} // namespace varnelle
