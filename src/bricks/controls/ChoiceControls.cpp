/*
 * Keeps Qt choice widgets in step with menu actions and numeric tags. In the pop-up, rows of the
 * combo box and entries of m_items share one index, so both are appended together; a user's choice
 * runs the action at that index, while a variable selects a row by tag. Both menu buttons run a
 * press closure and refresh their items before the menu shows. The segmented control uses the
 * segment index as button id and keeps the tag apart from it. The builders at the end return a new
 * widget, with a binding where there is a variable.
 */
#include "bricks/controls/ChoiceControls.h"

#include "platform/Log.h"

#include <QHBoxLayout>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionToolButton>

namespace varnelle {

namespace {
// The role in which QComboBox::addItem stores its user data, so tags written by addMenuItem are
// found by itemData and findData here.
constexpr int tagRole = Qt::UserRole;
}

// QComboBox emits activated for a choice by the user and not for setCurrentIndex, so a selection
// set from the variable runs no item action.
PopUpButtonBrick::PopUpButtonBrick(QWidget *parent) : QComboBox(parent)
{
    setTranslatesAutoresizingMaskIntoConstraints(this, false);
    setEditable(false);
    // Choosing an item runs that item's own action; the pop-up itself sends nothing.
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        if (SmartMenuItem *chosen = item(index))
            chosen->buttonPressed();
    });
}

PopUpButtonBrick::~PopUpButtonBrick() = default;

PopUpButtonBrick *PopUpButtonBrick::small()
{
    applyControlSize(this, ControlSize::small);
    return this;
}

PopUpButtonBrick *PopUpButtonBrick::mini()
{
    applyControlSize(this, ControlSize::mini);
    return this;
}

SmartMenuItem *PopUpButtonBrick::addMenuItem(const QString &title, qint64 tag, SmartMenuItem::ActionFunc action)
{
    auto *menuItem = new SmartMenuItem(title, std::move(action), {}, this);
    const bool wasEmpty = count() == 0;
    addItem(title, QVariant::fromValue(tag));
    // Pushed before the changed signal is connected, so the handler can find the item's row by
    // searching m_items.
    m_items.push_back(menuItem);
    const int index = count() - 1;
    // The owner may retitle or disable the item later; the list follows.
    connect(menuItem, &QAction::changed, this, [this, menuItem] {
        for (int i = 0; i < int(m_items.size()); ++i)
            if (m_items[i] == menuItem)
                syncItem(i);
    });
    if (wasEmpty)
        setCurrentIndex(0);
    // The item was built before the connection existed, so its first title and enabled state are
    // copied by hand.
    syncItem(index);
    return menuItem;
}

QAction *PopUpButtonBrick::addSeparatorItem()
{
    auto *separator = new QAction(this);
    separator->setSeparator(true);
    insertSeparator(count());
    // Without a tag of its own the separator's row would read as 0 in tag(), the same as an item
    // whose raw value is 0.
    setItemData(count() - 1, QVariant::fromValue(qint64(-1)), tagRole);
    m_items.push_back(separator);
    return separator;
}

// Copies title and enabled state from the action to its row. Separators and deleted items are
// skipped. The enabled state needs a QStandardItemModel; with another model just the title
// follows.
void PopUpButtonBrick::syncItem(int index)
{
    auto *menuItem = item(index);
    if (!menuItem)
        return;
    setItemText(index, menuItem->text());
    if (auto *standard = qobject_cast<QStandardItemModel *>(model()))
        if (QStandardItem *row = standard->item(index))
            row->setEnabled(menuItem->isEnabled());
}

// Gives null for an index out of range, a separator, or an item deleted since it was added; the
// guarded pointer keeps its place, so later indexes stay valid.
SmartMenuItem *PopUpButtonBrick::item(int index) const
{
    if (index < 0 || index >= int(m_items.size()))
        return nullptr;
    return qobject_cast<SmartMenuItem *>(m_items[std::size_t(index)].data());
}

qint64 PopUpButtonBrick::tag(int index) const
{
    const QVariant data = itemData(index, tagRole);
    return data.isValid() ? data.toLongLong() : 0;
}

