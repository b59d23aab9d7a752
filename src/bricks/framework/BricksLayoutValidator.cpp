/*
 * Walks a widget tree, collects layout problems with their path, frame and hints, and writes them
 * to the log as JSON, text or both. validate() makes a separate walk for each check: the
 * constraint check needs no frames, while the geometry check reads them and so runs after a forced
 * layout. The severity limit, output form and reaction to errors are static settings shared by all
 * callers; exemptions belong to the single view and are stored on it. Reporting comes last and,
 * depending on the behaviour set, may end the program.
 */
#include "bricks/framework/BricksLayoutValidator.h"

#include "bricks/framework/LayoutConstraintMaker.h"
#include "platform/Log.h"
#include "platform/layout/AutoLayout.h"
#include "platform/layout/ConstraintLayout.h"

#include <QAbstractScrollArea>
#include <QGraphicsOpacityEffect>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>

namespace varnelle {

bool BricksValidation::isEnabled = false;
BricksValidation::OutputMode BricksValidation::outputMode = BricksValidation::OutputMode::humanReadable;
BricksLayoutValidator::Severity BricksValidation::minimumSeverity = BricksLayoutValidator::Severity::warning;
// With this default, errors are only logged and the program goes on.
BricksValidation::Behavior BricksValidation::behavior = BricksValidation::Behavior::log;

namespace {

// Setter and getter below share this dynamic property name, so exemptions live and die with the
// widget and need no table of their own.
constexpr const char *exemptionsProperty = "varnelleValidationExemptions";

using Issue = BricksLayoutValidator::Issue;
using Severity = BricksLayoutValidator::Severity;
using Kind = BricksLayoutValidator::IssueKind;

// Cuts the namespaces off: in "varnelle::SliderBrick" the last separator is at 8, so the name
// starts at 10. A class without its own Q_OBJECT appears under the nearest base class that has
// one.
QString typeName(const QWidget *view)
{
    const QString name = QString::fromLatin1(view->metaObject()->className());
    const qsizetype separator = name.lastIndexOf(QLatin1String("::"));
    return separator < 0 ? name : name.mid(separator + 2);
}

// Views the toolkit makes for itself: their trees are not the program's to fix.
bool isPrivateView(const QWidget *view, const QString &type)
{
    if (type.startsWith(QLatin1Char('_')))
        return true;
    // QAbstractScrollArea gives these object names to the containers that hold its scroll bars.
    const QString name = view->objectName();
    return name == QLatin1String("qt_scrollarea_hcontainer") || name == QLatin1String("qt_scrollarea_vcontainer");
}

bool isClipView(const QWidget *view)
{
    if (!view)
        return false;
    if (dynamic_cast<const FlippedClipView *>(view))
        return true;
    // Being a child of a scroll area is not enough, since scroll bar containers are too; the view
    // must be the very widget the area uses as its viewport.
    auto *area = qobject_cast<const QAbstractScrollArea *>(view->parentWidget());
    return area && area->viewport() == view;
}

std::optional<QString> identifierOf(const QWidget *view)
{
    return view->objectName().isEmpty() ? std::nullopt : std::optional<QString>(view->objectName());
}

Issue makeIssue(const QWidget *view, const QString &path, Severity severity, Kind kind, QVariantMap details,
                QStringList hints)
{
    // Everything is copied out of the view, so an issue can still be reported after the widget has
    // changed or gone. The frame is in the parent's coordinates.
    return Issue{severity, kind, path, identifierOf(view), typeName(view), QRectF(view->geometry()),
                 std::move(details), std::move(hints)};
}

bool isTransparent(const QWidget *view)
{
    // Only an opacity effect at 0 counts. A view at 0.01 is still checked, and one without an
    // effect is opaque.
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(view->graphicsEffect());
    return effect && effect->opacity() <= 0.0;
}

void constraintCheck(QWidget *view, const QString &path, QList<Issue> &issues)
{
    if (!translatesAutoresizingMaskIntoConstraints(view))
        return;
    const QList<LayoutConstraintPtr> constraints = installedConstraints(view);
    // Inactive constraints do not count as misuse. The test also holds for an empty list, so a
    // view with no constraints leaves here too.
    if (std::none_of(constraints.begin(), constraints.end(), [](const LayoutConstraintPtr &c) { return c->isActive(); }))
        return;
    issues.append(makeIssue(view, path, Severity::warning, Kind::translatesAutoresizingMaskMisuse, {},
                            {QStringLiteral("View has translatesAutoresizingMaskIntoConstraints = true but also has active constraints"),
                             QStringLiteral("This often causes constraint conflicts"),
                             QStringLiteral("Set translatesAutoresizingMaskIntoConstraints = false for views managed by Auto Layout")}));
}

bool hasIntrinsic(const QWidget *view, Qt::Orientation orientation)
{
    // A negative length means that the view has no size of its own in that direction. QSizeF(-1,
    // 22) gives false for the width and true for the height; 0 counts as a size.
    const QSizeF size = intrinsicContentSize(view);
    return (orientation == Qt::Horizontal ? size.width() : size.height()) >= 0;
}

// Checks one view after layout. Left-out constraints come first and are reported even for hidden
// or exempted views; the remaining checks skip hidden and fully transparent ones. Without a
// governing layout the ambiguity check is skipped and no direction counts as constrained, so the
// view's size must come from its intrinsic size.
void geometryCheck(QWidget *view, const QString &path, QList<Issue> &issues)
{
    ConstraintLayout *layout = ConstraintLayout::governing(view);
    // Constraints of this view that the solver had to leave out: the tree asks for more than can hold.
    if (layout) {
        for (const LayoutConstraintPtr &constraint : layout->leftOutConstraints()) {
            // The layout's list covers more than this view. Giving each constraint to its first
            // item, or to the second if there is no first, keeps it from being reported again at
            // other views.
            QObject *owner = constraint->firstItem() ? constraint->firstItem() : constraint->secondItem();
            if (owner != view)
                continue;
            const QString description = constraint->debugDescription();
            issues.append(makeIssue(view, path, Severity::error, Kind::unsatisfiableConstraint,
                                    {{QStringLiteral("constraint"), description}},
                                    {QStringLiteral("A required constraint conflicts with the others and was left out"),
                                     QStringLiteral("Constraint: ") + description,
                                     QStringLiteral("Remove one of the conflicting constraints or lower its priority")}));
        }
    }
    // isHidden() is false for a view that is invisible only because its parent is not shown.
    // Returning ends the check of this view alone; walk() still visits its children.
    if (view->isHidden() || isTransparent(view))
        return;
    const ValidationExemptions exemptions = validationExemptions(view);
    const bool horizontalAffected = layout && !layout->constraintsAffectingLayout(view, Qt::Horizontal).isEmpty();
    const bool verticalAffected = layout && !layout->constraintsAffectingLayout(view, Qt::Vertical).isEmpty();

    if (!exemptions.contains(ValidationExemptions::ambiguousLayout) && layout
        && (layout->hasAmbiguousLayout(view, Qt::Horizontal) || layout->hasAmbiguousLayout(view, Qt::Vertical))) {
        QStringList axes;
        if (!horizontalAffected)
            axes << QStringLiteral("horizontal");
        if (!verticalAffected)
            axes << QStringLiteral("vertical");
        issues.append(makeIssue(view, path, Severity::error, Kind::ambiguousLayout, {{QStringLiteral("ambiguousAxes"), axes}},
                                {QStringLiteral("View has ambiguous layout - Auto Layout cannot determine unique position/size"),
                                 QStringLiteral("Add constraints for: ") + axes.join(QStringLiteral(", ")),
                                 QStringLiteral("Check that translatesAutoresizingMaskIntoConstraints = false")}));
    }
    const QRect frame = view->geometry();
    // A QRect holds whole pixels, so this is true for a width of 0 or less.
    const bool zeroWidth = frame.width() < 0.5;
    const bool zeroHeight = frame.height() < 0.5;
    // Clip views are excused. A view flat in both directions gives one issue that carries both
    // sets of hints, height first.
    if (!exemptions.contains(ValidationExemptions::zeroSize) && (zeroWidth || zeroHeight) && !isClipView(view)) {
        QStringList hints;
        if (zeroHeight)
            hints << QStringLiteral("View has zero height")
                  << QStringLiteral("Ensure vertical constraint chain is complete (top + bottom, or explicit height)")
                  << QStringLiteral("If this is a container, child views need top AND bottom constraints");
        if (zeroWidth)
            hints << QStringLiteral("View has zero width")
                  << QStringLiteral("Ensure horizontal constraint chain is complete (left + right, or explicit width)")
                  << QStringLiteral("Check if view has intrinsic width or needs explicit width constraint");
        issues.append(makeIssue(view, path, Severity::error, Kind::zeroSize,
                                {{QStringLiteral("zeroWidth"), zeroWidth}, {QStringLiteral("zeroHeight"), zeroHeight}}, hints));
    }
    QWidget *parent = view->parentWidget();
    // Children of a clip view are left out because scrolled content may rightly lie outside the
    // visible part.
    if (!exemptions.contains(ValidationExemptions::outsideBounds) && parent && !isClipView(parent)) {
        // Both rectangles are in the parent's coordinates, and one shared pixel is enough to pass.
        // In a parent 100 wide, a view at x 99 passes and one at x 100 is reported. A frame
        // without area has no overlap either, so it is reported here as well as for its zero size.
        const QRect overlap = parent->rect().intersected(frame);
        if (overlap.isEmpty()) {
            const QString bounds = BricksLayoutValidator::rectText(QRectF(parent->rect()));
            issues.append(makeIssue(view, path, Severity::warning, Kind::outsideBounds,
                                    {{QStringLiteral("parentBounds"), bounds}},
                                    {QStringLiteral("View is completely outside its parent's bounds"),
                                     QStringLiteral("Check positioning constraints"),
                                     QStringLiteral("Parent bounds: ") + bounds}));
        }
    }
    if (!exemptions.contains(ValidationExemptions::noSizeSource)) {
        const bool intrinsicWidth = hasIntrinsic(view, Qt::Horizontal);
        const bool intrinsicHeight = hasIntrinsic(view, Qt::Vertical);
        QStringList missing;
        // Each direction needs an intrinsic size or at least one constraint that affects it. A
        // view with a height of its own, no width and no constraints is missing only "horizontal".
        if (!intrinsicWidth && !horizontalAffected)
            missing << QStringLiteral("horizontal");
        if (!intrinsicHeight && !verticalAffected)
            missing << QStringLiteral("vertical");
        if (!missing.isEmpty())
            issues.append(makeIssue(view, path, Severity::warning, Kind::noSizeSource,
                                    {{QStringLiteral("missingAxes"), missing},
                                     {QStringLiteral("hasIntrinsicWidth"), intrinsicWidth},
                                     {QStringLiteral("hasIntrinsicHeight"), intrinsicHeight}},
                                    {QStringLiteral("View has no size source for: ") + missing.join(QStringLiteral(", ")),
                                     QStringLiteral("Add explicit size constraints or ensure view provides intrinsic content size")}));
    }
}

using Check = void (*)(QWidget *, const QString &, QList<Issue> &);

// Checks a view before its children and builds the path on the way down. Under a root Panel, the
// first child, a SliderBrick named gain, becomes "Panel[0]/SliderBrick[gain]". The root's own
// object name is not shown.
void walk(QWidget *view, const QString &parentSlot, bool isRoot, Check check, QList<Issue> &issues)
{
    const QString type = typeName(view);
    // Leaving before the check drops the whole subtree, not just this view.
    if (isPrivateView(view, type))
        return;
    QString path = isRoot ? type : parentSlot + QLatin1Char('/') + type;
    if (!isRoot && !view->objectName().isEmpty())
        path += QLatin1Char('[') + view->objectName() + QLatin1Char(']');
    check(view, path, issues);
    int index = 0;
    // Only embedded widgets take a number; timers, other plain objects and separate windows do
    // not. A private view uses one up although it is skipped. A check must not add or remove
    // children, since the list is being walked.
    for (QObject *child : view->children()) {
        if (auto *subview = qobject_cast<QWidget *>(child); subview && !subview->isWindow())
            walk(subview, path + QLatin1Char('[') + QString::number(index++) + QLatin1Char(']'), false, check, issues);
    }
}

} // namespace

void setValidationExemptions(QWidget *view, ValidationExemptions exemptions)
{
    view->setProperty(exemptionsProperty, exemptions.rawValue);
}

ValidationExemptions validationExemptions(const QWidget *view)
{
    const QVariant value = view->property(exemptionsProperty);
    // A view that was never given exemptions has no such property and counts as having none.
    return ValidationExemptions{value.isValid() ? value.toInt() : ValidationExemptions::none};
}

// These names go into the log output, and issueKind() reads them back, so changing one breaks
// whatever relies on the old text.
QString BricksLayoutValidator::rawValue(IssueKind kind)
{
    switch (kind) {
    case IssueKind::ambiguousLayout: return QStringLiteral("ambiguous_layout");
    case IssueKind::zeroSize: return QStringLiteral("zero_size");
    case IssueKind::outsideBounds: return QStringLiteral("outside_bounds");
    case IssueKind::noSizeSource: return QStringLiteral("no_size_source");
    case IssueKind::translatesAutoresizingMaskMisuse: return QStringLiteral("translates_misuse");
    case IssueKind::excessiveSize: return QStringLiteral("excessive_size");
    case IssueKind::unsatisfiableConstraint: return QStringLiteral("unsatisfiable_constraint");
    }
    return QString();
}

std::optional<BricksLayoutValidator::IssueKind> BricksLayoutValidator::issueKind(const QString &raw)
{
    // Tries each kind until its name matches exactly, so the names stand in one place only. A new
    // kind must be added to this list as well as to rawValue(), or its name will not be found.
    for (IssueKind kind : {IssueKind::ambiguousLayout, IssueKind::zeroSize, IssueKind::outsideBounds,
                           IssueKind::noSizeSource, IssueKind::translatesAutoresizingMaskMisuse,
                           IssueKind::excessiveSize, IssueKind::unsatisfiableConstraint})
        if (rawValue(kind) == raw)
            return kind;
    return std::nullopt;
}

QString BricksLayoutValidator::severityName(Severity severity)
{
    switch (severity) {
    case Severity::error: return QStringLiteral("error");
    case Severity::warning: return QStringLiteral("warning");
    // Info leaves the switch and takes the final return, which also serves a value outside the
    // enumeration.
    case Severity::info: break;
    }
    return QStringLiteral("info");
}

QList<BricksLayoutValidator::Issue> BricksLayoutValidator::validate(QWidget *root, Phase phase)
{
    QList<Issue> found;
    if (phase == Phase::postActivate || phase == Phase::both)
        walk(root, QString(), true, &constraintCheck, found);
    if (phase == Phase::postLayout || phase == Phase::both) {
        // Frames may be out of date until layout has run, and the geometry check would then report
        // sizes that are about to change. When both phases are asked for, the constraint check has
        // already seen the tree as it was before.
        layoutSubtreeIfNeeded(root);
        walk(root, QString(), true, &geometryCheck, found);
    }
    QList<Issue> kept;
    // Compares the numeric values, so the severities must be declared in rising order. With the
    // default minimum, info issues are dropped here and count neither in the report nor in its
    // totals.
    for (const Issue &issue : found)
        if (int(issue.severity) >= int(BricksValidation::minimumSeverity))
            kept.append(issue);
    return kept;
}

void BricksLayoutValidator::validateAndReport(QWidget *root, Phase phase)
{
    report(validate(root, phase));
}

QString BricksLayoutValidator::rectText(const QRectF &rect)
{
    // The 'g' format drops trailing zeros: a rectangle at 0, 10.5 sized 100 by 20 reads "{{0,
    // 10.5}, {100, 20}}".
    const auto number = [](double value) { return QString::number(value, 'g', 12); };
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(number(rect.x()), number(rect.y()), number(rect.width()), number(rect.height()));
}

QStringList BricksLayoutValidator::jsonLines(const QList<Issue> &issues)
{
    QStringList lines;
    for (const Issue &issue : issues) {
        QVariantMap object{{QStringLiteral("tool"), QStringLiteral("BricksLayoutValidator")},
                           {QStringLiteral("severity"), severityName(issue.severity)},
                           {QStringLiteral("kind"), rawValue(issue.kind)},
                           {QStringLiteral("viewPath"), issue.viewPath},
                           {QStringLiteral("viewClass"), issue.viewClass},
                           {QStringLiteral("frame"), rectText(issue.frame)},
                           {QStringLiteral("hints"), issue.hints}};
        if (issue.viewIdentifier)
            object.insert(QStringLiteral("viewId"), *issue.viewIdentifier);
        // Details sit at the top level beside the fixed fields and are inserted last, so a detail
        // key must not repeat a fixed one or it would replace that field.
        for (auto it = issue.details.cbegin(); it != issue.details.cend(); ++it)
            object.insert(it.key(), it.value());
        const QJsonObject json = QJsonObject::fromVariantMap(object);
        if (json.isEmpty())
            continue;
        // The compact form has no line breaks, so each issue is one log line that can be parsed by
        // itself.
        lines.append(QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)));
    }
    return lines;
}

