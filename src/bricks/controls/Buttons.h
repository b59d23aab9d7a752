#pragma once

// The button family of bricks: push button, two check boxes, radio button and switch. Each reports user
// changes through one stored closure; check boxes and radio buttons bind to variables in both directions,
// and leaf directives make them inside a directive tree.

#include "bricks/controls/BrickSupport.h"

#include <QCheckBox>
#include <QIcon>
#include <QPushButton>
#include <QRadioButton>

namespace varnelle {

class PushButtonBrick : public QPushButton, public BrickType {
    Q_OBJECT
public:
    explicit PushButtonBrick(QWidget *parent = nullptr);
    PushButtonBrick(const std::optional<QString> &title, std::function<void()> action);

    const std::function<void()> &buttonPressFunction() const { return m_buttonPressFunction; }
    void setButtonPressFunction(std::function<void()> f) { m_buttonPressFunction = std::move(f); }
    bool internalCanBecomeKeyView() const { return m_internalCanBecomeKeyView; }
    // The button never takes the keyboard focus; any other push button can, whatever the desktop says.
    void setCannotBecomeKeyView();
    bool canBecomeKeyView() const { return m_internalCanBecomeKeyView; }

    PushButtonBrick *small() override;
    PushButtonBrick *mini() override;
    PushButtonBrick *regular();
    // Return presses the button; Escape presses the cancel button.
    PushButtonBrick *makeOkButton();
    PushButtonBrick *makeCancelButton();
    // The round "?" button.
    PushButtonBrick *makeHelpButton();
    bool isHelpButton() const { return m_isHelpButton; }
    void buttonPressedCallBack();

private:
    std::function<void()> m_buttonPressFunction;
    bool m_internalCanBecomeKeyView = true;
    bool m_isHelpButton = false;
};

class CheckBoxBrick : public QCheckBox, public BrickType {
    Q_OBJECT
public:
    explicit CheckBoxBrick(QWidget *parent = nullptr);
    CheckBoxBrick(const QString &title, std::function<void(bool)> action = {});

    const std::function<void(bool)> &checkboxChangeFunc() const { return m_checkboxChangeFunc; }
    void setCheckboxChangeFunc(std::function<void(bool)> f) { m_checkboxChangeFunc = std::move(f); }
    void actionMethod();
    CheckBoxBrick *small() override;
    CheckBoxBrick *mini() override;
    std::shared_ptr<class CheckBoxBrickBinding> bind(std::shared_ptr<ReadWriteVariableType<bool>> variable);

private:
    std::function<void(bool)> m_checkboxChangeFunc;
};

// A check box bound to a control state: on 1, off 0, mixed -1.
class ButtonStateValueCheckBoxBrick : public QCheckBox, public BrickType {
    Q_OBJECT
public:
    static constexpr int on = 1;
    static constexpr int off = 0;
    static constexpr int mixed = -1;

