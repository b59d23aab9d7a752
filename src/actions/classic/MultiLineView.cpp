/*
 * An editor for a list of labelled values, one row per label, with buttons to add and remove rows.
 * MultiLineView owns the row order, the label options and the last value typed for each label; an
 * ItemLineView holds the controls and passes clicks, label picks and text changes back to it.
 * After rows are added, removed or relabelled, the editor works out which labels are free and
 * rebuilds the pop-ups, so that a row offers the free labels plus its own. A new row must be
 * initialised before it gets its options, then its label, then its value, because each step relies
 * on the one before.
 */
#include "actions/classic/MultiLineView.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace varnelle {

namespace {

constexpr int warningMarkerSize = 16;

// Case is ignored, so "artist" sorts after "Album". The stable sort keeps labels with equal
// display names in their incoming order, so repeated rebuilds do not shuffle them.
QStringList sortedByDisplayName(QStringList labels, const MultiLineView *editor)
{
    std::stable_sort(labels.begin(), labels.end(), [editor](const QString &a, const QString &b) {
        return QString::compare(editor->displayNameForLabel(a), editor->displayNameForLabel(b), Qt::CaseInsensitive) < 0;
    });
    return labels;
}

} // namespace

// --- ItemLineView ---------------------------------------------------------------------------------------

ItemLineView::ItemLineView(QWidget *parent) : QWidget(parent)
{
}

void ItemLineView::finishInitialization(MultiLineView *editor)
{
    // Runs once per row, before any options, label or value are set: those setters use the
    // controls created here without checking for null.
    m_parent = editor;
    auto *layout = new QHBoxLayout(this);
    const int side = int(editor->sideInset());
    layout->setContentsMargins(side, 0, side, 0);
    layout->setSpacing(0);

    m_labelPopUpButton = new QComboBox;
    m_labelPopUpButton->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_labelPopUpButton->setMinimumContentsLength(8);
    // activated fires for a user's choice only, not for setCurrentIndex, so rebuilding a menu from
    // code does not run the label-change steps.
    connect(m_labelPopUpButton, &QComboBox::activated, this, [this] { popupMenuSelectionHasChanged(); });

    m_textFieldAndWarningContainerView = new QWidget;
    auto *inner = new QHBoxLayout(m_textFieldAndWarningContainerView);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(4);
    m_textField = new QLineEdit;
    // textChanged also fires when setText changes the text from code, so values loaded into the
    // field are remembered like typed ones.
    connect(m_textField, &QLineEdit::textChanged, this, [this] { controlTextDidChange(); });
    m_warningButton = new QToolButton;
    m_warningButton->setAutoRaise(true);
    m_warningButton->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
    m_warningButton->setIconSize(QSize(warningMarkerSize, warningMarkerSize));
    m_warningButton->setFixedSize(warningMarkerSize, warningMarkerSize);
    // No warning: the marker takes no room.
    m_warningButton->setVisible(false);
    inner->addWidget(m_textField, 1);
    inner->addWidget(m_warningButton);

    m_minusButton = new QPushButton(QStringLiteral("-"));
    m_plusButton = new QPushButton(QStringLiteral("+"));
    for (QPushButton *button : {m_minusButton, m_plusButton}) {
        button->setFixedWidth(28);
        // Clicking the buttons leaves the keyboard focus where it was, for instance in a value
        // field.
        button->setFocusPolicy(Qt::NoFocus);
    }
    connect(m_minusButton, &QPushButton::clicked, this, [this] {
        if (m_parent)
            m_parent->removeItem(this);
    });
    connect(m_plusButton, &QPushButton::clicked, this, [this] {
        if (m_parent)
            m_parent->addItem(this);
    });

    // The pop-up's share of the value area's width.
    const int popUpShare = std::max(1, int(editor->proportionalWidth() * 100));
    // Stretch factors: the default proportionalWidth of 0.5 gives 50 against the value area's 100,
    // so the pop-up is meant to be half as wide as that area. The lower bound of 1 keeps a very
    // small proportion from turning into a factor of 0.
    layout->addWidget(m_labelPopUpButton, popUpShare);
    layout->addSpacing(int(editor->dividerInset()));
    layout->addWidget(m_textFieldAndWarningContainerView, 100);
    layout->addSpacing(6);
    layout->addWidget(m_minusButton);
    layout->addWidget(m_plusButton);

    // buildItemLine may have switched the value field off before the container existed; the
    // remembered setting takes effect here.
    setShowTextField(m_showTextField);
    // Comes last so that a subclass finds every control of the row in place.
    editor->decorate(this);
}

