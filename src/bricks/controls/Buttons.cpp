/*
 * Implements the clickable controls and the directives that build them. A user's click reaches a
 * callback through Qt's clicked signal; Qt has updated the state by then, and the callback passes
 * it to the one stored closure, if there is one. Activating a binding fills that closure,
 * replacing an earlier one, and adds a listener that carries the variable's value back to the
 * control. Setting a state from code does not emit clicked, so such values do not return as user
 * changes. Building a directive yields a control without a parent, plus a binding that is not yet
 * activated.
 */
#include "bricks/controls/Buttons.h"

#include "platform/layout/AutoLayout.h"

#include <QShortcut>

namespace varnelle {

PushButtonBrick::PushButtonBrick(QWidget *parent) : QPushButton(parent)
{
    setTranslatesAutoresizingMaskIntoConstraints(this, false);
    setFocusPolicy(Qt::StrongFocus);
    // Inside a dialog, Qt would otherwise let a focused push button act as the default and answer
    // Return.
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, &PushButtonBrick::buttonPressedCallBack);
}

// An absent title leaves the text unset, which the image form of the directive relies on.
PushButtonBrick::PushButtonBrick(const std::optional<QString> &title, std::function<void()> action) : PushButtonBrick()
{
    m_buttonPressFunction = std::move(action);
    if (title)
        setText(*title);
    regular();
}

void PushButtonBrick::setCannotBecomeKeyView()
{
    m_internalCanBecomeKeyView = false;
    setFocusPolicy(Qt::NoFocus);
}

PushButtonBrick *PushButtonBrick::small()
{
    applyControlSize(this, ControlSize::small);
    return this;
}

PushButtonBrick *PushButtonBrick::mini()
{
    applyControlSize(this, ControlSize::mini);
    return this;
}

PushButtonBrick *PushButtonBrick::regular()
{
    applyControlSize(this, ControlSize::regular);
    return this;
}

// Return and the keypad's Enter are separate keys in Qt, so each gets a shortcut. Unlike the
// default flag, which matters in dialogs, the shortcuts work in any window. Use it for one button
// per window: two enabled shortcuts on the same key are ambiguous, and Qt then does not emit
// activated.
PushButtonBrick *PushButtonBrick::makeOkButton()
{
    setDefault(true);
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto *shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &QPushButton::click);
    }
    return this;
}

PushButtonBrick *PushButtonBrick::makeCancelButton()
{
    auto *shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    shortcut->setContext(Qt::WindowShortcut);
    // Going through click() gives the key the same path as the mouse, and a disabled button
    // ignores it.
    connect(shortcut, &QShortcut::activated, this, &QPushButton::click);
    return this;
}

PushButtonBrick *PushButtonBrick::makeHelpButton()
{
    m_isHelpButton = true;
    setText(QStringLiteral("?"));
    setAccessibleName(QString());
    setToolTip(QString());
    setFixedSize(QSize(22, 22));
    // Constraint layouts size a view by its intrinsic size: the text's would place a narrower button than
    // the one drawn, which then reaches past its right inset.
    setIntrinsicContentSize(this, QSizeF(22, 22));
    // The radius is half of the 22-pixel side, which turns the square into a circle.
    setStyleSheet(QStringLiteral("border-radius: 11px; border: 1px solid palette(mid); background: palette(button);"));
    return this;
}

void PushButtonBrick::buttonPressedCallBack()
{
    if (m_buttonPressFunction)
        m_buttonPressFunction();
}

CheckBoxBrick::CheckBoxBrick(QWidget *parent) : QCheckBox(parent)
{
    setTranslatesAutoresizingMaskIntoConstraints(this, false);
    // The clicked signal is used rather than toggled because toggled also fires when a binding
    // calls setChecked, which would send the variable's own value back to it.
    connect(this, &QCheckBox::clicked, this, &CheckBoxBrick::actionMethod);
}

CheckBoxBrick::CheckBoxBrick(const QString &title, std::function<void(bool)> action) : CheckBoxBrick()
{
    setText(title);
    if (action)
        m_checkboxChangeFunc = std::move(action);
}

void CheckBoxBrick::actionMethod()
{
    if (m_checkboxChangeFunc)
        m_checkboxChangeFunc(checkState() == Qt::Checked);
}

CheckBoxBrick *CheckBoxBrick::small()
{
    applyControlSize(this, ControlSize::small);
    return this;
}

