/*
 * Exercises the in-memory variables and those derived from them, mostly by logging callbacks and
 * comparing their order. A write sets the value and then runs one pass over the hot and cold
 * listeners in registration order, whether or not the value changed. Combined and transforming
 * variables subscribe to their sources and pass results on to listeners of their own. Ownership
 * runs one way: they keep their sources alive, but a source does not keep them alive.
 */
#include "bricks/variables/Variables.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace varnelle;

namespace {

enum class Mode { off = 0, on = 1, automatic = 2 };

// A read-write variable that breaks the rule of calling a hot listener at registration.
class SilentVariable : public ReadWriteVariableType<int> {
public:
    int value() const override { return 1; }
    void setValue(const int &) override {}
    // Drops the listener without calling it, so a wrapper that subscribes here is never handed a
    // first value, although value() would return 1.
    void addHotListener(Listener<int>) override {}
    void addColdListener(Listener<int>) override {}
};

} // namespace

template <> struct varnelle::RawRepresentation<Mode> {
    using RawValue = qint64;
    static RawValue rawValue(Mode mode) { return qint64(mode); }
    static std::optional<Mode> fromRawValue(RawValue raw)
    {
        // The cases run from 0 to 2 without a gap, so a range check is enough: 2 gives automatic,
        // 9 gives nothing. A case outside that run needs a different check.
        if (raw < 0 || raw > 2)
            return std::nullopt;
        return Mode(raw);
    }
};

// Body of a child process started by the test that expects the program to stop. The wrapper has no
// previous value to give its hot listener, so the process should end at that call; reaching the
// return would yield status 0, which the parent takes as a failure.
VARNELLE_CHILD_ENTRY(wrapperOverSilentVariable)
{
    auto wrapper = ValueTransformingVariableWrapper<int>::make(std::make_shared<SilentVariable>(), [](int v) { return v; });
    wrapper->addHotListener([](int) {});
    return 0;
}

TEST(StraightVariable, HotListenersHearTheValueAtOnceColdOnesAtTheNextWrite)
{
    auto variable = std::make_shared<StraightVariable<int>>(5);
    std::vector<std::string> calls;
    variable->addHotListener([&](int v) { calls.push_back("hot " + std::to_string(v)); });
    variable->addColdListener([&](int v) { calls.push_back("cold " + std::to_string(v)); });
    variable->addHotListener([&](int v) { calls.push_back("hot2 " + std::to_string(v)); });
    EXPECT_EQ(calls, (std::vector<std::string>{"hot 5", "hot2 5"}));

    calls.clear();
    // The second write stores an equal value and still runs a full pass, giving two passes of
    // three calls each. The modification below adds three more, hence 9.
    variable->setValue(7);
    variable->setValue(7);
    EXPECT_EQ(calls, (std::vector<std::string>{"hot 7", "cold 7", "hot2 7", "hot 7", "cold 7", "hot2 7"}));
    EXPECT_EQ(variable->value(), 7);

    variable->modifyValue([](int &v) { v += 1; });
    EXPECT_EQ(variable->value(), 8);
    EXPECT_EQ(calls.size(), 9u);
}

TEST(StraightVariable, APassCallsOnlyTheListenersThatExistedWhenItBegan)
{
    auto variable = std::make_shared<StraightVariable<int>>(0);
    std::vector<std::string> calls;
    bool added = false;
    variable->addColdListener([&](int v) {
        calls.push_back("first " + std::to_string(v));
        if (added)
            return;
        // Set before adding, so that the listener extends the list only on its first call.
        added = true;
        variable->addColdListener([&](int w) { calls.push_back("late cold " + std::to_string(w)); });
        variable->addHotListener([&](int w) { calls.push_back("late hot " + std::to_string(w)); });
    });
    variable->addColdListener([&](int v) { calls.push_back("second " + std::to_string(v)); });
    variable->setValue(1);
    // The late hot listener hears 1 from its own registration, in the middle of the pass, which
    // also shows that the value is set before listeners run. Neither late listener is called again
    // when the pass moves on.
    EXPECT_EQ(calls, (std::vector<std::string>{"first 1", "late hot 1", "second 1"}));
}

TEST(StraightVariable, ANestedWriteRunsItsPassThenTheOuterPassGoesOnWithItsOwnValue)
{
    auto variable = std::make_shared<StraightVariable<int>>(0);
    std::vector<std::string> calls;
    variable->addColdListener([&](int v) {
        calls.push_back("a " + std::to_string(v));
        if (v == 1)
            variable->setValue(2);
    });
    variable->addColdListener([&](int v) { calls.push_back("b " + std::to_string(v)); });
    variable->setValue(1);
    // The write of 2 runs to its end inside the first listener's call, then the outer pass resumes
    // with 1. The last value "b" hears is thus 1 although the variable holds 2; a listener that
    // needs the current value has to read it.
    EXPECT_EQ(calls, (std::vector<std::string>{"a 1", "a 2", "b 2", "b 1"}));
    EXPECT_EQ(variable->value(), 2);

    // A hot listener that writes during its first call is called again by the pass it starts.
    calls.clear();
    // The listener must already be in the list when it gets its first call, otherwise the pass for
    // 3 would miss it. That pass follows registration order, so it comes after "a" and "b".
    variable->addHotListener([&](int v) {
        calls.push_back("hot " + std::to_string(v));
        if (v == 2)
            variable->setValue(3);
    });
    EXPECT_EQ(calls, (std::vector<std::string>{"hot 2", "a 3", "b 3", "hot 3"}));
}

