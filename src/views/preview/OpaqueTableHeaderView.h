#pragma once

#include <QHeaderView>

namespace varnelle {

// A table header that fills behind its sections with the colour of the controls' background, so that
// nothing of the rows shows through it, then draws the sections as usual.
class OpaqueTableHeaderView : public QHeaderView {
    Q_OBJECT
public:
    explicit OpaqueTableHeaderView(Qt::Orientation orientation, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace varnelle
