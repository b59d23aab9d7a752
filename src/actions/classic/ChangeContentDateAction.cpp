/*
 * Gives the dates embedded in an image or movie the entered day and time, or just one of those
 * parts. For each item, prepareWithInputContext works out the new dates and keeps them in
 * m_embeddedPlan; execute or detachedExecution then carries out that stored plan, so prepare for
 * the same item has to come first. The inherited newDateFor and enteredDateProblem build the dates
 * and refuse impossible numbers. Two integer modes, one for images and one for movies, select the
 * dates concerned; they are action parameters, and the free functions at the top connect them to
 * the picker.
 */
#include "actions/classic/ChangeContentDateAction.h"

#include "actions/classic/ActionSupport.h"
#include "actions/classic/EmbeddedDatePicker.h"
#include "core/actions/ErrorMessageHelper.h"
#include "metadata/filetypes/FileExtensionHelper.h"
#include "metadata/writers/ExifToolManager.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace varnelle {

// EmbeddedDestinationAction calls this from its constructor, before the derived action exists, so
// no virtual method of the action may be relied on here. The callbacks hold a QPointer because
// they run later: once the action is gone the pointer is null and the change is dropped.
EmbeddedDatePicker *makePickerFor(BaseAction &action, bool source, qint64 defaultMovieMode)
{
    const QPointer<BaseAction> guard(&action);
    EmbeddedDatePicker::Client client{
        [guard](qint64 raw) {
            if (guard)
                guard->setValue(raw, imageModeKey);
        },
        [guard](qint64 raw) {
            if (guard)
                guard->setValue(raw, movieModeKey);
        },
    };
    return new EmbeddedDatePicker(source ? EmbeddedDatePicker::Kind::source : EmbeddedDatePicker::Kind::destination,
                                  defaultMovieMode, client, &action);
}

// Goes from the parameters to the picker, the opposite way to the callbacks in makePickerFor. A
// mode missing from the parameters is shown as 0, also for movies, whose default is 6.
void pushModesToPicker(BaseAction &action, EmbeddedDatePicker &picker)
{
    picker.setImageMode(action.getParamInt(imageModeKey, 0));
    picker.setMovieMode(action.getParamInt(movieModeKey, 0));
}

// `above` may be null, which leaves the heading and the picker. Adding the widgets to the layout
// makes them children of the returned view, so they are deleted with it unless taken out first.
QWidget *withPicker(QWidget *above, EmbeddedDatePicker &picker, const QString &heading)
{
    auto *view = new QWidget;
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    if (above)
        layout->addWidget(above);
    auto *label = new QLabel(heading);
    // In line with the walls' own labels, a little apart from what is above.
    label->setContentsMargins(8, 6, 0, 0);
    layout->addWidget(label);
    layout->addWidget(picker.view());
    // Takes up the spare height, so the controls stay together at the top.
    layout->addStretch(1);
    return view;
}


QString ChangeContentDateAction::actionName() const
{
    return QStringLiteral("EXIF date");
}

// The movie mode 6 is also the default that EmbeddedDestinationAction hands to its picker; change
// the two together.
QVariantMap ChangeContentDateAction::defaultParameters() const
{
    QVariantMap parameters = ChangeCreationDateAction::defaultParameters();
    parameters.insert(imageModeKey, qint64(0));
    parameters.insert(movieModeKey, qint64(6));
    return parameters;
}

void ChangeContentDateAction::batchWillStart()
{
    ChangeCreationDateAction::batchWillStart();
    ExifToolManager::prepareWriters();
    // Reset per run: the flag is handed to checkEmbeddedDates by address and has to last from item
    // to item, but not into the next run.
    m_before1972Warned = false;
}

bool ChangeContentDateAction::shouldApplyCurrentSettingsProceedGivenInputControls()
{
    return getParamInt(QString::fromLatin1(changeDateKey), 0) != 0 || getParamInt(QString::fromLatin1(changeTimeKey), 0) != 0;
}

