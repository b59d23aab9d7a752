#pragma once

#include <QLineEdit>
#include <QPointer>

#include <functional>
#include <optional>

namespace varnelle {

class IntegerValidatingNumberFormatter;

// A field for whole numbers: the up and down arrow keys step the value within the formatter's bounds,
// and Return, edits and loss of focus can all report through one closure.
class IntegerTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit IntegerTextField(QWidget *parent = nullptr);

    // Keeps a new formatter with these bounds as numberFormatter (it does not become the field's validator).
    virtual void installFormatter(std::optional<qint64> min, std::optional<qint64> max);

    bool callsReturnKeyFunctionOnResigningFirstResponder() const { return m_callsOnResign; }
    void setCallsReturnKeyFunctionOnResigningFirstResponder(bool on) { m_callsOnResign = on; }
    bool callsReturnKeyFunctionOnTextHasChanged() const { return m_callsOnChange; }
    void setCallsReturnKeyFunctionOnTextHasChanged(bool on) { m_callsOnChange = on; }
    IntegerValidatingNumberFormatter *numberFormatter() const { return m_numberFormatter; }
    void setNumberFormatter(IntegerValidatingNumberFormatter *formatter) { m_numberFormatter = formatter; }
    const std::function<void()> &returnKeyActionFunction() const { return m_returnKeyActionFunction; }
    void setReturnKeyActionFunction(std::function<void()> f) { m_returnKeyActionFunction = std::move(f); }

    // The field's whole number (0 for a text that is none).
    qint64 integerValue() const;
    void setIntegerValue(qint64 value);

    virtual void controlTextDidChange();
    // One up, unless at the maximum; false (nothing done) without a formatter or a maximum.
    virtual bool increment();
    // One down, unless at the minimum; false without a formatter or a minimum.
    virtual bool decrement();
    // Return: false when there is no return function (the key is left to the field); otherwise raises a
    // value below the minimum to the minimum, calls the function and answers true.
    virtual bool insertNewline();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool m_callsOnResign = false;
    bool m_callsOnChange = false;
    QPointer<IntegerValidatingNumberFormatter> m_numberFormatter;
    std::function<void()> m_returnKeyActionFunction;
};

} // namespace varnelle
