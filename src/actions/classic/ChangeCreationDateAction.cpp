/*
 * Sets the creation date, the modification date or both to the entered day and time, or changes
 * one part and keeps the other from the item. Prepare reads the item's dates, builds the new ones
 * with newDateFor, passes them through the date checks and stores the result in m_plan; execute
 * writes that plan, and refuses it for another path. Subclasses change the target through
 * attributeKey or planFor and reuse the rest. The entered date is held as six separate numbers,
 * from which combinedDate is derived on demand, and the free plan functions carry no state of
 * their own.
 */
#include "actions/classic/ChangeCreationDateAction.h"

#include "actions/classic/ActionSupport.h"
#include "actions/classic/FileDatesParameterView.h"
#include "core/actions/ErrorMessageHelper.h"
#include "core/preview/PreviewData.h"
#include "core/processing/DateChecker.h"
#include "metadata/attributes/CustomFileManager.h"
#include "metadata/writers/FileDateWriter.h"
#include "platform/files/FileAttributes.h"
#include "shell/time/DateOperations.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QLocale>
#include <QFileDialog>

namespace varnelle {

namespace {


// The six numbers combinedDate is built from. changeDate and changeTime are left out because they
// do not alter it.
bool isComponentKey(const QString &key)
{
    using A = ChangeCreationDateAction;
    for (const char *component : {A::yearKey, A::monthKey, A::dayKey, A::hourKey, A::minuteKey, A::secondKey})
        if (key == QLatin1String(component))
            return true;
    return false;
}

} // namespace

ChangeCreationDateAction::ChangeCreationDateAction() = default;


QString ChangeCreationDateAction::actionName() const
{
    return QStringLiteral("creation date");
}

QVariantMap ChangeCreationDateAction::defaultParameters() const
{
    QVariantMap parameters = DateAction::defaultParameters();
    // One reading of the clock supplies all six numbers. Separate readings around 10:59:59 could
    // pair hour 10 with minute 0.
    const DateComponentsSix now = splitIntoComponents(Date::now());
    parameters.insert(QString::fromLatin1(yearKey), qint64(now.year));
    parameters.insert(QString::fromLatin1(monthKey), qint64(now.month));
    parameters.insert(QString::fromLatin1(dayKey), qint64(now.day));
    parameters.insert(QString::fromLatin1(hourKey), qint64(now.hour));
    parameters.insert(QString::fromLatin1(minuteKey), qint64(now.minute));
    parameters.insert(QString::fromLatin1(secondKey), qint64(now.second));
    parameters.insert(QString::fromLatin1(changeDateKey), true);
    parameters.insert(QString::fromLatin1(changeTimeKey), true);
    return parameters;
}

// A missing number reads as 0, which enteredDateProblem refuses for a month or day but accepts for
// an hour, minute or second.
int ChangeCreationDateAction::param(const char *key) const
{
    return int(getParamInt(QString::fromLatin1(key), 0));
}

// Subclasses override this to swap the roles of the two dates: the check used, the date planned
// and the date taken from a chosen file all follow it.
ChangeCreationDateAction::DateKind ChangeCreationDateAction::attributeKey() const
{
    return DateKind::creation;
}

ChangeCreationDateAction::DateKind ChangeCreationDateAction::otherAttributeKey() const
{
    return attributeKey() == DateKind::creation ? DateKind::modification : DateKind::creation;
}

// Both dates go in by reference, because a check may move them as well as answer with a token. The
// caller has to plan with the values left afterwards, not with those it passed in.
QString ChangeCreationDateAction::checkNewDate(Date &newDate, std::optional<Date> &otherDate, Date now) const
{
    return attributeKey() == DateKind::creation ? checkNewCreationDate(newDate, otherDate, now)
                                                : checkNewModificationDate(newDate, otherDate, now);
}

// Starts from the item's own parts and overwrites the ones that are switched on. With only the day
// changed to 2021-03-09, an old 2019-07-01 18:05:30 gives 2021-03-09 18:05:30. With both parts on,
// `old` is not looked at, so an item without a date can still get one.
std::optional<Date> ChangeCreationDateAction::newDateFor(std::optional<Date> old) const
{
    const bool changeDate = getParamInt(QString::fromLatin1(changeDateKey), 0) != 0;
    const bool changeTime = getParamInt(QString::fromLatin1(changeTimeKey), 0) != 0;
    DateComponentsSix parts;
    if (!changeDate || !changeTime) {
        if (!old || old->isDistantPast())
            return std::nullopt;
        parts = splitIntoComponents(*old);
        // Default components mean that the date could not be split, so there is no part to keep.
        if (parts == DateComponentsSix{})
            return std::nullopt;
    }
    if (changeDate) {
        parts.year = param(yearKey);
        parts.month = param(monthKey);
        parts.day = param(dayKey);
    }
    if (changeTime) {
        parts.hour = param(hourKey);
        parts.minute = param(minuteKey);
        parts.second = param(secondKey);
    }
    return date(parts.year, parts.month, parts.day, parts.hour, parts.minute, parts.second);
}

// Tests just the numbers that will be used: with the time alone changed, a wrong month is no
// problem. The order matters, since each test of the day part relies on the ones before it.
std::optional<QString> ChangeCreationDateAction::enteredDateProblem() const
{
    const bool changeDate = getParamInt(QString::fromLatin1(changeDateKey), 0) != 0;
    const bool changeTime = getParamInt(QString::fromLatin1(changeTimeKey), 0) != 0;
    const auto holds = [this](const char *key, const QString &why) {
        return QCoreApplication::translate("App", "The setting \"%1\" holds %2, %3")
            .arg(QString::fromLatin1(key), QString::number(param(key)), why);
    };
    if (changeTime) {
        if (param(hourKey) < 0 || param(hourKey) > 23)
            return holds(hourKey, QCoreApplication::translate("App", "which is no hour of a day (0 to 23)."));
        if (param(minuteKey) < 0 || param(minuteKey) > 59)
            return holds(minuteKey, QCoreApplication::translate("App", "which is no minute of an hour (0 to 59)."));
        if (param(secondKey) < 0 || param(secondKey) > 59)
            return holds(secondKey, QCoreApplication::translate("App", "which is no second of a minute (0 to 59)."));
    }
    if (!changeDate)
        return std::nullopt;
    const int year = param(yearKey), month = param(monthKey), day = param(dayKey);
    if (month < 1 || month > 12)
        return holds(monthKey, QCoreApplication::translate("App", "which is no month (1 to 12)."));
    // The month is known to be good and the day is 1, so an invalid date here can only be the
    // year's fault. QDate has no year 0, for example.
    const QDate first(year, month, 1);
    if (!first.isValid())
        return holds(yearKey, QCoreApplication::translate("App", "which is no year."));
    // The limit depends on month and year: for day 30 in February 2023, daysInMonth() is 28 and
    // the day is reported, while 29 passes in February 2024.
    if (day < 1 || day > first.daysInMonth())
        return holds(dayKey, QCoreApplication::translate("App", "which is no day of %1.")
                                 .arg(QLocale(QLocale::English).toString(first, QStringLiteral("MMMM yyyy"))));
    // A year QDate accepts can still be one that date() cannot build. newDateFor uses the same
    // function, so the failure is caught here and gets a message naming the setting.
    if (!date(year, month, day, 12, 0, 0))
        return holds(yearKey, QCoreApplication::translate("App", "which lies beyond the years the calendar counts."));
    return std::nullopt;
}

// Turns one planned date into a plan and adds the other date if the check moved it. Say the
// modification date is set to 3 May on an item created on 10 May: if the check moves the creation
// date to 3 May, that goes into the plan and creationFollows becomes true; if it stays at 10 May,
// plan.creation is left empty.
FileDatesPlan checkedDatePlan(bool setsCreation, std::optional<Date> planned, std::optional<Date> other,
                              const std::function<QString(Date &, std::optional<Date> &)> &check)
{
    FileDatesPlan plan;
    if (!planned) {
        plan.currentDateKnown = false;
        return plan;
    }
    // Working copies: the check may change both, and `other` has to keep the item's value for the
    // comparison below.
    Date newDate = *planned;
    std::optional<Date> otherDate = other;
    plan.token = check(newDate, otherDate);
    // The other date is written only when a check moved it: written back unchanged it would lose its
    // nanoseconds, and a creation date the file system merely reports would become a stored one.
    const std::optional<Date> otherToWrite = otherDate != other ? otherDate : std::nullopt;
    plan.creation = setsCreation ? std::optional<Date>(newDate) : otherToWrite;
    plan.modification = setsCreation ? otherToWrite : std::optional<Date>(newDate);
    // Marks a creation date that is a side effect of setting the modification date.
    // writeFileDatesPlan may drop such a date, but not one the user asked for.
    plan.creationFollows = !setsCreation && otherToWrite.has_value();
    return plan;
}

FileDatesPlan checkedBothDatesPlan(const DateAction &action, std::optional<Date> newCreation,
                                   std::optional<Date> newModification, Date now)
{
    // An item without a creation date (one removed, say) keeps having none when the new one would be built
    // from it: its modification date still moves, checked as on its own; the writer leaves the absent
    // creation date alone.
    if (!newCreation && newModification)
        return checkedDatePlan(false, newModification, std::nullopt,
                               [&action, now](Date &date, std::optional<Date> &other) {
                                   return action.checkNewModificationDate(date, other, now);
                               });
    FileDatesPlan plan;
    // Past the branch above, this catches a missing modification date, with or without a creation
    // date.
    if (!newCreation || !newModification) {
        plan.currentDateKnown = false;
        return plan;
    }
    Date creationDate = *newCreation;
    std::optional<Date> modificationRef = *newModification;
    // May move the modification date too, which is why the second check starts from
    // modificationRef and not from newModification.
    const QString first = action.checkNewCreationDate(creationDate, modificationRef, now);
    Date modificationDate = *modificationRef;
    std::optional<Date> creationRef = creationDate;
    const QString second = action.checkNewModificationDate(modificationDate, creationRef, now);
    // Taken from creationRef, not creationDate, so that a change made by the second check is kept.
    plan.creation = creationRef;
    plan.modification = modificationDate;
    // Both checks have run by now, as the dates need both, but one token can be returned. A first
    // answer other than proceed wins, whatever the second says.
    plan.token = first == proceedToken ? second : first;
    return plan;
}

// The date being set and its counterpart swap places according to attributeKey. Lacking the date
// whose part is to be kept, newDateFor gives none and the plan is marked as having no known
// current date.
FileDatesPlan ChangeCreationDateAction::planFor(std::optional<Date> creation, std::optional<Date> modification,
                                                Date now) const
{
    const bool setsCreation = attributeKey() == DateKind::creation;
    return checkedDatePlan(setsCreation, newDateFor(setsCreation ? creation : modification),
                           setsCreation ? modification : creation,
                           [this, now](Date &date, std::optional<Date> &other) { return checkNewDate(date, other, now); });
}

// Proceeding here does not mean that dates get written: writeFileDatesPlan finds the same
// condition and fails the item with the fitting error.
QString FileDatesPlan::prepareToken() const
{
    return currentDateKnown && !problem ? token : proceedToken;
}

FileDatesPlan planFileDatesOf(const QString &path,
                              const std::function<FileDatesPlan(std::optional<Date>, std::optional<Date>)> &plan)
{
    const std::optional<FileAttributeSet> attributes = FileAttributes::read(path);
    // `plan` is called even when reading failed, with both dates absent. A whole new date can
    // still be planned from that; a change of one part cannot.
    FileDatesPlan planned = attributes ? plan(attributes->creationDateValue(), attributes->modificationDateValue())
                                       : plan(std::nullopt, std::nullopt);
    // Filled in after the callback, which returns a fresh plan, so whatever it put in these two
    // fields is replaced.
    planned.attributes = attributes;
    planned.path = path;
    return planned;
}

// Returns true only after a successful write; each false comes with an error in `output`. The
// tests run from the most specific reason to the most general, so a wrong setting is not reported
// as an unreadable date.
bool writeFileDatesPlan(const FileDatesPlan &plan, const QString &path, QVariantMap &output)
{
    if (path == plan.path && plan.problem) {
        plan.problem->report(path, false, output);
        return false;
    }
    // Also covers a call without a prepare for this item: a default plan has an empty path, and a
    // plan left from another item has a different one.
    if (path != plan.path || !plan.currentDateKnown) {
        ErrorMessageHelper::shared().addCurrentDateUnreadableError(path, output);
        return false;
    }
    // Points into the plan, so it is valid only as long as the plan is. Null when the item could
    // not be read.
    const FileAttributeSet *read = plan.attributes ? &*plan.attributes : nullptr;
    bool written = FileDateWriter::shared().setDates(path, plan.creation, plan.modification, nullptr, read);
    // The modification date the user asked for is not held up by a creation date the item cannot store
    // (a link, a file system without user attributes, a file its owner keeps read-only): the file system's
    // own creation date stays. A failed write changed nothing, so the date is written alone.
    if (!written && plan.creationFollows && !FileAttributes::canTakeCreationDate(path))
        written = FileDateWriter::shared().setDates(path, std::nullopt, plan.modification, nullptr, read);
    if (!written) {
        ErrorMessageHelper::shared().addGenericFileSystemDateError(path, output);
        return false;
    }
    return true;
}

// Replaces m_plan for each item. The settings are tested inside the callback, so a refused plan
// still receives its path, which writeFileDatesPlan needs to report the problem instead of a
// mismatch.
QString ChangeCreationDateAction::prepareWithInputContext(const QVariantMap &input)
{
    m_plan = planFileDatesOf(inputPathOf(input),
                             [this](std::optional<Date> creation, std::optional<Date> modification) {
                                 if (const std::optional<QString> problem = enteredDateProblem()) {
                                     FileDatesPlan refused;
                                     refused.problem = DatePlanProblem::setting(*problem);
                                     return refused;
                                 }
                                 // planFor is virtual, which is how the action for both dates
                                 // takes part without a prepare of its own.
                                 return planFor(creation, modification, runNow());
                             });
    return m_plan.prepareToken();
}

void ChangeCreationDateAction::executeWithInputContext(const QVariantMap &input, QVariantMap &output)
{
    writeFileDatesPlan(m_plan, inputPathOf(input), output);
}

// Tests the entered date once, before the run. False stops the run: silently when neither part is
// to change, after an alert when the date is too early or lies ahead.
bool ChangeCreationDateAction::shouldApplyCurrentSettingsProceedGivenInputControls()
{
    const bool changeDate = getParamInt(QString::fromLatin1(changeDateKey), 0) != 0;
    const bool changeTime = getParamInt(QString::fromLatin1(changeTimeKey), 0) != 0;
    if (!changeDate && !changeTime)
        return false;
    if (!changeDate)
        return true; // the day comes from each item: nothing to test before the run
    const int year = param(yearKey), month = param(monthKey), day = param(dayKey);
    // With the day alone changed, the time differs from item to item, so midnight stands in for
    // it. Today is then tested as 00:00:00, a moment already past, while tomorrow still counts as
    // the future.
    const int hour = changeTime ? param(hourKey) : 0;
    const int minute = changeTime ? param(minuteKey) : 0;
    const int second = changeTime ? param(secondKey) : 0;
    const DateChecker &checker = DateChecker::shared();
    if (checker.isBefore1972(year, month, day, hour, minute, second)) {
        checker.showBefore1972Alert();
        return false;
    }
    if (checker.isFutureDate(year, month, day, hour, minute, second)) {
        checker.showInTheFutureAlert();
        return false;
    }
    return true;
}

void ChangeCreationDateAction::addPreviewDataFor(const QString &path, QVariantMap &row)
{
    BaseAction::addPreviewDataFor(path, row);
    CustomFileManager &files = CustomFileManager::instance();
    const std::optional<Date> creation = files.fileCreationDate(path);
    const std::optional<Date> modification = files.fileModificationDate(path);
    row.insert(QStringLiteral("creation"), previewDateValue(creation));
    row.insert(QStringLiteral("modification"), previewDateValue(modification));
    // No new values: the new date is the one the parameter view shows.
}

// Uses all six numbers whatever changeDate and changeTime say; none when they form no date.
std::optional<Date> ChangeCreationDateAction::combinedDate() const
{
    return date(param(yearKey), param(monthKey), param(dayKey), param(hourKey), param(minuteKey), param(secondKey));
}

// Writes the chosen part through setValue and leaves the other as it is. A date that cannot be
// split changes nothing.
void ChangeCreationDateAction::storeComponents(Date when, bool day, bool time)
{
    const DateComponentsSix parts = splitIntoComponents(when);
    if (parts == DateComponentsSix{})
        return;
    // One key at a time, each announced, so bindings and the preview follow.
    if (day) {
        // Listeners run between these steps and can meet a mixture of old and new numbers. Going
        // from 15 February to 31 March passes through 31 February, for which combinedDate has no
        // value, so they must cope with an empty one.
        setValue(qint64(parts.day), QString::fromLatin1(dayKey));
        setValue(qint64(parts.month), QString::fromLatin1(monthKey));
        setValue(qint64(parts.year), QString::fromLatin1(yearKey));
    }
    if (time) {
        setValue(qint64(parts.hour), QString::fromLatin1(hourKey));
        setValue(qint64(parts.minute), QString::fromLatin1(minuteKey));
        setValue(qint64(parts.second), QString::fromLatin1(secondKey));
    }
}

void ChangeCreationDateAction::setCombinedDate(Date when)
{
    storeComponents(when, true, true);
}

// combinedDate is worked out at each request instead of being stored, so it cannot drift from the
// six numbers. An invalid QVariant means that they form no date.
QVariant ChangeCreationDateAction::value(const QString &key) const
{
    if (key == QLatin1String(combinedDateKey)) {
        const std::optional<Date> combined = combinedDate();
        return combined ? QVariant(combined->toQDateTime()) : QVariant();
    }
    return DateAction::value(key);
}

// Setting combinedDate is split into the six keys, and each of them comes back through this
// method. That ends after one round, because a component key goes to DateAction and not to
// setCombinedDate.
void ChangeCreationDateAction::setValue(const QVariant &value, const QString &key)
{
    if (key == QLatin1String(combinedDateKey)) {
        const Date when = Date::fromQDateTime(value.toDateTime());
        // An empty or unusable value arrives as the distant past; the numbers entered before are
        // then kept.
        if (!when.isDistantPast())
            setCombinedDate(when);
        return;
    }
    DateAction::setValue(value, key);
    // combinedDate has no stored value of its own, so its observers have to be told separately.
    // Setting a whole date announces it six times, once per number.
    if (isComponentKey(key))
        didChangeValueForKey(QString::fromLatin1(combinedDateKey));
}

// Takes today's day, month and year and keeps the entered time; nowTime does the reverse.
void ChangeCreationDateAction::nowDate()
{
    storeComponents(Date::now(), true, false);
}

void ChangeCreationDateAction::nowTime()
{
    storeComponents(Date::now(), false, true);
}

void ChangeCreationDateAction::zeroSeconds()
{
    setValue(qint64(0), QString::fromLatin1(secondKey));
}

// Clears the seconds too, giving the full hour: 14:37:52 becomes 14:00:00, where zeroSeconds would
// give 14:37:00.
void ChangeCreationDateAction::zeroMinutes()
{
    setValue(qint64(0), QString::fromLatin1(minuteKey));
    setValue(qint64(0), QString::fromLatin1(secondKey));
}

bool ChangeCreationDateAction::takeDateFromFile(const QString &path)
{
    const std::optional<FileAttributeSet> attributes = FileAttributes::read(path);
    if (!attributes)
        return false;
    // Follows attributeKey, so the modification action takes the modification date. The action for
    // both dates does not override it and takes the creation date.
    const std::optional<Date> chosen =
        attributeKey() == DateKind::creation ? attributes->creationDateValue() : attributes->modificationDateValue();
    if (!chosen)
        return false;
    // Replaces day and time alike, even if only one of them is switched on for the run.
    setCombinedDate(*chosen);
    return true;
}

void ChangeCreationDateAction::browse()
{
    const QString path = QFileDialog::getOpenFileName(m_view.existing(),
                                                      QCoreApplication::translate("App", "Choose an item"),
                                                      QDir::homePath());
    // The path is empty when the dialog was cancelled; the entered date then stays.
    if (!path.isEmpty())
        takeDateFromFile(path);
}

QString ChangeCreationDateAction::parameterViewTitle() const
{
    return QCoreApplication::translate("App", "Set the creation date of every item to:");
}

// The title comes from the virtual parameterViewTitle, so subclasses get the same view under their
// own heading.
QWidget *ChangeCreationDateAction::parameterView()
{
    return m_view.get([&] { return buildFileDatesParameterView(*this, parameterViewTitle()); });
}

// ---------------------------------------------------------------------------------------------------------

QString ChangeModificationDateAction::actionName() const
{
    return QStringLiteral("modification date");
}

ChangeCreationDateAction::DateKind ChangeModificationDateAction::attributeKey() const
{
    return DateKind::modification;
}

QString ChangeModificationDateAction::parameterViewTitle() const
{
    return QCoreApplication::translate("App", "Set the modification date of every item to:");
}

// ---------------------------------------------------------------------------------------------------------

QString ChangeCreationDateAndModificationDateAction::actionName() const
{
    return QStringLiteral("both dates");
}

// Each date is built from its own old value: with only the time changed, the two keep their
// different days. attributeKey plays no part in this plan, as both dates are targets.
FileDatesPlan ChangeCreationDateAndModificationDateAction::planFor(std::optional<Date> creation,
                                                                   std::optional<Date> modification, Date now) const
{
    return checkedBothDatesPlan(*this, newDateFor(creation), newDateFor(modification), now);
}

QString ChangeCreationDateAndModificationDateAction::parameterViewTitle() const
{
    return QCoreApplication::translate("App", "Set the creation and modification dates of every item to:");
}

} // namespace varnelle
