#pragma once

#include <QString>

class QHeaderView;
class QPainter;
class QRect;

namespace varnelle {

// A table header cell that draws its label itself: in the small system font, 4 points in from the cell's
// edges, or, where the column is too narrow for that, centred in the mini size's font, over the whole cell
// when even that does not fit. The cell's own texts stay empty so that the header's style never draws them.
class CustomTableHeaderCell {
public:
    explicit CustomTableHeaderCell(const QString &textCell = QString());

    QString privateLabel() const { return m_privateLabel; }
    void setPrivateLabel(const QString &label) { m_privateLabel = label; }
    // What the header's style is given to draw: always empty.
    QString stringValue() const { return m_stringValue; }
    bool wraps() const { return m_wraps; }
    bool usesSingleLineMode() const { return m_singleLineMode; }

    // Draws the section (background and separators in the header's style), then the label.
    void draw(QPainter &painter, const QRect &cellFrame, const QHeaderView *view);

private:
    QString m_privateLabel;
    QString m_stringValue;
    bool m_wraps = true;
    bool m_singleLineMode = false;
};

} // namespace varnelle
