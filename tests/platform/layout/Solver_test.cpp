/*
 * Builds small layouts out of variables and constraints, solves them, and compares the values with
 * ones worked out by hand. A test gives its Solver constraints, mostly through the eq, ge and le
 * helpers, then calls updateVariables before it reads Variable::value. addConstraint hands back a
 * failure only when it refuses, so ASSERT_FALSE there means the constraint was accepted, while the
 * edit-variable and removal calls return true on success. Required constraints must hold exactly;
 * the lower priorities decide which wishes give way when not all can be met.
 */
#include "platform/layout/Solver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace varnelle::layout;

namespace {

using Op = RelationalOperator;

// Without a priority the constraint is required. The name is passed only by tests that read it
// back through description() to see which constraints a failure lists.
Constraint eq(const Expression &lhs, const Expression &rhs, double priority = Priority::required,
              std::string name = {})
{
    return Constraint(lhs, Op::equal, rhs, priority, std::move(name));
}
// Operand order matters here and in le: the left side is the one that must not be smaller.
Constraint ge(const Expression &lhs, const Expression &rhs, double priority = Priority::required,
              std::string name = {})
{
    return Constraint(lhs, Op::greaterThanOrEqual, rhs, priority, std::move(name));
}
Constraint le(const Expression &lhs, const Expression &rhs, double priority = Priority::required,
              std::string name = {})
{
    return Constraint(lhs, Op::lessThanOrEqual, rhs, priority, std::move(name));
}

} // namespace

TEST(Solver, requiredEqualitiesChainThroughVariables)
{
    Solver solver;
    Variable left("left"), width("width"), right("right");
    ASSERT_FALSE(solver.addConstraint(eq(left, 10.0)));
    ASSERT_FALSE(solver.addConstraint(eq(width, 80.0)));
    // The sum depends on two variables that are themselves fixed by constraints, so 10 + 80 must
    // carry through to give 90.
    ASSERT_FALSE(solver.addConstraint(eq(right, Expression(left) + width)));
    solver.updateVariables();
    EXPECT_DOUBLE_EQ(right.value(), 90.0);

    // Taking a constraint out frees what it fixed; the others still hold.
    Constraint widthAtLeast = ge(width, 120.0, Priority::defaultHigh);
    // Accepted although width is fixed at 80: a constraint below required that cannot be met is
    // left unsatisfied, here 40 short, instead of being refused.
    ASSERT_FALSE(solver.addConstraint(widthAtLeast));
    solver.updateVariables();
    EXPECT_DOUBLE_EQ(width.value(), 80.0); // required beats 750
    EXPECT_TRUE(solver.removeConstraint(widthAtLeast));
    // The first call already took it out, so a second removal finds nothing and returns false.
    EXPECT_FALSE(solver.removeConstraint(widthAtLeast));
}

TEST(Solver, inequalitiesBoundTheSolution)
{
    // The bound is added as required and the preferred value at defaultLow, so expected is the
    // allowed value closest to the preference.
    struct Row {
        const char *name;
        Op op;
        double bound;
        double preferred;
        double expected;
    };
    const Row rows[] = {
        {"at least, preference below", Op::greaterThanOrEqual, 40, 10, 40},
        {"at least, preference above", Op::greaterThanOrEqual, 40, 70, 70},
        {"at most, preference above", Op::lessThanOrEqual, 40, 70, 40},
        {"at most, preference below", Op::lessThanOrEqual, 40, 10, 10},
        {"equal overrides preference", Op::equal, 40, 10, 40},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Solver solver;
        Variable x("x");
        ASSERT_FALSE(solver.addConstraint(Constraint(x, row.op, row.bound)));
        // The preference pulls x as near as the bound lets it. With x >= 40, a wish for 10 stops
        // at 40, while a wish for 70 is allowed and met in full.
        ASSERT_FALSE(solver.addConstraint(eq(x, row.preferred, Priority::defaultLow)));
        solver.updateVariables();
        EXPECT_NEAR(x.value(), row.expected, 1e-9);
    }
}

