/*
 * Keeps a line edit in step with a number owned by a model. Arrow keys and the stepper both go
 * through doCommandBySelector, which checks the limits before step writes, while typed text goes
 * through commitTypedText when editing ends. Both paths finish in refresh, which shows what the
 * model now holds.
 */
#include "views/controls/NumericTextFieldWithArrowKeySupport.h"

#include "views/controls/OVStepper.h"

#include <QKeyEvent>

namespace varnelle {

NumericTextFieldWithArrowKeySupport::NumericTextFieldWithArrowKeySupport(QWidget *parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::editingFinished, this, [this] { commitTypedText(); });
}

void NumericTextFieldWithArrowKeySupport::setNumberFormatter(std::optional<NumberFormatterLimits> limits)
{
    m_limits = limits;
}

void NumericTextFieldWithArrowKeySupport::setValueBinding(NumericValueBinding binding)
{
    m_binding = std::move(binding);
    refresh();
}

void NumericTextFieldWithArrowKeySupport::setAssociatedStepper(OVStepper *stepper)
{
    m_stepper = stepper;
}

void NumericTextFieldWithArrowKeySupport::awakeFromNib()
{
    if (m_stepper)
        m_stepper->setAssociatedNumericTextField(this);
    refresh();
}

std::optional<qint64> NumericTextFieldWithArrowKeySupport::currentInteger() const
{
    if (!m_binding)
        return std::nullopt;
    const QVariant value = m_binding.read();
    // Only numbers step; a text value is left alone.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Long:
    case QMetaType::Short:
        // A fractional value becomes a whole number here, so stepping it writes a whole number
        // back.
        return value.toLongLong();
    default:
        return std::nullopt;
    }
}

void NumericTextFieldWithArrowKeySupport::step(int delta)
{
    // Starts from the bound value, not the text: with 5 bound and 40 typed but not committed, an
    // up step writes 6. Limits are not checked here, so callers that need them go through
    // doCommandBySelector.
    const std::optional<qint64> current = currentInteger();
    if (!current)
        return;
    m_binding.write(QVariant::fromValue(*current + delta));
    refresh();
    emit valueStepped();
}

bool NumericTextFieldWithArrowKeySupport::doCommandBySelector(Command command)
{
    if (command == Command::other)
        return false;
    if (!m_limits)
        return true;
    const std::optional<qint64> current = currentInteger();
    if (!current)
        return true;
    // Each direction checks its own limit only, so a value of 12 above a maximum of 10 can still
    // be stepped down.
    if (command == Command::moveUp && (!m_limits->maximum || *current < *m_limits->maximum))
        incrementIntegerValue();
    else if (command == Command::moveDown && (!m_limits->minimum || *m_limits->minimum < *current))
        decrementIntegerValue();
    return true;
}

void NumericTextFieldWithArrowKeySupport::keyPressEvent(QKeyEvent *event)
{
    const Command command = event->key() == Qt::Key_Up     ? Command::moveUp
                            : event->key() == Qt::Key_Down ? Command::moveDown
                                                           : Command::other;
    // The keypad modifier is let through because Qt also sets it for arrow keys on macOS. With
    // Shift or another modifier the key goes to the line edit.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (doCommandBySelector(command)) {
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void NumericTextFieldWithArrowKeySupport::commitTypedText()
{
    if (!m_binding)
        return;
    bool ok = false;
    const qint64 typed = text().trimmed().toLongLong(&ok);
    // Text that is empty, not a whole number, too large for 64 bits or outside the limits is not
    // written or clamped. With limits 1 to 10, typing 12 brings the bound value back through
    // refresh.
    const bool inLimits = ok && (!m_limits || ((!m_limits->minimum || typed >= *m_limits->minimum)
                                               && (!m_limits->maximum || typed <= *m_limits->maximum)));
    if (inLimits)
        m_binding.write(QVariant::fromValue(typed));
    refresh();
}

void NumericTextFieldWithArrowKeySupport::refresh()
{
    // setText does not emit editingFinished, so refreshing from commitTypedText does not start
    // another commit.
    if (m_binding)
        setText(m_binding.read().toString());
    if (m_stepper)
        m_stepper->update();
}

} // namespace varnelle