CheckBoxBrick *CheckBoxBrick::mini()
{
    applyControlSize(this, ControlSize::mini);
    return this;
}

// The binding does nothing until activate() is called on it. It watches the box without owning it.
std::shared_ptr<CheckBoxBrickBinding> CheckBoxBrick::bind(std::shared_ptr<ReadWriteVariableType<bool>> variable)
{
    return std::make_shared<CheckBoxBrickBinding>(this, std::move(variable));
}

ButtonStateValueCheckBoxBrick::ButtonStateValueCheckBoxBrick(QWidget *parent) : QCheckBox(parent)
{
    setTranslatesAutoresizingMaskIntoConstraints(this, false);
    connect(this, &QCheckBox::clicked, this, &ButtonStateValueCheckBoxBrick::actionMethod);
    regular();
}

// A number other than the three constants shows as off; 5, for example, unchecks the box. Tristate
// stays enabled after the first mixed value, but clicks still skip the mixed state because
// nextCheckState() is overridden.
void ButtonStateValueCheckBoxBrick::setStateValue(int state)
{
    if (state == mixed)
        setTristate(true);
    setCheckState(state == on ? Qt::Checked : state == mixed ? Qt::PartiallyChecked : Qt::Unchecked);
}

int ButtonStateValueCheckBoxBrick::stateValue() const
{
    switch (checkState()) {
    case Qt::Checked: return on;
    case Qt::PartiallyChecked: return mixed;
    case Qt::Unchecked: break;
    }
    return off;
}