// A higher priority is never traded for any number of lower ones: priorities are levels, not weights.
TEST(Solver, higherPriorityAlwaysWins)
{
    // One constraint of priority strong asks for 100 and weakCount constraints of priority weak
    // ask for 300.
    struct Row {
        const char *name;
        double strong;
        double weak;
        int weakCount;
    };
    // The last row is the sharpest: if priorities were summed as weights, fifty times 250 would
    // far outweigh a single 251 and width would move to 300.
    const Row rows[] = {
        {"750 against one 250", 750, 250, 1},
        {"750 against ten 250", 750, 250, 10},
        {"250 against twenty 50", 250, 50, 20},
        {"251 against fifty 250", 251, 250, 50},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Solver solver;
        Variable width("width");
        ASSERT_FALSE(solver.addConstraint(eq(width, 100.0, row.strong)));
        // Every pass builds a new constraint, so the repeated wish for 300 is accepted each time
        // and adds to the pull on width.
        for (int i = 0; i < row.weakCount; ++i)
            ASSERT_FALSE(solver.addConstraint(eq(width, 300.0, row.weak)));
        solver.updateVariables();
        EXPECT_NEAR(width.value(), 100.0, 1e-9);
    }
}

// Within one level the total distance from the wishes is what counts. At 20 it is 10 + 0 + 0 = 10,
// at 10 it is 0 + 10 + 10 = 20, and at 15 it is 15, so x lands on 20 and not on the average of
// about 16.7.
TEST(Solver, equalPrioritiesCompromiseByCount)
{
    Solver solver;
    Variable x("x");
    ASSERT_FALSE(solver.addConstraint(eq(x, 10.0, Priority::defaultLow)));
    ASSERT_FALSE(solver.addConstraint(eq(x, 20.0, Priority::defaultLow)));
    ASSERT_FALSE(solver.addConstraint(eq(x, 20.0, Priority::defaultLow)));
    solver.updateVariables();
    EXPECT_NEAR(x.value(), 20.0, 1e-9);
}

TEST(Solver, editVariablesFollowSuggestions)
{
    Solver solver;
    Variable window("window"), left("left"), width("width");
    // A control 20 points in from both edges, at least 50 wide, preferably 200.
    ASSERT_TRUE(solver.addEditVariable(window, 999));
    ASSERT_FALSE(solver.addConstraint(eq(left, 20.0)));
    // Below the edit's 999, so when the control does not fit, this right-edge rule breaks before
    // the window departs from its suggested size.
    ASSERT_FALSE(solver.addConstraint(eq(Expression(left) + width, Expression(window) - 20.0, Priority::defaultHigh)));
    ASSERT_FALSE(solver.addConstraint(ge(width, 50.0)));
    ASSERT_FALSE(solver.addConstraint(eq(width, 200.0, Priority::defaultLow)));

    // The suggested window size, then the width and window size expected after solving.
    struct Row {
        double window;
        double width;
        double actualWindow;
    };
    // 400 leaves 400 - 20 - 20 = 360. At 60 only 20 would be left, so the required minimum of 50
    // holds and the right edge overshoots while the window stays 60. The preferred 200 loses to
    // the edge rule in every row. Repeating 400 at the end shows that the result depends on the
    // current suggestion and not on the ones before it.
    const Row rows[] = {{400, 360, 400}, {100, 60, 100}, {60, 50, 60}, {1000, 960, 1000}, {400, 360, 400}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.window);
        ASSERT_TRUE(solver.suggestValue(window, row.window));
        solver.updateVariables();
        EXPECT_NEAR(width.value(), row.width, 1e-9);
        EXPECT_NEAR(window.value(), row.actualWindow, 1e-9);
    }

    EXPECT_FALSE(solver.addEditVariable(window, 500)) << "already an edit variable";
    EXPECT_FALSE(solver.addEditVariable(Variable("other"), Priority::required)) << "edits are never required";
    EXPECT_FALSE(solver.suggestValue(left, 3)) << "not an edit variable";
    EXPECT_TRUE(solver.removeEditVariable(window));
    EXPECT_FALSE(solver.hasEditVariable(window));
}

// The suggestion of 100 has priority 999, but window must equal content and content must be at
// least 300, so the edit is missed by 200.
TEST(Solver, requiredBeatsAnEditVariable)
{
    Solver solver;
    Variable window("window"), content("content");
    ASSERT_TRUE(solver.addEditVariable(window, 999));
    ASSERT_FALSE(solver.addConstraint(ge(content, 300.0)));
    ASSERT_FALSE(solver.addConstraint(eq(window, content)));
    solver.suggestValue(window, 100);
    solver.updateVariables();
    EXPECT_NEAR(window.value(), 300.0, 1e-9);
}

