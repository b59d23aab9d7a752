/*
 * Shows the selected node's picture beside a scrolling column of label and value rows. A selection
 * first puts the quick rows into the collection, whose change signal rebuilds the cells, and then
 * queues a slower read on a serial worker; its result returns to the main thread and replaces the
 * rows through the same collection. A generation counter shared between the view and its queued
 * work goes up with a selection, a blanking and the view's destruction, so that an outdated result
 * is dropped. Cells get the current path while they are built, so the path has to be set before
 * the collection changes.
 */
#include "views/infopane/InfoPaneView.h"

#include "core/model/Node.h"
#include "platform/queues/Queues.h"
#include "shell/text/StringUtilities.h"
#include "views/custom/GradientButtonCell.h"
#include "views/custom/GradientDrawingHelper.h"
#include "views/infopane/FilePreview.h"
#include "views/support/PlainToolTip.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStyle>
#include <QThreadPool>
#include <QToolButton>

namespace varnelle {

namespace {

// One worker for every pane: the values of one item at a time, the latest selection first to be
// wanted (older requests are skipped when their turn comes).
SerialQueue &infoPaneQueue()
{
    // Allocated once and never deleted, so no static destructor tears the queue down at exit;
    // shutDownBackgroundWork() ends its work instead.
    static SerialQueue *queue = new SerialQueue(QStringLiteral("InfoPane"));
    return *queue;
}

QVariant rowValue(const InfoPaneRow &row)
{
    if (row.date)
        return row.date->toQDateTime();
    return row.text;
}

} // namespace

void TagValueCollection::setContentBasedOnLabelAndValuesArray(std::vector<InfoPaneRow> rows)
{
    // The signal goes out even when the new rows equal the old ones, so a call here rebuilds the
    // cells in either case.
    m_rows = std::move(rows);
    emit tagsAndValuesChanged();
}

TagTableCellView::TagTableCellView(QWidget *parent) : QWidget(parent) {}

// Kept out of the base constructor because it calls sideInset(), proportionalWidth() and
// decorate(), which would resolve to the base versions there. It has to run once, before
// setObjectValue(), which uses the labels without checking them.
void TagTableCellView::finishInitialization()
{
    m_label = new QLabel(this);
    m_value = new QLabel(this);
    // A value or name that contains markup, such as "<b>x</b>", has to appear literally.
    m_value->setTextFormat(Qt::PlainText);
    m_label->setTextFormat(Qt::PlainText);
    m_button = new SimpleIconButtonCell(this);
    m_button->setFixedSize(14, 16);
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setToolTip(QCoreApplication::translate("App", "Change this value"));
    connect(m_button, &QToolButton::clicked, this, [this] { buttonPressed(); });
    auto *layout = new QHBoxLayout(this);
    const int inset = int(sideInset());
    layout->setContentsMargins(inset, 0, inset, 0);
    // Every row as tall as one with a link, so rows with and without one line up evenly.
    setFixedHeight(18);
    // The label's share against the value's: proportionalWidth to 1.
    layout->addWidget(m_label, int(proportionalWidth() * 100));
    // With a proportionalWidth() of 0.9 the stretch factors are 90 and 100, so 190 free pixels
    // split into 90 for the label and 100 for the value.
    layout->addWidget(m_value, 100);
    layout->addWidget(m_button, 0);
    m_label->setMinimumWidth(1);
    m_value->setMinimumWidth(1);
    // Ignored takes the text's own width out of the layout, so a long value cannot widen the row.
    // It also stops a feedback loop: the text set by elideValue() does not alter the width it was
    // cut for.
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Comes last because overrides change the fonts and the button made above.
    decorate();
}

void TagTableCellView::showEvent(QShowEvent *event)
{
    // The arrow is read from the style's images (and the image plugins loaded) only once a row is on
    // screen: a droplet run, whose window never shows, builds the pane's rows but never needs it.
    if (m_button && m_button->icon().isNull())
        m_button->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));
    QWidget::showEvent(event);
}

