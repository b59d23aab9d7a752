/*
 * Puts a small tool button in the menu bar's corner and keeps its symbol in step with the split
 * view. A click only runs the callback; the symbol changes when the split view reports resized
 * subviews, so other ways of opening or closing the pane are covered too. updateIcon() asks
 * symbolName() for the state and redraws the symbol, also after a palette change seen by the event
 * filter.
 */
#include "views/infopane/InfoPaneToggleAccessory.h"

#include "views/main/MainWindowViews.h"

#include <QEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QToolButton>

namespace varnelle {

namespace {

// An "i" in a circle, outlined or filled, drawn in the button's text colour.
QIcon informationSymbol(bool filled, const QColor &colour)
{
    // 30 pixels at a ratio of 2 make 15 by 15 logical units, the button's icon size. The circle of
    // 13 units starts at 1, which leaves a margin of one unit for the outline.
    QPixmap pixmap(QSize(30, 30));
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(1, 1, 13, 13);
    QFont font = painter.font();
    font.setPixelSize(10);
    font.setBold(true);
    painter.setFont(font);
    if (filled) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(circle);
        // The letter is cut out of the disc, so the menu bar shows through it. This mode uses only
        // the opacity of what is drawn, so black serves merely as an opaque colour.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        painter.setPen(Qt::black);
    } else {
        painter.setPen(QPen(colour, 1.2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle);
        painter.setPen(colour);
    }
    painter.drawText(circle, Qt::AlignCenter, QStringLiteral("i"));
    return QIcon(pixmap);
}

} // namespace

InfoPaneToggleAccessory *InfoPaneToggleAccessory::install(QMainWindow *window, PreviewSplitView *splitView,
                                                          std::function<void()> toggle)
{
    // The window is the QObject parent and deletes the accessory, so the caller need not keep the
    // pointer.
    return new InfoPaneToggleAccessory(window, splitView, std::move(toggle));
}

InfoPaneToggleAccessory::InfoPaneToggleAccessory(QMainWindow *window, PreviewSplitView *splitView,
                                                 std::function<void()> toggle)
    : QObject(window), m_splitView(splitView), m_button(new QToolButton)
{
    m_button->setObjectName(QStringLiteral("infoPaneToggle"));
    m_button->setAutoRaise(true);
    m_button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_button->setFixedSize(27, 22);
    m_button->setIconSize(QSize(15, 15));
    const QString tip = tr("Show or hide the info pane", "tooltip");
    m_button->setToolTip(tip);
    m_button->setAccessibleName(tip);
    // Tab never lands on it.
    m_button->setFocusPolicy(Qt::NoFocus);
    // An empty callback is allowed; the click then does nothing.
    connect(m_button, &QToolButton::clicked, this, [toggle = std::move(toggle)] {
        if (toggle)
            toggle();
    });
    // The menu bar becomes the button's parent and so owns it.
    window->menuBar()->setCornerWidget(m_button, Qt::TopRightCorner);
    // The symbol is drawn in the text colour of the palette it was made with: a change of palette
    // (a switch between light and dark) draws it again.
    m_button->installEventFilter(this);
    if (splitView)
        connect(splitView, &PreviewSplitView::subviewsResized, this, &InfoPaneToggleAccessory::updateIcon);
    // Sets the first symbol, as no signal may have come yet. Without a split view it is the
    // outlined one.
    updateIcon();
}

const char *InfoPaneToggleAccessory::symbolName() const
{
    // m_splitView turns null when the split view is destroyed, and the pane then counts as hidden.
    return m_splitView && !m_splitView->isPaneCollapsed() ? shownSymbol : hiddenSymbol;
}

bool InfoPaneToggleAccessory::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_button && event->type() == QEvent::PaletteChange)
        updateIcon();
    // The event is passed on and not consumed, so the button still handles its own palette change.
    return QObject::eventFilter(watched, event);
}

void InfoPaneToggleAccessory::updateIcon()
{
    // Compares pointers, not characters. This works because symbolName() returns one of the two
    // constants themselves; a name built at run time would need a text comparison.
    const bool shown = symbolName() == shownSymbol;
    m_button->setIcon(informationSymbol(shown, m_button->palette().color(QPalette::ButtonText)));
    m_button->setProperty("symbolName", QString::fromLatin1(symbolName()));
}

} // namespace varnelle
