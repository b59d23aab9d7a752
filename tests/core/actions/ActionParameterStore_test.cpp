#include "core/actions/ActionParameterStore.h"

#include <gtest/gtest.h>

using namespace varnelle;

namespace {
enum class Mode { first = 1, second = 2 };
}

template <> struct varnelle::RawRepresentation<Mode> {
    using RawValue = qint64;
    static RawValue rawValue(Mode mode) { return qint64(mode); }
    static std::optional<Mode> fromRawValue(RawValue raw)
    {
        if (raw == 1 || raw == 2)
            return Mode(raw);
        return std::nullopt;
    }
};

TEST(ActionParameterStore, DefaultsFillOnlyMissingKeys)
{
    BaseAction action;
    action.setParameterValue(qint64(0), QStringLiteral("zero"));
    auto store = ActionParameterStore::create(&action);
    auto missing = store->boolean(QStringLiteral("missing"), true);
    auto zero = store->boolean(QStringLiteral("zero"), true);
    EXPECT_EQ(action.parameterValueForKey(QStringLiteral("missing")), QVariant(true));
    EXPECT_TRUE(missing->value());
    EXPECT_FALSE(zero->value());
    EXPECT_EQ(action.parameterValueForKey(QStringLiteral("zero")), QVariant(qint64(0)));
}

TEST(ActionParameterStore, WrongKindsReadTheDefault)
{
    BaseAction action;
    action.setParameterValue(QStringLiteral("text"), QStringLiteral("flag"));
    action.setParameterValue(qint64(99), QStringLiteral("mode"));
    action.setParameterValue(qint64(5), QStringLiteral("name"));
    auto store = ActionParameterStore::create(&action);
    EXPECT_FALSE(store->boolean(QStringLiteral("flag"), false)->value());
    auto mode = store->raw<Mode>(QStringLiteral("mode"), Mode::second);
    EXPECT_EQ(mode->value(), Mode::second);
    EXPECT_EQ(action.parameterValueForKey(QStringLiteral("mode")), QVariant(qint64(99))); // kept until written
    mode->setValue(Mode::first);
    EXPECT_EQ(action.parameterValueForKey(QStringLiteral("mode")), QVariant(qint64(1)));
    EXPECT_EQ(store->string(QStringLiteral("name"), QStringLiteral("d"))->value(), QStringLiteral("d"));
}

TEST(ActionParameterStore, WritesNotifyTheKeyAndTheTitle)
{
    BaseAction action;
    auto store = ActionParameterStore::create(&action);
    auto name = store->string(QStringLiteral("name"), QStringLiteral("a"));
    QStringList heard;
    auto h1 = action.observeKey(QStringLiteral("name"), [&](KeyValueObservable *, const QString &k) { heard << k; });
    auto h2 = action.observeKey(QStringLiteral("userDescription"), [&](KeyValueObservable *, const QString &k) { heard << k; });
    name->setValue(QStringLiteral("b"));
    EXPECT_EQ(action.getParamString(QStringLiteral("name")), QStringLiteral("b"));
    EXPECT_EQ(heard, (QStringList{QStringLiteral("name"), QStringLiteral("userDescription")}));
}

TEST(ActionParameterStore, ReloadTellsEveryListener)
{
    BaseAction action;
    auto store = ActionParameterStore::create(&action);
    auto a = store->string(QStringLiteral("a"), QStringLiteral("1"));
    auto b = store->boolean(QStringLiteral("b"), false);
    auto c = store->string(QStringLiteral("c"), QStringLiteral("same"));
    QStringList told;
    a->addColdListener([&](const QString &v) { told << QStringLiteral("a=") + v; });
    b->addColdListener([&](const bool &v) { told << QStringLiteral("b=%1").arg(v); });
    c->addColdListener([&](const QString &v) { told << QStringLiteral("c=") + v; });
    action.setParameterList({{QStringLiteral("a"), QStringLiteral("2")}, {QStringLiteral("b"), true}});
    store->reload();
    EXPECT_EQ(told, (QStringList{QStringLiteral("a=2"), QStringLiteral("b=1"), QStringLiteral("c=same")}));
}

TEST(ActionParameterStore, GoneActionReadsDefaultsAndDropsWrites)
{
    auto action = std::make_unique<BaseAction>();
    auto store = ActionParameterStore::create(action.get());
    auto flag = store->boolean(QStringLiteral("flag"), true);
    action->setParameterValue(false, QStringLiteral("flag"));
    EXPECT_FALSE(flag->value());
    action.reset();
    EXPECT_TRUE(flag->value());
    flag->setValue(false); // dropped, no crash
    EXPECT_TRUE(flag->value());
}
