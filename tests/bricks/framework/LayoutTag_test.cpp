/*
 * Checks that tags compare by their text but find views by identity, and how the shared
 * LayoutTagManager searches a widget tree. Views are registered under tags first; lookups then
 * start from an anchor and look among the views below it. Registrations sit in one manager shared
 * by all tests, so each test makes its own tags and widgets.
 */
#include "FrameworkTestSupport.h"

using namespace varnelle;
using namespace varnelle::test;

TEST(LayoutTag, equalByDescriptionButSearchedByIdentity)
{
    LayoutTag a(QStringLiteral("same"));
    LayoutTag b(QStringLiteral("same"));
    LayoutTag later(QStringLiteral("z"));
    EXPECT_EQ(a, b);
    EXPECT_FALSE(a.isSameTag(b));
    EXPECT_LT(a, later);
    EXPECT_EQ(qHash(a), qHash(b));
    QHash<LayoutTag, int> byTag;
    byTag.insert(a, 1);
    // The entry stored under a is found with b, so a map keyed by tags merges tags that share a
    // description, unlike the view search below.
    EXPECT_EQ(byTag.value(b), 1);

    QWidget anchor;
    auto *child = new QWidget(&anchor);
    LayoutTagManager::shared().registerView(child, a);
    EXPECT_EQ(taggedView(&anchor, a), child);
    EXPECT_EQ(taggedView(&anchor, b), nullptr);
    EXPECT_TRUE(LayoutTagManager::shared().allWithTag(&anchor, b).isEmpty());

    // A copy of a tag is the same tag.
    LayoutTag copy = a;
    EXPECT_EQ(taggedView(&anchor, copy), child);
}

TEST(LayoutTag, managerListsTagsInRegistrationOrderAndForgetsReleasedViews)
{
    auto &manager = LayoutTagManager::shared();
    LayoutTag one(QStringLiteral("one"));
    LayoutTag two(QStringLiteral("two"));
    auto *view = new QWidget;
    EXPECT_FALSE(manager.layoutTags(view).has_value()) << "never registered: absent, not empty";
    manager.registerView(view, one);
    manager.registerView(view, two);
    manager.registerView(view, one);
    ASSERT_TRUE(manager.layoutTags(view).has_value());
    // Registering the same tag again isn't folded into the first entry: one, two, one gives three.
    EXPECT_EQ(manager.layoutTags(view)->size(), 3);
    EXPECT_TRUE(manager.layoutTags(view)->at(1).isSameTag(two));
    // Keeps the address for the lookup after the view is gone.
    const QWidget *released = view;
    delete view;
    EXPECT_FALSE(manager.layoutTags(released).has_value());
}

// anchor
//  ├─ first ── grandFirst (tag)
//  ├─ second (tag, twice) ── grandSecond (tag)
//  └─ third
TEST(LayoutTag, searchLooksAtAllChildrenBeforeDescending)
{
    auto &manager = LayoutTagManager::shared();
    LayoutTag tag(QStringLiteral("wanted"));
    QWidget anchor;
    auto *first = new QWidget(&anchor);
    auto *second = new QWidget(&anchor);
    new QWidget(&anchor);
    auto *grandFirst = new QWidget(first);
    auto *grandSecond = new QWidget(second);
    manager.registerView(&anchor, tag);
    manager.registerView(grandFirst, tag);
    manager.registerView(second, tag);
    manager.registerView(second, tag);
    manager.registerView(grandSecond, tag);

    EXPECT_EQ(manager.firstViewWithTag(&anchor, tag), second) << "a direct child wins over deeper views";
    EXPECT_EQ(manager.firstViewWithTag(first, tag), grandFirst);
    // second appears twice because it was registered twice, and both entries precede the
    // grandchildren. The anchor carries the tag too but is left out.
    EXPECT_EQ(manager.allWithTag(&anchor, tag), QList<QWidget *>({second, second, grandFirst, grandSecond}));
    EXPECT_EQ(manager.firstViewWithTag(grandFirst, tag), nullptr) << "the anchor is never a result";

    LayoutTag other(QStringLiteral("other"));
    manager.registerView(grandSecond, other);
    auto [a, b] = manager.extract(&anchor, tag, other);
    EXPECT_EQ(a, second);
    EXPECT_EQ(b, grandSecond);
}

TEST(LayoutTagDeathTest, extractOfAMissingTagStops)
{
    QWidget anchor;
    new QWidget(&anchor);
    // Both tags are missing; the expected message names the first.
    EXPECT_STOPS_WITH(LayoutTagManager::shared().extract(&anchor, LayoutTag(QStringLiteral("absent")),
                                                         LayoutTag(QStringLiteral("also"))),
                      "absent");
}
