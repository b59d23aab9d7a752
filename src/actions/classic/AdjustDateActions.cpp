/*
 * Moves the file dates and embedded dates of items by a stored amount of years down to seconds,
 * forwards or backwards. Work on an item has two stages: prepare computes the new dates into a
 * plan kept in the action and answers with a token, and execute writes that plan, so the two must
 * run in this order for the same path. A date the calendar cannot reach becomes a problem in the
 * plan instead of a new date. The combined action holds a file plan and an embedded plan and
 * writes both as one change. The views share one builder for the amount controls.
 */
#include "actions/classic/AdjustDateActions.h"

#include "actions/classic/ActionSupport.h"
#include "actions/classic/ChangeContentDateAction.h"
#include "actions/classic/DateHelper.h"
#include "actions/classic/EmbeddedDatePicker.h"
#include "actions/classic/ParameterViewBinder.h"
#include "bricks/controls/Buttons.h"
#include "bricks/controls/ChoiceControls.h"
#include "bricks/controls/TextFields.h"
#include "bricks/walls/BricksFactory.h"
#include "bricks/walls/Wall.h"
#include "core/actions/ErrorMessageHelper.h"
#include "metadata/attributes/CustomFileManager.h"
#include "metadata/filetypes/FileExtensionHelper.h"
#include "metadata/writers/ExifToolManager.h"
#include "metadata/writers/FileDateWriter.h"
#include "metadata/writers/WholeChange.h"
#include "platform/AppText.h"
#include "platform/files/FileAttributes.h"
#include "platform/layout/ConstraintLayout.h"
#include "shell/controls/IntegerTextField.h"

#include <QCoreApplication>
#include <QLabel>

#include <algorithm>
#include <limits>
#include <optional>

