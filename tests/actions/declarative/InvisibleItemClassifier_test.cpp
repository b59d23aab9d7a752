// The rules that decide, from a name and two flags, whether an entry goes to the trash, stays, or is no
// invisible item at all; whether a kept folder is searched; and the counts of a run.

#include "actions/declarative/InvisibleItemClassifier.h"

#include <gtest/gtest.h>

using namespace varnelle;
namespace C = InvisibleItemClassifier;
using K = InvisibleItemKind;
using D = InvisibleItemDecision;

// The rows are grouped by name, and the same name often comes back with another option set, so
// that a single option accounts for the different outcome.
TEST(InvisibleItemClassifier, rulesInOrder)
{
    // keepDevItems is cleared here because the sets copied from this one must treat developer
    // names as plain dot-files; unixKeepingDev is the one copy that turns it on again.
    RemoveInvisiblesOptions none;
    none.keepDevItems = false;
    // The seven values are matched by position, so reordering the options in the struct would
    // change the meaning of this set without a compile error.
    RemoveInvisiblesOptions all{true, true, true, true, true, true, false};
    RemoveInvisiblesOptions dsOnly = none;
    dsOnly.dsStore = true;
    RemoveInvisiblesOptions unixOnly = none;
    unixOnly.otherUnix = true;
    RemoveInvisiblesOptions unixKeepingDev = unixOnly;
    unixKeepingDev.keepDevItems = true;
    RemoveInvisiblesOptions iconOnly = none;
    iconOnly.icon = true;
    struct Row {
        const char *name;
        QString entry;
        bool isDirectory;
        bool isHidden;
        RemoveInvisiblesOptions options;
        D expected;
    };
    // The three .git rows show the order of the rules: with the UNIX option and keepDevItems on it
    // is a kept devItem, with keepDevItems off it is a trashed otherDotFile, and with the UNIX
    // option off it is a kept otherDotFile. The icon file's name ends in a carriage return; a
    // hidden "Icon" without it falls to otherHidden.
    const Row rows[] = {
        {".DS_Store trashed whatever its flags", ".DS_Store", true, false, dsOnly, D::trash(K::dsStore)},
        {".DS_Store kept with its option off", ".DS_Store", false, true, unixOnly, D::keep(K::dsStore)},
        {"names are case-sensitive", ".DS_STORE", false, true, dsOnly, D::keep(K::otherDotFile)},
        {".localized", ".localized", true, true, all, D::trash(K::localized)},
        {".localized kept", ".localized", false, true, none, D::keep(K::localized)},
        {"AppleDouble through the UNIX option", "._photo.jpg", false, true, unixOnly, D::trash(K::appleDouble)},
        {"AppleDouble kept", "._photo.jpg", false, true, none, D::keep(K::appleDouble)},
        {"a ._ folder is a dot-file", "._folder", true, true, none, D::keep(K::otherDotFile)},
        {"a ._ folder trashed as a dot-file", "._folder", true, true, unixOnly, D::trash(K::otherDotFile)},
        {".git kept as a developer item", ".git", true, true, unixKeepingDev, D::keep(K::devItem)},
        {".git trashed without keeping", ".git", true, true, unixOnly, D::trash(K::otherDotFile)},
        {".git kept with UNIX off", ".git", true, true, dsOnly, D::keep(K::otherDotFile)},
        {".env.local by its prefix", ".env.local", false, true, unixKeepingDev, D::keep(K::devItem)},
        {".envrc is no developer item", ".envrc", false, true, unixKeepingDev, D::trash(K::otherDotFile)},
        {"hidden icon file", "Icon\r", false, true, iconOnly, D::trash(K::icon)},
        {"icon file without the flag", "Icon\r", false, false, all, D::ignore()},
        {"a hidden plain Icon is other hidden", "Icon", false, true, iconOnly, D::keep(K::otherHidden)},
        {"other hidden item", "secret", false, true, all, D::trash(K::otherHidden)},
        {"a visible file is never an invisible item", "photo.jpg", false, false, all, D::ignore()},
        {"a visible folder neither", "Photos", true, false, all, D::ignore()},
    };
    for (const Row &row : rows) {
        // The trace adds the row's label to a failure, and EXPECT lets the remaining rows run
        // after one has failed.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(C::classify(row.entry, row.isDirectory, row.isHidden, row.options), row.expected);
    }
}

// Both conditions are needed: the decision is keep and the entry is a directory. A visible folder
// such as "Photos" gets ignore() from classify and therefore false here.
TEST(InvisibleItemClassifier, onlyKeptFoldersAreSearched)
{
    EXPECT_TRUE(C::shouldTraverse(D::keep(K::otherDotFile), true));
    EXPECT_TRUE(C::shouldTraverse(D::keep(K::devItem), true));
    EXPECT_FALSE(C::shouldTraverse(D::keep(K::otherDotFile), false));
    EXPECT_FALSE(C::shouldTraverse(D::trash(K::otherDotFile), true));
    EXPECT_FALSE(C::shouldTraverse(D::ignore(), true));
}

TEST(InvisibleItemClassifier, tallyCounts)
{
    RemoveInvisiblesTally tally;
    EXPECT_EQ(tally.totalTrashed(), 0);
    EXPECT_EQ(tally.devItemsKept(), 0);
    tally.recordTrashed(K::dsStore);
    tally.recordTrashed(K::dsStore);
    tally.recordTrashed(K::icon);
    tally.recordKept(K::devItem);
    // Two dsStore and one icon make 3; the kept devItem is counted apart and does not enter this
    // total.
    EXPECT_EQ(tally.totalTrashed(), 3);
    EXPECT_EQ(tally.trashed.value(K::dsStore), 2);
    EXPECT_EQ(tally.devItemsKept(), 1);
    EXPECT_EQ(tally, tally);
    // Comparing with a fresh tally shows that equality depends on the recorded counts.
    EXPECT_NE(tally, RemoveInvisiblesTally());
}
