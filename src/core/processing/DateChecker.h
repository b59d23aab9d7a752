#pragma once

#include "platform/Date.h"
#include "shell/controls/AlertPresenter.h"

namespace varnelle {

// Whether a date the user chose lies before 1 January 1972 (only while the before-1972 mode is on) or in
// the future, and the warnings for both. The tests may run on any thread; the warnings are queued to the
// main thread and return at once.
class DateChecker {
public:
    static DateChecker &shared();

    // 1972-01-01 00:00:00 in the time zone the checker was created in.
    Date date1972() const { return m_date1972; }

    // The moment the components name as a wall-clock time in local time, leniently (month 13 is January of
    // the next year, day 0 the last day of the month before, hour 24 midnight of the next day), as the
    // platform calendar does; a time the clocks skip moves forward by the size of the gap.
    static Date dateFromComponents(int year, int month, int day, int hour, int minute, int second);

    bool isBefore1972(int year, int month, int day, int hour, int minute, int second) const;
    bool isFutureDate(int year, int month, int day, int hour, int minute, int second) const;
    // True only while the before-1972 mode is on and the date is strictly earlier than date1972().
    bool isBefore1972(Date date) const;
    // Strictly later than the current instant, read at each call.
    bool isInTheFuture(Date date) const;
    bool isProblematic(Date date) const;

    void showBefore1972Alert() const;
    // The before-1972 warning as it is shown.
    static AlertPresenter::Alert before1972Alert();
    void showInTheFutureAlert() const;

    // The troubleshooting page the before-1972 warning's help button opens.
    static QString before1972HelpAddress();

private:
    DateChecker();
    Date m_date1972;
};

} // namespace varnelle
