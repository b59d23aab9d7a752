/*
 * Runs the layout validator on small widget trees with known mistakes and checks which issues it
 * finds, how they are written out and when reporting ends the process. Most tests build a panel,
 * validate it and pick out the issues of one view by its path. The validator's settings are
 * global, so each test first creates a guard that puts them back when it ends.
 */
#include "FrameworkTestSupport.h"

#include "bricks/framework/BricksLayoutValidator.h"
#include "support/QtTestHelpers.h"

#include <QFile>
#include <QFileInfo>

using namespace varnelle;
using namespace varnelle::test;

namespace {

using Kind = BricksLayoutValidator::IssueKind;

// Puts the global settings back when the test's scope closes, also after a failed assertion. It
// restores fixed defaults and not the values found before, and the constructor resets just the
// severity.
struct Settings {
    Settings() { BricksValidation::minimumSeverity = BricksLayoutValidator::Severity::warning; }
    ~Settings()
    {
        BricksValidation::minimumSeverity = BricksLayoutValidator::Severity::warning;
        BricksValidation::outputMode = BricksValidation::OutputMode::humanReadable;
        BricksValidation::behavior = BricksValidation::Behavior::log;
    }
};

LayoutConstraintPtr pin(QWidget *a, LayoutAttribute attribute, QWidget *b, double constant)
{
    return LayoutConstraint::constraintWithItem(a, attribute, LayoutRelation::equal, b, attribute, 1, constant);
}

// Has no second view, so the attribute is set to a plain number.
LayoutConstraintPtr size(QWidget *a, LayoutAttribute attribute, double value)
{
    return LayoutConstraint::constraintWithItem(a, attribute, LayoutRelation::equal, nullptr,
                                                LayoutAttribute::notAnAttribute, 1, value);
}

// A root with three children: one fully placed, one placed only at its top-left corner (its size is
// left open), and one asked to be 100 and 50 points wide at once.
struct Panel {
    QWidget root;
    ConstraintLayout *layout = new ConstraintLayout(&root);
    // A size of -1 by -1 gives the views no size of their own, so what the constraints leave open
    // stays open.
    QWidget *placed = sizedWidget(&root, "placed", QSizeF(-1, -1));
    QWidget *ambiguous = sizedWidget(&root, "ambiguous", QSizeF(-1, -1));
    QWidget *overConstrained = sizedWidget(&root, "overConstrained", QSizeF(-1, -1));

