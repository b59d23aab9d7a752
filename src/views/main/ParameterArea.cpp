#include "views/main/ParameterArea.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace varnelle {

namespace {
// The scrolled document: as tall as the view's minimum, so that the scroll area scrolls instead of
// squeezing the view, and as wide as the area.
class ParameterHolder : public QWidget {
public:
    explicit ParameterHolder(ParameterArea *area) : m_area(area)
    {
        auto *layout = new QVBoxLayout(this);
        // A little room under the last row, so that it does not touch the preview.
        layout->setContentsMargins(0, 0, 0, ParameterArea::bottomMargin);
        layout->setSpacing(0);
    }
    QSize minimumSizeHint() const override
    {
        const QWidget *view = m_area->actionView();
        if (!view)
            return QSize(0, 0);
        const int height = ParameterArea::scrollsItself(view) ? std::min(view->minimumSizeHint().height(), 30)
                                                              : m_area->wantedHeight();
        return QSize(std::max(0, view->minimumSizeHint().width()), std::max(0, height) + ParameterArea::bottomMargin);
    }
    QSize sizeHint() const override
    {
        const QWidget *view = m_area->actionView();
        return view ? QSize(std::max(0, view->sizeHint().width()), m_area->wantedHeight() + ParameterArea::bottomMargin)
                    : QSize(0, 0);
    }

private:
    ParameterArea *m_area;
};
} // namespace

ParameterArea::ParameterArea(QWidget *parent) : ParameterView(parent)
{
    setObjectName(QStringLiteral("parameterView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("parameterScrollArea"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The panel's own drawing shows through.
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_holder = new ParameterHolder(this);
    m_holder->setAutoFillBackground(false);
    m_holder->installEventFilter(this);
    m_scroll->setWidget(m_holder);
    layout->addWidget(m_scroll);
    // A new view shows from its top: the scroll range settles only after its layout has run, and nothing
    // but the user moves it until the next view.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
        if (m_showsFromTop)
            m_scroll->verticalScrollBar()->setValue(0);
    });
    connect(m_scroll->verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { m_showsFromTop = false; });
    // Never taller than the view asks; squeezed only down to its minimum.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

bool ParameterArea::scrollsItself(const QWidget *view)
{
    const QList<QWidget *> children = view->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    return children.size() == 1 && qobject_cast<const QAbstractScrollArea *>(children.first());
}

void ParameterArea::setActionView(QWidget *view)
{
    if (m_view == view)
        return;
    if (m_view) {
        m_view->hide();
        m_holder->layout()->removeWidget(m_view);
        m_view->setParent(nullptr);
    }
    if (m_view)
        m_view->removeEventFilter(this);
    m_view = view;
    if (view) {
        view->installEventFilter(this);
        view->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        m_holder->layout()->addWidget(view);
        view->show();
    }
    m_lastWantedHeight = wantedHeight();
    m_showsFromTop = true;
    m_holder->updateGeometry();
    m_scroll->verticalScrollBar()->setValue(0);
    updateGeometry();
}

int ParameterArea::wantedHeight() const
{
    if (!m_view)
        return 0;
    return std::max({m_view->sizeHint().height(), m_view->minimumSizeHint().height(), m_view->minimumHeight(), 0});
}

QSize ParameterArea::sizeHint() const
{
    const QMargins margins = contentsMargins();
    const int height = m_view ? wantedHeight() + bottomMargin : 0;
    return QSize(m_holder->sizeHint().width(), height + margins.top() + margins.bottom());
}

QSize ParameterArea::minimumSizeHint() const
{
    const QMargins margins = contentsMargins();
    if (!m_view)
        return QSize(0, 0);
    const int wanted = wantedHeight();
    int least = scrollsItself(m_view) ? std::min(wanted, leastVisibleHeight) : std::min(wanted, leastVisibleHeight * 2);
    // On a small screen the settings give way (they scroll), so that the window still fits on it.
    if (const QScreen *shownOn = screen())
        least = std::min(least, std::max(leastVisibleHeight / 2, int(shownOn->availableGeometry().height() * screenShare)));
    return QSize(0, least + bottomMargin + margins.top() + margins.bottom());
}

bool ParameterArea::isScrolling() const
{
    if (m_scroll->verticalScrollBar()->maximum() > 0)
        return true;
    if (m_view && scrollsItself(m_view))
        if (auto *inner = qobject_cast<QAbstractScrollArea *>(m_view->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).first()))
            return inner->verticalScrollBar()->maximum() > 0;
    return false;
}

bool ParameterArea::eventFilter(QObject *watched, QEvent *event)
{
    // The view's content may have changed its height (a fragment shown, a label wrapped): once the request
    // is handled, the window hears of a new height.
    if ((watched == m_holder || watched == m_view) && event->type() == QEvent::LayoutRequest && !m_checkPending) {
        m_checkPending = true;
        QMetaObject::invokeMethod(this, [this] {
            m_checkPending = false;
            if (m_showsFromTop)
                m_scroll->verticalScrollBar()->setValue(0);
            const int wanted = wantedHeight();
            if (wanted != m_lastWantedHeight) {
                m_lastWantedHeight = wanted;
                m_holder->updateGeometry();
                updateGeometry();
            }
        }, Qt::QueuedConnection);
    }
    return ParameterView::eventFilter(watched, event);
}

} // namespace varnelle