namespace varnelle {

namespace {
using Direction = SmartLayoutDirectionsType;

// All amounts start at 0 and the operation at 0, which is add, so a fresh action leaves dates
// where they are. The movie mode is the one default that differs between callers: 0 for file
// dates, 6 where embedded dates are moved.
QVariantMap adjustDefaults(QVariantMap parameters, qint64 movieMode)
{
    parameters.insert(QString::fromLatin1(AdjustCreationDateAction::operationKey), qint64(0));
    for (const char *key : AdjustCreationDateAction::amountKeys)
        parameters.insert(QString::fromLatin1(key), qint64(0));
    parameters.insert(imageModeKey, qint64(0));
    parameters.insert(movieModeKey, movieMode);
    return parameters;
}

bool isWritableEmbedded(const QString &path)
{
    return FileExtensionHelper::shared().isExifTimestampWritingCompatibleFormat(path)
           && !CustomFileManager::instance().isDirectory(path);
}

// The amount's controls of every adjuster (and the automatic-resolution box when `withResolution`).
QWidget *amountView(DateAction &action, const QString &title, bool withResolution)
{
    auto *wall = new Wall;
    new ConstraintLayout(wall);
    BricksFactory &f = wall->factory();
    ParameterViewBinder binder(action, *wall);

    QLabel *heading = f.label(title, [](LayoutConstraintMaker &m) {
        m.container().place(Direction::top).place(Direction::left);
    });
    PopUpButtonBrick *operation = f.popupButton([heading](LayoutConstraintMaker &m) {
        m.and_(heading).place(Direction::below);
        m.container().place(Direction::left);
    });
    auto operationBinding = operation->bind<qint64>(binder.integer(AdjustCreationDateAction::operationKey));
    // The stored numbers are read back by DateShift::of, which takes 1 as subtract; changing them
    // here would turn saved settings round.
    operationBinding->addItem(tr("Add"), 0);
    operationBinding->addItem(tr("Subtract"), 1);
    binder.keep(std::static_pointer_cast<PopUpButtonBrickBinding<qint64>>(operationBinding->activate()));

    static const char *const labels[6] = {QT_TRANSLATE_NOOP("App", "Years:"), QT_TRANSLATE_NOOP("App", "Months:"),
                                          QT_TRANSLATE_NOOP("App", "Days:"), QT_TRANSLATE_NOOP("App", "Hours:"),
                                          QT_TRANSLATE_NOOP("App", "Minutes:"), QT_TRANSLATE_NOOP("App", "Seconds:")};
    // rowAbove is what the current row hangs below, last is the neighbour on the left. Years,
    // Months and Days hang below the operation; after the third field rowAbove becomes the Days
    // field, so Hours, Minutes and Seconds go below that.
    QWidget *rowAbove = operation;
    QWidget *last = operation;
    for (int i = 0; i < 6; ++i) {
        // Two rows of three: the calendar amounts, then the clock amounts.
        const bool rowStart = i % 3 == 0;
        QWidget *before = last;
        QLabel *label = f.label(tr(labels[i]), [rowStart, rowAbove, before](LayoutConstraintMaker &m) {
            m.and_(rowAbove).place(Direction::below);
            if (rowStart)
                m.container().place(Direction::left);
            else
                m.and_(before).place(Direction::after);
        });
        // The amounts are read as 32-bit numbers: a larger one typed in would wrap into another amount.
        IntegerTextField *field = f.integerTextField(0, std::nullopt, std::numeric_limits<qint32>::max(),
                                                     [label](LayoutConstraintMaker &m) {
            m.and_(label).place(Direction::after).place(Direction::centerY);
            m.width(70);
        });
        if (i == 0)
            action.setFirstTextField(field);
        // labels and amountKeys are matched by position, so both must list the amounts in the same
        // order.
        binder.keep(std::static_pointer_cast<IntegerTextFieldBinding>(
            varnelle::bind(field, binder.integer(AdjustCreationDateAction::amountKeys[i]))->activate()));
        last = field;
        if (i == 2)
            rowAbove = field;
    }
    QWidget *bottom = last;
    if (withResolution) {
        CheckBoxBrick *automatic = f.smartCheckBoxButton(
            tr("Resolve dates in the future and creation dates after modification dates without asking"), {},
            [last](LayoutConstraintMaker &m) {
                m.and_(last).place(Direction::below);
                m.container().place(Direction::left);
            });
        binder.keep(std::static_pointer_cast<CheckBoxBrickBinding>(
            automatic->bind(binder.flag(DateAction::automaticResolutionKey))->activate()));
        // The view is deleted later than the action that owns it, so a click may come when the
        // action is gone; the guarded pointer is null then and the click does nothing.
        const QPointer<DateAction> guard(&action);
        f.helpButton(
            [guard] {
                if (guard)
                    guard->showInconsistentDateHelp();
            },
            [automatic](LayoutConstraintMaker &m) {
                m.and_(automatic).place(Direction::after).place(Direction::centerY);
            });
        bottom = automatic;
    }
    f.label(QString(), [bottom](LayoutConstraintMaker &m) {
        m.and_(bottom).place(Direction::below);
        m.container().place(Direction::left).place(Direction::bottom);
    });
    return wall;
}

} // namespace

DateShift DateShift::of(const BaseAction &action)
{
    const auto amount = [&action](const char *key) {
        return qint32(action.getParamInt(QString::fromLatin1(key), 0));
    };
    DateShift shift;
    // Only 1 subtracts; any other stored number, and a missing one, adds.
    shift.sign = amount(AdjustCreationDateAction::operationKey) == 1 ? -1 : 1;
    shift.years = amount("years");
    shift.months = amount("months");
    shift.days = amount("days");
    shift.hours = amount("hours");
    shift.minutes = amount("minutes");
    shift.seconds = amount("seconds");
    return shift;
}

// The sign goes into each amount, so all components move the same way: 1 year and 2 days
// subtracted reach the helper as -1 and -2. None means that the helper could not make the date.
std::optional<Date> DateShift::applied(Date date) const
{
    return DateHelper::shared().added(years * sign, months * sign, days * sign, hours * sign, minutes * sign,
                                             seconds * sign, date);
}

// ---------------------------------------------------------------------------------------------------------


QString AdjustCreationDateAction::actionName() const
{
    return QStringLiteral("add or substract from creation date");
}

QVariantMap AdjustCreationDateAction::defaultParameters() const
{
    return adjustDefaults(DateAction::defaultParameters(), 0);
}

// This key steers the shared code: planFor takes from it which date is moved, and checkNewDate
// which check runs.
ChangeCreationDateAction::DateKind AdjustCreationDateAction::attributeKey() const
{
    return ChangeCreationDateAction::DateKind::creation;
}

QString AdjustCreationDateAction::checkNewDate(Date &newDate, std::optional<Date> &otherDate, Date now) const
{
    return attributeKey() == ChangeCreationDateAction::DateKind::creation
               ? checkNewCreationDate(newDate, otherDate, now)
               : checkNewModificationDate(newDate, otherDate, now);
}

// Two cases give none, and callers have to tell them apart: no date to start from leaves the flag
// alone, a move that fails sets it. The flag is never cleared here, so one flag can gather the
// result of several calls; it must start as false.
std::optional<Date> AdjustCreationDateAction::newDateFromOldDate(std::optional<Date> old, bool *outsideCalendar) const
{
    if (!old || old->isDistantPast())
        return std::nullopt;
    const std::optional<Date> moved = DateShift::of(*this).applied(*old);
    if (!moved && outsideCalendar)
        *outsideCalendar = true;
    return moved;
}

namespace {
FileDatesPlan outsideCalendarPlan()
{
    FileDatesPlan plan;
    plan.problem = DatePlanProblem::outsideCalendar();
    return plan;
}
} // namespace

FileDatesPlan AdjustCreationDateAction::planFor(std::optional<Date> creation, std::optional<Date> modification,
                                                Date now) const
{
    // Nothing to move from: the item is reported, never given a date made up from nothing.
    const bool setsCreation = attributeKey() == ChangeCreationDateAction::DateKind::creation;
    bool outsideCalendar = false;
    const std::optional<Date> moved = newDateFromOldDate(setsCreation ? creation : modification, &outsideCalendar);
    // This has to come before checkedDatePlan: there an empty date would look the same as an item
    // without a date.
    if (outsideCalendar)
        return outsideCalendarPlan();
    return checkedDatePlan(setsCreation, moved, setsCreation ? modification : creation,
                           [this, now](Date &date, std::optional<Date> &other) { return checkNewDate(date, other, now); });
}

// The plan stays in m_plan until the next item is prepared, and executeFileDates passes it on
// without working out the shift again. The token comes from the plan as well, so the answer and
// the later write rest on the same dates.
QString AdjustCreationDateAction::prepareFileDates(const QString &path)
{
    m_plan = planFileDatesOf(path, [this](std::optional<Date> creation, std::optional<Date> modification) {
        return planFor(creation, modification, runNow());
    });
    return m_plan.prepareToken();
}

bool AdjustCreationDateAction::executeFileDates(const QString &path, QVariantMap &output)
{
    return writeFileDatesPlan(m_plan, path, output);
}

QString AdjustCreationDateAction::prepareWithInputContext(const QVariantMap &input)
{
    return prepareFileDates(input.value(QString::fromLatin1(contextkeys::inputPath)).toString());
}

void AdjustCreationDateAction::executeWithInputContext(const QVariantMap &input, QVariantMap &output)
{
    executeFileDates(input.value(QString::fromLatin1(contextkeys::inputPath)).toString(), output);
}

void AdjustCreationDateAction::addPreviewDataFor(const QString &path, QVariantMap &row)
{
    BaseAction::addPreviewDataFor(path, row);
    CustomFileManager &files = CustomFileManager::instance();
    row.insert(QStringLiteral("creation"), previewDateValue(files.fileCreationDate(path)));
    row.insert(QStringLiteral("modification"), previewDateValue(files.fileModificationDate(path)));
}

QString AdjustCreationDateAction::parameterViewTitle() const
{
    return tr("Move the creation date of every item by:");
}

QWidget *AdjustCreationDateAction::parameterView()
{
    // The builder runs only if there is no view yet and is not stored, so capturing by reference
    // holds; later calls get the same view.
    return m_view.get([&] { return amountView(*this, parameterViewTitle(), true); });
}

// ---------------------------------------------------------------------------------------------------------

QString AdjustModificationDateAction::actionName() const
{
    return QStringLiteral("add or substract from modification date");
}

ChangeCreationDateAction::DateKind AdjustModificationDateAction::attributeKey() const
{
    return ChangeCreationDateAction::DateKind::modification;
}

QString AdjustModificationDateAction::parameterViewTitle() const
{
    return tr("Move the modification date of every item by:");
}

QString AdjustCreationDateAndModificationDateAction::actionName() const
{
    return QStringLiteral("add or substract from both");
}

FileDatesPlan AdjustCreationDateAndModificationDateAction::planFor(std::optional<Date> creation,
                                                                   std::optional<Date> modification, Date now) const
{
    // One flag serves both moves, since a success does not clear it. An item with only one of the
    // dates is no calendar problem: the absent one goes on as none.
    bool outsideCalendar = false;
    const std::optional<Date> newCreation = newDateFromOldDate(creation, &outsideCalendar);
    const std::optional<Date> newModification = newDateFromOldDate(modification, &outsideCalendar);
    // Either date beyond the calendar: neither moves.
    if (outsideCalendar)
        return outsideCalendarPlan();
    return checkedBothDatesPlan(*this, newCreation, newModification, now);
}

QString AdjustCreationDateAndModificationDateAction::parameterViewTitle() const
{
    return tr("Move the creation and modification dates of every item by:");
}

// ---------------------------------------------------------------------------------------------------------

EmbeddedDatePlan planEmbeddedShift(const QString &path, const BaseAction &action)
{
    EmbeddedDatePlan plan;
    plan.path = path;
    plan.writes = selectedEmbeddedDates(path, action.getParamInt(imageModeKey, 0), action.getParamInt(movieModeKey, 0));
    const DateShift shift = DateShift::of(action);
    for (EmbeddedDateWrite &write : plan.writes) {
        // A date the file does not have is not invented: its entry stays in the list, but no shift
        // is tried, so it cannot make the plan fail.
        if (write.current.isDistantPast())
            continue;
        write.next = shift.applied(write.current);
        // One date the calendar cannot move: none of them is written.
        if (!write.next) {
            plan.problem = DatePlanProblem::outsideCalendar();
            // Entries before the failing one may already have a new date. With three dates of
            // which the third cannot be moved, the first two are set by now and must be cleared
            // too; the break then leaves the plan with its problem and no new dates.
            for (EmbeddedDateWrite &unwritten : plan.writes)
                unwritten.next.reset();
            break;
        }
    }
    return plan;
}


QString AdjustContentDateAction::actionName() const
{
    return QStringLiteral("add or subtract from EXIF date");
}

QVariantMap AdjustContentDateAction::defaultParameters() const
{
    return adjustDefaults(DateAction::defaultParameters(), 6);
}

void AdjustContentDateAction::batchWillStart()
{
    DateAction::batchWillStart();
    ExifToolManager::prepareWriters();
    // The check is given this flag by address, so it can carry state from one item of a batch to
    // the next; the reset makes a new batch start afresh.
    m_before1972Warned = false;
}

QString AdjustContentDateAction::prepareWithInputContext(const QVariantMap &input)
{
    const QString path = input.value(QString::fromLatin1(contextkeys::inputPath)).toString();
    // Cleared before the early return, so that an item this action does not apply to is not left
    // with the plan of the item before.
    m_plan = {};
    if (!isWritableEmbedded(path))
        return doesNotApplyToken;
    m_plan = planEmbeddedShift(path, *this);
    return checkEmbeddedDates(m_plan, *this, runNow(), &m_before1972Warned);
}

void AdjustContentDateAction::executeWithInputContext(const QVariantMap &input, QVariantMap &output)
{
    executeEmbeddedPlan(m_plan, input.value(QString::fromLatin1(contextkeys::inputPath)).toString(), output);
}

// Takes m_plan as it stands at the call, so it has to be called after the item is prepared and
// before the next prepare replaces the plan.
std::function<void(QVariantMap &)> AdjustContentDateAction::detachedExecution(const QVariantMap &input)
{
    return detachedEmbeddedPlan(m_plan, input);
}

void AdjustContentDateAction::addPreviewDataFor(const QString &path, QVariantMap &row)
{
    BaseAction::addPreviewDataFor(path, row);
    addEmbeddedPreview(path, row);
}

QWidget *AdjustContentDateAction::parameterView()
{
    return m_view.get([&] {
        return withPicker(amountView(*this, tr("Move the embedded dates of every image and movie by:"), true),
                          *m_picker, tr("Embedded dates that are moved:"));
    });
}

// ---------------------------------------------------------------------------------------------------------

QString AdjustCreationDateAndContentDateAction::actionName() const
{
    return QStringLiteral("add or subtract from creation and EXIF date");
}

QVariantMap AdjustCreationDateAndContentDateAction::defaultParameters() const
{
    return adjustDefaults(DateAction::defaultParameters(), 6);
}

void AdjustCreationDateAndContentDateAction::batchWillStart()
{
    AdjustCreationDateAction::batchWillStart();
    m_before1972Warned = false;
}

QString AdjustCreationDateAndContentDateAction::prepareWithInputContext(const QVariantMap &input)
{
    const QString path = input.value(QString::fromLatin1(contextkeys::inputPath)).toString();
    const QString fileToken = prepareFileDates(path);
    // An item that cannot take embedded dates gets a plan with its path and no writes. Execution
    // then finds nothing embedded due and writes the file dates alone.
    m_embeddedPlan = isWritableEmbedded(path) ? planEmbeddedShift(path, *this) : EmbeddedDatePlan{path, {}, false, std::nullopt, {}};
    const QString embeddedToken = checkEmbeddedDates(m_embeddedPlan, *this, runNow(), &m_before1972Warned);
    // Both parts are planned and checked before a token is chosen, so neither plan is left over
    // from another item. The answer about the file dates goes first; the embedded token is
    // returned only when the file part may proceed.
    return fileToken == proceedToken ? embeddedToken : fileToken;
}

void AdjustCreationDateAndContentDateAction::executeWithInputContext(const QVariantMap &input, QVariantMap &output)
{
    const QString path = input.value(QString::fromLatin1(contextkeys::inputPath)).toString();
    // An amount the calendar cannot apply to one of the dates leaves every date of the item as it was.
    if (lastPlan().path == path && lastPlan().problem) {
        lastPlan().problem->report(path, false, output);
        return;
    }
    // The path comparison makes sure that the plan belongs to this item. Both problems are looked
    // at before the first write.
    if (m_embeddedPlan.path == path && m_embeddedPlan.problem) {
        m_embeddedPlan.problem->report(path, true, output);
        return;
    }
    // The file dates and the embedded dates are one change: a part that fails leaves the item as it was,
    // and undoes the part written before it.
    const bool embeddedDue = m_embeddedPlan.path == path
                             && std::any_of(m_embeddedPlan.writes.begin(), m_embeddedPlan.writes.end(),
                                            [](const EmbeddedDateWrite &write) { return write.next.has_value(); });
    std::optional<WholeChange> change;
    // The change is set up before a date is written, and only if embeddedDue holds. If kept() is
    // false, the item fails before its dates are touched.
    if (embeddedDue && !change.emplace(path).kept()) {
        ErrorMessageHelper::shared().addExifDateCouldNotBeChangedError(path, output);
        return;
    }
    // Ends here in two cases: the file dates failed, or they were all there was to write. In the
    // second `change` is empty, so the lines below must not be reached.
    if (!executeFileDates(path, output) || !embeddedDue)
        return;
    change->written();
    executeEmbeddedPlan(m_embeddedPlan, path, output, &*change);
}

void AdjustCreationDateAndContentDateAction::addPreviewDataFor(const QString &path, QVariantMap &row)
{
    AdjustCreationDateAction::addPreviewDataFor(path, row);
    addEmbeddedPreview(path, row);
    // The inherited preview puts in the modification date, which this action does not move, so it
    // is taken out after that call; removed earlier it would come back.
    row.remove(QStringLiteral("modification"));
}

QString AdjustCreationDateAndContentDateAction::parameterViewTitle() const
{
    return tr("Move the creation date and the embedded dates of every item by:");
}

QWidget *AdjustCreationDateAndContentDateAction::parameterView()
{
    return m_view.get([&] {
        return withPicker(amountView(*this, parameterViewTitle(), true), *m_picker,
                          tr("Embedded dates that are moved:"));
    });
}

} // namespace varnelle