    explicit ButtonStateValueCheckBoxBrick(QWidget *parent = nullptr);
    const std::function<void(bool)> &checkboxChangeFunc() const { return m_checkboxChangeFunc; }
    void setCheckboxChangeFunc(std::function<void(bool)> f) { m_checkboxChangeFunc = std::move(f); }
    void setStateValue(int state);
    int stateValue() const;
    void actionMethod();
    ButtonStateValueCheckBoxBrick *small() override;
    ButtonStateValueCheckBoxBrick *mini() override;
    ButtonStateValueCheckBoxBrick *regular();

protected:
    void nextCheckState() override;

private:
    std::function<void(bool)> m_checkboxChangeFunc;
};

// A radio button that its binding drives: a click always leaves it on, and its group is the set of
// buttons bound to one variable.
class RadioButtonBrick : public QRadioButton, public BrickType {
    Q_OBJECT
public:
    explicit RadioButtonBrick(QWidget *parent = nullptr);
    explicit RadioButtonBrick(const QString &title);
    const std::function<void(bool)> &radioButtonChangeFunc() const { return m_radioButtonChangeFunc; }
    void setRadioButtonChangeFunc(std::function<void(bool)> f) { m_radioButtonChangeFunc = std::move(f); }
    void actionMethod();
    RadioButtonBrick *small() override;
    RadioButtonBrick *mini() override;

protected:
    void nextCheckState() override;

private:
    std::function<void(bool)> m_radioButtonChangeFunc;
};

class SwitchBrick : public QCheckBox, public BrickType {
    Q_OBJECT
public:
    explicit SwitchBrick(QWidget *parent = nullptr);
    const std::function<void(bool)> &checkBoxChangeFunc() const { return m_checkBoxChangeFunc; }
    void setCheckBoxChangeFunc(std::function<void(bool)> f) { m_checkBoxChangeFunc = std::move(f); }
    void buttonPressedCallBack();
    SwitchBrick *small() override;
    SwitchBrick *mini() override;
    SwitchBrick *regular();

private:
    std::function<void(bool)> m_checkBoxChangeFunc;
};

// ---------------------------------------------------------------------------------------------------------
// Bindings

// Joins a check box (or a Bool radio button) and a Bool variable: the box shows the variable, a click
// stores the box's state.
template <class Brick> class BoolButtonBinding : public BrickBinding<Brick, bool> {
public:
    using BrickBinding<Brick, bool>::BrickBinding;
    std::shared_ptr<Binding> activate() override
    {
        auto self = this->self();
        if (this->m_variable)
            this->m_variable->addHotListener([self](const bool &value) {
                if (Brick *brick = self->brick())
                    brick->setChecked(value);
            });
        if (Brick *brick = this->brick())
            setChangeFunc(brick, [self](bool on) {
                if (auto variable = self->variable())
                    variable->setValue(on);
            });
        return self;
    }

private:
    static void setChangeFunc(CheckBoxBrick *brick, std::function<void(bool)> f) { brick->setCheckboxChangeFunc(std::move(f)); }
    static void setChangeFunc(RadioButtonBrick *brick, std::function<void(bool)> f)
    {
        brick->setRadioButtonChangeFunc(std::move(f));
    }
};

class CheckBoxBrickBinding : public BoolButtonBinding<CheckBoxBrick> {
public:
    using BoolButtonBinding<CheckBoxBrick>::BoolButtonBinding;
};

class RadioButtonBrickBinding : public BoolButtonBinding<RadioButtonBrick> {
public:
    using BoolButtonBinding<RadioButtonBrick>::BoolButtonBinding;
};

class ButtonStateValueCheckBoxBrickBinding : public BrickBinding<ButtonStateValueCheckBoxBrick, int> {
public:
    using BrickBinding::BrickBinding;
    std::shared_ptr<Binding> activate() override;
};

// A radio button standing for one value of a variable: on while the variable holds it, and a click
// stores it. Several such buttons on one variable form a group.
template <typename T> class RadioButtonValueBinding : public BrickBinding<RadioButtonBrick, T> {
public:
    RadioButtonValueBinding(RadioButtonBrick *brick, std::shared_ptr<ReadWriteVariableType<T>> variable, T value)
        : BrickBinding<RadioButtonBrick, T>(brick, std::move(variable)), m_value(std::move(value))
    {
    }
    const T &value() const { return m_value; }

    std::shared_ptr<Binding> activate() override
    {
        auto self = std::static_pointer_cast<RadioButtonValueBinding<T>>(this->shared_from_this());
        if (RadioButtonBrick *brick = this->brick())
            brick->setRadioButtonChangeFunc([self](bool) {
                if (auto variable = self->variable())
                    variable->setValue(self->m_value);
            });
        if (this->m_variable)
            this->m_variable->addHotListener([self](const T &current) {
                if (RadioButtonBrick *brick = self->brick())
                    brick->setChecked(current == self->m_value);
            });
        return self;
    }

private:
    T m_value;
};

template <typename E> using RadioButtonEnumBinding = RadioButtonValueBinding<E>;
using RadioButtonStringBinding = RadioButtonValueBinding<QString>;

// ---------------------------------------------------------------------------------------------------------
// Leaf directives

namespace BuildDirectivesNamespace {

class PushButton : public LeafDirective<PushButton, PushButtonBrick> {
public:
    explicit PushButton(const QString &title);
    struct HelpButton {};
    explicit PushButton(HelpButton asHelpButton);
    explicit PushButton(const QIcon &image);
    PushButton(std::optional<QString> title, std::optional<QIcon> image, bool asHelpButton);
    // A copy whose built button runs the closure when pressed.
    PushButton onClick(std::function<void()> closure) const;
    std::pair<BindingPtr, QWidget *> buildLeaf() const override;

    std::optional<QString> title;
    std::optional<QIcon> image;
    bool asHelpButton = false;
};

class Checkbox : public LeafDirective<Checkbox, CheckBoxBrick, CheckBoxBrickBinding> {
public:
    Checkbox(const QString &title, std::shared_ptr<ReadWriteVariableType<bool>> variable = nullptr);
    std::pair<BindingPtr, QWidget *> buildLeaf() const override;

    QString title;
    std::shared_ptr<ReadWriteVariableType<bool>> variable;
};

class ButtonStateValueCheckbox
    : public LeafDirective<ButtonStateValueCheckbox, ButtonStateValueCheckBoxBrick, ButtonStateValueCheckBoxBrickBinding> {
public:
    ButtonStateValueCheckbox(const QString &title, std::shared_ptr<ReadWriteVariableType<int>> variable = nullptr);
    std::pair<BindingPtr, QWidget *> buildLeaf() const override;

    QString title;
    std::shared_ptr<ReadWriteVariableType<int>> variable;
};

class RadioButton : public LeafDirective<RadioButton, RadioButtonBrick, RadioButtonBrickBinding> {
public:
    RadioButton(const QString &title, std::shared_ptr<ReadWriteVariableType<bool>> variable = nullptr);
    std::pair<BindingPtr, QWidget *> buildLeaf() const override;

    QString title;
    std::shared_ptr<ReadWriteVariableType<bool>> variable;
};

// A radio button for one value of a variable; variable and value are both required.
template <typename T>
class ValueRadioButton : public LeafDirective<ValueRadioButton<T>, RadioButtonBrick, RadioButtonValueBinding<T>> {
public:
    ValueRadioButton(std::optional<QString> title, std::shared_ptr<ReadWriteVariableType<T>> variable,
                     std::optional<T> value)
        : title(std::move(title)), variable(std::move(variable)), value(std::move(value))
    {
    }
    std::pair<BindingPtr, QWidget *> buildLeaf() const override
    {
        if (!variable || !value)
            qFatal("a value radio button needs a variable and a value");
        auto *brick = new RadioButtonBrick(title.value_or(QString()));
        brick->setRadioButtonChangeFunc([](bool) {});
        return {std::make_shared<RadioButtonValueBinding<T>>(brick, variable, *value), brick};
    }

    std::optional<QString> title;
    std::shared_ptr<ReadWriteVariableType<T>> variable;
    std::optional<T> value;
};

template <typename E> using EnumRadioButton = ValueRadioButton<E>;
using StringRadioButton = ValueRadioButton<QString>;

} // namespace BuildDirectivesNamespace

} // namespace varnelle
