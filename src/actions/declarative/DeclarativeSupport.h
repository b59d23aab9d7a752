#pragma once

// What the code-built actions of this library share: their texts, the name of a folder in a message,
// and the wall that holds a built panel.

#include "actions/declarative/DeclarativeLocalizable.h"
#include "actions/declarative/ParameterWallAssembly.h"

#include <QString>

namespace varnelle {

// The last component of a path, a trailing "/" ignored.
QString lastPathComponent(const QString &path);

} // namespace varnelle