TEST(Solver, unsatisfiableRequiredConstraintIsReportedWithTheConflict)
{
    Solver solver;
    Variable a("a"), b("b"), c("c"), unrelated("unrelated");
    Constraint ab = eq(a, b, Priority::required, "a == b");
    Constraint bc = eq(b, Expression(c) + 10.0, Priority::required, "b == c + 10");
    Constraint c5 = eq(c, 5.0, Priority::required, "c == 5");
    Constraint other = eq(unrelated, 7.0, Priority::required, "unrelated == 7");
    // Accepted because it is not required, even though a is already fixed at 15. It also must not
    // turn up in the list of conflicting constraints.
    Constraint soft = eq(a, 100.0, Priority::defaultHigh, "a == 100 @750");
    for (const Constraint &constraint : {ab, bc, c5, other, soft})
        ASSERT_FALSE(solver.addConstraint(constraint));

    // The chain gives c = 5, b = 15 and a = 15, so a required 30 cannot hold.
    Constraint conflicting = eq(a, 30.0, Priority::required, "a == 30");
    const auto failure = solver.addConstraint(conflicting);
    ASSERT_TRUE(failure);
    // The refused constraint is reported on its own, apart from the involved ones that were
    // already in the solver.
    EXPECT_EQ(failure->constraint, conflicting);
    std::vector<std::string> names;
    for (const Constraint &constraint : failure->involved)
        names.push_back(constraint.description());
    // The comparison depends on order, and the names are expected in the order they were added.
    // The unrelated and the soft constraint are absent because neither takes part in the
    // contradiction.
    EXPECT_EQ(names, (std::vector<std::string>{"a == b", "b == c + 10", "c == 5"}));
    EXPECT_NE(failure->message().find("a == 30"), std::string::npos);
    EXPECT_NE(failure->message().find("c == 5"), std::string::npos);

    // The solver is left as it was: the constraint is not in it and the old solution stands.
    EXPECT_FALSE(solver.hasConstraint(conflicting));
    solver.updateVariables();
    EXPECT_NEAR(a.value(), 15.0, 1e-9);
    EXPECT_NEAR(unrelated.value(), 7.0, 1e-9);
}

TEST(Solver, unsatisfiableInequalityNamesTheBoundsInvolved)
{
    Solver solver;
    Variable x("x"), y("y");
    Constraint atLeast = ge(x, 100.0, Priority::required, "x >= 100");
    Constraint sum = le(Expression(x) + y, 50.0, Priority::required, "x + y <= 50");
    Constraint yPositive = ge(y, 0.0, Priority::required, "y >= 0");
    ASSERT_FALSE(solver.addConstraint(atLeast));
    ASSERT_FALSE(solver.addConstraint(yPositive));
    // x >= 100 and y >= 0 make the sum at least 100, so it cannot be at most 50. Neither bound
    // alone rules that out, so both have to be named.
    const auto failure = solver.addConstraint(sum);
    ASSERT_TRUE(failure);
    std::vector<std::string> names;
    for (const Constraint &constraint : failure->involved)
        names.push_back(constraint.description());
    EXPECT_EQ(names, (std::vector<std::string>{"x >= 100", "y >= 0"}));
    solver.updateVariables();
    // Only the lower bound is checked, because no constraint left in the solver asks for a
    // particular x.
    EXPECT_GE(x.value(), 100.0 - 1e-9);
}

TEST(Solver, removingConstraintsRestoresEarlierSolutions)
{
    Solver solver;
    Variable x("x");
    std::vector<Constraint> stack;
    for (double value : {10.0, 20.0, 30.0}) {
        // Priorities 110, 120 and 130 make each new value beat the earlier ones, which stay in the
        // solver unsatisfied.
        stack.push_back(eq(x, value, 100.0 + value));
        ASSERT_FALSE(solver.addConstraint(stack.back()));
        solver.updateVariables();
        EXPECT_NEAR(x.value(), value, 1e-9);
    }
    // Taking out 30 lets 20 win again, and taking out 20 brings back 10, the one constraint left
    // at the end.
    for (double expected : {20.0, 10.0}) {
        solver.removeConstraint(stack.back());
        stack.pop_back();
        solver.updateVariables();
        EXPECT_NEAR(x.value(), expected, 1e-9);
    }
    EXPECT_EQ(solver.constraintCount(), 1u);
}

