#pragma once

#include "actions/classic/ActionSupport.h"
#include "actions/classic/ChangeContentDateAction.h"
#include "actions/classic/EmbeddedDateSteps.h"

namespace varnelle {

class EmbeddedDatePicker;

// The amount the adjust actions move dates by: "operation" (1 subtracts, anything else adds) and the six
// amounts, each read as a 32-bit integer. Shared by the five adjusters.
struct DateShift {
    int sign = 1;
    int years = 0, months = 0, days = 0, hours = 0, minutes = 0, seconds = 0;

    static DateShift of(const BaseAction &action);
    // Added in one step in the user's calendar (DateHelper): 31 March minus one month is the last day of
    // February. None when the calendar cannot form the result (an amount that moves the date beyond the
    // years it counts): such a date is never written, not even unchanged.
    std::optional<Date> applied(Date date) const;
};

// "add or substract from creation date": moves every item's creation date by the amount; the result goes
// through the creation-date checks. The modification and "both" adjusters derive from it.
class AdjustCreationDateAction : public DateAction {
    Q_OBJECT
public:
    static constexpr const char *operationKey = "operation";
    static constexpr const char *amountKeys[6] = {"years", "months", "days", "hours", "minutes", "seconds"};

    QString actionName() const override;
    // automaticResolution 1, operation 0, the six amounts 0, whichTimeStamp 0, whichTimeStampForMovies 0.
    QVariantMap defaultParameters() const override;

    virtual ChangeCreationDateAction::DateKind attributeKey() const;
    // The check of the date of the action's kind against the other date.
    QString checkNewDate(Date &newDate, std::optional<Date> &otherDate, Date now) const;
    // None without an old date, or when the shift cannot be applied to it (`outsideCalendar` says which).
    std::optional<Date> newDateFromOldDate(std::optional<Date> old, bool *outsideCalendar = nullptr) const;
    // The dates to write for an item with these current dates.
    virtual FileDatesPlan planFor(std::optional<Date> creation, std::optional<Date> modification, Date now) const;

    QString prepareWithInputContext(const QVariantMap &input) override;
    void executeWithInputContext(const QVariantMap &input, QVariantMap &output) override;
    using DateAction::addPreviewDataFor;
    void addPreviewDataFor(const QString &path, QVariantMap &row) override;
    QWidget *parameterView() override;

    const FileDatesPlan &lastPlan() const { return m_plan; }

protected:
    // The file-date part of prepare and execute, for the subclass that also shifts embedded dates.
    QString prepareFileDates(const QString &path);
    bool executeFileDates(const QString &path, QVariantMap &output);
    virtual QString parameterViewTitle() const;

    OwnedParameterView m_view;

private:
    FileDatesPlan m_plan;
};

// "add or substract from modification date".
class AdjustModificationDateAction : public AdjustCreationDateAction {
    Q_OBJECT
public:
    QString actionName() const override;
    ChangeCreationDateAction::DateKind attributeKey() const override;

protected:
    QString parameterViewTitle() const override;
};

// "add or substract from both": both dates move; the creation-date check runs first, then the
// modification-date check on what the first left; the first question wins.
class AdjustCreationDateAndModificationDateAction : public AdjustCreationDateAction {
    Q_OBJECT
public:
    QString actionName() const override;
    FileDatesPlan planFor(std::optional<Date> creation, std::optional<Date> modification, Date now) const override;

protected:
    QString parameterViewTitle() const override;
};

// The embedded-date shift shared by the two embedded adjusters: each selected embedded date moves from its
// own value; a date the item lacks is left alone.
EmbeddedDatePlan planEmbeddedShift(const QString &path, const BaseAction &action);

// "add or subtract from EXIF date": moves the embedded dates the destination picker selects.
class AdjustContentDateAction : public EmbeddedDestinationAction<DateAction> {
    Q_OBJECT
public:
    QString actionName() const override;
    // automaticResolution 1, operation 0, the amounts 0, whichTimeStamp 0, whichTimeStampForMovies 6.
    QVariantMap defaultParameters() const override;
    void batchWillStart() override;

    QString prepareWithInputContext(const QVariantMap &input) override;
    void executeWithInputContext(const QVariantMap &input, QVariantMap &output) override;
    std::function<void(QVariantMap &)> detachedExecution(const QVariantMap &input) override;
    using DateAction::addPreviewDataFor;
    void addPreviewDataFor(const QString &path, QVariantMap &row) override;
    QWidget *parameterView() override;

private:
    EmbeddedDatePlan m_plan;
    bool m_before1972Warned = false;
    OwnedParameterView m_view;
};

// "add or subtract from creation and EXIF date": the creation-date shift, then the embedded-date shift;
// an item whose format takes no embedded dates still gets its creation date moved.
class AdjustCreationDateAndContentDateAction : public EmbeddedDestinationAction<AdjustCreationDateAction> {
    Q_OBJECT
public:
    QString actionName() const override;
    QVariantMap defaultParameters() const override;
    void batchWillStart() override;

    QString prepareWithInputContext(const QVariantMap &input) override;
    void executeWithInputContext(const QVariantMap &input, QVariantMap &output) override;
    void addPreviewDataFor(const QString &path, QVariantMap &row) override;
    QWidget *parameterView() override;

protected:
    QString parameterViewTitle() const override;

private:
    EmbeddedDatePlan m_embeddedPlan;
    bool m_before1972Warned = false;
};

} // namespace varnelle
