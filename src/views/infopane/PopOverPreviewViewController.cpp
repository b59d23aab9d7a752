/*
 * Builds a popup around one picture view, places it against the calling view and shows it before
 * asking for the picture. The popup has no parent and is deleted on closing, so the returned
 * pointer is valid only while it is open.
 */
#include "views/infopane/PopOverPreviewViewController.h"

#include "views/infopane/FilePreview.h"

#include <QScreen>
#include <QVBoxLayout>

namespace varnelle {

PopOverPreviewViewController::PopOverPreviewViewController()
    : QWidget(nullptr, Qt::Popup), m_imagePreview(new InfoPaneFilePreviewView)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("previewPopOver"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(inset, inset, inset, inset);
    m_imagePreview->setMinimumSize(minimumWidth, minimumHeight);
    layout->addWidget(m_imagePreview);
    m_imagePreview->setPopover(this);
}

PopOverPreviewViewController *PopOverPreviewViewController::showPreviewPopOver(QWidget *window, QWidget *callingView,
                                                                               const QString &path)
{
    if (!window || !callingView)
        return nullptr;
    auto *popover = new PopOverPreviewViewController;
    // The position below is worked out from the size, so this comes first. The layout asks for at
    // least 680 by 440: 640 + 2 × 20 and 400 + 2 × 20.
    popover->adjustSize();
    const QSize size = popover->size();
    const QPoint anchorTop = callingView->mapToGlobal(QPoint(callingView->width() / 2, 0));
    const QPoint anchorBottom = callingView->mapToGlobal(QPoint(callingView->width() / 2, callingView->height()));
    QPoint topLeft(anchorTop.x() - size.width() / 2, anchorTop.y() - size.height());
    if (QScreen *screen = callingView->screen()) {
        const QRect available = screen->availableGeometry();
        if (topLeft.y() < available.top())
            topLeft.setY(anchorBottom.y());
        // On a screen spanning 0 to 1919, a popup 680 wide keeps x between 0 and 1239. The inner
        // max() keeps the upper bound from falling below the lower one on a narrow screen, which
        // std::clamp() does not allow.
        topLeft.setX(std::clamp(topLeft.x(), available.left(), std::max(available.left(), available.right() - size.width())));
    }
    popover->move(topLeft);
    popover->show();
    popover->m_imagePreview->showPreviewFor(path);
    return popover;
}

} // namespace varnelle