void ItemLineView::setShowTextField(bool show)
{
    m_showTextField = show;
    if (m_textFieldAndWarningContainerView)
        m_textFieldAndWarningContainerView->setVisible(show);
}

void ItemLineView::rebuildMenu(const QStringList &labels, const QString &selected)
{
    // Clearing and refilling moves the current index several times; listeners of the pop-up must
    // not take these steps for real changes.
    const QSignalBlocker blocker(m_labelPopUpButton);
    m_labelPopUpButton->clear();
    for (const QString &label : labels)
        m_labelPopUpButton->addItem(m_parent ? m_parent->displayNameForLabel(label) : label, label);
    // The label is stored as item data and the display name as text, so the search works whatever
    // the display name is. A label that is not found gives -1, which clears the selection; without
    // this call the first item added would stay selected.
    const int index = m_labelPopUpButton->findData(selected);
    m_labelPopUpButton->setCurrentIndex(index);
}

void ItemLineView::setLabelOptions(const QStringList &labels)
{
    m_labelOptions = labels;
    rebuildMenu(labels, getLabelAsString());
}

void ItemLineView::updateLabelOptionsWithUnusedLabels(const QStringList &unusedLabels)
{
    // The row's own label is missing from the unused list precisely because this row uses it. It
    // is added back, or the rebuild would lose the selection. With "Title" free and "Artist"
    // selected, the pop-up offers Artist and Title.
    const QString own = getLabelAsString();
    QStringList offered = unusedLabels;
    if (!own.isEmpty() && !offered.contains(own))
        offered << own;
    offered = m_parent ? sortedByDisplayName(offered, m_parent) : offered;
    rebuildMenu(offered, own);
    m_labelOptions = offered;
}

void ItemLineView::setLabel(const QString &label)
{
    if (m_labelPopUpButton->findData(label) < 0) {
        // A label the options do not hold (an old or hand-edited list) stays visible in its row.
        m_labelOptions << label;
        const QSignalBlocker blocker(m_labelPopUpButton);
        m_labelPopUpButton->addItem(m_parent ? m_parent->displayNameForLabel(label) : label, label);
    }
    // Signals stay blocked while the index moves. The warning is refreshed explicitly, as it may
    // depend on the label as well as the text.
    const QSignalBlocker blocker(m_labelPopUpButton);
    m_labelPopUpButton->setCurrentIndex(m_labelPopUpButton->findData(label));
    updateWarning();
}

void ItemLineView::setValue(const QString &text)
{
    // A changed text is remembered at once under the label selected at that moment, so the label
    // has to be set first.
    m_textField->setText(text);
}

void ItemLineView::setOptionalPlaceholderValue(const std::optional<QString> &text)
{
    // Without a value the present placeholder stays as it is; it is not cleared.
    if (text)
        m_textField->setPlaceholderText(*text);
}

QString ItemLineView::getLabelAsString() const
{
    // The null check matters because a row joins the editor's list before its controls are built.
    // Such a row reports an empty label.
    return m_labelPopUpButton ? m_labelPopUpButton->currentData().toString() : QString();
}

QString ItemLineView::getValueAsString() const
{
    return m_textField ? m_textField->text() : QString();
}

void ItemLineView::enablePlusButton(bool plus, bool minus)
{
    m_plusButton->setEnabled(plus);
    m_minusButton->setEnabled(minus);
}

void ItemLineView::updateWarning()
{
    if (!m_parent || !m_textField)
        return;
    // The hook receives the display name shown in the pop-up, not the stored label.
    const std::optional<QString> message =
        m_parent->warningMessageForValue(m_textField->text(), m_labelPopUpButton->currentText());
    m_warningButton->setToolTip(message.value_or(QString()));
    // The marker belongs to the value field, so a row without that field shows none even if there
    // is a message.
    m_warningButton->setVisible(message.has_value() && m_showTextField);
}

QString ItemLineView::warningText() const
{
    // isHidden() reflects the marker's own state, so the text is available even while the window
    // is not on screen.
    return m_warningButton && !m_warningButton->isHidden() ? m_warningButton->toolTip() : QString();
}

