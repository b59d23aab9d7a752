// The four date checks over automatic resolution on and off and three situations: a new date in the
// future, dates that contradict each other, and equal dates.

#include "ClassicTestSupport.h"
#include "actions/classic/DateAction.h"
#include "core/actions/ErrorMessageHelper.h"

#include <gtest/gtest.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {

enum class Check { creation, modification, newCreationAgainstModification, newModificationAgainstCreation };
enum class Situation { future, inconsistent, equal };

// A fixed instant handed to the checks as their present moment, so the results do not depend on
// the clock. The three dates below derive from it and must stay after it, because constants in one
// source file are initialized in order.
const Date now = Date(740000000.0);
const Date past = now.addingTimeInterval(-86400);
const Date earlier = now.addingTimeInterval(-2 * 86400);
const Date ahead = now.addingTimeInterval(60);


struct Row {
    const char *name;
    Check check;
    bool automatic;
    Situation situation;
    QString token;
    Date checkedAfter;              // the date being checked, after the check
    // Left empty in the rows of the single-date checks, which take no other date; the comparison
    // is then skipped.
    std::optional<Date> otherAfter; // the other date, for the pair checks
};

// The inputs of a situation: the date checked and, for the pair checks, the other date.
std::pair<Date, Date> inputs(Check check, Situation situation)
{
    // Also true for the two single-date checks, which use only the first date of the pair.
    const bool creationFirst = check != Check::newModificationAgainstCreation;
    switch (situation) {
    case Situation::future:
        // The other date lies two days back whichever check runs. Once the checked date is
        // replaced by now, a new creation date is later than that modification date and pulls it
        // along, while a new modification date is still later than the creation date and leaves it
        // alone.
        return {ahead, earlier};
    case Situation::inconsistent:
        // The creation date after the modification date.
        return creationFirst ? std::pair{past, earlier} : std::pair{earlier, past};
    case Situation::equal:
        return {past, past};
    }
    return {};
}

} // namespace

TEST(DateChecks, TokensAndReplacementsForEveryCheckSettingAndSituation)
{
    using C = Check;
    using S = Situation;
    // The pair checks have a row for each of their six combinations. The single-date checks have
    // four, since for them the inconsistent and equal situations can supply the same date, past. A
    // row that asks still expects the dates already changed: the token only decides whether the
    // user is asked, and the replacement is ready in the arguments.
    const Row rows[] = {
        {"creation, automatic, future", C::creation, true, S::future, proceed, now, {}},
        {"creation, asking, future", C::creation, false, S::future, crFuture, now, {}},
        {"creation, automatic, past", C::creation, true, S::inconsistent, proceed, past, {}},
        {"creation, asking, equal", C::creation, false, S::equal, proceed, past, {}},
        {"modification, automatic, future: asks anyway", C::modification, true, S::future, modFuture, now, {}},
        {"modification, asking, future", C::modification, false, S::future, modFuture, now, {}},
        {"modification, asking, past", C::modification, false, S::inconsistent, proceed, past, {}},
        {"modification, automatic, equal", C::modification, true, S::equal, proceed, past, {}},
        {"new creation, automatic, future: now, and the older modification follows", C::newCreationAgainstModification,
         true, S::future, proceed, now, now},
        {"new creation, asking, future: the answer changes both dates to now", C::newCreationAgainstModification,
         false, S::future, crFuture, now, now},
        {"new creation, automatic, inconsistent: the modification date moves", C::newCreationAgainstModification, true,
         S::inconsistent, proceed, past, past},
        {"new creation, asking, inconsistent: asks with the move made", C::newCreationAgainstModification, false,
         S::inconsistent, inconsistent, past, past},
        {"new creation, automatic, equal", C::newCreationAgainstModification, true, S::equal, proceed, past, past},
        {"new creation, asking, equal", C::newCreationAgainstModification, false, S::equal, proceed, past, past},
        {"new modification, automatic, future: now, the older creation stays", C::newModificationAgainstCreation, true,
         S::future, proceed, now, earlier},
        {"new modification, asking, future", C::newModificationAgainstCreation, false, S::future, modFuture, now, earlier},
        {"new modification, automatic, inconsistent: the creation date moves", C::newModificationAgainstCreation, true,
         S::inconsistent, proceed, earlier, earlier},
        {"new modification, asking, inconsistent: asks with the move made", C::newModificationAgainstCreation, false,
         S::inconsistent, inconsistent, earlier, earlier},
        {"new modification, automatic, equal", C::newModificationAgainstCreation, true, S::equal, proceed, past, past},
        {"new modification, asking, equal", C::newModificationAgainstCreation, false, S::equal, proceed, past, past},
    };
    DateAction action;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Set anew for each row, because the one action is shared and would otherwise keep the
        // setting of the row before.
        action.setParameterValue(qint64(row.automatic ? 1 : 0), DateAction::automaticResolutionKey);
        auto [checked, otherInput] = inputs(row.check, row.situation);
        // The pair checks take the other date as an optional and may change it in place, as they
        // do the checked date, so each row works on its own copies.
        std::optional<Date> other = otherInput;
        QString token;
        switch (row.check) {
        case Check::creation:
            token = action.checkCreationDate(checked, now);
            break;
        case Check::modification:
            token = action.checkModificationDate(checked, now);
            break;
        case Check::newCreationAgainstModification:
            token = action.checkNewCreationDate(checked, other, now);
            break;
        case Check::newModificationAgainstCreation:
            token = action.checkNewModificationDate(checked, other, now);
            break;
        }
        EXPECT_EQ(token, row.token);
        EXPECT_EQ(checked, row.checkedAfter);
        if (row.otherAfter) {
            // For the future rows this tells the two directions apart: the other date becomes now
            // for a new creation date and stays at earlier for a new modification date.
            EXPECT_EQ(other, row.otherAfter);
        }
    }
}

TEST(DateChecks, WithoutAnOtherDateNothingContradictsAndAnAbsentSettingAsks)
{
    DateAction action;
    EXPECT_TRUE(action.isAutomaticResolution()); // the default
    std::optional<Date> none;
    Date creation = past;
    // The date passed is one day before now, so it is not in the future, and with no creation date
    // to compare there is nothing to contradict.
    EXPECT_EQ(action.checkNewModificationDate(creation, none, now), proceed);
    // The check must not fill in a date the item does not have.
    EXPECT_FALSE(none);

    action.setParameterValue(QVariant(), DateAction::automaticResolutionKey); // a number becomes 0
    // Zero means asking, so a setting that is present but empty differs from the untouched default
    // above, which resolves automatically.
    EXPECT_FALSE(action.isAutomaticResolution());
}
