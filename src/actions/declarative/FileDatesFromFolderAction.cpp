/*
 * Gives an item the creation and modification dates of its enclosing folder. Four stored
 * parameters say which dates to set and which folder date feeds each; planFor reads them and
 * passes them to plan, which picks the dates and keeps creation from falling after modification.
 * Preview and execution both go through planFor, so they follow the same rule, but execution reads
 * the dates from disk at that moment while the preview takes them from CustomFileManager. In a
 * plan an absent date means that this date is left alone.
 */
#include "actions/declarative/FileDatesFromFolderAction.h"

#include "actions/declarative/DeclarativeLocalizable.h"
#include "actions/declarative/ParameterWallAssembly.h"
#include "bricks/controls/Buttons.h"
#include "bricks/controls/ChoiceControls.h"
#include "bricks/controls/Labels.h"
#include "bricks/framework/LayoutRecipe.h"
#include "bricks/walls/ContainerDirectives.h"
#include "core/actions/ActionParameterStore.h"
#include "core/actions/ErrorMessageHelper.h"
#include "core/preview/PreviewData.h"
#include "metadata/attributes/CustomFileManager.h"
#include "metadata/writers/FileDateWriter.h"
#include "platform/files/FileAttributes.h"
#include "platform/layout/AutoLayout.h"
#include "shell/help/HelpManager.h"

#include <QFileInfo>