    Panel()
    {
        for (QWidget *view : {placed, ambiguous, overConstrained})
            setTranslatesAutoresizingMaskIntoConstraints(view, false);
        addConstraints(&root, {pin(placed, LayoutAttribute::left, &root, 10), pin(placed, LayoutAttribute::top, &root, 10),
                               size(placed, LayoutAttribute::width, 80), size(placed, LayoutAttribute::height, 20),
                               pin(ambiguous, LayoutAttribute::left, &root, 10), pin(ambiguous, LayoutAttribute::top, &root, 40),
                               pin(overConstrained, LayoutAttribute::left, &root, 10),
                               pin(overConstrained, LayoutAttribute::top, &root, 70),
                               size(overConstrained, LayoutAttribute::height, 20),
                               size(overConstrained, LayoutAttribute::width, 100),
                               size(overConstrained, LayoutAttribute::width, 50)});
        // Large enough for the constrained views: the lowest one ends at 70 + 20 = 90 of 120, and
        // the widest reaches 10 + 100 = 110 of 200. None of them should be reported for leaving
        // the root.
        root.resize(200, 120);
    }
};

// Compares the whole path, so issues of a view's children are left out. Order and repeats are
// kept, which lets a test demand exactly one issue.
QList<Kind> kindsOf(const QList<BricksLayoutValidator::Issue> &issues, const QString &path)
{
    QList<Kind> kinds;
    for (const auto &issue : issues)
        if (issue.viewPath == path)
            kinds.append(issue.kind);
    return kinds;
}

// Reads the expected lines from the golden folder beside this source file. A file that cannot be
// opened gives an empty list, so the comparison fails instead of passing unnoticed.
QStringList goldenLines(const QString &name, const QStringList &actual)
{
    const QString path = QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/golden/") + name;
    // With this variable set, the actual lines are written first and then read back, so the run
    // renews the files and compares the output with itself.
    if (qEnvironmentVariableIsSet("VARNELLE_UPDATE_GOLDEN")) {
        QFile out(path);
        if (out.open(QIODevice::WriteOnly))
            out.write(actual.join(QLatin1Char('\n')).toUtf8() + '\n');
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    // Drops the final newline, since splitting "a\nb\n" would otherwise add an empty third line.
    text.chop(1);
    return text.split(QLatin1Char('\n'));
}

} // namespace

TEST(BricksLayoutValidator, findsTheAmbiguousAndTheOverConstrainedViewsOnly)
{
    Settings settings;
    Panel panel;
    const auto issues = BricksLayoutValidator::validate(&panel.root, BricksLayoutValidator::Phase::postLayout);
    // A path gives the root's class, the child's index in brackets, then the child's class and
    // object name.
    EXPECT_TRUE(kindsOf(issues, QStringLiteral("QWidget[0]/QWidget[placed]")).isEmpty());
    const QList<Kind> ambiguous = kindsOf(issues, QStringLiteral("QWidget[1]/QWidget[ambiguous]"));
    EXPECT_TRUE(ambiguous.contains(Kind::ambiguousLayout));
    EXPECT_TRUE(ambiguous.contains(Kind::zeroSize));
    // Compares the full list, so the conflict between widths 100 and 50 must be reported once and
    // bring no other issue with it.
    EXPECT_EQ(kindsOf(issues, QStringLiteral("QWidget[2]/QWidget[overConstrained]")), QList<Kind>{Kind::unsatisfiableConstraint});
}

TEST(BricksLayoutValidator, reportFormsArePinnedByGoldenFiles)
{
    Settings settings;
    Panel panel;
    const auto issues = BricksLayoutValidator::validate(&panel.root, BricksLayoutValidator::Phase::both);
    const QStringList json = BricksLayoutValidator::jsonLines(issues);
    const QStringList human = BricksLayoutValidator::humanReadableLines(issues);
    EXPECT_EQ(json, goldenLines(QStringLiteral("validator-report.jsonl"), json));
    EXPECT_EQ(human, goldenLines(QStringLiteral("validator-report.txt"), human));
    for (int line : {1, 4, int(human.size()) - 2})
        EXPECT_EQ(human[line].size(), 67);
}

TEST(BricksLayoutValidator, hiddenViewsGetNoGeometryChecksButTheirChildrenDo)
{
    Settings settings;
    // Lowers the filter to info, so an empty result for the hidden view cannot come from issues
    // being filtered out.
    BricksValidation::minimumSeverity = BricksLayoutValidator::Severity::info;
    QWidget root;
    new ConstraintLayout(&root);
    QWidget *hidden = sizedWidget(&root, "hidden", QSizeF(-1, -1));
    QWidget *child = sizedWidget(hidden, "child", QSizeF(-1, -1));
    addConstraints(&root, {pin(hidden, LayoutAttribute::left, &root, 0), size(child, LayoutAttribute::width, 0)});
    hidden->hide();
    root.resize(100, 100);
    const auto issues = BricksLayoutValidator::validate(&root, BricksLayoutValidator::Phase::postLayout);
    EXPECT_TRUE(kindsOf(issues, QStringLiteral("QWidget[0]/QWidget[hidden]")).isEmpty());
    EXPECT_TRUE(kindsOf(issues, QStringLiteral("QWidget[0]/QWidget[hidden][0]/QWidget[child]")).contains(Kind::zeroSize));
}

TEST(BricksLayoutValidator, exemptionsAndSeverityFilter)
{
    Settings settings;
    Panel panel;
    // The exemption is set on one view and covers all kinds of issue for it; the other two views
    // are still checked.
    setValidationExemptions(panel.ambiguous, ValidationExemptions{ValidationExemptions::all});
    BricksValidation::minimumSeverity = BricksLayoutValidator::Severity::error;
    const auto issues = BricksLayoutValidator::validate(&panel.root, BricksLayoutValidator::Phase::postLayout);
    EXPECT_TRUE(kindsOf(issues, QStringLiteral("QWidget[1]/QWidget[ambiguous]")).isEmpty());
    for (const auto &issue : issues)
        EXPECT_EQ(issue.severity, BricksLayoutValidator::Severity::error);
}

TEST(BricksLayoutValidator, reportWritesJsonBeforeTheBlockAndStopsOnlyOnErrorsWhenAsked)
{
    Settings settings;
    // Built by hand, so no layout is needed. The empty optional is the view id, which must then be
    // missing from the JSON instead of appearing as an empty value.
    BricksLayoutValidator::Issue warning{BricksLayoutValidator::Severity::warning, Kind::outsideBounds,
                                         QStringLiteral("Wall"), std::nullopt, QStringLiteral("Wall"), QRectF(0, 0, 1, 1), {}, {}};
    BricksValidation::outputMode = BricksValidation::OutputMode::both;
    BricksValidation::behavior = BricksValidation::Behavior::fatalOnError;
    {
        // The capture has its own scope, so it has ended before the death test below starts.
        LogCapture log;
        BricksLayoutValidator::report({});
        // Reaching the next line is part of the check: a warning must not end the process even
        // when errors are set to be fatal.
        BricksLayoutValidator::report({warning});
        const QStringList lines = log.lines();
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines.first().startsWith(QLatin1Char('{')));
        EXPECT_FALSE(lines.first().contains(QLatin1String("viewId")));
    }
    auto error = warning;
    error.severity = BricksLayoutValidator::Severity::error;
    // In this style the child process runs the test again from its start instead of continuing
    // from a fork, which suits a program that may have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // One warning and two errors must give a count of 2, so warnings are left out of the closing
    // message.
    EXPECT_DEATH(BricksLayoutValidator::report({warning, error, error}),
                 literally("[BricksLayoutValidator] Found 2 layout error(s) - see log above for details"));
}
