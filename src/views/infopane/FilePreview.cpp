/*
 * Loads a file's icon at once and its thumbnail in the background, and paints whichever is the
 * best available. setPath() cancels the old preview and makes a new one, whose task decodes on the
 * pool and then posts the image to the main thread. There it is stored and the view told through
 * previewIsAvailable(), which repaints. Tasks hold weak pointers and check the cancel flag before
 * and after decoding, so a changed selection needs no waiting or locking.
 */
#include "views/infopane/FilePreview.h"

#include "core/MainControllerInterface.h"
#include "core/actions/VRNAGlobalPreferencesPseudoAction.h"
#include "platform/queues/Queues.h"
#include "views/infopane/ThumbnailDecoder.h"
#include "views/style/VRNAVersion6StyleKit.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QThreadPool>

#include <cmath>

namespace varnelle {

QThreadPool &FilePreview::thumbnailPool()
{
    // Never deleted: the destructor of a QThreadPool waits for its running tasks, which would hold
    // up the program's exit.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setObjectName(QStringLiteral("asyncThumbnailGeneration"));
        p->setMaxThreadCount(maximumDecodingThreads);
        p->setExpiryTimeout(2000);
        return p;
    }();
    return *pool;
}

FilePreview::FilePreview(const QString &path, FilePreviewView *caller) : m_path(path), m_caller(caller)
{
    static QFileIconProvider icons;
    m_icon = icons.icon(QFileInfo(path));
}

FilePreview::~FilePreview() = default;

std::shared_ptr<FilePreview> FilePreview::make(const QString &path, FilePreviewView *caller, const QSize &thumbnailSize,
                                               bool makeThumbnail)
{
    // The constructor is private, so make_shared cannot be used. The shared pointer must own the
    // object before startThumbnail() runs, or weak_from_this() would give an empty pointer and the
    // task would end at once.
    std::shared_ptr<FilePreview> preview(new FilePreview(path, caller));
    if (makeThumbnail && !thumbnailSize.isEmpty())
        preview->startThumbnail(thumbnailSize);
    return preview;
}

void FilePreview::startThumbnail(const QSize &size)
{
    std::weak_ptr<FilePreview> weak = weak_from_this();
    const QString path = m_path;
    startOnThreadPool(thumbnailPool(), [weak, path, size] {
        // A selection that moved on while this waited in the queue costs nothing.
        if (const auto preview = weak.lock(); !preview || preview->isCancelled())
            return;
        // The pointer locked above is already released here, so a slow decode does not keep the
        // preview alive. A null image ends the task and the view stays with the icon.
        QImage image = ThumbnailDecoder::thumbnail(path, size);
        if (image.isNull())
            return;
        // The image is assigned on the main thread, where painting reads it, so m_preview needs no
        // lock. The second check catches a path change that happened during the decode.
        runOnMainThreadAsync([weak, image = std::move(image)] {
            const auto preview = weak.lock();
            if (!preview || preview->isCancelled())
                return;
            preview->m_preview = image;
            if (preview->m_caller)
                preview->m_caller->previewIsAvailable(preview.get());
        });
    });
}

FilePreviewView::FilePreviewView(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(48, 48);
}

FilePreviewView::~FilePreviewView()
{
    if (m_filePreview)
        m_filePreview->cancel();
}

void FilePreviewView::setPath(const QString &path)
{
    m_path = path;
    // Dropping the pointer is not enough: others may hold the preview through
    // filePreviewForCurrentPath(), and the flag stops its work even then.
    if (m_filePreview)
        m_filePreview->cancel();
    m_filePreview.reset();
    if (!path.isEmpty()) {
        bool thumbnails = true;
        if (MainControllerInterface *controller = MainControllerInterface::sharedInstance())
            if (const auto settings = controller->globalSettings())
                thumbnails = settings->shouldShowQuickLookThumbnail();
        // Two units less each way leave room for the frame: a view of 100 by 100 asks for a
        // picture of 98 by 98. The size is taken once per path; a later resize does not start a
        // new decode.
        const QSize area = (size().isEmpty() ? sizeHint() : size()) - QSize(2, 2);
        m_filePreview = FilePreview::make(path, this, area, thumbnails);
    }
    updateCursor();
    update();
}