// Qt calls this before it emits clicked, so actionMethod() already reads the new state. Clicking a
// mixed box therefore reports true, and a bound variable goes from -1 to 1.
void ButtonStateValueCheckBoxBrick::nextCheckState()
{
    // A click goes from mixed or off to on, and from on to off; the mixed state only comes from code.
    setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

void ButtonStateValueCheckBoxBrick::actionMethod()
{
    if (m_checkboxChangeFunc)
        m_checkboxChangeFunc(checkState() == Qt::Checked);
}

ButtonStateValueCheckBoxBrick *ButtonStateValueCheckBoxBrick::small()
{
    applyControlSize(this, ControlSize::small);
    return this;
}

ButtonStateValueCheckBoxBrick *ButtonStateValueCheckBoxBrick::mini()
{
    applyControlSize(this, ControlSize::mini);
    return this;
}

ButtonStateValueCheckBoxBrick *ButtonStateValueCheckBoxBrick::regular()
{
    applyControlSize(this, ControlSize::regular);
    return this;
}

// Both closures hold the binding by shared pointer, so it lives as long as the variable or the box
// keeps one of them. They look up the other end at each call, and after unbind() they find none
// and do nothing.
std::shared_ptr<Binding> ButtonStateValueCheckBoxBrickBinding::activate()
{
    auto self = this->self();
    if (m_variable)
        m_variable->addHotListener([self](const int &state) {
            if (ButtonStateValueCheckBoxBrick *brick = self->brick())
                brick->setStateValue(state);
        });
    if (ButtonStateValueCheckBoxBrick *brick = this->brick())
        brick->setCheckboxChangeFunc([self](bool on) {
            // A click stores 1 or 0; the mixed value travels only from the variable to the box.
            if (auto variable = self->variable())
                variable->setValue(on ? ButtonStateValueCheckBoxBrick::on : ButtonStateValueCheckBoxBrick::off);
        });
    return self;
}

RadioButtonBrick::RadioButtonBrick(QWidget *parent) : QRadioButton(parent)
{
    setTranslatesAutoresizingMaskIntoConstraints(this, false);
    // The variable decides which button of a group is on, not the buttons' common parent.
    setAutoExclusive(false);
    connect(this, &QRadioButton::clicked, this, &RadioButtonBrick::actionMethod);
}

RadioButtonBrick::RadioButtonBrick(const QString &title) : RadioButtonBrick()
{
    setText(title);
}

// With auto-exclusivity off, Qt's own version would toggle, and a second click would turn the
// button off.
void RadioButtonBrick::nextCheckState()
{
    setChecked(true);
}

// After a click this passes true, so a Bool binding stores true here; the button goes off when its
// variable changes.
void RadioButtonBrick::actionMethod()
{
    if (m_radioButtonChangeFunc)
        m_radioButtonChangeFunc(isChecked());
}

RadioButtonBrick *RadioButtonBrick::small()
{
    applyControlSize(this, ControlSize::small);
    return this;
}

RadioButtonBrick *RadioButtonBrick::mini()
{
    applyControlSize(this, ControlSize::mini);
    return this;
}

SwitchBrick::SwitchBrick(QWidget *parent) : QCheckBox(parent)
{
    setTranslatesAutoresizingMaskIntoConstraints(this, false);
    connect(this, &QCheckBox::clicked, this, &SwitchBrick::buttonPressedCallBack);
}

void SwitchBrick::buttonPressedCallBack()
{
    // A partially checked switch would report false, since only the full checked state counts as
    // on.
    if (m_checkBoxChangeFunc)
        m_checkBoxChangeFunc(checkState() == Qt::Checked);
}

SwitchBrick *SwitchBrick::small()
{
    applyControlSize(this, ControlSize::small);
    return this;
}

SwitchBrick *SwitchBrick::mini()
{
    applyControlSize(this, ControlSize::mini);
    return this;
}

SwitchBrick *SwitchBrick::regular()
{
    applyControlSize(this, ControlSize::regular);
    return this;
}

namespace BuildDirectivesNamespace {

PushButton::PushButton(const QString &title) : title(title) {}
// The empty tag type exists to select this overload.
PushButton::PushButton(HelpButton) : asHelpButton(true) {}
PushButton::PushButton(const QIcon &image) : image(image) {}
PushButton::PushButton(std::optional<QString> title, std::optional<QIcon> image, bool asHelpButton)
    : title(std::move(title)), image(std::move(image)), asHelpButton(asHelpButton)
{
}

// Each button built gets its own copy of the closure, so the directive can be built more than
// once. It replaces the empty closure that buildLeaf() puts in.
PushButton PushButton::onClick(std::function<void()> closure) const
{
    return code(CodeExecutionPhase::buildAndLayout,
                [closure = std::move(closure)](PushButtonBrick *brick, std::shared_ptr<Binding>, Assembly *) {
                    brick->setButtonPressFunction(closure);
                });
}

// The first form present wins, in the order title, image, help: a directive with both a title and
// an image builds a text button and ignores the image. With none of the three, as in (nullopt,
// nullopt, false), the program ends in qFatal.
std::pair<BindingPtr, QWidget *> PushButton::buildLeaf() const
{
    if (title)
        return {nullptr, new PushButtonBrick(*title, [] {})};
    if (image) {
        auto *brick = new PushButtonBrick(std::nullopt, [] {});
        brick->setIcon(*image);
        return {nullptr, brick};
    }
    if (asHelpButton) {
        auto *brick = new PushButtonBrick(QString(), [] {});
        // Called after construction because it replaces the empty title with the question mark and
        // fixes the size.
        brick->makeHelpButton();
        return {nullptr, brick};
    }
    qFatal("push button either needs image or title, or must be help button");
}

Checkbox::Checkbox(const QString &title, std::shared_ptr<ReadWriteVariableType<bool>> variable)
    : title(title), variable(std::move(variable))
{
}

std::pair<BindingPtr, QWidget *> Checkbox::buildLeaf() const
{
    auto *brick = new CheckBoxBrick(title);
    // Without a variable there is no binding, and the box simply keeps its own state.
    return {variable ? std::make_shared<CheckBoxBrickBinding>(brick, variable) : nullptr, brick};
}

ButtonStateValueCheckbox::ButtonStateValueCheckbox(const QString &title, std::shared_ptr<ReadWriteVariableType<int>> variable)
    : title(title), variable(std::move(variable))
{
}

std::pair<BindingPtr, QWidget *> ButtonStateValueCheckbox::buildLeaf() const
{
    auto *brick = new ButtonStateValueCheckBoxBrick;
    brick->setText(title);
    brick->regular();
    // The binding is typed on int rather than bool so that the variable can hold the mixed state.
    return {variable ? std::make_shared<ButtonStateValueCheckBoxBrickBinding>(brick, variable) : nullptr, brick};
}

RadioButton::RadioButton(const QString &title, std::shared_ptr<ReadWriteVariableType<bool>> variable)
    : title(title), variable(std::move(variable))
{
}

// A Bool variable turns off only the buttons bound to it, so exclusivity among several Bool
// buttons must come from their variables.
std::pair<BindingPtr, QWidget *> RadioButton::buildLeaf() const
{
    auto *brick = new RadioButtonBrick(title);
    return {variable ? std::make_shared<RadioButtonBrickBinding>(brick, variable) : nullptr, brick};
}

} // namespace BuildDirectivesNamespace

} // namespace varnelle
