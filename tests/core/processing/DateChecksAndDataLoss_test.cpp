#include "../CoreTestHelpers.h"

#include "bricks/variables/UserDefaultsVariable.h"
#include "core/model/DataModel.h"
#include "core/processing/DataLossAlert.h"
#include "core/processing/DateChecker.h"
#include "platform/defaults/UserDefaults.h"

#include "support/QtTestHelpers.h"
#include "support/ScriptedAlerts.h"

#include <QDateTime>
#include <QWidget>

#include <gtest/gtest.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {

struct BeforeMode {
    explicit BeforeMode(bool on) { DataModel::shared().ninteenSeventyTwoMode().setValue(on ? 1 : 0); }
    ~BeforeMode() { DataModel::shared().ninteenSeventyTwoMode().setValue(0); }
};

struct WindowedController : TestMainController {
    QWidget *mainWindowWidget() const override { return window; }
    QWidget *window = nullptr;
};

} // namespace

TEST(DateChecker, Before1972AndFuture)
{
    DateChecker &checker = DateChecker::shared();
    const Date lastSecondOf1971 = DateChecker::dateFromComponents(1971, 12, 31, 23, 59, 59);
    const Date firstOf1972 = DateChecker::dateFromComponents(1972, 1, 1, 0, 0, 0);
    EXPECT_EQ(firstOf1972, checker.date1972());
    {
        BeforeMode off(false);
        EXPECT_FALSE(checker.isBefore1972(lastSecondOf1971));
        EXPECT_FALSE(checker.isBefore1972(1971, 12, 31, 23, 59, 59));
        EXPECT_FALSE(checker.isProblematic(lastSecondOf1971));
    }
    {
        BeforeMode on(true);
        EXPECT_TRUE(checker.isBefore1972(lastSecondOf1971));
        EXPECT_TRUE(checker.isBefore1972(1971, 12, 31, 23, 59, 59));
        EXPECT_FALSE(checker.isBefore1972(firstOf1972));
        EXPECT_TRUE(checker.isProblematic(lastSecondOf1971));
    }
    // "Now" is read at each call: the instant read before the test is not in the future, now + 1 s is.
    const Date now = Date::now();
    EXPECT_FALSE(checker.isInTheFuture(now));
    EXPECT_TRUE(checker.isInTheFuture(Date::now().addingTimeInterval(1)));
    EXPECT_TRUE(checker.isProblematic(Date::now().addingTimeInterval(60)));
    const QDate tomorrow = QDate::currentDate().addDays(1);
    EXPECT_TRUE(checker.isFutureDate(tomorrow.year(), tomorrow.month(), tomorrow.day(), 0, 0, 0));
    // Components roll over as the calendar does: month 13 is January, day 0 the last of the month before.
    EXPECT_EQ(DateChecker::dateFromComponents(2020, 13, 1, 0, 0, 0), DateChecker::dateFromComponents(2021, 1, 1, 0, 0, 0));
    EXPECT_EQ(DateChecker::dateFromComponents(2021, 3, 0, 12, 0, 0), DateChecker::dateFromComponents(2021, 2, 28, 12, 0, 0));
}