void ItemLineView::popupMenuSelectionHasChanged()
{
    if (!m_parent)
        return;
    // The pop-up already holds the new label here. The text change below therefore stores the
    // value under the new label, and the old label keeps what was typed for it.
    const QString label = getLabelAsString();
    const QString remembered = m_parent->lastValueForLabel(label);
    const std::optional<QString> placeholder = m_parent->placeholderValueForLabel(label);
    // Unlike setOptionalPlaceholderValue, a missing placeholder is cleared, so the previous
    // label's hint does not linger.
    m_textField->setPlaceholderText(placeholder.value_or(QString()));
    m_textField->setText(remembered);
    // Needed even after setText: when the old and new texts are equal, no textChanged arrives, yet
    // the warning may differ for the new label.
    updateWarning();
    m_parent->itemLabelHasChanged(this);
}

void ItemLineView::controlTextDidChange()
{
    if (!m_parent)
        return;
    m_parent->setLastValue(m_textField->text(), getLabelAsString());
    updateWarning();
}

// --- MultiLineView --------------------------------------------------------------------------------------

MultiLineView::MultiLineView(QWidget *parent) : QWidget(parent)
{
    // The stretch added below stays the last layout item, so a row's index in m_itemViews is also
    // its index in the layout.
    m_layout = new QVBoxLayout(this);
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(0, int(m_topOffset), 0, 0);
    // Rows keep to the top; the room below them stays empty.
    m_layout->addStretch(1);
}

void MultiLineView::setTopOffset(double offset)
{
    m_topOffset = offset;
    m_layout->setContentsMargins(0, int(offset), 0, 0);
}

QString MultiLineView::displayNameForLabel(const QString &label) const
{
    return label;
}

std::optional<QString> MultiLineView::placeholderValueForLabel(const QString &) const
{
    return std::nullopt;
}

std::optional<QString> MultiLineView::warningMessageForValue(const QString &, const QString &)
{
    return std::nullopt;
}

void MultiLineView::decorate(ItemLineView *)
{
}

void MultiLineView::setLabelOptions(const QStringList &labels)
{
    m_labelOptions = sortedByDisplayName(labels, this);
    for (ItemLineView *row : m_itemViews)
        row->setLabelOptions(labels);
}

void MultiLineView::setLabelsAndValues(const QVariantList &list)
{
    // Rows take their menus from these options, and updateItemLabels works out the free labels
    // from them, so an empty set stops the program.
    if (m_labelOptions.isEmpty())
        qFatal("label options need to be defined BEFORE setting labels and values.");
    removeAllViews();
    for (const QVariant &entry : list) {
        // An entry is expected to hold one pair. An empty map is skipped, and of several pairs
        // only the first in key order is used.
        const QVariantMap map = entry.toMap();
        if (map.isEmpty())
            continue;
        const QString label = map.firstKey();
        const QString value = map.first().toString();
        // Same order as in addItem: into the list, controls, options, label, placeholder, value.
        ItemLineView *row = buildItemLine();
        addViewAtBottom(row);
        row->finishInitialization(this);
        row->setLabelOptions(m_labelOptions);
        row->setLabel(label);
        row->setOptionalPlaceholderValue(placeholderValueForLabel(label));
        row->setValue(value);
        // Stored explicitly because an empty value does not change the new field's text and so
        // sends no signal; an older remembered value would otherwise come back later.
        m_lastValueForLabel.insert(label, value);
    }
    // Done once after the loop, when all labels in use are known; doing it per row would offer
    // labels that later entries take.
    updateItemLabels();
    updatePlusMinusButtons();
}

QVariantList MultiLineView::labelsAndValues() const
{
    QVariantList list;
    for (const ItemLineView *row : m_itemViews)
        list << QVariantMap{{row->getLabelAsString(), row->getValueAsString()}};
    return list;
}

