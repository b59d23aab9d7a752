/*
 * Tests dates against two limits, the start of 1972 and the present moment, and builds the
 * matching warnings. The component overloads first convert to a Date through dateFromComponents
 * and then use the same tests as the Date overloads. Testing and warning are separate: no test
 * shows an alert, so the caller decides when to.
 */
#include "core/processing/DateChecker.h"

#include "bricks/variables/UserDefaultsVariable.h"
#include "core/model/DataModel.h"
#include "platform/AppText.h"
#include "platform/BuildSettings.h"
#include "shell/controls/AlertPresenter.h"
#include "shell/time/DateOperations.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QUrl>

namespace varnelle {

DateChecker &DateChecker::shared()
{
    static DateChecker *const checker = new DateChecker;
    return *checker;
}

DateChecker::DateChecker() : m_date1972(dateFromComponents(1972, 1, 1, 0, 0, 0)) {}

Date DateChecker::dateFromComponents(int year, int month, int day, int hour, int minute, int second)
{
    // The wall-clock time the numbers name, on their calendar day: counting seconds from midnight instead
    // would move every time after a daylight-saving change by its size (12:00 on the day the clocks go
    // forward would be tested as 13:00). Numbers beyond their range carry into the next larger one.
    const qint64 secondsOfDay = qint64(hour) * 3600 + qint64(minute) * 60 + second;
    // Division rounded down, so that negative times borrow a day: second -1 gives extraDays -1 and
    // timeOfDay 86399, which is 23:59:59 the day before. Hour 24 gives extraDays 1 and timeOfDay
    // 0.
    const qint64 extraDays = secondsOfDay >= 0 ? secondsOfDay / 86400 : -((-secondsOfDay + 86399) / 86400);
    const int timeOfDay = int(secondsOfDay - extraDays * 86400);
    // Months are added to 1 January before the days, so excess days carry over: month 2, day 31 of
    // 2021 is 1 February plus 30 days, or 3 March.
    const QDate calendarDay = QDate(year, 1, 1).addMonths(month - 1).addDays(day - 1 + extraDays);
    // Failure is not reported separately: numbers that give no valid day, such as year 0, come
    // back as distantPast.
    if (!calendarDay.isValid())
        return Date::distantPast();
    const std::optional<Date> local = date(calendarDay.year(), calendarDay.month(), calendarDay.day(),
                                           timeOfDay / 3600, timeOfDay / 60 % 60, timeOfDay % 60);
    return local ? *local : Date::distantPast();
}

bool DateChecker::isBefore1972(int year, int month, int day, int hour, int minute, int second) const
{
    return isBefore1972(dateFromComponents(year, month, day, hour, minute, second));
}

bool DateChecker::isFutureDate(int year, int month, int day, int hour, int minute, int second) const
{
    return isInTheFuture(dateFromComponents(year, month, day, hour, minute, second));
}

bool DateChecker::isBefore1972(Date date) const
{
    // The mode is read at each call, so a change takes effect without recreating the checker; the
    // limit itself stays fixed.
    return DataModel::shared().ninteenSeventyTwoMode().value() == 1 && date < m_date1972;
}

bool DateChecker::isInTheFuture(Date date) const
{
    return date > Date::now();
}

bool DateChecker::isProblematic(Date date) const
{
    // With the mode off, only the future test can still make a date problematic.
    return isBefore1972(date) || isInTheFuture(date);
}

QString DateChecker::before1972HelpAddress()
{
    // No slash is inserted between the two parts, so the base address must bring its own.
    return QString::fromUtf8(build::webPageUrl) + QStringLiteral("troubleshooting/dates-before-1972");
}

AlertPresenter::Alert DateChecker::before1972Alert()
{
    AlertPresenter::Alert alert;
    alert.title = localized("The date that you have selected is before the 1st of January 1972.");
    alert.text = localized("This can cause problems on Unix-based operating systems and file systems and the dates may not "
                           "'stick' or they might not be modified at all.");
    alert.buttons = {localized("OK")};
    alert.helpUrl = QUrl(before1972HelpAddress());
    return alert;
}

void DateChecker::showBefore1972Alert() const
{
    AlertPresenter::presentLater(before1972Alert());
}

void DateChecker::showInTheFutureAlert() const
{
    AlertPresenter::Alert alert;
    alert.title = localized("The date that you have selected is in the future.");
    alert.text = localized("macOS does not allow file system dates to be set to a future date.");
    alert.buttons = {localized("OK")};
    AlertPresenter::presentLater(alert);
}

} // namespace varnelle