QStringList BricksLayoutValidator::humanReadableLines(const QList<Issue> &issues)
{
    // Top, bottom and middle rules share this length. The box has no right-hand side, so long
    // paths and hints need neither padding nor cutting.
    const QString rule = QString(66, QChar(0x2550));
    int errors = 0, warnings = 0, infos = 0;
    for (const Issue &issue : issues) {
        switch (issue.severity) {
        case Severity::error: ++errors; break;
        case Severity::warning: ++warnings; break;
        case Severity::info: ++infos; break;
        }
    }
    QStringList lines;
    lines << QString() << QChar(0x2554) + rule
          << QStringLiteral("║ BricksLayoutValidator found %1 issue(s)").arg(issues.size())
          << QStringLiteral("║ Errors: %1, Warnings: %2, Info: %3").arg(errors).arg(warnings).arg(infos)
          << QChar(0x2560) + rule;
    for (const Issue &issue : issues) {
        const QString mark = issue.severity == Severity::error     ? QStringLiteral("❌")
                             : issue.severity == Severity::warning ? QStringLiteral("⚠️")
                                                                   : QStringLiteral("ℹ️");
        lines << QStringLiteral("║")
              << QStringLiteral("║ %1 %2: %3").arg(mark, severityName(issue.severity).toUpper(), rawValue(issue.kind))
              << QStringLiteral("║   View: %1").arg(issue.viewPath);
        if (issue.viewIdentifier)
            lines << QStringLiteral("║   ID: %1").arg(*issue.viewIdentifier);
        lines << QStringLiteral("║   Class: %1").arg(issue.viewClass)
              << QStringLiteral("║   Frame: %1").arg(rectText(issue.frame));
        for (const QString &hint : issue.hints)
            lines << QStringLiteral("║   → %1").arg(hint);
    }
    lines << QChar(0x255A) + rule << QString();
    return lines;
}

