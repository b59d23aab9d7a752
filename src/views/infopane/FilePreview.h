#pragma once

#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <atomic>
#include <memory>

class QThreadPool;

namespace varnelle {

class FilePreviewView;

// The icon and the content picture of one path. The icon is ready at once; the picture is made on a
// small shared pool (never a thread per selection) and handed to the main thread. A preview that its
// view has let go of is cancelled: its queued work is skipped and a late picture is never drawn.
class FilePreview : public std::enable_shared_from_this<FilePreview> {
public:
    // At most this many pictures are decoded at once, whatever the number of selections.
    static constexpr int maximumDecodingThreads = 2;
    static QThreadPool &thumbnailPool();

    // Main thread. Starts the picture when makeThumbnail is true and the size is not empty.
    static std::shared_ptr<FilePreview> make(const QString &path, FilePreviewView *caller, const QSize &thumbnailSize,
                                             bool makeThumbnail);
    ~FilePreview();

    const QString &path() const { return m_path; }
    const QIcon &icon() const { return m_icon; }
    // Main thread; null until the picture arrived (and for good when none could be made).
    const QImage &preview() const { return m_preview; }
    void cancel() { m_cancelled.store(true); }
    bool isCancelled() const { return m_cancelled.load(); }

private:
    FilePreview(const QString &path, FilePreviewView *caller);
    void startThumbnail(const QSize &size);

    const QString m_path;
    QIcon m_icon;
    QImage m_preview;
    QPointer<FilePreviewView> m_caller;
    std::atomic<bool> m_cancelled{false};
};

// Draws the content picture of its path, the file's icon until then or otherwise, and a dashed page
// outline when it shows nothing. In the info pane a click asks for the large preview; in a pop-over a
// click closes the pop-over.
class FilePreviewView : public QWidget {
    Q_OBJECT
public:
    explicit FilePreviewView(QWidget *parent = nullptr);
    ~FilePreviewView() override;

    const QString &path() const { return m_path; }
    void setPath(const QString &path);
    const std::shared_ptr<FilePreview> &filePreviewForCurrentPath() const { return m_filePreview; }
    // Main thread, from the pool's hand-over; a preview of an earlier path is ignored.
    void previewIsAvailable(const FilePreview *preview);
    QWidget *popover() const { return m_popover; }
    void setPopover(QWidget *popover);
    // What the view draws now.
    enum class Shows { pageOutline, icon, thumbnail };
    Shows shows() const;

    QSize sizeHint() const override { return {100, 100}; }

signals:
    // A click outside a pop-over: the large preview of the path is wanted, anchored to the view.
    void previewClicked(QWidget *view, const QString &path);
    void previewArrived();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void updateCursor();

    QString m_path;
    std::shared_ptr<FilePreview> m_filePreview;
    QPointer<QWidget> m_popover;
};

// The info pane's picture, with the pane's two entry points.
class InfoPaneFilePreviewView : public FilePreviewView {
    Q_OBJECT
public:
    using FilePreviewView::FilePreviewView;
    void showPreviewFor(const QString &path) { setPath(path); }
    void showBlank() { setPath(QString()); }
};

} // namespace varnelle
