#include "views/main/MainWindowViews.h"

#include "views/support/MacOSXVersion.h"
#include "views/support/ScreenFit.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QSplitterHandle>
#include <QVBoxLayout>

#include <algorithm>

namespace varnelle {

namespace {
void clear(QWidget *container)
{
    delete container->layout();
    for (QWidget *child : container->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        delete child;
}

// The waiting screen's status line: secondary text, mid grey on a light window; on a dark window the
// window's text colour, subdued, since that grey would all but vanish there. It follows the palette.
class WaitingStatusLine : public QLabel {
public:
    explicit WaitingStatusLine(QWidget *parent) : QLabel(parent) { applyColour(); }

protected:
    void changeEvent(QEvent *event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::PaletteChange)
            applyColour();
    }

private:
    void applyColour()
    {
        // The colours it is drawn with come from around it; its own text colour is the one set here.
        const QPalette around = parentWidget() ? parentWidget()->palette() : QApplication::palette(this);
        QColor colour(0x55, 0x55, 0x55);
        if (around.color(QPalette::Window).lightness() < 128) {
            colour = around.color(QPalette::Active, QPalette::WindowText);
            colour.setAlphaF(0.6f);
        }
        QPalette own = palette();
        own.setColor(QPalette::WindowText, colour);
        setPalette(own);
    }
};

class DividerHandle : public QSplitterHandle {
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), PreviewSplitView::dividerColor(MacOSXVersion::isInDarkMode()));
    }
    // A double click collapses the info pane, or opens it again.
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        if (auto *split = qobject_cast<PreviewSplitView *>(splitter())) {
            split->togglePane();
            event->accept();
            return;
        }
        QSplitterHandle::mouseDoubleClickEvent(event);
    }
};
} // namespace

WaitingViewParts installWaitingView(QWidget *container)
{
    clear(container);
    auto *layout = new QVBoxLayout(container);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(8);
    WaitingViewParts parts;
    parts.header = new QLabel(QCoreApplication::translate("MainWindow", "Processing…", "label"), container);
    QFont font = QApplication::font();
    font.setWeight(QFont::Medium);
    parts.header->setFont(font);
    parts.progressIndicator = new QProgressBar(container);
    parts.progressIndicator->setRange(0, 0); // indeterminate; animates only while shown
    parts.progressIndicator->setTextVisible(false);
    parts.statusLine = new WaitingStatusLine(container);
    parts.statusLine->setWordWrap(true);
    layout->addWidget(parts.header);
    layout->addWidget(parts.progressIndicator);
    layout->addWidget(parts.statusLine);
    layout->addStretch(1);
    return parts;
}

void installPreviewTable(QWidget *container, QWidget *table)
{
    clear(container);
    auto *layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    table->setParent(container);
    layout->addWidget(table);
}

PreviewSplitView::PreviewSplitView(QWidget *table, QWidget *detailsPane, QWidget *parent)
    : QSplitter(Qt::Vertical, parent), m_detailsPane(detailsPane)
{
    setHandleWidth(1);
    setChildrenCollapsible(false);
    addWidget(table);
    addWidget(detailsPane);
    detailsPane->setMinimumHeight(minimumPaneHeight);
    detailsPane->setMaximumHeight(maximumPaneHeight);
    setCollapsible(0, false);
    setCollapsible(1, true);
    // The table takes every change of the window's height.
    setStretchFactor(0, 1);
    setStretchFactor(1, 0);
    connect(this, &QSplitter::splitterMoved, this, &PreviewSplitView::subviewsResized);
    // A pane opened or collapsed by the divider changes the room the window keeps.
    connect(this, &QSplitter::splitterMoved, this, &PreviewSplitView::leastHeightMayHaveChanged);
}