void TagTableCellView::decorate()
{
    QFont bold = font();
    bold.setBold(true);
    bold.setPointSize(12);
    m_label->setFont(bold);
    QFont plain = font();
    plain.setPointSize(12);
    m_value->setFont(plain);
}

QString TagTableCellView::stringRepresentationForValue(const InfoPaneRow &row) const
{
    return infoPaneValueText(row);
}

// The plain cell offers its button whatever the path; with its null delegate a press then does
// nothing.
bool TagTableCellView::shouldShowLinkButton(const QString &) const
{
    return true;
}

void TagTableCellView::setObjectValue(const InfoPaneRow &row, const QString &currentPath)
{
    // A row without a label leaves the cell as it was, earlier contents included.
    if (row.label.isEmpty())
        return;
    // Stored before shouldShowLinkButton() is asked below: the custom cell's override reads m_row,
    // not an argument.
    m_row = row;
    m_label->setText(row.label);
    m_valueText = stringRepresentationForValue(row);
    m_value->setToolTip(plainToolTip(m_valueText));
    elideValue();
    m_button->setVisible(shouldShowLinkButton(currentPath));
}

void TagTableCellView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Cut again from the whole m_valueText rather than from the shown text, so widening the row
    // brings hidden characters back.
    elideValue();
}

void TagTableCellView::elideValue()
{
    // Covers a resize that arrives before finishInitialization() has made the labels.
    if (!m_value)
        return;
    // A row has room for one line: a line break in a name shows as a mark, so the value never grows
    // over the rows around it.
    const QString oneLine = withVisibleLineBreaks(m_valueText);
    m_value->setText(m_value->fontMetrics().elidedText(oneLine, Qt::ElideMiddle, std::max(m_value->width(), 1)));
}

void TagTableCellView::buttonPressed()
{
    // The delegate receives the row's own date or text, not the shown value, which may be cut.
    if (TagTableButtonPressDelegate *delegate = buttonPressDelegate())
        delegate->selectLabel(m_row.label, rowValue(m_row));
}

CustomTagTableCellView::CustomTagTableCellView(TagTableButtonPressDelegate *delegate, QWidget *parent)
    : TagTableCellView(parent), m_delegate(delegate)
{
    // Virtual calls reach this class's overrides from here on, and m_delegate is already set.
    finishInitialization();
}

void CustomTagTableCellView::decorate()
{
    QFont bold = font();
    bold.setBold(true);
    bold.setPointSize(9);
    m_label->setFont(bold);
    QFont plain = font();
    plain.setPointSize(9);
    m_value->setFont(plain);
    m_button->setIconSize(QSize(12, 12));
}

QString CustomTagTableCellView::stringRepresentationForValue(const InfoPaneRow &row) const
{
    return infoPaneValueText(row);
}

// A row without a value, a blank pane (empty path) and a cell without a delegate get no link;
// otherwise the delegate decides by label and path.
bool CustomTagTableCellView::shouldShowLinkButton(const QString &currentPath) const
{
    if (!m_row.hasValue() || currentPath.isEmpty() || !m_delegate)
        return false;
    return m_delegate->infoPaneCanChangeLabel(m_row.label, currentPath);
}

void InfoPaneView::shutDownBackgroundWork()
{
    infoPaneQueue().shutDown();
    // Tasks that have not started are dropped first, so the wait below lasts only for those
    // already running.
    FilePreview::thumbnailPool().clear();
    FilePreview::thumbnailPool().waitForDone();
}

