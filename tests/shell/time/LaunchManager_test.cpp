/*
 * Runs launch-triggered actions against an in-memory store and a clock set by hand, and checks
 * which ones fire. A launch is simulated by building a manager and calling doIt() once; what one
 * launch leaves for the next lives in the store, under keys that start with the manager's prefix.
 * The tests then read those keys back, so the key names are part of what is checked.
 */
#include "shell/time/LaunchManager.h"

#include "shell/defaults/TestDefaultsStorage.h"
#include "shell/time/DateProvider.h"

#include <gtest/gtest.h>

using namespace varnelle;

namespace {
constexpr double day = 24 * 60 * 60;
}

// Each launch is a new run: a new manager over the same store, at the given time since the first launch.
TEST(LaunchManager, RunsEachTriggerAtItsLaunches)
{
    struct Row {
        const char *name;
        LaunchTrigger::Value trigger;
        std::vector<double> launchTimes;
        std::vector<int> expectedRunsAt; // indexes of the launches at which the item ran
    };
    // afterLaunches{5} fires at index 5, once five launches lie behind it. Days are whole spans of
    // 24 hours since the first launch: day - 1 is still day 0, and 2 * day + 60 falls on a day
    // already handled. The "seen" item runs once although its action stores nothing, so the
    // manager itself leaves the mark that stops it.
    const Row rows[] = {
        {"first launch only", LaunchTrigger::firstLaunch{}, {0, 1, 2 * day}, {0}},
        {"every time", LaunchTrigger::everyTime{}, {0, 1, 2}, {0, 1, 2}},
        {"after five launches: the sixth", LaunchTrigger::afterLaunches{5}, {0, 1, 2, 3, 4, 5, 6}, {5}},
        {"after no launches: the first", LaunchTrigger::afterLaunches{0}, {0, 1}, {0}},
        {"day 0 once", LaunchTrigger::afterDays{0}, {0, 60, day - 1, day}, {0}},
        {"day 2 counted from the first launch across runs", LaunchTrigger::afterDays{2},
         {0, day, 2 * day + 5, 2 * day + 60, 3 * day}, {2}},
        {"a skipped day never comes back", LaunchTrigger::afterDays{1}, {0, 2 * day, 3 * day}, {}},
        {"until a key is set: once", LaunchTrigger::untilDefaultsKeyIsSet{"seen"}, {0, 1, day}, {0}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Declared outside the launch loop, so the counter and first launch time carry over.
        TestDefaultsStorage store;
        TestDateProvider clock;
        const double firstLaunch = 800000000;
        std::vector<int> ranAt;
        for (int i = 0; i < int(row.launchTimes.size()); ++i) {
            clock.setTestCurrentTimeIntervalFromReferenceDate(firstLaunch + row.launchTimes[i]);
            // The index is captured by value, so each action records its own launch.
            LaunchManager manager("root", {{row.trigger, [&ranAt, i] { ranAt.push_back(i); }}}, store, clock);
            EXPECT_EQ(manager.isFirstLaunch(), i == 0);
            manager.doIt();
        }
        EXPECT_EQ(ranAt, row.expectedRunsAt);
        EXPECT_EQ(store.getInteger("rootLaunchCounter"), qint64(row.launchTimes.size()));
        EXPECT_EQ(store.getTimeInterval("rootFirstLaunch"), firstLaunch);
    }
}

TEST(LaunchManager, FirstCallRunsItsItemsInOrderAndCounts)
{
    TestDefaultsStorage store;
    TestDateProvider clock;
    QStringList ran;
    LaunchManager manager("m.",
                          {{LaunchTrigger::everyTime{}, [&] { ran << "every"; }},
                           {LaunchTrigger::firstLaunch{}, [&] { ran << "first"; }},
                           {LaunchTrigger::afterLaunches{0}, [&] { ran << "after0"; }},
                           {LaunchTrigger::afterDays{0}, [&] { ran << "day0"; }}},
                          store, clock);
    manager.doIt();
    EXPECT_EQ(ran, QStringList({"every", "first", "after0", "day0"}));
    EXPECT_EQ(store.getInteger("m.LaunchCounter"), 1);
    EXPECT_EQ(store.getInteger("m.LastExecutedLaunchDay"), 0);
}

TEST(LaunchManager, KeyHoldingAnyValueStopsItsItem)
{
    TestDefaultsStorage store;
    TestDateProvider clock;
    // Stores false on purpose: the presence of the key stops the item, not its value.
    store.store(false, "done");
    int runs = 0;
    LaunchManager manager("m.", {{LaunchTrigger::untilDefaultsKeyIsSet{"done"}, [&] { ++runs; }}}, store, clock);
    manager.doIt();
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(store.getBoolean("done"));
}
