#pragma once

#include <QString>

namespace varnelle {

// A tool tip that shows the text as written. Qt takes a tool tip that looks like markup for rich text,
// and a file's name may look like markup ("<b>", "&lt;"): such a text is handed over escaped, its line
// breaks and spaces kept; any other text as it is.
QString plainToolTip(const QString &text);

} // namespace varnelle