void FilePreviewView::previewIsAvailable(const FilePreview *preview)
{
    // Compares the objects, not the paths: setting the same path twice makes two previews, and the
    // first must not count as the current one.
    if (!preview || preview != m_filePreview.get())
        return;
    update();
    emit previewArrived();
}

void FilePreviewView::setPopover(QWidget *popover)
{
    m_popover = popover;
    updateCursor();
}

FilePreviewView::Shows FilePreviewView::shows() const
{
    if (!m_filePreview)
        return Shows::pageOutline;
    if (!m_filePreview->preview().isNull())
        return Shows::thumbnail;
    return m_filePreview->icon().isNull() ? Shows::pageOutline : Shows::icon;
}

void FilePreviewView::updateCursor()
{
    // The pointer tells that a click opens the large preview; never inside the pop-over itself.
    if (!m_path.isEmpty() && !m_popover)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void FilePreviewView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF bounds = rect();
    switch (shows()) {
    case Shows::thumbnail: {
        const QImage &image = m_filePreview->preview();
        // Size in logical units, so a 196 pixel wide image with a device pixel ratio of 2 is laid
        // out 98 wide.
        const QSizeF imageSize = image.deviceIndependentSize();
        const QPointF origin = bounds.topLeft() + QPointF(bounds.width() / 2, bounds.height() / 2)
                               - QPointF(imageSize.width() / 2, imageSize.height() / 2);
        painter.drawImage(QRectF(origin, imageSize), image);
        painter.setPen(QPen(VRNAVersion6StyleKit::darkerBorder(), 1));
        // The middle of the pen runs half a unit outside the picture, so the frame surrounds the
        // image and does not cover its edge.
        painter.drawRect(QRectF(origin - QPointF(0.5, 0.5), imageSize + QSizeF(1, 1)));
        break;
    }
    case Shows::icon: {
        // A square as high as the view, centred across it: in a view of 200 by 100 it is 100 wide
        // and starts at 50.
        const double side = bounds.height();
        const double left = bounds.left() + std::round((bounds.width() - side) / 2);
        const QRect square(int(left), int(bounds.top()), int(side), int(side));
        m_filePreview->icon().paint(&painter, square);
        break;
    }
    case Shows::pageOutline: {
        // A dashed sheet with a rounded corner, drawn the way up of the design (origin at the bottom).
        painter.setRenderHint(QPainter::Antialiasing);
        // Together these two calls map a design height y to bounds.height() - y: in a view 100
        // high, 3.5 is painted at 96.5.
        painter.translate(0, bounds.height());
        painter.scale(1, -1);
        QPainterPath page;
        page.moveTo(14.5, 3.5);
        page.lineTo(82.5, 3.5);
        page.lineTo(82.5, 79.5);
        // Qt counts angles against y going down: the corner is swept the other way round.
        page.arcTo(QRectF(69.5 - 13, 79.5 - 13, 26, 26), 0, -90);
        // The arc has ended at (69.5, 92.5), the top of its circle, so this line runs level along
        // the upper edge.
        page.lineTo(14.5, 92.5);
        page.closeSubpath();
        QPen pen(VRNAVersion6StyleKit::darkerBorder(), 1);
        pen.setDashPattern({5, 3});
        painter.setPen(pen);
        painter.drawPath(page);
        break;
    }
    }
}

void FilePreviewView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Inside a pop-over the click is used up by closing it, and previewClicked is not emitted.
    if (m_popover) {
        m_popover->close();
        return;
    }
    emit previewClicked(this, m_path);
}

} // namespace varnelle
