#pragma once

#include "platform/Date.h"

#include <QLocale>
#include <QString>

namespace varnelle {

// The one way a date is written for people to read: the day, the abbreviated month and the year, then the
// 24-hour time with seconds, in the local time zone ("5 Mar 2021 14:05:09"). Table cells put the time on
// a line of its own. Configured once; safe for concurrent calls.
class DisplayDateFormatter {
public:
    enum class Language {
        english,      // values read from files: English month names whatever the user's language
        userLanguage, // values an action computes: French or German month names for those languages, else English
    };
    enum class Layout { oneLine, twoLines };

    DisplayDateFormatter(Language language, Layout layout, const QLocale &userLocale = QLocale());
    QString string(Date date) const;
    // The same text of the date's wall clock in UTC: an embedded date read and shown in one zone appears as stored.
    QString utcString(Date date) const;
    const QLocale &locale() const { return m_locale; }
    static QString format(Layout layout);

private:
    QLocale m_locale;
    QString m_format;
};

} // namespace varnelle
