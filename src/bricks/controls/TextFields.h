#pragma once

// Editable text: SmartTextField reports typing, Return, Tab, Shift-Tab and the arrow keys through
// closures and can draw its own border; the bindings join it (or the whole-number field) to a variable.

#include "bricks/controls/BrickSupport.h"
#include "bricks/variables/StraightVariable.h"
#include "shell/controls/IntegerTextField.h"
#include "shell/controls/IntegerValidatingNumberFormatter.h"

#include <QColor>
#include <QLineEdit>

namespace varnelle {

class TextFieldBinding;
class IntegerTextFieldBinding;

class SmartTextField : public QLineEdit, public BrickType {
    Q_OBJECT
public:
    explicit SmartTextField(QWidget *parent = nullptr);

    std::optional<QColor> borderColor() const { return m_borderColor; }
    void setBorderColor(std::optional<QColor> color)
    {
        m_borderColor = color;
        update();
    }
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width) { m_borderWidth = width; }
    std::function<void(const QString &)> textChangedAction;
    // The commit function: Return, and optionally leaving the field or typing.
    std::function<void()> returnKeyActionFunction;
    std::function<bool()> backTabBehaviour;
    std::function<bool()> upArrowBehaviour;
    std::function<bool()> downArrowBehaviour;
    std::function<bool()> tabBehaviour;
    bool callsReturnKeyFunctionOnResigningFirstResponder = false;
    bool callsReturnKeyFunctionOnTextHasChanged = false;

    void controlTextDidChange();
    SmartTextField *bezeled();
    SmartTextField *small() override;
    SmartTextField *mini() override;
    std::shared_ptr<TextFieldBinding> bind(std::shared_ptr<ReadWriteVariableType<QString>> variable);
    // The rectangle the extra border is stroked along.
    QRectF borderStrokeRect() const;

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool handleClipboardShortcut(QKeyEvent *event, bool perform);

    std::optional<QColor> m_borderColor;
    double m_borderWidth = 1.0;
};

// The field writes its whole text into the variable at every change, on Return and when editing ends;
// the variable's value is written back into the field unless the field already shows it, so typing
// keeps its cursor and its undo history.
class TextFieldBinding : public BrickBinding<SmartTextField, QString> {
public:
    using BrickBinding::BrickBinding;
    std::shared_ptr<Binding> activate() override;
};

// As TextFieldBinding for whole numbers. While the field is being edited, a value that the text already
// stands for ("-" or "" for 0, "12a" for 12) leaves the text alone; once editing ends the field shows
// the number in its plain form.
class IntegerTextFieldBinding : public BrickBinding<IntegerTextField, qint64> {
public:
    using BrickBinding::BrickBinding;
    std::shared_ptr<Binding> activate() override;
};

std::shared_ptr<IntegerTextFieldBinding> bind(IntegerTextField *field, std::shared_ptr<ReadWriteVariableType<qint64>> variable);

namespace BuildDirectivesNamespace {

class StringInputField : public LeafDirective<StringInputField, SmartTextField, TextFieldBinding> {
public:
    explicit StringInputField(std::shared_ptr<ReadWriteVariableType<QString>> string) : string(std::move(string)) {}
    std::pair<BindingPtr, QWidget *> buildLeaf() const override;
    std::shared_ptr<ReadWriteVariableType<QString>> string;
};

class IntegerInputField : public LeafDirective<IntegerInputField, IntegerTextField, IntegerTextFieldBinding> {
public:
    explicit IntegerInputField(std::shared_ptr<ReadWriteVariableType<qint64>> variable) : string(std::move(variable)) {}
    std::pair<BindingPtr, QWidget *> buildLeaf() const override;
    std::shared_ptr<ReadWriteVariableType<qint64>> string;
};

} // namespace BuildDirectivesNamespace

} // namespace varnelle
