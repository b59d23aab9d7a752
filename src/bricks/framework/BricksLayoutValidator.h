#pragma once

// A debugging aid: walks a laid-out view tree and lists what is wrong with its constraints: ambiguous
// frames, constraints the solver had to leave out, views of zero size, views outside their parent, views
// with no source for their size, and views that should not be in the layout's hands. Reports go to the
// system log as JSON lines, a framed text block, or both.

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class QWidget;

namespace varnelle {

struct ValidationExemptions {
    enum Member : int { none = 0, zeroSize = 1, outsideBounds = 2, ambiguousLayout = 4, noSizeSource = 8, all = -1 };
    int rawValue = none;
    bool contains(Member member) const { return (rawValue & member) == member && member != none; }
};

// Exempts the view from single checks (read anew by every check).
void setValidationExemptions(QWidget *view, ValidationExemptions exemptions);
ValidationExemptions validationExemptions(const QWidget *view);

struct BricksLayoutValidator {
    enum class Severity { info = 0, warning = 1, error = 2 };
    enum class IssueKind {
        ambiguousLayout,
        zeroSize,
        outsideBounds,
        noSizeSource,
        translatesAutoresizingMaskMisuse,
        excessiveSize,
        unsatisfiableConstraint,
    };
    enum class Phase { postActivate, postLayout, both };

    struct Issue {
        Severity severity = Severity::info;
        IssueKind kind = IssueKind::ambiguousLayout;
        QString viewPath;
        std::optional<QString> viewIdentifier;
        QString viewClass;
        QRectF frame;
        QVariantMap details;
        QStringList hints;
    };

    static QString rawValue(IssueKind kind);
    static std::optional<IssueKind> issueKind(const QString &rawValue);
    static QString severityName(Severity severity);

    // The issues of the tree under root that the phase's checks find, at or above the minimum severity.
    static QList<Issue> validate(QWidget *root, Phase phase);
    static void validateAndReport(QWidget *root, Phase phase);

    // Writes the issues as the output mode says, then acts on errors as the behaviour says.
    static void report(const QList<Issue> &issues);
    // The lines report() writes: one JSON object per issue, and the framed block.
    static QStringList jsonLines(const QList<Issue> &issues);
    static QStringList humanReadableLines(const QList<Issue> &issues);
    // "{{x, y}, {width, height}}".
    static QString rectText(const QRectF &rect);
};

struct BricksValidation {
    enum class OutputMode { json, humanReadable, both };
    enum class Behavior { log, assertOnError, fatalOnError };

    static bool isEnabled;
    static OutputMode outputMode;
    static BricksLayoutValidator::Severity minimumSeverity;
    static Behavior behavior;
};

} // namespace varnelle