void PopUpButtonBrick::selectItemWithTag(qint64 tag)
{
    // Nothing stays shown for a value no item stands for: an old selection would show one value while the
    // variable holds another.
    setCurrentIndex(findData(QVariant::fromValue(tag), tagRole));
}

qint64 PopUpButtonBrick::selectedTag() const
{
    return currentIndex() < 0 ? -1 : tag(currentIndex());
}

// The press closure may add items, since the size is read again on every pass. An item that
// changes its title or enabled state here emits changed, which updates its row before the list is
// shown.
void PopUpButtonBrick::menuWillOpen()
{
    if (buttonPressFunction)
        buttonPressFunction();
    for (int i = 0; i < int(m_items.size()); ++i)
        if (SmartMenuItem *menuItem = item(i))
            menuItem->updateBeforeDisplay();
}

void PopUpButtonBrick::showPopup()
{
    // Must come before the base call, which builds the visible list from the rows as they are
    // then.
    menuWillOpen();
    QComboBox::showPopup();
}

// ---------------------------------------------------------------------------------------------------------

PullDownButtonBrick::PullDownButtonBrick(const QString &title) : QToolButton(), m_menu(new QMenu(this))
{
    setTranslatesAutoresizingMaskIntoConstraints(this, false);
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setText(title);
    setMenu(m_menu);
    connect(m_menu, &QMenu::aboutToShow, this, [this] { menuWillOpen(m_menu); });
}

PullDownButtonBrick::PullDownButtonBrick(const QIcon &image) : PullDownButtonBrick(QString())
{
    setIcon(image);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
}

// Calls itself for submenus, so the press closure runs once per menu: with two submenus, three
// times for one opening. The actions are listed after the closure has run, so entries it adds are
// refreshed too.
void PullDownButtonBrick::menuWillOpen(QMenu *menu)
{
    if (buttonPressFunction)
        buttonPressFunction();
    for (QAction *action : menu->actions()) {
        if (auto *smart = qobject_cast<SmartMenuItem *>(action))
            smart->updateBeforeDisplay();
        if (QMenu *submenu = action->menu())
            menuWillOpen(submenu);
    }
}

// A titled button with a base width of 80 and an arrow of 12 asks for 80 + 2 * 12 = 104. Icon-only
// and untitled buttons keep the base size.
QSize PullDownButtonBrick::sizeHint() const
{
    QSize size = QToolButton::sizeHint();
    if (toolButtonStyle() != Qt::ToolButtonIconOnly && !text().isEmpty()) {
        QStyleOptionToolButton option;
        initStyleOption(&option);
        // As wide on the left as the arrow takes on the right: the title stays centred and clear of it.
        size.rwidth() += 2 * style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, this);
    }
    return size;
}

PullDownButtonBrick *PullDownButtonBrick::small()
{
    applyControlSize(this, ControlSize::small);
    return this;
}

PullDownButtonBrick *PullDownButtonBrick::mini()
{
    applyControlSize(this, ControlSize::mini);
    return this;
}

PullDownButtonBrick *PullDownButtonBrick::regular()
{
    applyControlSize(this, ControlSize::regular);
    return this;
}

// ---------------------------------------------------------------------------------------------------------

SegmentedControlBrick::SegmentedControlBrick(QWidget *parent) : QWidget(parent), m_group(new QButtonGroup(this))
{
    setTranslatesAutoresizingMaskIntoConstraints(this, false);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_group->setExclusive(true);
    // buttonClicked follows clicks and not setChecked, so selecting a segment from code does not
    // call back. Clicking the segment already selected does.
    connect(m_group, &QButtonGroup::buttonClicked, this, [this] { selectionChangedCallBack(); });
}

int SegmentedControlBrick::segmentCount() const
{
    return int(m_segments.size());
}

// Shrinks from the end and grows at the end, so the remaining segments keep their index, label and
// tag. Pointers to removed segments become invalid.
void SegmentedControlBrick::setSegmentCount(int count)
{
    while (int(m_segments.size()) > count) {
        QToolButton *segment = m_segments.takeLast();
        m_group->removeButton(segment);
        delete segment;
    }
    while (int(m_segments.size()) < count) {
        auto *segment = new QToolButton(this);
        segment->setCheckable(true);
        segment->setAutoRaise(false);
        // The tag starts as the segment's index until setTag replaces it; the button id below
        // stays the index.
        segment->setProperty("segmentTag", QVariant::fromValue(qint64(m_segments.size())));
        segment->setFont(font());
        m_group->addButton(segment, int(m_segments.size()));
        layout()->addWidget(segment);
        m_segments.append(segment);
    }
    invalidateIntrinsicContentSize(this);
}