// The objective is minimized when the solution is next read rather than after every change. Reading the
// solution after each change or only once at the end must give the same answer, including when an edit
// variable is moved or a link of a chain is replaced while changes are pending.
TEST(Solver, solvingOnceAfterManyChangesEqualsSolvingAfterEach)
{
    // Must stay above 8, since the body below indexes links[7] and top[8].
    constexpr int count = 12;
    // Makes the same sequence of changes in either mode and returns the final values: the window
    // first, then top and height for each item in turn.
    const auto run = [](bool readAfterEachChange) {
        Solver solver;
        Variable window("window");
        std::vector<Variable> top, height;
        for (int i = 0; i < count; ++i) {
            top.emplace_back("top" + std::to_string(i));
            height.emplace_back("height" + std::to_string(i));
        }
        const auto changed = [&] {
            if (readAfterEachChange)
                solver.updateVariables();
        };
        EXPECT_TRUE(solver.addEditVariable(window, 999));
        changed();
        EXPECT_FALSE(solver.addConstraint(eq(top[0], 10.0)));
        changed();
        std::vector<Constraint> links;
        for (int i = 0; i < count; ++i) {
            // Each height hugs 20 and resists going below it; a weaker wish for 30 loses to both.
            for (const Constraint &c : {le(height[i], 20.0, Priority::defaultLow), ge(height[i], 20.0, Priority::defaultHigh),
                                        eq(height[i], 30.0, Priority::fittingSizeCompression)}) {
                EXPECT_FALSE(solver.addConstraint(c));
                changed();
            }
            if (i > 0) {
                // links[i - 1] places item i under item i - 1, so links[6] positions item 7 and
                // links[7] positions item 8.
                links.push_back(eq(top[i], Expression(top[i - 1]) + height[i - 1] + 8.0));
                EXPECT_FALSE(solver.addConstraint(links.back()));
                changed();
            }
        }
        // The same variable on both sides cancels out: only the height is constrained.
        EXPECT_FALSE(solver.addConstraint(eq(Expression(top[5]) + height[5], Expression(top[5]) + 25.0, 500)));
        changed();
        // The last item must end inside the window, which ties the heights to the edit variable.
        EXPECT_FALSE(solver.addConstraint(le(Expression(top[count - 1]) + height[count - 1], window)));
        changed();
        // Too small on purpose: the first top of 10 and eleven gaps of 8 leave 52 for twelve
        // heights, and the edit at 999 outranks their 750. Heights squeezed here must recover once
        // the window grows to 600.
        EXPECT_TRUE(solver.suggestValue(window, 150));
        changed();
        EXPECT_TRUE(solver.suggestValue(window, 600));
        changed();
        // Item 7 leaves the chain: item 8 follows item 6.
        EXPECT_TRUE(solver.removeConstraint(links[6]));
        changed();
        EXPECT_TRUE(solver.removeConstraint(links[7]));
        changed();
        EXPECT_FALSE(solver.addConstraint(eq(top[8], Expression(top[6]) + height[6] + 8.0)));
        changed();
        // When changes were not read one by one, this is the first solve and it has to settle all
        // of them together.
        solver.updateVariables();
        std::vector<double> values{window.value()};
        for (int i = 0; i < count; ++i) {
            values.push_back(top[i].value());
            values.push_back(height[i].value());
        }
        return values;
    };
    const std::vector<double> eachTime = run(true);
    const std::vector<double> once = run(false);
    // Stops here on a size mismatch, since the loop below indexes both vectors by one counter.
    ASSERT_EQ(eachTime.size(), once.size());
    for (std::size_t i = 0; i < once.size(); ++i)
        EXPECT_NEAR(once[i], eachTime[i], 1e-9) << "value " << i;

    // And the answer is the right one: heights of 20 (25 for item 5), 8 apart, item 7 out of the chain.
    EXPECT_NEAR(once[0], 600.0, 1e-9);
    double expectedTop = 10.0;
    for (int i = 0; i < count; ++i) {
        // With both its links gone nothing fixes the top of item 7, so it is not checked.
        // expectedTop is not advanced either: item 6 is at 183 and item 8 follows at 183 + 20 + 8
        // = 211.
        if (i == 7)
            continue;
        const double expectedHeight = i == 5 ? 25.0 : 20.0;
        // Index 0 holds the window, so item i has its top at 1 + 2i and its height at 2 + 2i.
        EXPECT_NEAR(once[1 + 2 * i], expectedTop, 1e-9) << "top " << i;
        EXPECT_NEAR(once[2 + 2 * i], expectedHeight, 1e-9) << "height " << i;
        expectedTop += expectedHeight + 8.0;
    }
}
