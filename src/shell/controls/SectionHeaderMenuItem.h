#pragma once

#include <QAction>

namespace varnelle {

enum class ControlSize { regular, small, mini };

// A disabled menu item that reads as the title of the section below it.
class SectionHeaderMenuItem : public QAction {
    Q_OBJECT
public:
    SectionHeaderMenuItem(const QString &title, ControlSize size, QObject *parent = nullptr);

    bool isSectionHeader() const { return true; }
};

// The font size of menus for a control size, in points.
qreal systemFontSize(ControlSize size);

} // namespace varnelle