// The numbers name a wall-clock time on their day, also on the days the clocks change, and carry over
// as the calendar does.
TEST(DateChecker, ComponentsNameTheWallClockTimeAlsoOnADayTheClocksChange)
{
    TimeZoneScope berlin("Europe/Berlin");
    struct Case {
        int year, month, day, hour, minute, second;
        const char *utc;
    };
    const Case cases[] = {
        {2024, 3, 31, 12, 0, 0, "2024-03-31T10:00:00Z"},  // summer time begins at 02:00
        {2024, 10, 27, 12, 0, 0, "2024-10-27T11:00:00Z"}, // summer time ends at 03:00
        {2024, 3, 31, 2, 30, 0, "2024-03-31T01:30:00Z"},  // skipped: moves forward by the hour lost
        {2024, 3, 30, 24, 0, 0, "2024-03-30T23:00:00Z"},  // hour 24: midnight of the next day
        {2024, 3, 30, 36, 0, 0, "2024-03-31T10:00:00Z"},  // carries into the day the clocks change
        {2024, 4, 0, 12, 0, 0, "2024-03-31T10:00:00Z"},   // day 0: the last day of the month before
        {2024, 3, 31, 11, 59, 60, "2024-03-31T10:00:00Z"},
    };
    for (const Case &c : cases) {
        const Date date = DateChecker::dateFromComponents(c.year, c.month, c.day, c.hour, c.minute, c.second);
        EXPECT_EQ(date.toQDateTime().toString(Qt::ISODate), QString::fromLatin1(c.utc))
            << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute << ":" << c.second;
    }
}

TEST(DateChecker, WarningsAreQueuedToTheMainThread)
{
    ScriptedAlerts alerts;
    DateChecker::shared().showInTheFutureAlert();
    DateChecker::shared().showBefore1972Alert();
    EXPECT_EQ(alerts.count(), 0); // both return before anything is shown
    ASSERT_TRUE(spinUntil([&] { return alerts.count() == 2; }));
    EXPECT_EQ(alerts.titles(), (QStringList{QStringLiteral("The date that you have selected is in the future."),
                                            QStringLiteral("The date that you have selected is before the 1st of January 1972.")}));
    EXPECT_EQ(alerts.alerts[0].text, QStringLiteral("macOS does not allow file system dates to be set to a future date."));
    EXPECT_FALSE(alerts.alerts[0].helpUrl.isValid());
    EXPECT_EQ(alerts.alerts[1].helpUrl.toString(), DateChecker::before1972HelpAddress());
}

// The question defaults to Stop; "don't show again" counts only with OK; no window, no question.
TEST(DataLossAlert, DefaultsToStopAndRemembersOnlyWithOk)
{
    const QString key = QString::fromLatin1(DataLossAlert::showDataLossWarningDialogKey);
    UserDefaults::standard().setValue(key, true);
    QWidget window;
    WindowedController controller;
    controller.window = &window;
    MainControllerInterface::setSharedInstance(&controller);
    ScriptedAlerts alerts;

    alerts.answer(1, true); // Stop, with the box ticked
    EXPECT_FALSE(DataLossAlert::shared().show());
    ASSERT_EQ(alerts.count(), 1);
    const AlertPresenter::Alert &asked = alerts.alerts[0];
    EXPECT_EQ(asked.buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("Stop")}));
    EXPECT_EQ(asked.defaultButton, 0) << "Return runs the change the user asked for";
    EXPECT_EQ(asked.escapeButton, 1);
    EXPECT_EQ(asked.style, AlertPresenter::Style::critical);
    EXPECT_FALSE(asked.suppressionText.isEmpty());
    EXPECT_EQ(alerts.parents[0], &window);
    EXPECT_TRUE(UserDefaults::standard().boolean(key).value_or(false));

    alerts.answer(0, false); // OK without the box: asked again next time
    EXPECT_TRUE(DataLossAlert::shared().show());
    EXPECT_TRUE(UserDefaults::standard().boolean(key).value_or(false));

    alerts.answer(0, true); // OK with the box: never asked again
    EXPECT_TRUE(DataLossAlert::shared().show());
    EXPECT_FALSE(UserDefaults::standard().boolean(key).value_or(true));
    EXPECT_TRUE(DataLossAlert::shared().show());
    EXPECT_EQ(alerts.count(), 3);

    UserDefaults::standard().setValue(key, true);
    controller.window = nullptr;
    EXPECT_TRUE(DataLossAlert::shared().show());
    EXPECT_EQ(alerts.count(), 3);
    EXPECT_TRUE(UserDefaults::standard().boolean(key).value_or(false));
    MainControllerInterface::setSharedInstance(nullptr);
}
