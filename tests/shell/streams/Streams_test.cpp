/*
 * Checks how values travel from a producer, directly or through a mapper, to subscribers, and how
 * a debouncer reduces a burst of calls to its last one. Recorders collect what each subscriber
 * hears, so order and repetition can be compared exactly. The timing rules are tested with a clock
 * moved by hand, which keeps them free of real waiting. Only the final test uses the real event
 * loop, to show which thread the work runs on.
 */
#include "shell/streams/Debouncer.h"
#include "shell/streams/Streams.h"

#include "support/QtTestHelpers.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <map>

using namespace varnelle;

namespace {

// The subscriber keeps a reference to the vector, so the vector must still exist whenever a value
// is delivered.
template <typename T> SubscriberPtr<T> recorder(std::vector<T> &into)
{
    return std::make_shared<Subscriber<T>>([&into](const T &value) { into.push_back(value); });
}

// A clock the test moves on: work runs when the time reaches it, in the order it falls due.
class ManualScheduler : public DebounceScheduler {
public:
    Cancel runAfter(double seconds, std::function<void()> work) override
    {
        // The sequence number makes each key unique and settles ties: work due at the same time
        // runs in the order in which it was scheduled.
        const auto key = std::make_pair(now + seconds, m_sequence++);
        m_pending.emplace(key, std::move(work));
        // Cancelling after the work has run is harmless, since erasing an absent key does nothing.
        // The function holds a pointer to the scheduler and must not be called after its death.
        return [this, key] { m_pending.erase(key); };
    }
    void advance(double seconds)
    {
        // Time jumps to its new value before anything runs, so work that schedules more work
        // counts its delay from the end of the step.
        now += seconds;
        while (!m_pending.empty() && m_pending.begin()->first.first <= now) {
            // The work is moved out and its entry erased before the call, so it may schedule or
            // cancel other work without disturbing this loop.
            auto work = std::move(m_pending.begin()->second);
            m_pending.erase(m_pending.begin());
            work();
        }
    }
    size_t pending() const { return m_pending.size(); }
    double now = 0;

private:
    std::map<std::pair<double, int>, std::function<void()>> m_pending;
    int m_sequence = 0;
};

} // namespace

TEST(Producer, DeliversEmitsInSubscriptionOrderAndReplaysOnlyOnRun)
{
    auto producer = std::make_shared<Producer<int>>();
    std::vector<int> order;
    // The last digit tells the subscribers apart: an emitted 4 arrives as 41 at the first and 42
    // at the second.
    producer->subscribe(std::make_shared<Subscriber<int>>([&](int v) { order.push_back(v * 10 + 1); }));
    producer->subscribe(std::make_shared<Subscriber<int>>([&](int v) { order.push_back(v * 10 + 2); }));
    producer->emitValue(4);
    EXPECT_EQ(order, (std::vector<int>{41, 42}));

    std::vector<int> late;
    const auto lateSubscriber = recorder(late);
    producer->subscribe(lateSubscriber);
    EXPECT_TRUE(late.empty()); // nothing replayed at subscription
    producer->run(lateSubscriber);
    EXPECT_EQ(late, (std::vector<int>{4}));

    std::vector<int> none;
    // A producer that has emitted nothing has no latest value, so run() delivers nothing.
    std::make_shared<Producer<int>>()->run(recorder(none));
    EXPECT_TRUE(none.empty());
}

TEST(Mapper, MapsEmitsAndHandsTheLatestValueToAllAtSubscription)
{
    auto producer = std::make_shared<Producer<int>>();
    producer->emitValue(3);
    auto mapper = producer->map<QString>([](const int &v) { return QString::number(v * 2); });
    std::vector<QString> first, second;
    // The source already holds 3, so subscribing sends its mapped form "6" through the mapper at
    // once.
    mapper->subscribe(recorder(first));
    EXPECT_EQ(first, (std::vector<QString>{"6"}));
    mapper->subscribe(recorder(second));
    EXPECT_EQ(first, (std::vector<QString>{"6", "6"})); // the earlier subscriber hears it again
    EXPECT_EQ(second, (std::vector<QString>{"6"}));
    producer->emitValue(5);
    EXPECT_EQ(second, (std::vector<QString>{"6", "10"}));

    std::vector<QString> fromRun;
    mapper->run(recorder(fromRun));
    EXPECT_TRUE(fromRun.empty()); // a mapper keeps no latest value
}

TEST(Mapper, LivesAsLongAsItsSourceAndNoLonger)
{
    // A weak pointer watches the mapper without keeping it alive.
    std::weak_ptr<Mapper<int, int>> weakMapper;
    std::vector<int> got;
    {
        auto producer = std::make_shared<Producer<int>>();
        // A chained mapper nobody else holds still delivers.
        auto mapper = producer->map<int>([](const int &v) { return v + 1; });
        weakMapper = mapper;
        mapper->subscribe(recorder(got));
        // From here on only the producer can be holding the mapper. When the producer goes at the
        // end of the block, the mapper must go with it.
        mapper.reset();
        producer->emitValue(1);
        EXPECT_EQ(got, (std::vector<int>{2}));
        EXPECT_FALSE(weakMapper.expired());
    }
    EXPECT_TRUE(weakMapper.expired());
}

TEST(Debouncer, RunsOnlyTheLastActionOfABurstOnceAfterTheDelay)
{
    ManualScheduler clock;
    // The clock is declared first and therefore outlives the debouncer that refers to it.
    Debouncer debouncer(0.5, clock);
    std::vector<int> ran;
    debouncer.run([&] { ran.push_back(1); });
    clock.advance(0.2);
    debouncer.run([&] { ran.push_back(2); });
    clock.advance(0.2);
    debouncer.run([&] { ran.push_back(3); });
    // The third call came at 0.4, so its action is due at 0.9. The clock now stands at 0.89, just
    // short of that.
    clock.advance(0.49);
    EXPECT_TRUE(ran.empty());
    clock.advance(0.01); // 0.5 s after the third call
    EXPECT_EQ(ran, (std::vector<int>{3}));
    clock.advance(5);
    EXPECT_EQ(ran, (std::vector<int>{3}));

    // After the delay a new call starts a new burst.
    debouncer.run([&] { ran.push_back(4); });
    clock.advance(0.5);
    EXPECT_EQ(ran, (std::vector<int>{3, 4}));
    // Nothing may be left waiting, which also shows that the replaced actions were removed and not
    // merely ignored.
    EXPECT_EQ(clock.pending(), 0u);
}

TEST(Debouncer, MainQueueRunsTheLastActionOnTheMainThread)
{
    Debouncer debouncer(0.05);
    std::vector<int> ran;
    bool onMainThread = false;
    // The three calls come without a turn of the event loop between them, so they form one burst.
    // The index is captured by value, since the loop variable is gone when the action runs.
    for (int i = 0; i < 3; ++i)
        debouncer.run([&, i] {
            ran.push_back(i);
            onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        });
    ASSERT_TRUE(test::spinUntil([&] { return !ran.empty(); }, 5000));
    // The condition never comes true, so this keeps the event loop turning for the whole time; the
    // result is of no interest.
    test::spinUntil([] { return false; }, 100); // time for a wrongly kept earlier action to show
    EXPECT_EQ(ran, (std::vector<int>{2}));
    EXPECT_TRUE(onMainThread);
}
