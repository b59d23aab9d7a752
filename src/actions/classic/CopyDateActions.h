#pragma once

#include "actions/classic/ActionSupport.h"
#include "actions/classic/ChangeContentDateAction.h"
#include "actions/classic/DateAction.h"
#include "actions/classic/EmbeddedDateSteps.h"
#include "platform/files/FileAttributes.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace varnelle {

class EmbeddedDatePicker;

// What the copy actions take from the source date: "mode" 0 the date and time, 1 the calendar day (the
// target keeps its time), 2 the time of day (the target keeps its day). A stored mode the action does not
// offer is read as 0 when the parameters are loaded; one set later fails each item with an error.
namespace copymode {
inline constexpr const char *key = "mode";
// The copied date, or none when it cannot be formed (a part must come from a target date that is missing).
std::optional<Date> copied(qint64 mode, Date source, std::optional<Date> target);
} // namespace copymode

// "creation same as modification": the creation date takes the modification date (or its day or time).
class CopyModificationDateToCreationDateAction : public BaseAction {
    Q_OBJECT
public:
    QString actionName() const override;
    QVariantMap defaultParameters() const override;
    void setParameterList(const QVariantMap &parameters) override;
    // True when the item's creation date is the one replaced.
    virtual bool setsCreationDate() const { return true; }
    void executeWithInputContext(const QVariantMap &input, QVariantMap &output) override;
    using BaseAction::addPreviewDataFor;
    void addPreviewDataFor(const QString &path, QVariantMap &row) override;
    QWidget *parameterView() override;

protected:
    qint64 highestMode() const;

private:
    OwnedParameterView m_view;
};

// "modification same as creation".
class CopyCreationDateToModificationDateAction : public CopyModificationDateToCreationDateAction {
    Q_OBJECT
public:
    QString actionName() const override;
    bool setsCreationDate() const override { return false; }
};

// "creation date same as EXIF date": the creation date takes the first present embedded date of the
// source picker's chain (the whole date, or its day with the creation date's own time). Asks only when
// the new creation date would be later than the modification date (and, on proceeding, moves that too).
class CopyContentDateToCreationDateAction : public DateAction {
    Q_OBJECT
public:
    CopyContentDateToCreationDateAction();
    QString actionName() const override;
    // mode 0, whichTimeStamp 0, whichTimeStampForMovies 8; no automaticResolution, so it asks.
    QVariantMap defaultParameters() const override;
    void setParameterList(const QVariantMap &parameters) override;
    bool shouldShowDataLossWarning() override { return true; }
    void activate(QObject *sender) override;

    // The embedded date the source modes pick for the item; none when no date of the chain is present or
    // the mode reads nothing ("Do not change").
    static std::optional<Date> sourceDate(const QString &path, qint64 imageMode, qint64 movieMode);

    QString prepareWithInputContext(const QVariantMap &input) override;
    void executeWithInputContext(const QVariantMap &input, QVariantMap &output) override;
    using DateAction::addPreviewDataFor;
    void addPreviewDataFor(const QString &path, QVariantMap &row) override;
    QWidget *parameterView() override;
    EmbeddedDatePicker &sourcePicker() { return *m_picker; }

private:
    EmbeddedDatePicker *m_picker;
    QString m_planPath;
    bool m_planned = false;
    std::optional<Date> m_newCreation;
    std::optional<Date> m_newModification;
    std::optional<FileAttributeSet> m_attributes; // as read for the plan
    OwnedParameterView m_view;
};

// "EXIF date same as creation date": the embedded dates the destination picker selects take the item's
// creation date (or its day, or its time, each embedded date keeping its other part).
class CopyCreationDateToContentDateAction : public EmbeddedDestinationAction<BaseAction> {
    Q_OBJECT
public:
    QString actionName() const override;
    QVariantMap defaultParameters() const override;
    void setParameterList(const QVariantMap &parameters) override;

    // The plan for an item whose creation date is `creation`.
    EmbeddedDatePlan planFor(const QString &path, std::optional<Date> creation) const;

    QString prepareWithInputContext(const QVariantMap &input) override;
    void executeWithInputContext(const QVariantMap &input, QVariantMap &output) override;
    using BaseAction::addPreviewDataFor;
    void addPreviewDataFor(const QString &path, QVariantMap &row) override;
    QWidget *parameterView() override;

private:
    OwnedParameterView m_view;
};

} // namespace varnelle
