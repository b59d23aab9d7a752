/*
 * Keeps a whole number as the text of a line edit and reports changes through one closure.
 * keyPressEvent() hands the arrow keys and Return to increment(), decrement() and insertNewline();
 * when one answers false, the key goes on to QLineEdit. The bounds are read from the formatter at
 * each step, and it is held weakly, so each use checks that it still exists.
 */
#include "shell/controls/IntegerTextField.h"

#include "shell/controls/IntegerValidatingNumberFormatter.h"

#include <QKeyEvent>

namespace varnelle {

IntegerTextField::IntegerTextField(QWidget *parent) : QLineEdit(parent)
{
    // textEdited comes from the user's edits only, not from setText(), so setIntegerValue() stays
    // silent and the arrow steps call the closure themselves.
    connect(this, &QLineEdit::textEdited, this, [this] { controlTextDidChange(); });
}

void IntegerTextField::installFormatter(std::optional<qint64> min, std::optional<qint64> max)
{
    auto *formatter = new IntegerValidatingNumberFormatter(this);
    formatter->setMaximum(max);
    // An empty `min` replaces the formatter's default of 0, leaving no minimum, and decrement()
    // then answers false.
    formatter->setMinimum(min);
    m_numberFormatter = formatter;
}

qint64 IntegerTextField::integerValue() const
{
    return text().trimmed().toLongLong();
}

void IntegerTextField::setIntegerValue(qint64 value)
{
    setText(QString::number(value));
}

void IntegerTextField::controlTextDidChange()
{
    if (m_callsOnChange && m_returnKeyActionFunction)
        m_returnKeyActionFunction();
}

bool IntegerTextField::increment()
{
    if (!m_numberFormatter || !m_numberFormatter->maximum())
        return false;
    const qint64 value = integerValue();
    // With a maximum of 10, 9 becomes 10 and is reported; at 10 nothing changes, yet the key still
    // counts as handled.
    if (value < *m_numberFormatter->maximum()) {
        setIntegerValue(value + 1);
        if (m_callsOnChange && m_returnKeyActionFunction)
            m_returnKeyActionFunction();
    }
    return true;
}

bool IntegerTextField::decrement()
{
    if (!m_numberFormatter || !m_numberFormatter->minimum())
        return false;
    const qint64 value = integerValue();
    if (value > *m_numberFormatter->minimum()) {
        setIntegerValue(value - 1);
        if (m_callsOnChange && m_returnKeyActionFunction)
            m_returnKeyActionFunction();
    }
    return true;
}

bool IntegerTextField::insertNewline()
{
    if (!m_returnKeyActionFunction)
        return false;
    // Typing can leave a value below the minimum, so it is raised before the closure reads it:
    // with a minimum of 5, a typed 3 becomes 5.
    if (m_numberFormatter && m_numberFormatter->minimum() && integerValue() < *m_numberFormatter->minimum())
        setIntegerValue(*m_numberFormatter->minimum());
    m_returnKeyActionFunction();
    return true;
}

void IntegerTextField::keyPressEvent(QKeyEvent *event)
{
    bool handled = false;
    // Keys of the numeric keypad carry KeypadModifier, so its Enter needs the second test.
    // Combinations with Shift or Ctrl stay with QLineEdit.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        switch (event->key()) {
        case Qt::Key_Up:
            handled = increment();
            break;
        case Qt::Key_Down:
            handled = decrement();
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            handled = insertNewline();
            break;
        default:
            break;
        }
    }
    if (handled)
        event->accept();
    else
        QLineEdit::keyPressEvent(event);
}

void IntegerTextField::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // Unlike Return, leaving the field does not raise the value, so the closure may read one below
    // the minimum.
    if (m_callsOnResign && m_returnKeyActionFunction)
        m_returnKeyActionFunction();
}

} // namespace varnelle