TEST(RawRepresentableStraightVariable, RawWritesAreSilentAndNeverLeaveACaseOfTheType)
{
    auto variable = std::make_shared<RawRepresentableStraightVariable<Mode>>(Mode::off);
    int calls = 0;
    variable->addColdListener([&](Mode) { ++calls; });
    // Changes the value and reports success without calling a listener, unlike setValue below.
    EXPECT_TRUE(variable->setRawValue(2));
    EXPECT_EQ(variable->value(), Mode::automatic);
    EXPECT_EQ(calls, 0);
    // A raw value without a case is refused before anything changes, so the 2 from the earlier
    // write is still there.
    EXPECT_FALSE(variable->setRawValue(9));
    EXPECT_EQ(variable->rawValue(), 2);
    variable->setValue(Mode::on);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(variable->rawValue(), 1);
}

TEST(StraightReadWriteVariable, WrappedValueIsValueAndProjectedValueIsTheVariable)
{
    auto variable = std::make_shared<StraightReadWriteVariable<QString>>(QStringLiteral("a"));
    QStringList heard;
    variable->addColdListener([&](const QString &v) { heard.append(v); });
    variable->setWrappedValue(QStringLiteral("b"));
    EXPECT_EQ(variable->value(), QStringLiteral("b"));
    variable->setValue(QStringLiteral("c"));
    EXPECT_EQ(variable->wrappedValue(), QStringLiteral("c"));
    EXPECT_EQ(heard, (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(variable->projectedValue().get(), variable.get());
}

// The change-tag action holds its Boolean as a plain member and hands the variable to a binding.
TEST(StraightReadWriteVariable, ProjectedValueWorksForAPlainMember)
{
    struct Owner {
        StraightReadWriteVariable<bool> flag{false};
    } owner;
    // Points at the member itself and not at a copy, so it cannot extend the life of its owner.
    // Declared after the owner, it goes first.
    const std::shared_ptr<StraightReadWriteVariable<bool>> projected = owner.flag.projectedValue();
    ASSERT_EQ(projected.get(), &owner.flag);
    projected->setValue(true);
    EXPECT_TRUE(owner.flag.wrappedValue());
}

TEST(ClosureBackedVariable, ReadsThroughTheGetterAndPassesOnWhatWasWritten)
{
    int backing = 1;
    int getterCalls = 0;
    auto variable = std::make_shared<ClosureBackedVariable<int>>(
        [&] {
            ++getterCalls;
            return backing;
        },
        [&](int v) { backing = v * 100; }); // the store keeps something else than what was written
    EXPECT_EQ(getterCalls, 0);
    std::vector<int> heard;
    variable->addColdListener([&](int v) { heard.push_back(v); });
    // The setter keeps 200, yet listeners hear the 2 that was written: a write does not read back
    // through the getter.
    variable->setValue(2);
    EXPECT_EQ(heard, std::vector<int>{2});
    EXPECT_EQ(variable->value(), 200);
    EXPECT_EQ(variable->value(), 200);
    // Two reads, two getter calls: nothing is cached, and neither registering a listener nor
    // writing consulted the getter.
    EXPECT_EQ(getterCalls, 2);

    // Passes on what the getter returns now, 200, and does so again although nothing changed in
    // between.
    variable->reload();
    variable->reload();
    EXPECT_EQ(heard, (std::vector<int>{2, 200, 200}));
}

TEST(CombinedVariable, AWriteToEitherSourceMakesOnePassAfterTheSourcesEarlierListeners)
{
    auto first = std::make_shared<StraightVariable<int>>(2);
    auto second = std::make_shared<StraightVariable<int>>(3);
    std::vector<std::string> calls;
    // Registered before the combined variable subscribes to the same source, so it is called first
    // on each write to it.
    second->addColdListener([&](int v) { calls.push_back("second " + std::to_string(v)); });
    int evaluations = 0;
    auto combined = CombinedVariable<int, StraightVariable<int>, StraightVariable<int>>::make(
        first, second, [&](const StraightVariable<int> &a, const StraightVariable<int> &b) {
            ++evaluations;
            return a.value() * b.value();
        });
    combined->addColdListener([&](int v) { calls.push_back("combined " + std::to_string(v)); });
    EXPECT_EQ(evaluations, 0);
    EXPECT_TRUE(calls.empty());

    // The sources hold 2 and 5, giving 10; the next write makes it 4 * 5 = 20. Only writes to the
    // second source add a "second" entry, so three calls are logged in total.
    second->setValue(5);
    EXPECT_EQ(calls, (std::vector<std::string>{"second 5", "combined 10"}));
    first->setValue(4);
    EXPECT_EQ(calls.back(), "combined 20");
    EXPECT_EQ(calls.size(), 3u);
    EXPECT_EQ(combined->value(), 20);

    int hot = 0;
    combined->addHotListener([&](int v) { hot = v; });
    EXPECT_EQ(hot, 20);
}

TEST(ValueTransformingVariableWrapper, PassesOnTransformedValuesAndGivesHotListenersTheLastOne)
{
    auto source = std::make_shared<StraightVariable<int>>(2);
    auto wrapper = ValueTransformingVariableWrapper<int>::make(source, [](int v) { return v * 10; });
    EXPECT_EQ(wrapper->value(), 20);
    std::vector<int> heard;
    wrapper->addHotListener([&](int v) { heard.push_back(v); });
    // Negates what it hears to tell its entries from the hot listener's: 20 at registration, then
    // 30 and -30 for the source's 3.
    wrapper->addColdListener([&](int v) { heard.push_back(-v); });
    source->setValue(3);
    EXPECT_EQ(heard, (std::vector<int>{20, 30, -30}));
    EXPECT_EQ(source->value(), 3) << "the wrapper never writes its source";
}

TEST(ValueTransformingVariableWrapper, AHotListenerBeforeAnyValueStopsTheProgram)
{
    QByteArray err;
    // Run as a separate program because the failure ends the process; the exit status and the
    // captured error text are what is left to inspect.
    const int status = test::runProgram(test::testProgramPath(),
                                        test::childProgramArguments(QStringLiteral("wrapperOverSilentVariable")), nullptr, &err);
    EXPECT_NE(status, 0);
    EXPECT_TRUE(err.contains("ValueTransformingVariableWrapper -> previous value is nil")) << err.toStdString();
}

TEST(DerivedVariables, GoWithTheirOwnersAndTakeTheirSourcesAlong)
{
    std::weak_ptr<StraightVariable<int>> first, second, wrapped;
    std::weak_ptr<ReadOnlyVariableType<int>> combinedGone, wrapperGone;
    int heard = 0;
    {
        auto a = std::make_shared<StraightVariable<int>>(2);
        auto b = std::make_shared<StraightVariable<int>>(3);
        auto c = std::make_shared<StraightVariable<int>>(4);
        first = a, second = b, wrapped = c;
        auto combined = CombinedVariable<int, StraightVariable<int>, StraightVariable<int>>::make(
            a, b, [](const StraightVariable<int> &x, const StraightVariable<int> &y) { return x.value() + y.value(); });
        auto wrapper = ValueTransformingVariableWrapper<int>::make(c, [](int v) { return -v; });
        combinedGone = combined, wrapperGone = wrapper;
        // From here on only the derived variables hold the sources. If they did not, the lock
        // below would return null. Writing 10 gives 10 + 3 = 13.
        a.reset(), b.reset(), c.reset();
        // The derived variables alone keep their sources working.
        combined->addColdListener([&](int v) { heard = v; });
        first.lock()->setValue(10);
        EXPECT_EQ(heard, 13);
        EXPECT_EQ(wrapper->value(), -4);
    }
    // Both sides are gone once the block ends, so subscribing created no ownership cycle between
    // source and derived variable.
    EXPECT_TRUE(combinedGone.expired() && wrapperGone.expired());
    EXPECT_TRUE(first.expired() && second.expired() && wrapped.expired());

    // A source that outlives its derived variable goes on without it.
    auto source = std::make_shared<StraightVariable<int>>(1);
    // The wrapper is a temporary that dies at the end of this statement, so the write of 99 must
    // reach nobody and the 13 from above stays.
    ValueTransformingVariableWrapper<int>::make(source, [](int v) { return v; })->addColdListener([&](int v) { heard = v; });
    source->setValue(99);
    EXPECT_EQ(heard, 13);
}

TEST(AnyVariable, CopiesShareTheWrappedVariable)
{
    auto source = std::make_shared<StraightVariable<int>>(1);
    AnyReadOnlyVariable<int> erased(source);
    AnyReadOnlyVariable<int> copy = erased;
    int heard = 0;
    copy.addColdListener([&](int v) { heard = v; });
    source->setValue(4);
    EXPECT_EQ(heard, 4);
    EXPECT_EQ(erased.value(), 4);

    auto readWrite = std::make_shared<AnyReadWriteVariable<int>>(source);
    // Written through one erased variable and heard by the listener added through another, as both
    // lead to the same source.
    readWrite->setValue(6);
    EXPECT_EQ(source->value(), 6);
    EXPECT_EQ(heard, 6);
    EXPECT_EQ(copy.wrapped().get(), source.get());
}