// Fills in `next` for each date to be written and leaves it empty for the others. With only the
// time changed to 14:30:00, a current 2020-05-03 09:12:45 becomes 2020-05-03 14:30:00.
EmbeddedDatePlan ChangeContentDateAction::planEmbedded(const QString &path, std::vector<EmbeddedDateWrite> writes) const
{
    const bool whole = getParamInt(QString::fromLatin1(changeDateKey), 0) != 0
                       && getParamInt(QString::fromLatin1(changeTimeKey), 0) != 0;
    EmbeddedDatePlan plan;
    plan.path = path;
    plan.writes = std::move(writes);
    // Wrong settings concern the whole plan, so it goes back before any `next` is set.
    if (const std::optional<QString> problem = enteredDateProblem()) {
        plan.problem = DatePlanProblem::setting(*problem);
        return plan;
    }
    for (EmbeddedDateWrite &write : plan.writes) {
        // A part that is kept comes from the date itself: a date the item lacks is left alone.
        if (!whole && write.current.isDistantPast())
            continue;
        write.next = newDateFor(write.current.isDistantPast() ? std::nullopt : std::optional<Date>(write.current));
        // The entered numbers name no day: nothing built from them is written.
        if (!write.next)
            plan.failed = true;
    }
    return plan;
}

QString ChangeContentDateAction::prepareWithInputContext(const QVariantMap &input)
{
    const QString path = input.value(QString::fromLatin1(contextkeys::inputPath)).toString();
    if (!FileExtensionHelper::shared().isExifTimestampWritingCompatibleFormat(path)) {
        // Drops the previous item's plan, so that it cannot be taken for this one's.
        m_embeddedPlan = {};
        return doesNotApplyToken;
    }
    // A whole new date keeps nothing of the current ones: they are not read.
    const bool whole = getParamInt(QString::fromLatin1(changeDateKey), 0) != 0
                       && getParamInt(QString::fromLatin1(changeTimeKey), 0) != 0;
    m_embeddedPlan = planEmbedded(
        path, selectedEmbeddedDates(path, getParamInt(imageModeKey, 0), getParamInt(movieModeKey, 0), !whole));
    if (m_embeddedPlan.failed || m_embeddedPlan.problem)
        return proceedToken; // execute reports it
    // Resolving without asking concerns file dates: the embedded dates are written as entered, also a date
    // ahead of now, never replaced by today unasked. Asked about, "Change Both Dates to Now" writes now.
    return checkEmbeddedDates(m_embeddedPlan, *this, runNow(), &m_before1972Warned, isAutomaticResolution());
}

void ChangeContentDateAction::executeWithInputContext(const QVariantMap &input, QVariantMap &output)
{
    executeEmbeddedPlan(m_embeddedPlan, input.value(QString::fromLatin1(contextkeys::inputPath)).toString(), output);
}

std::function<void(QVariantMap &)> ChangeContentDateAction::detachedExecution(const QVariantMap &input)
{
    return detachedEmbeddedPlan(m_embeddedPlan, input);
}

void ChangeContentDateAction::addPreviewDataFor(const QString &path, QVariantMap &row)
{
    // Calls BaseAction directly, passing over ChangeCreationDateAction's version, which would add
    // the file dates to the row.
    BaseAction::addPreviewDataFor(path, row);
    addEmbeddedPreview(path, row);
}

QString ChangeContentDateAction::parameterViewTitle() const
{
    return QCoreApplication::translate("App", "Set the embedded dates of every image and movie to:");
}

QWidget *ChangeContentDateAction::parameterView()
{
    // Two views are kept: the base class holds the one for the entered date, m_embeddedView the
    // one that wraps it together with the picker.
    return m_embeddedView.get([&] {
        return withPicker(ChangeCreationDateAction::parameterView(), *m_picker,
                          QCoreApplication::translate("App", "Embedded dates that are set:"));
    });
}

// The two image links set a movie mode as well, here 1 beside image mode 0.
void ChangeContentDateAction::switchToDateTimeOriginalOnly()
{
    setValue(qint64(0), imageModeKey);
    m_picker->setImageMode(0);
    m_picker->setMovieMode(1);
}

void ChangeContentDateAction::switchToDateTimeDigitizedOnly()
{
    setValue(qint64(1), imageModeKey);
    m_picker->setImageMode(1);
    m_picker->setMovieMode(2);
}

// This and the movie links below leave the image mode as it is.
void ChangeContentDateAction::switchToContentCreationDateOnly()
{
    setValue(qint64(0), movieModeKey);
    m_picker->setMovieMode(0);
}

void ChangeContentDateAction::switchToQuickTimeCreateDateOnly()
{
    setValue(qint64(0), movieModeKey);
    m_picker->setMovieMode(7);
}

void ChangeContentDateAction::switchToQuickTimeCreationDateOnly()
{
    setValue(qint64(0), movieModeKey);
    m_picker->setMovieMode(9);
}

void ChangeContentDateAction::switchToMediaCreateDateOnly()
{
    setValue(qint64(0), movieModeKey);
    m_picker->setMovieMode(5);
}

} // namespace varnelle