void SegmentedControlBrick::setLabel(int segment, const QString &label)
{
    if (segment >= 0 && segment < segmentCount()) {
        m_segments[segment]->setText(label);
        invalidateIntrinsicContentSize(this);
    }
}

QString SegmentedControlBrick::label(int segment) const
{
    return segment >= 0 && segment < segmentCount() ? m_segments[segment]->text() : QString();
}

void SegmentedControlBrick::setTag(int segment, qint64 tag)
{
    if (segment >= 0 && segment < segmentCount())
        m_segments[segment]->setProperty("segmentTag", QVariant::fromValue(tag));
}

qint64 SegmentedControlBrick::tag(int segment) const
{
    return segment >= 0 && segment < segmentCount() ? m_segments[segment]->property("segmentTag").toLongLong() : 0;
}

// Returns an index, not a tag, because the button ids are indexes; -1 means that nothing is
// selected.
int SegmentedControlBrick::selectedSegment() const
{
    return m_group->checkedId();
}

// An index out of range, such as -1, clears the selection.
void SegmentedControlBrick::setSelectedSegment(int segment)
{
    if (segment >= 0 && segment < segmentCount()) {
        m_segments[segment]->setChecked(true);
        return;
    }
    if (QAbstractButton *checked = m_group->checkedButton()) {
        // An exclusive group refuses to uncheck its checked button, so the rule is lifted for that
        // one change.
        m_group->setExclusive(false);
        checked->setChecked(false);
        m_group->setExclusive(true);
    }
}

// Takes the first segment with the tag: with tags 3 and 7, tag 7 selects segment 1 and returns
// true; tag 4 clears the selection and returns false.
bool SegmentedControlBrick::selectSegmentWithTag(qint64 tag)
{
    for (int i = 0; i < segmentCount(); ++i) {
        if (this->tag(i) == tag) {
            setSelectedSegment(i);
            return true;
        }
    }
    setSelectedSegment(-1);
    return false;
}

QAbstractButton *SegmentedControlBrick::segmentButton(int segment) const
{
    return segment >= 0 && segment < segmentCount() ? m_segments[segment] : nullptr;
}

// Hands the closure the segment's index, not its tag.
void SegmentedControlBrick::selectionChangedCallBack()
{
    if (m_selectionChangedFunction)
        m_selectionChangedFunction(selectedSegment());
}

SegmentedControlBrick *SegmentedControlBrick::small()
{
    applyControlSize(this, ControlSize::small);
    // Segments were given their font when they were made, so the control's current font has to be
    // copied to them again.
    for (QToolButton *segment : std::as_const(m_segments))
        segment->setFont(font());
    return this;
}

SegmentedControlBrick *SegmentedControlBrick::mini()
{
    applyControlSize(this, ControlSize::mini);
    for (QToolButton *segment : std::as_const(m_segments))
        segment->setFont(font());
    return this;
}

// Lets the header's templates log without calling systemLog themselves. The text is read as
// Latin-1.
void logSegmentedControl(const char *line)
{
    systemLog(QString::fromLatin1(line));
}

void logChoiceDirective(const QString &line)
{
    systemLog(line);
}

namespace BuildDirectivesNamespace {

// The pop-up starts without items, and the binding listens to the variable once activate() is
// called on it.
std::pair<BindingPtr, QWidget *> PopupButton::buildLeaf() const
{
    systemLog(QStringLiteral("PopupButton buildLeaf"));
    auto *brick = new PopUpButtonBrick;
    return {std::make_shared<PopUpButtonBrickSimpleIntBinding>(brick, variable), brick};
}

std::pair<BindingPtr, QWidget *> PullDownButton::buildLeaf() const
{
    // A pull-down holds commands and no value, so the binding is null and the caller has to allow
    // for that.
    return {nullptr, new PullDownButtonBrick(QString())};
}

} // namespace BuildDirectivesNamespace

} // namespace varnelle
