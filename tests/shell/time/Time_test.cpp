/*
 * Checks duration texts, the conversion between dates and calendar numbers, the clocks, and timers
 * that fire on the main thread. Calendar tests set the time zone through a scope object, so their
 * results do not depend on the machine. Timer tests wait with spinUntil for a condition instead of
 * sleeping for a fixed time, then run the event loop again to catch late firings. Their blocks
 * write to local variables by reference, so a repeating timer has to be stopped before its test
 * returns.
 */
#include "shell/time/Clock.h"
#include "shell/time/DateOperations.h"
#include "shell/time/DateProvider.h"
#include "shell/time/DurationFormatting.h"
#include "shell/time/SmartTimerWrapper.h"

#include "platform/queues/Queues.h"
#include "support/QtTestHelpers.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <latch>
#include <thread>

using namespace varnelle;
using varnelle::test::spinUntil;
using varnelle::test::TimeZoneScope;

TEST(FormatAsDaysAndHoursAndMinutes, EnglishTexts)
{
    struct Row {
        const char *name;
        double seconds;
        const char *expected;
    };
    // Fractions are cut, and parts that are zero are left out: 3605 gives an hour and 5 seconds
    // with no minutes. From 86400 seconds up only whole days are shown, so 2 * 86400 - 1 is still
    // "1 day". Negative values and NaN read as less than a second.
    const Row rows[] = {
        {"zero", 0, "less than 1 second"},
        {"fraction below a second", 0.99, "less than 1 second"},
        {"seconds truncated", 59.9, "59 seconds"},
        {"one second", 1, "1 second"},
        {"minute and second", 61, "1 minute 1 second"},
        {"two minutes", 120, "2 minutes"},
        {"one hour", 3600, "1 hour"},
        {"all three singular", 3661, "1 hour 1 minute 1 second"},
        {"hour and seconds, no minutes", 3605, "1 hour 5 seconds"},
        {"plural everywhere", 2 * 3600 + 2 * 60 + 2, "2 hours 2 minutes 2 seconds"},
        {"second before a day", 86399, "23 hours 59 minutes 59 seconds"},
        {"one day", 86400, "1 day"},
        {"day with hours shows the day only", 86400 + 3661, "1 day"},
        {"second before two days", 2 * 86400 - 1, "1 day"},
        {"two days", 2 * 86400, "2 days"},
        {"many days", 400 * 86400 + 5, "400 days"},
        {"negative", -5, "less than 1 second"},
        {"negative minutes", -3725, "less than 1 second"},
        {"not a number", std::nan(""), "less than 1 second"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(formatAsDaysAndHoursAndMinutes(row.seconds), QString::fromUtf8(row.expected));
    }
}

TEST(FormatAsDaysAndHoursAndMinutes, HugeDurationsStayDays)
{
    // These values exceed the range of any built-in integer, so only the ending is checked, not
    // the number in front of it.
    EXPECT_TRUE(formatAsDaysAndHoursAndMinutes(1e300).endsWith(QLatin1String(" days")));
    EXPECT_TRUE(formatAsDaysAndHoursAndMinutes(INFINITY).endsWith(QLatin1String(" days")));
    EXPECT_EQ(formatAsDaysAndHoursAndMinutes(-INFINITY), QStringLiteral("less than 1 second"));
}

TEST(DateOperations, SplitIntoComponents)
{
    TimeZoneScope zone("Europe/Berlin");
    struct Row {
        const char *name;
        Date date;
        DateComponentsSix expected;
    };
    // 2024-02-29 12:05:09 UTC is 13:05:09 in Berlin (winter time); 2024-07-01 10:00:00 UTC is noon (summer).
    const double leapDay = Date::fromUnixSeconds(1709208309).secondsSinceReferenceDate;
    // The distant past yields six zeros instead of a calendar date. The added 0.9996 would reach
    // the next second even if rounded only to milliseconds. Date(0) is midnight UTC at the start
    // of 2001, which is 1:00 in Berlin; one second before the Unix epoch is 23:59:59 UTC, already
    // 0:59:59 on New Year's Day there.
    const Row rows[] = {
        {"distant past", Date::distantPast(), {0, 0, 0, 0, 0, 0}},
        {"leap day in winter time", Date(leapDay), {2024, 2, 29, 13, 5, 9}},
        {"fraction of a second is cut, not rounded", Date(leapDay + 0.9996), {2024, 2, 29, 13, 5, 9}},
        {"summer time", Date::fromUnixSeconds(1719828000), {2024, 7, 1, 12, 0, 0}},
        {"reference date", Date(0), {2001, 1, 1, 1, 0, 0}},
        {"before the Unix epoch", Date::fromUnixSeconds(-1), {1970, 1, 1, 0, 59, 59}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(splitIntoComponents(row.date), row.expected);
    }
}

TEST(DateOperations, DateFromSixNumbers)
{
    TimeZoneScope zone("Europe/Berlin");
    struct Row {
        const char *name;
        int year, month, day, hour, minute, second;
        // Empty means that no date is expected, except in the row for the repeated hour, which the
        // loop picks out by its name.
        std::optional<double> expectedUnixSeconds;
    };
    // On 31 March 2024 Berlin's clocks jump from 2:00 to 3:00, so 2:30 does not exist and is taken
    // as 3:30, which is 1:30 UTC. Numbers outside their range are refused, not carried over: month
    // 13 does not become the next January.
    const Row rows[] = {
        {"leap day", 2024, 2, 29, 13, 5, 9, 1709208309},
        {"summer time", 2024, 7, 1, 12, 0, 0, 1719828000},
        {"skipped hour moves forward", 2024, 3, 31, 2, 30, 0, 1711848600}, // = 03:30 summer time
        {"repeated hour", 2024, 10, 27, 2, 30, 0, std::nullopt},            // checked below: either instant
        {"no 29 February", 2023, 2, 29, 0, 0, 0, std::nullopt},
        {"no month 13", 2024, 13, 1, 0, 0, 0, std::nullopt},
        {"no day 0", 2024, 1, 0, 0, 0, 0, std::nullopt},
        {"no hour 24", 2024, 1, 1, 24, 0, 0, std::nullopt},
        {"no minute 60", 2024, 1, 1, 0, 60, 0, std::nullopt},
        {"no negative second", 2024, 1, 1, 0, 0, -1, std::nullopt},
        // Beyond what a date-time holds there is no date: never the first second of 1970 in its place.
        {"300 million years ahead", 300002022, 6, 1, 12, 0, 0, std::nullopt},
        {"300 million years back", -299997978, 6, 1, 12, 0, 0, std::nullopt},
        {"at the very end of what a date-time holds", 292278994, 8, 17, 12, 0, 0, std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const auto result = date(row.year, row.month, row.day, row.hour, row.minute, row.second);
        if (QByteArray(row.name) == "repeated hour") {
            ASSERT_TRUE(result.has_value());
            // When the clocks go back, 2:30 happens twice, one hour or 3600 seconds apart. Either
            // instant is a correct answer.
            EXPECT_TRUE(result->unixSeconds() == 1729989000 || result->unixSeconds() == 1729992600);
            continue;
        }
        // Stops on a mismatch, so below this point a result also means that there is an expected
        // value to read.
        ASSERT_EQ(result.has_value(), row.expectedUnixSeconds.has_value());
        if (result) {
            EXPECT_EQ(result->unixSeconds(), *row.expectedUnixSeconds);
        }
    }
}

TEST(DateOperations, SixNumbersRoundTrip)
{
    // The zones cover no offset, a negative one and one that is not a whole number of hours. The
    // time used exists exactly once in each; a repeated hour could not promise a round trip.
    for (const char *zone : {"UTC", "America/New_York", "Asia/Kathmandu"}) {
        SCOPED_TRACE(zone);
        TimeZoneScope scope(zone);
        const auto made = date(2024, 2, 29, 13, 5, 9);
        ASSERT_TRUE(made.has_value());
        EXPECT_EQ(splitIntoComponents(*made), (DateComponentsSix{2024, 2, 29, 13, 5, 9}));
    }
}

TEST(DateOperations, AFixedZoneHoldsUntilItsScopeEnds)
{
    TimeZoneScope berlin("Europe/Berlin");
    std::optional<Date> during, afterChange, invalid;
    {
        // While this scope is open, six numbers already converted keep their instant even if the
        // zone changes. Noon was first asked for in Berlin, so it stays 10:00 UTC under New York,
        // where a new conversion would give 16:00 UTC.
        FixedTimeZoneScope fixed;
        during = date(2024, 7, 1, 12, 0, 0);
        {
            TimeZoneScope newYork("America/New_York");
            afterChange = date(2024, 7, 1, 12, 0, 0);
            // Numbers that name no day are still refused, and do not stand for the ones before.
            invalid = date(2024, 2, 30, 12, 0, 0);
            // 13:00 was not asked for before, so it is converted in New York: 17:00 UTC.
            EXPECT_EQ(date(2024, 7, 1, 13, 0, 0)->unixSeconds(), 1719853200); // others follow the zone
        }
    }
    ASSERT_TRUE(during && afterChange);
    EXPECT_EQ(during->unixSeconds(), 1719828000);
    EXPECT_EQ(afterChange->unixSeconds(), 1719828000);
    EXPECT_FALSE(invalid);
    TimeZoneScope newYork("America/New_York");
    EXPECT_EQ(date(2024, 7, 1, 12, 0, 0)->unixSeconds(), 1719849600); // the scope over: the zone as it is
}

TEST(DateOperations, DistantPastIsRecognised)
{
    EXPECT_TRUE(Date::distantPast().isDistantPast());
    // The limit itself counts as the distant past, and one second later no longer does.
    EXPECT_TRUE(Date(-63114076800.0).isDistantPast());
    EXPECT_FALSE(Date(-63114076799.0).isDistantPast());
    EXPECT_FALSE(Date(0).isDistantPast());
}

TEST(DateOperations, CurrentTimeIsFixedForTheRun)
{
    const Date first = currentTimeAndDateWhenFirstAsked();
    // Let the system clock move on (no sleep: wait until it visibly has).
    ASSERT_TRUE(spinUntil([&] { return Date::now().timeIntervalSince(first) > 0.05; }));
    // The system clock has moved by more than 0.05 seconds, so an equal answer can only be the
    // remembered one.
    EXPECT_EQ(currentTimeAndDateWhenFirstAsked(), first);
}

// A fresh process, so that the first request really is made by many threads at once.
VARNELLE_CHILD_ENTRY(firstAskedFromManyThreads)
{
    constexpr int threadCount = 16;
    // Holds the threads back until the sixteenth has arrived, so that their requests start as
    // close together as possible.
    std::latch start(threadCount);
    // Sized before the threads start: each writes only its own element, so no lock is needed, and
    // the joins below make the values visible here.
    std::vector<Date> seen(threadCount);
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            seen[i] = currentTimeAndDateWhenFirstAsked();
        });
    for (auto &t : threads)
        t.join();
    // The second comparison makes a later request from this thread agree too. The returned number
    // is the exit code the parent test expects to be 0.
    for (const Date &d : seen)
        if (d != seen.front() || d != currentTimeAndDateWhenFirstAsked())
            return 1;
    return 0;
}

TEST(DateOperations, FirstRequestFromManyThreadsGivesOneTime)
{
    // The time is settled once per process, so a repeat needs a new process; five runs give a race
    // more chances to show.
    for (int run = 0; run < 5; ++run)
        EXPECT_EQ(test::runProgram(test::testProgramPath(), test::childProgramArguments(QStringLiteral("firstAskedFromManyThreads"))), 0);
}

TEST(Clock, RunsAtSystemSpeed)
{
    const Date before = Date::now();
    const double clock = Clock::now();
    const Date after = Date::now();
    // The clock is read between two readings of the system time and has to lie within them.
    EXPECT_LE(before.secondsSinceReferenceDate, clock);
    EXPECT_GE(after.secondsSinceReferenceDate, clock);
    EXPECT_LE(before, Clock::nowAsDate());
    EXPECT_EQ(Clock::translateDurationForSystemClock(5.5), 5.5);
}

TEST(DateProvider, SystemAndTestTimes)
{
    const double before = Date::now().secondsSinceReferenceDate;
    const double now = DateProvider().currentTimeIntervalFromReferenceDate();
    EXPECT_LE(before, now);
    EXPECT_LE(now, Date::now().secondsSinceReferenceDate);

    TestDateProvider fixed;
    // Read through the interface, as code that is handed a provider would, to show that the set
    // time gets through.
    const DateProviderAPI &api = fixed;
    EXPECT_EQ(api.currentTimeIntervalFromReferenceDate(), 0);
    fixed.setTestCurrentTimeIntervalFromReferenceDate(123.5);
    EXPECT_EQ(api.currentTimeIntervalFromReferenceDate(), 123.5);
    EXPECT_EQ(TestClock{}.currentTimeIntervalSinceReferenceDate, 0);
}

TEST(SmartTimerWrapper, OneShotIsActiveUntilItFires)
{
    int fired = 0;
    QTimer *passed = nullptr;
    auto wrapper = Clock::timerWithSystemTimeInterval(0.01, false, [&](QTimer *timer) {
        ++fired;
        passed = timer;
    });
    EXPECT_TRUE(wrapper->active());
    ASSERT_TRUE(spinUntil([&] { return fired > 0; }));
    EXPECT_NE(passed, nullptr);
    EXPECT_FALSE(wrapper->active());
    // Stopping a timer that has already fired, and stopping it twice, has no effect.
    wrapper->stop();
    wrapper->stop();
    EXPECT_FALSE(wrapper->active());
    QCoreApplication::processEvents();
    EXPECT_EQ(fired, 1);
}

TEST(SmartTimerWrapper, RepeatsUntilStoppedAndNotAfter)
{
    int fired = 0;
    auto wrapper = Clock::timerWithSimulatedTimeInterval(0.001, true, [&](QTimer *) { ++fired; });
    ASSERT_TRUE(spinUntil([&] { return fired >= 3; }));
    EXPECT_TRUE(wrapper->active());
    wrapper->stop();
    // Read straight after stop() on the thread that runs the timer, so no firing can slip in
    // between.
    const int atStop = fired;
    // Timeouts already queued before stop() must not reach the block.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(fired, atStop);
    EXPECT_FALSE(wrapper->active());
}

TEST(SmartTimerWrapper, TimerKeepsItsWrapperUntilStopped)
{
    int fired = 0;
    // The returned owner is a temporary that dies with this statement. From here on the running
    // timer is what keeps the wrapper alive.
    std::weak_ptr<SmartTimerWrapper> weak =
        SmartTimerWrapper::wrapTimer(0.001, true, [&](QTimer *) { ++fired; });
    ASSERT_TRUE(spinUntil([&] { return fired >= 2; })) << "a repeating timer goes on after the caller lets go";
    auto strong = weak.lock();
    ASSERT_TRUE(strong);
    strong->stop();
    strong.reset();
    // stop() has to give up the timer's hold at once: no events are processed between it and this
    // check.
    EXPECT_TRUE(weak.expired());
}

TEST(SmartTimerWrapper, FiresDuringAModalLoop)
{
    // A modal dialog's exec() runs a nested event loop like this one.
    QEventLoop modalLoop;
    int fired = 0;
    auto wrapper = SmartTimerWrapper::wrapTimer(0.001, true, [&](QTimer *) {
        if (++fired == 3)
            modalLoop.exit(1);
    });
    QTimer::singleShot(10000, &modalLoop, [&] { modalLoop.exit(0); }); // guard: never hang the test run
    // exec() only returns 1 once the timer's block has ended the nested loop from inside it.
    EXPECT_EQ(modalLoop.exec(), 1);
    // The timer would outlive this test otherwise, and its block refers to modalLoop and fired.
    wrapper->stop();
    EXPECT_GE(fired, 3);
}

TEST(SmartTimerWrapper, MadeOnAWorkerThreadFiresOnTheMainThread)
{
    std::shared_ptr<SmartTimerWrapper> wrapper;
    bool onMain = false;
    int fired = 0;
    std::thread worker([&] {
        wrapper = SmartTimerWrapper::wrapTimer(0.001, false, [&](QTimer *) {
            onMain = isMainThread();
            ++fired;
        });
    });
    // The worker has ended before any event is processed, so the timer cannot depend on that
    // thread or on an event loop there. The join also makes the assignment to wrapper visible
    // here.
    worker.join();
    ASSERT_TRUE(spinUntil([&] { return fired > 0; }));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(wrapper->active());
}

TEST(SmartTimerWrapper, StopFromAWorkerThread)
{
    int fired = 0;
    auto wrapper = SmartTimerWrapper::wrapTimer(0.001, true, [&](QTimer *) { ++fired; });
    ASSERT_TRUE(spinUntil([&] { return fired > 0; }));
    // This thread handles no events while it waits in join(), so stop() has to finish without its
    // help. Once joined, the count can be read with no firing under way.
    std::thread([&] { wrapper->stop(); }).join();
    const int atStop = fired;
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(fired, atStop);
    EXPECT_FALSE(wrapper->active());
}
