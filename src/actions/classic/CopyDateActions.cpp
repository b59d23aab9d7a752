/*
 * Copies one date of a file onto another: between the creation and modification dates, from an
 * embedded date to the creation date, and from the creation date to embedded dates. The actions
 * read the current dates, form the new one with copymode::copied according to the stored mode, and
 * pass it to a writer. Copying from an embedded date is split in two: prepare stores a plan in
 * members and execute writes it, so prepare has to run for an item just before its execute. The
 * other actions work out their dates inside execute. Modes are corrected when parameters are
 * loaded and checked again before use.
 */
#include "actions/classic/CopyDateActions.h"

#include "actions/classic/ActionSupport.h"
#include "actions/classic/ChangeContentDateAction.h"
#include "actions/classic/DateHelper.h"
#include "actions/classic/EmbeddedDatePicker.h"
#include "actions/classic/ParameterViewBinder.h"
#include "bricks/controls/ChoiceControls.h"
#include "bricks/walls/BricksFactory.h"
#include "bricks/walls/Wall.h"
#include "core/actions/EmbeddedDateModes.h"
#include "core/actions/ErrorMessageHelper.h"
#include "core/preview/PreviewData.h"
#include "metadata/attributes/CustomFileManager.h"
#include "metadata/filetypes/FileExtensionHelper.h"
#include "metadata/writers/FileDateWriter.h"
#include "platform/AppText.h"
#include "platform/files/FileAttributes.h"
#include "platform/layout/ConstraintLayout.h"

#include <QCoreApplication>
#include <QLabel>