QSize PreviewSplitView::minimumSizeHint() const
{
    const QSize least = QSplitter::minimumSizeHint();
    const QWidget *table = widget(0);
    int height = table ? std::max(table->minimumSizeHint().height(), table->minimumHeight()) : 0;
    if (!isPaneCollapsed())
        height += handleWidth() + m_detailsPane->minimumHeight();
    return QSize(least.width(), height);
}

bool PreviewSplitView::event(QEvent *event)
{
    const bool handled = QSplitter::event(event);
    if (event->type() == QEvent::LayoutRequest)
        emit leastHeightMayHaveChanged();
    return handled;
}

namespace {
class PreviewLeastHeight : public QObject {
public:
    PreviewLeastHeight(QWidget *preview, PreviewSplitView *split, int least)
        : QObject(preview), m_preview(preview), m_split(split), m_least(least)
    {
        connect(split, &PreviewSplitView::leastHeightMayHaveChanged, this, &PreviewLeastHeight::fit);
        // The window's other parts (the settings, the disclosed options) change the room left.
        if (QWidget *holder = preview->parentWidget())
            holder->installEventFilter(this);
        fit();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::LayoutRequest)
            fit();
        return QObject::eventFilter(watched, event);
    }

    void fit()
    {
        int least = std::max(m_split->minimumSizeHint().height(), m_least);
        if (const QScreen *screen = m_preview->screen()) {
            const int available = screen->availableGeometry().height();
            // A share of the screen whatever the other parts take, so that a passing size of theirs
            // while the action changes cannot make the window grow far.
            least = std::min(least, std::max(m_least, int(available * PreviewSplitView::screenShare)));
            // Where the other parts leave less, the preview gives way down to a header and a row.
            if (const int left = available - otherPartsHeight(); left > 0)
                least = std::min(least, std::max(m_least / 2, left));
        }
        if (least != m_preview->minimumHeight())
            m_preview->setMinimumHeight(least);
    }

private:
    // The least height of the window's frame and parts but the preview; 0 before the preview is in a window.
    int otherPartsHeight() const
    {
        const QWidget *holder = m_preview->parentWidget();
        const QWidget *window = m_preview->window();
        if (!holder || !holder->layout() || window == m_preview)
            return 0;
        const int parts = holder->layout()->totalMinimumSize().height() - m_preview->minimumHeight();
        // The menu bar above the parts, and the window manager's frame (before the window is framed, a
        // title bar and a border as the style draws them).
        const auto *mainWindow = qobject_cast<const QMainWindow *>(window);
        const QWidget *menu = mainWindow ? mainWindow->menuWidget() : nullptr;
        const int menuBar = menu && !menu->isHidden() ? menu->sizeHint().height() : 0;
        const QMargins frame = windowFrameMargins(window);
        return parts + menuBar + frame.top() + frame.bottom();
    }

    QWidget *m_preview;
    PreviewSplitView *m_split;
    int m_least;
};
} // namespace

void keepPreviewLeastHeight(QWidget *preview, PreviewSplitView *split, int least)
{
    new PreviewLeastHeight(preview, split, least);
}

void PreviewSplitView::resizeEvent(QResizeEvent *event)
{
    QSplitter::resizeEvent(event);
    emit subviewsResized();
}

QColor PreviewSplitView::dividerColor(bool dark)
{
    const float level = dark ? 0.3f : 0.8f;
    return QColor::fromRgbF(level, level, level, 1.0f);
}

bool PreviewSplitView::isPaneCollapsed() const
{
    return sizes().value(1) == 0;
}

void PreviewSplitView::togglePane()
{
    const int total = sizes().value(0) + sizes().value(1);
    if (isPaneCollapsed())
        setSizes({std::max(0, total - minimumPaneHeight), minimumPaneHeight});
    else
        setSizes({total, 0});
    emit leastHeightMayHaveChanged();
    emit subviewsResized();
}

QSplitterHandle *PreviewSplitView::createHandle()
{
    return new DividerHandle(orientation(), this);
}

} // namespace varnelle
