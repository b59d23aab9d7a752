/*
 * Turns a Date into display text in two steps: the constructor settles the locale and the pattern
 * once, then string() and utcString() shift the moment to local time or UTC and hand both stored
 * values to QLocale.
 */
#include "metadata/dates/DisplayDateFormatter.h"

#include <QDateTime>

namespace varnelle {

namespace {

QLocale displayLocale(DisplayDateFormatter::Language language, const QLocale &userLocale)
{
    if (language == DisplayDateFormatter::Language::userLanguage) {
        // Regions are dropped for the supported languages: a Swiss German locale becomes German
        // for Germany. Others, say Spanish, leave the switch and get US English below.
        switch (userLocale.language()) {
        case QLocale::French:
            return QLocale(QLocale::French, QLocale::France);
        case QLocale::German:
            return QLocale(QLocale::German, QLocale::Germany);
        default:
            break;
        }
    }
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

} // namespace

DisplayDateFormatter::DisplayDateFormatter(Language language, Layout layout, const QLocale &userLocale)
    : m_locale(displayLocale(language, userLocale)), m_format(format(layout))
{
}

QString DisplayDateFormatter::format(Layout layout)
{
    return layout == Layout::twoLines ? QStringLiteral("d MMM yyyy\nHH:mm:ss") : QStringLiteral("d MMM yyyy HH:mm:ss");
}

QString DisplayDateFormatter::string(Date date) const
{
    return m_locale.toString(date.toQDateTime().toLocalTime(), m_format);
}

QString DisplayDateFormatter::utcString(Date date) const
{
    return m_locale.toString(date.toQDateTime().toUTC(), m_format);
}

} // namespace varnelle