namespace varnelle {

namespace {
using Direction = SmartLayoutDirectionsType;
// The same characters as copymode::key, which copyView gives to the binder, so the view edits the
// very value the actions read.
const QString modeKey = QString::fromLatin1(copymode::key);

// A distant past date stands for a date that is not there. Turning it into an empty optional lets
// callers test for a missing date in one way.
std::optional<Date> present(Date date)
{
    return date.isDistantPast() ? std::nullopt : std::optional<Date>(date);
}

// A stored mode the action does not offer becomes the first one when the parameters are loaded.
QVariantMap withValidMode(QVariantMap parameters, qint64 highest)
{
    // A map without the key is returned as it came; no mode is filled in here.
    const auto found = parameters.constFind(modeKey);
    if (found != parameters.cend()) {
        bool ok = false;
        const qint64 mode = found->toLongLong(&ok);
        // With a highest mode of 1, a stored 2 becomes 0, and so does a text such as "abc", for
        // which the conversion clears ok.
        if (!ok || mode < 0 || mode > highest)
            parameters.insert(modeKey, qint64(0));
    }
    return parameters;
}

bool modeIsValid(const BaseAction &action, qint64 highest)
{
    // The fallback of -1 lies outside the accepted range, so it can never pass for mode 0.
    const qint64 mode = action.getParamInt(modeKey, -1);
    return mode >= 0 && mode <= highest;
}

// The view of a copy action: what is copied, and the picker when the action has one.
QWidget *copyView(BaseAction &action, const QString &title, bool timeOnlyToo, EmbeddedDatePicker *picker,
                  const QString &pickerHeading)
{
    auto *wall = new Wall;
    new ConstraintLayout(wall);
    BricksFactory &f = wall->factory();
    {
        // The braces end the binder's life before the wall is returned or wrapped with the picker.
        ParameterViewBinder binder(action, *wall);
        QLabel *heading = f.label(title, [](LayoutConstraintMaker &m) {
            m.container().place(Direction::top).place(Direction::left);
        });
        PopUpButtonBrick *mode = f.popupButton([heading](LayoutConstraintMaker &m) {
            m.and_(heading).place(Direction::below);
            m.container().place(Direction::left).place(Direction::bottom);
        });
        // The item values are the mode numbers that copymode::copied understands. The timeOnlyToo
        // argument must agree with the highest mode the calling action accepts, or the menu would
        // offer a choice that execution rejects: false goes with 1, true with 2.
        auto binding = mode->bind<qint64>(binder.integer(copymode::key));
        binding->addItem(tr("Date and time"), 0);
        binding->addItem(tr("Date only (keep the time)"), 1);
        if (timeOnlyToo)
            binding->addItem(tr("Time only (keep the date)"), 2);
        // The cast is not checked at run time, so its type must stay the same as the one given to
        // bind above.
        binder.keep(std::static_pointer_cast<PopUpButtonBrickBinding<qint64>>(binding->activate()));
    }
    // Without a picker the heading for it is not used and the plain wall is the whole view.
    return picker ? withPicker(wall, *picker, pickerHeading) : wall;
}
} // namespace

// With a source of 5 May 10:00 and a target of 1 March 18:30, mode 0 gives 5 May 10:00, mode 1
// gives 5 May 18:30 and mode 2 gives 1 March 10:00.
std::optional<Date> copymode::copied(qint64 mode, Date source, std::optional<Date> target)
{
    // Tested before the target is looked at, so a whole date can be copied even to an item whose
    // target date is missing.
    if (mode == 0)
        return source;
    if (mode != 1 && mode != 2)
        return std::nullopt;
    // The distant past counts as missing here too; otherwise the kept day or time would be taken
    // from a placeholder.
    if (!target || target->isDistantPast())
        return std::nullopt;
    return mode == 1 ? DateHelper::shared().applyOnlyDateFrom(source, *target)
                     : DateHelper::shared().applyOnlyTimeFrom(source, *target);
}

// ---------------------------------------------------------------------------------------------------------


QString CopyModificationDateToCreationDateAction::actionName() const
{
    return QStringLiteral("creation same as modification");
}

QVariantMap CopyModificationDateToCreationDateAction::defaultParameters() const
{
    return QVariantMap{{modeKey, qint64(0)}};
}

qint64 CopyModificationDateToCreationDateAction::highestMode() const
{
    // Both the loading of parameters and the check in execute use this limit, and the derived
    // action shares it, since either direction can keep a day or a time.
    return 2;
}

void CopyModificationDateToCreationDateAction::setParameterList(const QVariantMap &parameters)
{
    // The correction is made on the map before the base class gets it, so an unknown mode from
    // stored parameters does not reach execution.
    BaseAction::setParameterList(withValidMode(parameters, highestMode()));
}

// Serves both directions: setsCreationDate decides which date is the source, which is the target
// and which one is written. The derived class only turns that flag round.
void CopyModificationDateToCreationDateAction::executeWithInputContext(const QVariantMap &input, QVariantMap &output)
{
    const QString path = input.value(QString::fromLatin1(contextkeys::inputPath)).toString();
    const ErrorMessageHelper &errors = ErrorMessageHelper::shared();
    // Needed although setParameterList corrects the mode, because a mode set after loading does
    // not pass through that correction.
    if (!modeIsValid(*this, highestMode())) {
        // Nothing would be copied; the item must not count as done.
        errors.addGenericFileSystemDateError(path, output);
        return;
    }
    const std::optional<FileAttributeSet> attributes = FileAttributes::read(path);
    // The creation date may be absent even when the read succeeds, while the modification date is
    // there whenever the attributes are.
    const std::optional<Date> creation = attributes ? attributes->creationDateValue() : std::nullopt;
    const std::optional<Date> modification = attributes ? std::optional<Date>(attributes->modificationDateValue()) : std::nullopt;
    const std::optional<Date> source = setsCreationDate() ? modification : creation;
    const std::optional<Date> target = setsCreationDate() ? creation : modification;
    // A missing source gives no result in any mode. A missing target matters only for modes 1 and
    // 2, so an item without a creation date can still receive the whole modification date.
    const std::optional<Date> copied =
        source ? copymode::copied(getParamInt(modeKey, 0), *source, target) : std::optional<Date>();
    if (!copied) {
        errors.addCurrentDateUnreadableError(path, output);
        return;
    }
    // Points into the local attributes above, so it is valid only until this method returns.
    const FileAttributeSet *read = attributes ? &*attributes : nullptr;
    // The date that is not the target is passed as an empty optional, so the call names only one
    // date to set.
    const bool written = setsCreationDate() ? FileDateWriter::shared().setDates(path, copied, std::nullopt, nullptr, read)
                                            : FileDateWriter::shared().setDates(path, std::nullopt, copied, nullptr, read);
    if (!written)
        errors.addGenericFileSystemDateError(path, output);
}

void CopyModificationDateToCreationDateAction::addPreviewDataFor(const QString &path, QVariantMap &row)
{
    BaseAction::addPreviewDataFor(path, row);
    CustomFileManager &files = CustomFileManager::instance();
    // Both current dates are shown whatever the direction, so the user sees the source next to the
    // date it will replace.
    row.insert(QStringLiteral("creation"), previewDateValue(files.fileCreationDate(path)));
    row.insert(QStringLiteral("modification"), previewDateValue(files.fileModificationDate(path)));
}

QWidget *CopyModificationDateToCreationDateAction::parameterView()
{
    // The title depends on a virtual call, which lets the derived action reuse this method
    // unchanged. Passing true offers all three modes, in step with highestMode.
    return m_view.get([&] {
        return copyView(*this,
                        setsCreationDate() ? tr("Copy the modification date of every item to its creation date:")
                                           : tr("Copy the creation date of every item to its modification date:"),
                        true, nullptr, {});
    });
}

// Apart from this name the class overrides only setsCreationDate; parameters, execution, preview
// and view are inherited.
QString CopyCreationDateToModificationDateAction::actionName() const
{
    return QStringLiteral("modification same as creation");
}

// ---------------------------------------------------------------------------------------------------------

CopyContentDateToCreationDateAction::CopyContentDateToCreationDateAction()
    : m_picker(makePickerFor(*this, true, 8))
{
}


QString CopyContentDateToCreationDateAction::actionName() const
{
    return QStringLiteral("creation date same as EXIF date");
}

QVariantMap CopyContentDateToCreationDateAction::defaultParameters() const
{
    return QVariantMap{{modeKey, qint64(0)}, {imageModeKey, qint64(0)}, {movieModeKey, qint64(8)}};
}

void CopyContentDateToCreationDateAction::setParameterList(const QVariantMap &parameters)
{
    // The limit is 1 because this action offers no time-only copy, so a stored mode 2 is loaded as
    // 0. The view leaves out the same choice.
    DateAction::setParameterList(withValidMode(parameters, 1));
}

void CopyContentDateToCreationDateAction::activate(QObject *sender)
{
    DateAction::activate(sender);
    // Done after the base activation, so that the picker shows the source modes held in this
    // action's parameters.
    pushModesToPicker(*this, *m_picker);
}

std::optional<Date> CopyContentDateToCreationDateAction::sourceDate(const QString &path, qint64 imageMode,
                                                                    qint64 movieMode)
{
    using F = ExifToolWriteFlag;
    // The path decides which of the two modes counts; the other one is ignored for this item.
    const bool movie = FileExtensionHelper::shared().isMovieContentCreationReadingCompatibleFormatExtensions(path);
    const std::vector<F> chain = movie ? movieSourceReads(movieMode) : imageSourceReads(imageMode);
    // The order of the chain is the order of preference. If the first date is missing and the
    // second is present, the second is returned and later ones are not read. An empty chain gives
    // no date.
    for (const F flag : chain) {
        if (const std::optional<Date> date = present(currentEmbeddedDate(path, flag)))
            return date;
    }
    return std::nullopt;
}

// Works out the dates that execute will write and stores them in members. An item without a
// readable embedded date is passed over, whereas one whose new date cannot be formed proceeds, so
// that execute can record an error for it.
QString CopyContentDateToCreationDateAction::prepareWithInputContext(const QVariantMap &input)
{
    const QString path = input.value(QString::fromLatin1(contextkeys::inputPath)).toString();
    // The path and the flag are reset before the first return, so that a plan left from the
    // previous item cannot be written to this one.
    m_planPath = path;
    m_planned = false;
    if (!FileExtensionHelper::shared().isExifTimestampReadingCompatibleFormat(path))
        return doesNotApplyToken;
    const std::optional<Date> source = sourceDate(path, getParamInt(imageModeKey, 0), getParamInt(movieModeKey, 0));
    if (!source)
        return doesNotApplyToken;
    // The plan flag is still false at this point, and that is what makes execute record the error.
    if (!modeIsValid(*this, 1))
        return proceedToken; // execute reports it
    const std::optional<FileAttributeSet> attributes = FileAttributes::read(path);
    const std::optional<Date> creation = attributes ? attributes->creationDateValue() : std::nullopt;
    const std::optional<Date> modification = attributes ? std::optional<Date>(attributes->modificationDateValue()) : std::nullopt;
    // Kept for execute, which hands the writer the same attributes the plan was based on.
    m_attributes = attributes;
    // Mode 0 needs no existing creation date; mode 1 does, as it keeps that date's time.
    m_newCreation = copymode::copied(getParamInt(modeKey, 0), *source, creation);
    if (!m_newCreation)
        return proceedToken; // the day-only copy lacks the creation time: execute reports it
    m_planned = true;
    // An embedded date in the future (a camera's clock set wrong) becomes now, and a result that contradicts
    // the modification date moves it along; each is asked about unless resolved automatically.
    Date newCreation = *m_newCreation;
    // A working copy that the check below may change. The value as read stays in modification for
    // the comparison afterwards.
    std::optional<Date> newModification = modification;
    const QString token = checkNewCreationDate(newCreation, newModification, runNow());
    m_newCreation = newCreation;
    // Only a modification date that the check moved is stored. If it went in as 3 May and came out
    // as 3 May, the member stays empty; if it came out as 10 May, that date is written as well.
    m_newModification = newModification != modification ? newModification : std::nullopt;
    return token;
}

void CopyContentDateToCreationDateAction::executeWithInputContext(const QVariantMap &input, QVariantMap &output)
{
    const QString path = input.value(QString::fromLatin1(contextkeys::inputPath)).toString();
    const ErrorMessageHelper &errors = ErrorMessageHelper::shared();
    // Catches both an item that was not the last one prepared and one for which prepare could form
    // no date.
    if (path != m_planPath || !m_planned) {
        errors.addCurrentDateUnreadableError(path, output);
        return;
    }
    if (!FileDateWriter::shared().setDates(path, m_newCreation, m_newModification, nullptr,
                                           m_attributes ? &*m_attributes : nullptr))
        errors.addGenericFileSystemDateError(path, output);
}

void CopyContentDateToCreationDateAction::addPreviewDataFor(const QString &path, QVariantMap &row)
{
    BaseAction::addPreviewDataFor(path, row);
    // The embedded date shown is the one Apply copies with the chosen source modes: an item whose chain
    // finds no date is passed over by Apply, and shown so.
    const std::optional<Date> source =
        FileExtensionHelper::shared().isExifTimestampReadingCompatibleFormat(path)
            ? sourceDate(path, getParamInt(imageModeKey, 0), getParamInt(movieModeKey, 0))
            : std::nullopt;
    // Uses the same lookup as prepare, so the column holds either the date to be copied or the
    // not-applicable mark.
    if (source)
        row.insert(QStringLiteral("compositeContentCreationDate"), previewDateValue(source));
    else
        PreviewData::utilityAddNotApplicable(QStringLiteral("compositeContentCreationDate"), row);
    row.insert(QStringLiteral("creation"), previewDateValue(CustomFileManager::instance().fileCreationDate(path)));
}

QWidget *CopyContentDateToCreationDateAction::parameterView()
{
    return m_view.get([&] {
        return copyView(*this, tr("Copy the embedded date of every image and movie to its creation date:"), false,
                        m_picker, tr("Embedded date that is copied:"));
    });
}

// ---------------------------------------------------------------------------------------------------------


QString CopyCreationDateToContentDateAction::actionName() const
{
    return QStringLiteral("EXIF date same as creation date");
}

QVariantMap CopyCreationDateToContentDateAction::defaultParameters() const
{
    // The base defaults come first, so that the three keys inserted afterwards win if a key occurs
    // in both.
    QVariantMap parameters = BaseAction::defaultParameters();
    parameters.insert(modeKey, qint64(0));
    parameters.insert(imageModeKey, qint64(0));
    parameters.insert(movieModeKey, qint64(6));
    return parameters;
}

void CopyCreationDateToContentDateAction::setParameterList(const QVariantMap &parameters)
{
    // Mode 2 is allowed because an embedded date can supply the day that a time-only copy keeps.
    BaseAction::setParameterList(withValidMode(parameters, 2));
}

// Only calculates and changes nothing on disk. The creation date is a parameter so that the caller
// decides where it is read from.
EmbeddedDatePlan CopyCreationDateToContentDateAction::planFor(const QString &path, std::optional<Date> creation) const
{
    EmbeddedDatePlan plan;
    plan.path = path;
    // Filled in before the checks below, so even a failed plan lists the embedded dates it
    // concerned.
    plan.writes = selectedEmbeddedDates(path, getParamInt(imageModeKey, 0), getParamInt(movieModeKey, 0));
    // Without a creation date, or with a mode that copies nothing, nothing is written and the item fails.
    if (!creation || creation->isDistantPast() || !modeIsValid(*this, 2)) {
        // The flag tells this case apart from a plan that merely has no dates selected.
        plan.failed = true;
        return plan;
    }
    const qint64 mode = getParamInt(modeKey, 0);
    for (EmbeddedDateWrite &write : plan.writes) {
        // A part that is kept comes from the embedded date itself: one the item lacks is left alone.
        if (mode != 0 && write.current.isDistantPast())
            continue;
        // With a creation date of 2 April 2020 09:00 and an embedded date of 1 January 2018 17:45,
        // mode 1 gives 2 April 2020 17:45 and mode 2 gives 1 January 2018 09:00. In mode 0 a
        // missing embedded date receives the whole creation date.
        write.next = copymode::copied(mode, *creation, present(write.current));
    }
    return plan;
}

QString CopyCreationDateToContentDateAction::prepareWithInputContext(const QVariantMap &input)
{
    const QString path = input.value(QString::fromLatin1(contextkeys::inputPath)).toString();
    // Unlike the action that copies from an embedded date, this one stores no plan here; execute
    // builds it from scratch.
    return FileExtensionHelper::shared().isExifTimestampWritingCompatibleFormat(path)
                   && !CustomFileManager::instance().isDirectory(path)
               ? proceedToken
               : doesNotApplyToken;
}

void CopyCreationDateToContentDateAction::executeWithInputContext(const QVariantMap &input, QVariantMap &output)
{
    const QString path = input.value(QString::fromLatin1(contextkeys::inputPath)).toString();
    // The creation date afresh from the file system, not from the preview's cache.
    const std::optional<FileAttributeSet> attributes = FileAttributes::read(path);
    // If the attributes cannot be read, the empty creation date makes planFor return a failed
    // plan, and the item is handed on as such.
    executeEmbeddedPlan(planFor(path, attributes ? attributes->creationDateValue() : std::nullopt), path, output);
}

void CopyCreationDateToContentDateAction::addPreviewDataFor(const QString &path, QVariantMap &row)
{
    BaseAction::addPreviewDataFor(path, row);
    row.insert(QStringLiteral("creation"), previewDateValue(CustomFileManager::instance().fileCreationDate(path)));
    addEmbeddedPreview(path, row);
}

QWidget *CopyCreationDateToContentDateAction::parameterView()
{
    return m_view.get([&] {
        // The picker is inherited from the base class and selects destinations here, not a source.
        return copyView(*this, tr("Copy the creation date of every image and movie to its embedded dates:"), true,
                        m_picker, tr("Embedded dates that are set:"));
    });
}

} // namespace varnelle