// Writes nothing for an empty list. Otherwise the whole log comes first and the reaction to errors
// last, so the details are already written if the program is then stopped.
void BricksLayoutValidator::report(const QList<Issue> &issues)
{
    if (issues.isEmpty())
        return;
    const BricksValidation::OutputMode mode = BricksValidation::outputMode;
    // In the mode "both" the JSON lines come before the readable block.
    if (mode == BricksValidation::OutputMode::json || mode == BricksValidation::OutputMode::both)
        for (const QString &line : jsonLines(issues))
            systemLog(line);
    if (mode == BricksValidation::OutputMode::humanReadable || mode == BricksValidation::OutputMode::both)
        for (const QString &line : humanReadableLines(issues))
            systemLog(line);
    // Only errors in the given list trigger the reaction; warnings and info are logged and nothing
    // more.
    const auto errors = std::count_if(issues.begin(), issues.end(),
                                      [](const Issue &issue) { return issue.severity == Severity::error; });
    if (errors == 0)
        return;
    switch (BricksValidation::behavior) {
    case BricksValidation::Behavior::log: return;
    case BricksValidation::Behavior::assertOnError:
        // Q_ASSERT_X does nothing in builds with QT_NO_DEBUG, so there this behaviour is the same
        // as logging. In other builds it fails, because errors is above 0 here.
        Q_ASSERT_X(errors == 0, "BricksLayoutValidator", "layout errors found");
        return;
    case BricksValidation::Behavior::fatalOnError:
        // qFatal() ends the program in release builds too, unlike the assertion above.
        qFatal("[BricksLayoutValidator] Found %d layout error(s) - see log above for details", int(errors));
    }
}

} // namespace varnelle
