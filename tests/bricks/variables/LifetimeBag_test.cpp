/*
 * Pins down when the observation of a key starts, fires and stops. A bag prints its line on
 * destruction and then runs its closures in the order they were added. A responder prints the same
 * line on release, so captured stdout shows that its observation has been let go. Changes come
 * from a small observable defined here or from file-backed defaults, and no event loop runs, so
 * each counted call was made during the write or registration that caused it.
 */
#include "bricks/variables/EndOfLifeBag.h"
#include "bricks/variables/KVOResponder.h"
#include "platform/defaults/UserDefaults.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

using namespace varnelle;
using varnelle::test::TempDir;

namespace {

// A minimal observable object: one value per key, notified on the writing thread.
class Parameters : public KeyValueObservable {
public:
    KeyValueObservation observeKey(const QString &key, KeyValueChangeCallback callback) override
    {
        return m_observers.add(key, std::move(callback));
    }
    void set(const QString &key, const QVariant &value)
    {
        // Stored before the notification, so an observer that reads the key from its callback gets
        // the new value. Old and new are not compared, so writing an equal value notifies too.
        m_values.insert(key, value);
        m_observers.notify(this, key);
    }
    QVariant value(const QString &key) const { return m_values.value(key); }

private:
    QVariantMap m_values;
    KeyValueObserverList m_observers;
};

const std::string kBagLine = "\"disposing of end of life bag\"\n";

} // namespace

TEST(EndOfLifeBag, ReleaseWritesItsLineThenRunsTheClosuresInOrderOnce)
{
    struct Row {
        const char *name;
        std::vector<std::string> closures;
    };
    const std::vector<Row> rows = {{"empty bag", {}}, {"three closures", {"A", "B", "C"}}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::string expected = kBagLine;
        ::testing::internal::CaptureStdout();
        {
            // The inner scope destroys the bag before the captured output is read, because the
            // line and the closures belong to its destruction.
            EndOfLifeBag bag;
            EXPECT_FALSE(bag.closures().has_value());
            for (const std::string &name : row.closures) {
                bag.add([name] {
                    std::fputs((name + "\n").c_str(), stdout);
                    std::fflush(stdout);
                });
                expected += name + "\n";
            }
        }
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), expected);
    }
}

TEST(KVOResponder, ColdRespondersWaitHotOnesAnswerAtOnceAndEveryChangeCalls)
{
    Parameters parameters;
    std::vector<std::pair<KeyValueObservable *, QString>> cold, hot;
    KVOResponder coldResponder(QStringLiteral("processFolders"), &parameters,
                               [&](KeyValueObservable *object, const QString &key) { cold.emplace_back(object, key); });
    // The flag makes this responder hot: it is called during construction although the key has no
    // value yet.
    KVOResponder hotResponder(QStringLiteral("processFolders"), &parameters, true,
                              [&](KeyValueObservable *object, const QString &key) { hot.emplace_back(object, key); });
    EXPECT_TRUE(cold.empty());
    ASSERT_EQ(hot.size(), 1u);
    EXPECT_EQ(hot[0].first, &parameters);
    EXPECT_EQ(hot[0].second, QStringLiteral("processFolders"));

    // Two of these three writes hit the observed key, so the cold responder ends with 2 calls and
    // the hot one with 1 + 2 = 3.
    parameters.set(QStringLiteral("processFolders"), true);
    parameters.set(QStringLiteral("processFiles"), true);
    parameters.set(QStringLiteral("processFolders"), false);
    ASSERT_EQ(cold.size(), 2u);
    for (const auto &[object, key] : cold) {
        EXPECT_EQ(object, &parameters);
        EXPECT_EQ(key, QStringLiteral("processFolders"));
    }
    EXPECT_EQ(hot.size(), 3u);
    EXPECT_EQ(coldResponder.observedObject(), &parameters);
    EXPECT_EQ(coldResponder.keyPath(), QStringLiteral("processFolders"));
}

TEST(KVOResponder, ReleasingTheResponderEndsItsObservation)
{
    TempDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("responder.plist")));
    int calls = 0;
    auto responder = std::make_unique<KVOResponder>(QStringLiteral("k"), &defaults,
                                                    [&](KeyValueObservable *, const QString &) { ++calls; });
    defaults.setValue(QStringLiteral("k"), qint64(1));
    EXPECT_EQ(calls, 1);

    ::testing::internal::CaptureStdout();
    responder.reset();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), kBagLine);
    // The observable is still alive and still notifies; the count stays at 1 because the callback
    // went with the responder.
    defaults.setValue(QStringLiteral("k"), qint64(2));
    EXPECT_EQ(calls, 1);
}

TEST(KVOResponder, AnObjectThatGoesFirstEndsTheObservationQuietly)
{
    auto parameters = std::make_unique<Parameters>();
    int calls = 0;
    // Still exists when its object is destroyed below, so its own destructor runs at the end of
    // the test with the observed object already gone.
    KVOResponder responder(QStringLiteral("k"), parameters.get(), [&](KeyValueObservable *, const QString &) { ++calls; });
    parameters->set(QStringLiteral("k"), 1);
    parameters.reset();
    EXPECT_EQ(calls, 1);
}