namespace varnelle {

namespace B = BuildDirectivesNamespace;
using namespace LayoutRecipeNamespace;

namespace {

// A date the folder lacks comes back absent; the other folder date is not used in its place.
std::optional<Date> folderDateChosen(FileDatesFromFolderAction::FolderDateSource source, const FileDatesFromFolderAction::Dates &folder)
{
    return source == FileDatesFromFolderAction::FolderDateSource::folderCreationDate ? folder.creation
                                                                                     : folder.modification;
}

// Fills the cell in either case, so a date that will not change is marked as not applicable and
// not just missing from the row.
void folderDateEmit(const std::optional<Date> &date, const QString &key, QVariantMap &row)
{
    if (date)
        row.insert(key, date->toQDateTime());
    else
        PreviewData::utilityAddNotApplicable(key, row);
}

// The item's own dates or its folder's, read now; none when the item cannot be read.
std::optional<FileDatesFromFolderAction::Dates> folderDatesOf(const QString &path)
{
    const std::optional<FileAttributeSet> attributes = FileAttributes::read(path);
    if (!attributes)
        return std::nullopt;
    return FileDatesFromFolderAction::Dates{attributes->creationDateValue(), attributes->modificationDateValue()};
}

} // namespace

// Works only on its arguments, with no file access and no stored state, so the same rule serves
// the preview and the real run.
FileDatesFromFolderAction::Dates FileDatesFromFolderAction::plan(bool setCreation, FolderDateSource creationSource,
                                                                 bool setModification,
                                                                 FolderDateSource modificationSource,
                                                                 const Dates &folder, const Dates &current)
{
    Dates planned;
    if (setCreation)
        planned.creation = folderDateChosen(creationSource, folder);
    if (setModification)
        planned.modification = folderDateChosen(modificationSource, folder);
    // These are the dates the item would end up with: the planned one, or the present one where
    // nothing is planned. Comparing planned dates alone would miss a clash with a date that stays.
    const std::optional<Date> creation = planned.creation ? planned.creation : current.creation;
    const std::optional<Date> modification = planned.modification ? planned.modification : current.modification;
    // The date being set wins and the other one follows, even if its own checkbox is off. Setting
    // only creation to 10 May on a file modified on 3 May also plans modification as 10 May;
    // setting only modification to 3 May on a file created on 10 May moves creation back to 3 May.
    // With both on, creation wins. If either date is unknown there is nothing to compare, and with
    // both off an existing clash is left alone.
    if (creation && modification && *creation > *modification) {
        if (setCreation)
            planned.modification = creation;
        else if (setModification)
            planned.creation = modification;
    }
    return planned;
}

FileDatesFromFolderAction::FileDatesFromFolderAction()
{
    // Asks for all four parameters at construction; the returned variables are not needed here.
    pSetCreation();
    pSetModification();
    pCreationSource();
    pModificationSource();
}

QString FileDatesFromFolderAction::actionName() const
{
    return QStringLiteral("file dates from folder");
}

// The constructor, the planning, the execution and the panel all reach the switch through this
// accessor, so its key and default stand in one place. The three accessors below work the same
// way.
std::shared_ptr<ClosureBackedVariable<bool>> FileDatesFromFolderAction::pSetCreation()
{
    return booleanParameter(m_setCreation, setCreationKey, true);
}

std::shared_ptr<ClosureBackedVariable<bool>> FileDatesFromFolderAction::pSetModification()
{
    return booleanParameter(m_setModification, setModificationKey, true);
}

std::shared_ptr<ClosureBackedVariable<FileDatesFromFolderAction::FolderDateSource>>
FileDatesFromFolderAction::pCreationSource()
{
    return rawParameter(m_creationSource, creationSourceKey, FolderDateSource::folderCreationDate);
}

std::shared_ptr<ClosureBackedVariable<FileDatesFromFolderAction::FolderDateSource>>
FileDatesFromFolderAction::pModificationSource()
{
    return rawParameter(m_modificationSource, modificationSourceKey, FolderDateSource::folderModificationDate);
}

FileDatesFromFolderAction::Dates FileDatesFromFolderAction::planFor(const Dates &folder, const Dates &current)
{
    // The parameters are read on each call, so a changed setting counts from the next preview or
    // run.
    return plan(pSetCreation()->value(), pCreationSource()->value(), pSetModification()->value(),
                pModificationSource()->value(), folder, current);
}

void FileDatesFromFolderAction::executeWithInputContext(const QVariantMap &input, QVariantMap &output)
{
    const std::optional<QString> inputPath = textInputPath(input);
    // No input path, or both dates switched off, is not an error: the output stays untouched.
    if (!inputPath || (!pSetCreation()->value() && !pSetModification()->value()))
        return;
    const QString &path = *inputPath;
    // The folder is taken from the path text: for "/a/b/c.jpg" it is "/a/b".
    const std::optional<Dates> folder = folderDatesOf(QFileInfo(path).path());
    // The item's dates are read now too: the consistency rule must see what the file holds at this moment.
    const std::optional<Dates> current = folderDatesOf(path);
    // Both sets are needed, the folder's as the source and the item's own for the consistency
    // rule. If either cannot be read, the error is reported and nothing is written.
    if (!folder || !current) {
        ErrorMessageHelper::shared().addGenericFileSystemDateError(path, output);
        return;
    }
    const Dates planned = planFor(*folder, *current);
    // Still possible with a switch on, when the folder has no value for the chosen date. The item
    // is then left as it is, without an error.
    if (!planned.creation && !planned.modification)
        return;
    // The writer checks both dates before it writes either, so a refused one leaves the file as it was.
    QString problem;
    if (!FileDateWriter::shared().setDates(path, planned.creation, planned.modification, &problem)) {
        // The general error goes in first, then the writer's own explanation is appended to it as
        // detail.
        ErrorMessageHelper::shared().addGenericFileSystemDateError(path, output);
        ErrorMessageHelper::appendErrorDetail(problem, output);
    }
}

void FileDatesFromFolderAction::addPreviewDataFor(const QString &path, QVariantMap &row)
{
    // The base class fills its part of the row first; the date columns are added on top.
    BaseAction::addPreviewDataFor(path, row);
    CustomFileManager &files = CustomFileManager::instance();
    const Dates current{files.fileCreationDate(path), files.fileModificationDate(path)};
    // An unknown present date leaves its key out of the row, unlike the two new dates below, which
    // get a not-applicable mark.
    if (current.creation)
        row.insert(QStringLiteral("creation"), current.creation->toQDateTime());
    if (current.modification)
        row.insert(QStringLiteral("modification"), current.modification->toQDateTime());
    const Dates folder{files.fileEnclosingDirectoryCreationDate(path), files.fileEnclosingDirectoryModificationDate(path)};
    Dates planned = planFor(folder, current);
    // The writer turns down both dates when it refuses one, so the whole plan is dropped here.
    // Both new columns then show not applicable, matching a run that leaves the file unchanged.
    if (FileDateWriter::refusesCreationDate(path, planned.creation))
        planned = {};
    folderDateEmit(planned.creation, QStringLiteral("new_creation"), row);
    folderDateEmit(planned.modification, QStringLiteral("new_modification"), row);
}

// Builds the panel in two steps: the directives create the controls and capture each under a name,
// then the layout block places them by those names. A name changed in one step must be changed in
// the other. The controls are bound to the parameter variables, so no code here copies values
// between them.
QWidget *FileDatesFromFolderAction::buildParameterView()
{
    using S = FolderDateSource;
    const QString fromCreation = localizable("from folder's creation date", "FileDatesFromFolder: popup item");
    const QString fromModification = localizable("from folder's modification date", "FileDatesFromFolder: popup item");
    const QFont font = SingleLineLabel::smallFont();
    // Makes one of the two source pop-ups; they differ only in the bound variable and the capture
    // name.
    auto sourcePopup = [&](std::shared_ptr<ClosureBackedVariable<S>> variable, const char *capture) {
        return B::PopupButtonWithEnum<S>(variable)
            .code1(CodeExecutionPhase::prepare,
                   [fromCreation, fromModification](PopUpButtonBrick *, auto binding, Assembly *) {
                       // Each text is added together with its enum value, so the choice does not
                       // depend on the order or the language of the items. The texts are captured
                       // by copy, which keeps this step independent of the local variables.
                       binding->addItem(fromCreation, S::folderCreationDate);
                       binding->addItem(fromModification, S::folderModificationDate);
                   })
            .capture(V[capture]);
    };
    const BuildDirectiveList directives = makeBuildDirectives([&] {
        return BuildDirectiveBuilder::buildBlock(B::Wall([&] {
            return BuildDirectiveBuilder::buildBlock(
                B::Checkbox(localizable("Set file creation date", "FileDatesFromFolder: checkbox"), pSetCreation())
                    .capture(V["cbSetCreation"]),
                sourcePopup(pCreationSource(), "popupCreation"), B::HorizontalDivider().capture(V["separator"]),
                B::Checkbox(localizable("Set file modification date", "FileDatesFromFolder: checkbox"),
                            pSetModification())
                    .capture(V["cbSetModification"]),
                sourcePopup(pModificationSource(), "popupModification"),
                B::HorizontalDivider().capture(V["separator2"]),
                B::MultilineText(localizable("Inconsistent dates are corrected automatically because macOS doesn't "
                                             "allow a file to be modified before it was created.",
                                             "FileDatesFromFolder: consistency footer"))
                    .style([font](QLabel *label) {
                        // The note has to break into lines within the width it is given, since its
                        // text is far longer than the other labels.
                        wrapsToItsWidth(label)->setFont(font);
                        // A wrapping text gives way to the help button beside it.
                        setContentCompressionResistancePriority(label, layoutPriorityDefaultLow, Qt::Horizontal);
                    })
                    .capture(V["consistencyHelp"]),
                B::PushButton(B::PushButton::HelpButton{})
                    .onClick([] { HelpManager::shared().open(HelpTopic::InconsistentFileDates); })
                    .capture(V["helpButton"]));
        }).capture(V["container"]));
    });
    // The layout closure captures only this and finds the controls by name, so it needs none of
    // the local variables above. Checkboxes, dividers and the note share the left edge at 91, and
    // the pop-ups are set 16 further in. The note is limited on the right by the help button, with
    // a gap of 8, and the button gets its height in the panel from being centred on the note;
    // moving one therefore moves the other.
    return buildParameterWall(
        directives,
        [this] {
            return LayoutDirectiveBuilder::buildBlock(Block(V["container"], [this] {
                return LayoutDirectiveBuilder::buildBlock(
                    V["cbSetCreation"].top(20), V["cbSetCreation"].left(91),
                    V["popupCreation"].below(V["cbSetCreation"], 4),
                    V["popupCreation"].sameLeft(V["cbSetCreation"], 16), V["separator"].below(V["popupCreation"], 12),
                    V["separator"].left(91), V["separator"].right(-8), V["cbSetModification"].below(V["separator"], 12),
                    V["cbSetModification"].left(91), V["popupModification"].below(V["cbSetModification"], 4),
                    V["popupModification"].sameLeft(V["cbSetModification"], 16),
                    V["separator2"].below(V["popupModification"], 12), V["separator2"].left(91),
                    V["separator2"].right(-8), V["consistencyHelp"].below(V["separator2"], 8),
                    V["consistencyHelp"].left(91), V["consistencyHelp"].before(V["helpButton"], 8),
                    V["consistencyHelp"].sameCenterY(V["helpButton"]), V["helpButton"].right(-12));
            }));
        },
        m_paramAssembly);
}

} // namespace varnelle
