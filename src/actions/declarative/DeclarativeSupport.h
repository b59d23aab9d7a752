#pragma once

// What the code-built actions of this library share: their texts, the name of a folder in a message,
// and the wall that holds a built panel.

#include "bricks/framework/BuildDirective.h"
#include "bricks/framework/LayoutDirective.h"

#include <QCoreApplication>
#include <QString>

class QWidget;

namespace varnelle {

class Wall;

// A user text of these actions, looked up in the application's default table by its English text.
inline QString localized(const char *text, const char *comment)
{
    return QCoreApplication::translate("Localizable", text, comment);
}

// The last component of a path, a trailing "/" ignored.
QString lastPathComponent(const QString &path);

// Builds the directives, puts the first view into a new wall (laid out by constraints) filling it,
// applies the layout recipe inside the wall and activates the bindings; `assembly` keeps them alive.
Wall *buildDeclarativeParameterWall(const BuildDirectiveList &directives, const std::function<LayoutDirectiveList()> &layout,
                         std::shared_ptr<Assembly> &assembly);

} // namespace varnelle