void MultiLineView::addItem(ItemLineView *pressed)
{
    const auto found = std::find(m_itemViews.begin(), m_itemViews.end(), pressed);
    // A row that is not in the list counts as position 1; the later limit to the list size turns
    // that into 0 when the editor is empty.
    const int position = found == m_itemViews.end() ? 1 : int(found - m_itemViews.begin()) + 1;
    // Worked out before the new row joins the list. With no free label left nothing is added,
    // which keeps labels unique.
    const QStringList unused = labelsNotUsedByAnyItemCurrently();
    if (unused.isEmpty())
        return;
    const QString label = unused.first();
    ItemLineView *row = buildItemLine();
    insertView(row, std::min<int>(position, int(m_itemViews.size())));
    row->finishInitialization(this);
    row->setLabelOptions(m_labelOptions);
    row->setLabel(label);
    row->setOptionalPlaceholderValue(placeholderValueForLabel(label));
    // A label whose row was removed earlier returns with its old value, since removing a row does
    // not forget it.
    row->setValue(lastValueForLabel(label));
    updateItemLabels();
    updatePlusMinusButtons();
}

void MultiLineView::removeItem(ItemLineView *row)
{
    // The row leaves the list first, so its label counts as free when the remaining pop-ups and
    // buttons are updated.
    removeView(row);
    updateItemLabels();
    updatePlusMinusButtons();
}

void MultiLineView::itemLabelHasChanged(ItemLineView *)
{
    updateItemLabels();
}

QString MultiLineView::lastValueForLabel(const QString &label) const
{
    return m_lastValueForLabel.value(label);
}

void MultiLineView::setLastValue(const QString &value, const QString &label)
{
    // An empty value is stored too, so a field the user cleared stays empty when its label is
    // picked again.
    m_lastValueForLabel.insert(label, value);
}

QStringList MultiLineView::labelsNotUsedByAnyItemCurrently() const
{
    QStringList unused = m_labelOptions;
    for (const ItemLineView *row : m_itemViews)
        unused.removeAll(row->getLabelAsString());
    return unused;
}

void MultiLineView::updateItemLabels()
{
    // One list serves all rows. Rebuilding a row keeps its selected label, so the list stays right
    // throughout the loop.
    const QStringList unused = labelsNotUsedByAnyItemCurrently();
    for (ItemLineView *row : m_itemViews)
        row->updateLabelOptionsWithUnusedLabels(unused);
}

void MultiLineView::updatePlusMinusButtons()
{
    const bool plus = !labelsNotUsedByAnyItemCurrently().isEmpty();
    // The last remaining row cannot be removed with its button, so there is still a "+" to press.
    const bool minus = m_itemViews.size() > 1;
    for (ItemLineView *row : m_itemViews)
        row->enablePlusButton(plus, minus);
}

ItemLineView *MultiLineView::buildItemLine()
{
    auto *row = new ItemLineView;
    row->setFixedHeight(int(m_lineHeight));
    // Applied before the controls exist: the call only records the setting, and
    // finishInitialization acts on it.
    if (!showsEditingField())
        row->setShowTextField(false);
    return row;
}

void MultiLineView::insertView(ItemLineView *row, int position)
{
    // Inserting the same row twice would make the list and the layout disagree, so a second call
    // does nothing.
    if (std::find(m_itemViews.begin(), m_itemViews.end(), row) != m_itemViews.end())
        return;
    // The upper bound is the row count, which puts a new bottom row just before the stretch.
    position = std::clamp(position, 0, int(m_itemViews.size()));
    m_itemViews.insert(m_itemViews.begin() + position, row);
    m_layout->insertWidget(position, row);
    row->show();
    // The top row stays in sight in an enclosing scroll area.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *scroll = qobject_cast<QScrollArea *>(w)) {
            // Only the nearest enclosing scroll area is moved; the search ends there.
            scroll->ensureVisible(0, 0);
            break;
        }
}

void MultiLineView::addViewAtBottom(ItemLineView *row)
{
    insertView(row, int(m_itemViews.size()));
}

void MultiLineView::removeView(ItemLineView *row)
{
    const auto found = std::find(m_itemViews.begin(), m_itemViews.end(), row);
    if (found == m_itemViews.end())
        return;
    // Dropped from the list before the widget is taken apart, so later updates cannot reach a row
    // that is awaiting deletion.
    m_itemViews.erase(found);
    m_layout->removeWidget(row);
    row->hide();
    // The row may be the sender of the click that removes it: it goes once the click is over.
    row->setParent(nullptr);
    row->deleteLater();
}

void MultiLineView::removeAllViews()
{
    // Each pass takes the front row out of the list, so the loop ends; the remembered values are
    // kept.
    while (!m_itemViews.empty())
        removeView(m_itemViews.front());
}

} // namespace varnelle
