#pragma once

#include <QString>

namespace varnelle {

// Finds a file shipped with the program ("scripts/extract.pl", "plists/…", "images/…").
// Looks in $VARNELLE_RESOURCES_DIR, then next to an installed program (<prefix>/share/varnelle),
// then in the source tree the program was built from. Returns an empty string when nothing is found.
QString resourcePath(const QString &relativePath);

// The folder that resourcePath() resolves against first (for diagnostics).
QString resourceRoot();

} // namespace varnelle
