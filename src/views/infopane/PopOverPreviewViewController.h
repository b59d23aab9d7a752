#pragma once

#include <QString>
#include <QWidget>

namespace varnelle {

class InfoPaneFilePreviewView;

// The large preview of one file in a pop-up window: closes on a click on the picture or anywhere
// outside it, and deletes itself when closed.
class PopOverPreviewViewController : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumWidth = 640;
    static constexpr int minimumHeight = 400;
    static constexpr int inset = 20;

    PopOverPreviewViewController();
    InfoPaneFilePreviewView *imagePreview() const { return m_imagePreview; }

    // Opens the large preview of path against callingView, above it where the screen has room, else
    // below. Null (and nothing shown) without a window or a calling view.
    static PopOverPreviewViewController *showPreviewPopOver(QWidget *window, QWidget *callingView, const QString &path);

private:
    InfoPaneFilePreviewView *m_imagePreview;
};

} // namespace varnelle
