/*
 * Derives menu font sizes from the application's QMenu font and gives a disabled action the font
 * of its control size, so that it reads as a heading.
 */
#include "shell/controls/SectionHeaderMenuItem.h"

#include <QApplication>
#include <QFont>

namespace varnelle {

qreal systemFontSize(ControlSize size)
{
    // A font sized in pixels reports a point size of -1, hence the fallback.
    const qreal regular = QApplication::font("QMenu").pointSizeF() > 0 ? QApplication::font("QMenu").pointSizeF() : 10.0;
    switch (size) {
    case ControlSize::regular:
        return regular;
    case ControlSize::small:
        // A 13-point menu font gives 11 here and 9 for mini.
        return regular * 11.0 / 13.0;
    case ControlSize::mini:
        return regular * 9.0 / 13.0;
    }
    return regular;
}

SectionHeaderMenuItem::SectionHeaderMenuItem(const QString &title, ControlSize size, QObject *parent) : QAction(title, parent)
{
    QFont font = QApplication::font("QMenu");
    font.setPointSizeF(systemFontSize(size));
    setFont(font);
    // A disabled item is drawn in the style's disabled text colour.
    setEnabled(false);
}

} // namespace varnelle