InfoPaneView::InfoPaneView(QWidget *parent)
    : QWidget(parent), m_collection(new TagValueCollection(this)), m_imagePreview(new InfoPaneFilePreviewView),
      m_rowsWidget(new QWidget), m_generation(std::make_shared<std::atomic<quint64>>(0))
{
    setObjectName(QStringLiteral("infoPaneView"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 5, 8, 5);
    m_imagePreview->setFixedSize(100, 100);
    layout->addWidget(m_imagePreview, 0, Qt::AlignTop);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    m_rowsWidget->setAutoFillBackground(false);
    m_rowsLayout = new QVBoxLayout(m_rowsWidget);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    // The stretch stays behind the cells, which are inserted in front of it, and pushes them to
    // the top.
    m_rowsLayout->addStretch(1);
    scroll->setWidget(m_rowsWidget);
    layout->addWidget(scroll, 1);
    connect(m_collection, &TagValueCollection::tagsAndValuesChanged, this, [this] { reloadCells(); });
    // Needs the connection above: the blank rows become cells only through reloadCells().
    showBlank();
}

InfoPaneView::~InfoPaneView()
{
    // Marks waiting reads as outdated. The counter has shared ownership, so a worker can still
    // load it after the view is gone.
    m_generation->fetch_add(1);
}

void InfoPaneView::showInfo(const std::shared_ptr<Node> &node)
{
    if (!node)
        return showBlank();
    // fetch_add() returns the old count, hence the + 1. If the count was 4, this selection is 5; a
    // later one makes it 6, and work holding 5 sees the difference and stops.
    const quint64 generation = m_generation->fetch_add(1) + 1;
    m_currentPath = node->absolutePath();
    m_collection->setContentBasedOnLabelAndValuesArray(infoPaneFirstRowsFor(node));
    m_imagePreview->showPreviewFor(m_currentPath);
    // Carried through the worker but looked into only on the main thread, where widgets are also
    // deleted, so no deletion can fall between the check and the use.
    QPointer<InfoPaneView> self(this);
    std::shared_ptr<std::atomic<quint64>> current = m_generation;
    infoPaneQueue().async([self, current, generation, node] {
        if (current->load() != generation)
            return;
        std::vector<InfoPaneRow> rows = infoPaneRowsFor(node);
        runOnMainThreadAsync([self, current, generation, rows = std::move(rows)]() mutable {
            // Checked a second time because the selection may have changed during the read or
            // while this call waited its turn.
            if (!self || current->load() != generation)
                return;
            self->m_collection->setContentBasedOnLabelAndValuesArray(std::move(rows));
            emit self->rowsReady();
        });
    });
}

void InfoPaneView::showBlank()
{
    // Without this, a read still under way would put its rows into the blank pane.
    m_generation->fetch_add(1);
    m_currentPath.clear();
    m_collection->setContentBasedOnLabelAndValuesArray(infoPaneBlankRows());
    m_imagePreview->showBlank();
}

std::vector<TagTableCellView *> InfoPaneView::cells() const
{
    std::vector<TagTableCellView *> found;
    // The stretch at the end has no widget, so the cast gives null and it is skipped.
    for (int i = 0; i < m_rowsLayout->count(); ++i)
        if (auto *cell = qobject_cast<TagTableCellView *>(m_rowsLayout->itemAt(i)->widget()))
            found.push_back(cell);
    return found;
}

void InfoPaneView::reloadCells()
{
    // cells() returns a separate vector, so taking widgets out of the layout does not disturb this
    // loop.
    for (TagTableCellView *cell : cells()) {
        m_rowsLayout->removeWidget(cell);
        delete cell;
    }
    int index = 0;
    for (const InfoPaneRow &row : m_collection->tagsAndValues()) {
        // The cell keeps the delegate set at this moment; one set later takes effect with the next
        // rebuild.
        auto *cell = new CustomTagTableCellView(m_delegate, m_rowsWidget);
        cell->setObjectValue(row, m_currentPath);
        m_rowsLayout->insertWidget(index++, cell);
        cell->show();
    }
}

void InfoPaneView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    GradientDrawingHelper::drawPreviewPaneRect(painter, rect());
}

} // namespace varnelle
