/*
 * Judges the whole text after each edit: validate() turns a refusal by isPartialStringValid() into
 * Invalid, which keeps the edit out of the field, and an empty text into Intermediate. The minimum
 * is left out because a number starts small: with a minimum of 10, "1" must pass before "12" can
 * be typed.
 */
#include "shell/controls/IntegerValidatingNumberFormatter.h"

namespace varnelle {

IntegerValidatingNumberFormatter::IntegerValidatingNumberFormatter(QObject *parent) : QValidator(parent) {}

bool IntegerValidatingNumberFormatter::isPartialStringValid(const QString &text) const
{
    if (text.isEmpty())
        return true;
    qsizetype digitsStart = 0;
    if (text.front() == QLatin1Char('+') || text.front() == QLatin1Char('-'))
        digitsStart = 1;
    if (digitsStart == text.size())
        return false; // a sign alone is no number
    // Checked by hand because toLongLong() would also accept surrounding spaces.
    for (qsizetype i = digitsStart; i < text.size(); ++i)
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9'))
            return false;
    bool fits = false;
    const qint64 value = text.toLongLong(&fits, 10);
    if (!fits)
        return false;
    return !m_maximum || value <= *m_maximum;
}

QValidator::State IntegerValidatingNumberFormatter::validate(QString &input, int &) const
{
    if (!isPartialStringValid(input))
        return Invalid;
    return input.isEmpty() ? Intermediate : Acceptable;
}

} // namespace varnelle
