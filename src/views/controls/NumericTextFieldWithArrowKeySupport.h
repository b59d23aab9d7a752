#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QVariant>

#include <functional>
#include <optional>

namespace varnelle {

class OVStepper;

// The limits of a field's number formatter; either may be absent.
struct NumberFormatterLimits {
    std::optional<qint64> minimum;
    std::optional<qint64> maximum;
};

// The value a field shows and steps: read and written through the model that owns it.
struct NumericValueBinding {
    std::function<QVariant()> read;
    std::function<void(const QVariant &)> write;
    explicit operator bool() const { return read && write; }
};

// A number field whose up and down arrow keys step its bound value by one within its formatter's
// limits (an absent limit does not stop the arrows), with an optional stepper beside it that steps
// the same value. Typing is checked by the formatter alone.
class NumericTextFieldWithArrowKeySupport : public QLineEdit {
    Q_OBJECT
public:
    enum class Command { moveUp, moveDown, other };

    explicit NumericTextFieldWithArrowKeySupport(QWidget *parent = nullptr);

    // Without a number formatter the arrows are taken and change nothing.
    void setNumberFormatter(std::optional<NumberFormatterLimits> limits);
    const std::optional<NumberFormatterLimits> &numberFormatter() const { return m_limits; }
    void setValueBinding(NumericValueBinding binding);
    void setAssociatedStepper(OVStepper *stepper);
    OVStepper *associatedStepper() const { return m_stepper; }
    // Joins the stepper to the field's value and limits; call once the parts are set.
    void awakeFromNib();

    void incrementIntegerValue() { step(+1); }
    void decrementIntegerValue() { step(-1); }
    // True when the command was the field's (the arrows), whether or not the value changed.
    bool doCommandBySelector(Command command);
    // Shows the bound value again (after the model changed it elsewhere).
    void refresh();

signals:
    void valueStepped();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void step(int delta);
    void commitTypedText();
    std::optional<qint64> currentInteger() const;

    std::optional<NumberFormatterLimits> m_limits;
    NumericValueBinding m_binding;
    QPointer<OVStepper> m_stepper;
};

} // namespace varnelle
