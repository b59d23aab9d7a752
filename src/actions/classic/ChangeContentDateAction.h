#pragma once

#include "actions/classic/ActionSupport.h"
#include "actions/classic/ChangeCreationDateAction.h"
#include "actions/classic/EmbeddedDateSteps.h"
#include "core/actions/ErrorMessageHelper.h"

namespace varnelle {

class EmbeddedDatePicker;

// The keys of the destination (or source) picker's modes in the embedded-date actions' parameters.
namespace embeddedkeys {
inline constexpr const char *imageMode = "whichTimeStamp";
inline constexpr const char *movieMode = "whichTimeStampForMovies";
} // namespace embeddedkeys
inline const QString imageModeKey = QString::fromLatin1(embeddedkeys::imageMode);
inline const QString movieModeKey = QString::fromLatin1(embeddedkeys::movieMode);

// The picker's client side of an action: the two modes as its parameters.
EmbeddedDatePicker *makePickerFor(BaseAction &action, bool source, qint64 defaultMovieMode);
// Pushes the action's stored modes into its picker (when it becomes the current action).
void pushModesToPicker(BaseAction &action, EmbeddedDatePicker &picker);
// A view of `above` with the picker below it, under a small heading.
QWidget *withPicker(QWidget *above, EmbeddedDatePicker &picker, const QString &heading);

// What the actions that write the embedded dates chosen with a destination picker share, whatever their
// own base: the data-loss warning before a run, the tool tips of the preview's "supported" cell, and the
// picker, which shows the stored modes whenever the action becomes current.
template <class Base> class EmbeddedDestinationAction : public Base {
public:
    bool shouldShowDataLossWarning() override { return true; }
    QString confirmedCompatibleToolTipText() override
    {
        return ErrorMessageHelper::shared().confirmedCompatibleToolTipForEXIFWriting();
    }
    QString confirmedIncompatibleToolTipText() override
    {
        return ErrorMessageHelper::shared().confirmedIncompatibleToolTipForEXIFWriting();
    }
    void activate(QObject *sender) override
    {
        Base::activate(sender);
        pushModesToPicker(*this, *m_picker);
    }
    EmbeddedDatePicker &destinationPicker() { return *m_picker; }

protected:
    EmbeddedDestinationAction() : m_picker(makePickerFor(*this, false, 6)) {}

    EmbeddedDatePicker *const m_picker;
};

// "EXIF date": sets the dates embedded in images and movies that the destination picker selects to the
// day and time the user enters, or only the day or only the time, each date keeping its own other part.
// Shares the entered date and its buttons with the file-date setters; per item it plans the new embedded
// dates, asks about those in the future, then writes them.
class ChangeContentDateAction : public EmbeddedDestinationAction<ChangeCreationDateAction> {
    Q_OBJECT
public:

    QString actionName() const override;
    // whichTimeStamp 0, whichTimeStampForMovies 6 beside the entered date.
    QVariantMap defaultParameters() const override;
    void batchWillStart() override;
    // Embedded dates are no file-system dates: one before 1972 is warned about once in the run, one in the
    // future asked about per item; neither stops the run before it starts. With neither part to change
    // there is nothing to do.
    bool shouldApplyCurrentSettingsProceedGivenInputControls() override;

    // The new embedded dates of an item whose selected dates are `writes` (their current values read).
    EmbeddedDatePlan planEmbedded(const QString &path, std::vector<EmbeddedDateWrite> writes) const;

    QString prepareWithInputContext(const QVariantMap &input) override;
    void executeWithInputContext(const QVariantMap &input, QVariantMap &output) override;
    std::function<void(QVariantMap &)> detachedExecution(const QVariantMap &input) override;
    using ChangeCreationDateAction::addPreviewDataFor;
    void addPreviewDataFor(const QString &path, QVariantMap &row) override;
    QWidget *parameterView() override;

    // The info pane's links narrow the destinations to one embedded date.
    Q_INVOKABLE void switchToDateTimeOriginalOnly();
    Q_INVOKABLE void switchToDateTimeDigitizedOnly();
    Q_INVOKABLE void switchToContentCreationDateOnly();
    Q_INVOKABLE void switchToQuickTimeCreateDateOnly();
    Q_INVOKABLE void switchToQuickTimeCreationDateOnly();
    Q_INVOKABLE void switchToMediaCreateDateOnly();

protected:
    QString parameterViewTitle() const override;

private:
    EmbeddedDatePlan m_embeddedPlan;
    bool m_before1972Warned = false;
    OwnedParameterView m_embeddedView;
};

} // namespace varnelle
