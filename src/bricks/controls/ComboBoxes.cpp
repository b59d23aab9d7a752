/*
 * Offers suggested texts in two forms and passes the chosen or typed text to a string variable.
 * ComboBoxBrick keeps its entries in m_items and mirrors them, at the same index, as styled rows
 * of its model; typing, Return and picking a row all end in internalAction. The button form opens
 * a menu whose items report through triggerAction. The closures that write to the variable are
 * installed by the bindings' activate(), so until then a choice changes no variable. A shared list
 * of living combo boxes carries the popup-open flag to all of them.
 */
#include "bricks/controls/ComboBoxes.h"

#include "platform/Log.h"
#include "shell/controls/SmartMenuItem.h"

#include <QApplication>
#include <QLineEdit>
#include <QStandardItemModel>

namespace varnelle {

namespace {

// Created on first use. Constructor and destructor of the combo box keep it up to date.
QList<QPointer<ComboBoxBrick>> &liveComboBoxes()
{
    static QList<QPointer<ComboBoxBrick>> boxes;
    return boxes;
}

// One step down, stopping at mini: regular gives small, small and mini give mini.
ControlSize smallerSize(ControlSize size)
{
    return size == ControlSize::regular ? ControlSize::small : ControlSize::mini;
}

} // namespace

ComboBoxBrick::ComboBoxBrick(QWidget *parent) : QComboBox(parent), m_model(new QStandardItemModel(this))
{
    setTranslatesAutoresizingMaskIntoConstraints(this, false);
    // Must come before the connections below, since lineEdit() is null while the box is not
    // editable.
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setModel(m_model);
    m_specialTextColor = palette().color(QPalette::Highlight);
    // textEdited is emitted for typing and not for setEditText, so text set by the variable is not
    // reported back as an edit.
    connect(lineEdit(), &QLineEdit::textEdited, this, &ComboBoxBrick::internalAction);
    connect(lineEdit(), &QLineEdit::returnPressed, this, &ComboBoxBrick::internalAction);
    connect(this, qOverload<int>(&QComboBox::activated), this, &ComboBoxBrick::internalAction);
    liveComboBoxes().append(this);
}

ComboBoxBrick::~ComboBoxBrick()
{
    // The guarded pointers still compare equal to this here, as Qt clears them later, in the base
    // class destructors.
    liveComboBoxes().removeAll(this);
}

void ComboBoxBrick::setSpecialTextColor(const QColor &color)
{
    m_specialTextColor = color;
    for (int row = 0; row < m_items.size(); ++row)
        styleItem(row);
}

// Without an internal title the display string serves as both. The entry goes into m_items before
// its row is styled, because styleItem reads it from there.
void ComboBoxBrick::addItem(const std::optional<QString> &internalTitle, const QString &displayString, bool enabled,
                            bool special)
{
    m_items.append(Item{displayString, internalTitle.value_or(displayString), enabled, special});
    auto *row = new QStandardItem(displayString);
    m_model->appendRow(row);
    styleItem(int(m_items.size()) - 1);
}

void ComboBoxBrick::addSectionHeader(const std::optional<QString> &internalTitle, const QString &displayString)
{
    // Disabled and special together: styleItem tests disabled first, so a header takes the
    // disabled colour, not the special one.
    addItem(internalTitle, displayString, false, true);
}

void ComboBoxBrick::removeAllItems()
{
    m_items.clear();
    // Clearing the model would also empty the edit field, so the user's text is saved first and
    // put back afterwards.
    const QString text = currentText();
    m_model->clear();
    setEditText(text);
}

void ComboBoxBrick::styleItem(int index)
{
    QStandardItem *row = m_model->item(index);
    if (!row)
        return;
    const Item &item = m_items[index];
    // Disabled entries and section headers cannot be chosen.
    row->setFlags(item.enabled ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags);
    QFont font = QApplication::font("QMenu");
    const ControlSize size = controlSizeOf(this);
    // In a regular box enabled rows get the regular size and disabled ones small; in a mini box
    // both are mini.
    font.setPointSizeF(systemFontSize(item.enabled ? size : smallerSize(size)));
    row->setFont(font);
    const QColor colour = !item.enabled ? palette().color(QPalette::Disabled, QPalette::Text)
                          : item.special ? m_specialTextColor
                                         : palette().color(QPalette::Active, QPalette::Text);
    row->setForeground(colour);
}

void ComboBoxBrick::internalAction()
{
    if (textChangedAction)
        textChangedAction(currentText());
}

// The flag is stored in each box but describes the whole program: opening or closing one list sets
// it in all of them.
void ComboBoxBrick::setPopupOpenEverywhere(bool open)
{
    for (const QPointer<ComboBoxBrick> &box : liveComboBoxes())
        if (box)
            box->m_isPopupOpen = open;
}

void ComboBoxBrick::showPopup()
{
    setPopupOpenEverywhere(true);
    // Rows are styled again at each opening, so a control size or palette changed since they were
    // added takes effect.
    for (int row = 0; row < m_items.size(); ++row)
        styleItem(row);
    QComboBox::showPopup();
}

void ComboBoxBrick::hidePopup()
{
    QComboBox::hidePopup();
    setPopupOpenEverywhere(false);
}

// Without a box or variable nothing is connected. Otherwise text flows both ways, and the closures
// share ownership of the binding.
std::shared_ptr<Binding> ComboBoxBrickBinding::activate()
{
    ComboBoxBrick *box = brick();
    if (!box || !m_variable)
        return shared_from_this();
    auto self = this->self();
    box->textChangedAction = [self](const QString &text) {
        if (auto variable = self->variable())
            variable->setValue(text);
    };
    m_variable->addHotListener([self](const QString &value) {
        ComboBoxBrick *b = self->brick();
        // Typing "ab" stores "ab"; if that value comes back, the text already matches and is left
        // alone. Setting it again would move the cursor to the end.
        if (b && b->currentText() != value)
            b->setEditText(value);
    });
    return self;
}

FakeComboBoxButtonBrick::FakeComboBoxButtonBrick() : PushButtonBrick(), m_menu(new QMenu(this))
{
    setButtonPressFunction([this] { showMenu(); });
    setText(QString());
}

void FakeComboBoxButtonBrick::showMenu()
{
    if (!window() || !isVisible())
        return;
    // Opens over the button's top-left corner. popup() returns at once, so the choice arrives
    // later through the item's action.
    m_menu->popup(mapToGlobal(QPoint(0, 0)));
}

void FakeComboBoxButtonBrick::removeAllItems()
{
    // Actions owned by the menu are deleted with it, so pointers returned by addItem should not be
    // kept past this call.
    m_menu->clear();
}

// A custom action replaces the report: menuItemFunc is then not called, and the bound variable
// keeps its value.
QAction *FakeComboBoxButtonBrick::addItem(const QString &title, std::function<void()> customAction)
{
    auto *item = new SmartMenuItem(title, {}, {}, m_menu);
    const ControlSize size = controlSizeOf(this);
    if (size != ControlSize::regular) {
        QFont font = QApplication::font();
        font.setPointSizeF(systemFontSize(size));
        item->setFont(font);
    }
    // The action is set after construction because it refers to the item itself. It reads the
    // title when triggered, so a later retitling is what gets reported.
    QPointer<SmartMenuItem> weak(item);
    item->setActionFunc([this, weak, customAction] {
        if (customAction)
            customAction();
        else if (weak)
            triggerAction(weak->text(), weak);
    });
    m_menu->addAction(item);
    return item;
}

QAction *FakeComboBoxButtonBrick::addSectionHeader(const QString &title)
{
    auto *header = new SectionHeaderMenuItem(title, ControlSize::small, m_menu);
    m_menu->addAction(header);
    return header;
}

void FakeComboBoxButtonBrick::triggerAction(const QString &title, QAction *item)
{
    if (menuItemFunc)
        menuItemFunc(title, item);
}

// One direction: choosing "Red" stores "Red" in the variable, but no listener is added, so a
// change of the variable leaves the button as it is.
std::shared_ptr<Binding> FakeComboBoxButtonBrickStringBinding::activate()
{
    FakeComboBoxButtonBrick *button = brick();
    if (!button || !m_variable)
        return shared_from_this();
    auto self = this->self();
    button->menuItemFunc = [self](const QString &title, QAction *) {
        if (auto variable = self->variable())
            variable->setValue(title);
    };
    return self;
}

namespace BuildDirectivesNamespace {

// Box and binding are returned together; the text is not linked to the variable until activate()
// runs.
std::pair<BindingPtr, QWidget *> ComboBox::buildLeaf() const
{
    auto *box = new ComboBoxBrick;
    return {std::make_shared<ComboBoxBrickBinding>(box, variable), box};
}

std::pair<BindingPtr, QWidget *> FakeComboBoxButton::buildLeaf() const
{
    systemLog(QStringLiteral("PopupButton buildLeaf"));
    auto *button = new FakeComboBoxButtonBrick;
    return {std::make_shared<FakeComboBoxButtonBrickStringBinding>(button, variable), button};
}

} // namespace BuildDirectivesNamespace

} // namespace varnelle
