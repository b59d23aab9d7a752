#pragma once

#include "actions/classic/ActionSupport.h"
#include "actions/classic/DateAction.h"
#include "platform/files/FileAttributes.h"

#include <QPointer>
#include <QWidget>

#include <functional>

#include <optional>

namespace varnelle {

// The dates one item gets: each absent date is left as the item has it.
struct FileDatesPlan {
    std::optional<Date> creation;
    std::optional<Date> modification;
    QString token;
    // The creation date is planned only to follow the modification date back (it may not lie after it): an
    // item that cannot store a creation date at all gets the modification date alone.
    bool creationFollows = false;
    // False when the item's current date, needed for a day-only or time-only change, could not be had:
    // the item is skipped with an error instead of receiving a date built from nothing.
    bool currentDateKnown = true;
    // Set when the new date could not be made for a reason not the item's (see DatePlanProblem): the item
    // fails with it and keeps its dates.
    std::optional<DatePlanProblem> problem;
    // The item as it was read for the plan, handed to the writer so that it is not read again.
    std::optional<FileAttributeSet> attributes;
    // The item the plan is for: execute writes it to this item only.
    QString path;

    // What prepare answers: an item whose dates cannot be planned goes on to execute, which reports it.
    QString prepareToken() const;
};

// Prepare's part of the actions that write file dates: the item's dates read afresh (not from the
// preview's cache: the item may have changed since) and planned by `plan`; an item that cannot be read is
// planned without them (a whole new date can still be given; its write then reports the failure).
FileDatesPlan planFileDatesOf(const QString &path,
                              const std::function<FileDatesPlan(std::optional<Date>, std::optional<Date>)> &plan);
// Execute's part: writes the plan made for this very item; anything else, or a write that fails, fails the
// item with its error in `output`.
bool writeFileDatesPlan(const FileDatesPlan &plan, const QString &path, QVariantMap &output);

// The plan of an action that gives one file date `newDate` (none: the current date needed for it could not
// be had) and passes it through `check` against the other date; the other date is written only when the
// check moved it (it keeps its nanoseconds otherwise).
FileDatesPlan checkedDatePlan(bool setsCreation, std::optional<Date> newDate, std::optional<Date> otherDate,
                              const std::function<QString(Date &, std::optional<Date> &)> &check);
// The plan of an action that gives both dates new values: the creation-date check first, then the
// modification-date check on what the first left; the first question wins. Without a new creation date
// (the item has none to build it from) the modification date is planned alone.
FileDatesPlan checkedBothDatesPlan(const DateAction &action, std::optional<Date> newCreation,
                                   std::optional<Date> newModification, Date now);

// "creation date": sets every item's creation date to the day and time the user enters, or only the day
// or only the time, keeping the other part from the item. The modification and "both dates" actions
// derive from it and share its parameters, view and per-item steps.
class ChangeCreationDateAction : public DateAction {
    Q_OBJECT
public:
    enum class DateKind { creation, modification };

    static constexpr const char *yearKey = "year";
    static constexpr const char *monthKey = "month";
    static constexpr const char *dayKey = "day";
    static constexpr const char *hourKey = "hour";
    static constexpr const char *minuteKey = "minute";
    static constexpr const char *secondKey = "second";
    static constexpr const char *changeDateKey = "changeDate";
    static constexpr const char *changeTimeKey = "changeTime";
    // Derived from the six numbers; announced whenever one of them changes.
    static constexpr const char *combinedDateKey = "combinedDate";

    ChangeCreationDateAction();

    QString actionName() const override;
    // automaticResolution, today's date and the current time (taken now, not when the program started),
    // both changes on.
    QVariantMap defaultParameters() const override;

    // Which date the action sets and which it writes back.
    virtual DateKind attributeKey() const;
    DateKind otherAttributeKey() const;
    // The check of the date of the action's kind against the other date.
    QString checkNewDate(Date &newDate, std::optional<Date> &otherDate, Date now) const;

    // The new date for an item whose date is `old`: the entered day and/or time, the rest from `old`.
    // None when a part must come from `old` and there is none, or the numbers form no date.
    std::optional<Date> newDateFor(std::optional<Date> old) const;
    // The entered number that names no date (30 February, hour 25: a settings file changed by hand), as a
    // sentence naming its setting; none when the numbers used can form a date.
    std::optional<QString> enteredDateProblem() const;
    // The dates to write for an item with these current dates, after the checks.
    virtual FileDatesPlan planFor(std::optional<Date> creation, std::optional<Date> modification, Date now) const;

    QString prepareWithInputContext(const QVariantMap &input) override;
    void executeWithInputContext(const QVariantMap &input, QVariantMap &output) override;
    bool shouldApplyCurrentSettingsProceedGivenInputControls() override;
    QWidget *parameterView() override;
    using BaseAction::addPreviewDataFor;
    void addPreviewDataFor(const QString &path, QVariantMap &row) override;

    std::optional<Date> combinedDate() const;
    void setCombinedDate(Date date);
    // The info pane's date links hand their value over by name.
    Q_INVOKABLE void setCombinedDate(const QDateTime &date) { setCombinedDate(Date::fromQDateTime(date)); }
    QVariant value(const QString &key) const override;
    void setValue(const QVariant &value, const QString &key) override;

    // The buttons of the parameter view.
    void nowDate();
    void nowTime();
    void zeroSeconds();
    void zeroMinutes();
    // Takes the entered date and time from the item's date of the action's kind; false (nothing changed)
    // when the item cannot be read or has no such date.
    bool takeDateFromFile(const QString &path);
    void browse();

    // The plan of the last prepare, kept for execute of the same item.
    const FileDatesPlan &lastPlan() const { return m_plan; }

protected:
    // The view's title line: what the action sets.
    virtual QString parameterViewTitle() const;

private:
    int param(const char *key) const;
    void storeComponents(Date date, bool day, bool time);

    FileDatesPlan m_plan;
    OwnedParameterView m_view;
};

// "modification date": the same with the roles of the two dates swapped.
class ChangeModificationDateAction : public ChangeCreationDateAction {
    Q_OBJECT
public:
    QString actionName() const override;
    DateKind attributeKey() const override;

protected:
    QString parameterViewTitle() const override;
};

// "both dates": each date gets the entered parts, keeping its own other part; the creation-date check
// runs first, then the modification-date check on what the first left.
class ChangeCreationDateAndModificationDateAction : public ChangeCreationDateAction {
    Q_OBJECT
public:
    QString actionName() const override;
    FileDatesPlan planFor(std::optional<Date> creation, std::optional<Date> modification, Date now) const override;

protected:
    QString parameterViewTitle() const override;
};

} // namespace varnelle
