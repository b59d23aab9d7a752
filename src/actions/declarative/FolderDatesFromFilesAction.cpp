/*
 * Works out dates for a folder from the files inside it and either shows them in the preview or
 * writes them to the folder. Both paths go through the same two steps: scan() collects candidate
 * dates from the files, and plannedDates() turns the chosen candidates and the folder's current
 * dates into a consistent pair. They share a cache of scans keyed by folder path, which has to be
 * emptied before a preview pass or a run begins, as prepareParametersForPreview() and
 * batchWillStart() do. A run also keeps counts that executeWithInputContext() raises and
 * completionSummary() turns into text. The parameter view edits the same stored parameters that
 * these steps read.
 */
#include "actions/declarative/FolderDatesFromFilesAction.h"

#include "actions/classic/ActionSupport.h"
#include "actions/declarative/DeclarativeSupport.h"
#include "bricks/controls/Buttons.h"
#include "bricks/controls/ChoiceControls.h"
#include "bricks/controls/Labels.h"
#include "bricks/framework/LayoutRecipe.h"
#include "bricks/walls/ContainerDirectives.h"
#include "core/MainControllerInterface.h"
#include "core/actions/ActionParameterStore.h"
#include "core/actions/ErrorMessageHelper.h"
#include "core/actions/VRNAGlobalPreferencesPseudoAction.h"
#include "core/model/FileScanner.h"
#include "core/preview/PreviewData.h"
#include "core/processing/DateChecker.h"
#include "metadata/attributes/CustomFileManager.h"
#include "metadata/writers/FileDateWriter.h"
#include "platform/files/FileAttributes.h"
#include "shell/help/HelpManager.h"

#include <QFileInfo>
#include <QLabel>

namespace varnelle {

namespace {

namespace B = BuildDirectivesNamespace;
using namespace LayoutRecipeNamespace;

// Looks the text up under this action's own localization name. Placeholders such as %1 are still
// in the result, so callers fill them in after the lookup.
QString folderText(const char *text)
{
    return localizable(text, "FolderDatesFromFiles");
}

// Hands the preview a date value rather than finished text.
QVariant folderDateCell(Date date)
{
    return date.toQDateTime();
}

} // namespace

FolderDatesFromFilesAction::FolderDatesFromFilesAction() : m_foldersSwitchedOn(std::make_shared<StraightVariable<bool>>(false))
{
    // The second argument is the value used when the store has none for the key. A fresh action
    // therefore sets both dates, creation from the earliest creation date and modification from
    // the latest modification date, and stays out of subfolders.
    m_pSetCreation = parameters().boolean(QString::fromLatin1(setCreationDateKey), true);
    m_pSetModification = parameters().boolean(QString::fromLatin1(setModificationDateKey), true);
    m_pCreationSource = parameters().raw(QString::fromLatin1(creationSourceKey), FolderFilesDateSource::earliestCreation);
    m_pModificationSource =
        parameters().raw(QString::fromLatin1(modificationSourceKey), FolderFilesDateSource::latestModification);
    m_pIncludeSubfolders = parameters().boolean(QString::fromLatin1(includeSubfoldersKey), false);
    // The scope variable is handed out as a shared pointer and can outlive the action, so its
    // closures must not hold a plain this. Once the action is gone, reading gives directOnly and
    // writing does nothing.
    const QPointer<FolderDatesFromFilesAction> weak(this);
    // The scope has no storage of its own: it presents the stored boolean as a two-valued choice
    // for the radio buttons, and setting it writes the boolean.
    m_scopeVariable = std::make_shared<ClosureBackedVariable<Scope>>(
        [weak] {
            return weak && weak->m_pIncludeSubfolders->value() ? Scope::allSubfolders : Scope::directOnly;
        },
        [weak](const Scope &scope) {
            if (weak)
                weak->m_pIncludeSubfolders->setValue(scope == Scope::allSubfolders);
        });
    // The listener lives with the boolean variable. Holding the scope variable weakly there keeps
    // the listener from prolonging its life.
    const std::weak_ptr<ClosureBackedVariable<Scope>> weakScope = m_scopeVariable;
    // Keeps the radio buttons in step when the boolean is changed directly and not through the
    // scope variable.
    m_pIncludeSubfolders->addColdListener([weakScope](const bool &) {
        if (const auto scope = weakScope.lock())
            scope->reload();
    });
}


QString FolderDatesFromFilesAction::actionName() const
{
    return QStringLiteral("folder dates from files");
}



// Besides refreshing the parameters, this may change a global setting: with folder processing off,
// no folder would reach this action's list.
void FolderDatesFromFilesAction::activate(QObject *sender)
{
    BaseAction::activate(sender);
    parameters().reload();
    MainControllerInterface *controller = MainControllerInterface::sharedInstance();
    const auto settings = controller ? controller->globalSettings() : nullptr;
    // Without a controller or its settings there is nothing to switch on, and the notice stays
    // hidden.
    if (!settings)
        return;
    // Any value other than 0 is left as the user set it. The flag is raised only when this call
    // made the change, and it is not lowered here, so a second activation, which finds the setting
    // at 1, keeps the notice.
    if (settings->shouldProcessFolders() == 0) {
        settings->setShouldProcessFolders(1);
        m_foldersSwitchedOn->setValue(true);
    }
}

// The empty path is ruled out first, so the two file system checks get a real path. Preparation,
// execution and preview all use this test and so agree on which items count.
bool FolderDatesFromFilesAction::isPlainFolder(const QString &path)
{
    return !path.isEmpty() && FileAttributes::isDirectory(path) && !FileScanner::isBundle(path);
}

// Files and packages get the token in place of the base class's preparation, which is not called
// for them.
QString FolderDatesFromFilesAction::prepareWithInputContext(const QVariantMap &input)
{
    return isPlainFolder(inputPathOf(input)) ? BaseAction::prepareWithInputContext(input)
                                             : doesNotApplyToken;
}

// The cache key is the folder path alone and does not record whether subfolders were included.
// Without clearing, a preview after a change of that option would show the scan made under the old
// one.
void FolderDatesFromFilesAction::prepareParametersForPreview()
{
    BaseAction::prepareParametersForPreview();
    const std::lock_guard lock(m_scanCacheLock);
    m_scanCache.clear();
}

// Starts the counts from zero, so that the summary covers this run alone, and drops the preview's
// scans, so that the run reads the folders as they are now.
void FolderDatesFromFilesAction::batchWillStart()
{
    m_tally = Tally();
    const std::lock_guard lock(m_scanCacheLock);
    m_scanCache.clear();
}

// The lock is taken twice, for the lookup and for the insertion, but not during the scan, which
// may take long on a deep folder tree. Two threads that miss the same folder at once both scan it,
// and the later insertion replaces the earlier one.
FolderFilesDateScan FolderDatesFromFilesAction::scan(const QString &folder)
{
    {
        // The result is copied out while the lock is held, because the iterator is no longer valid
        // once another thread changes the hash.
        const std::lock_guard lock(m_scanCacheLock);
        const auto found = m_scanCache.constFind(folder);
        if (found != m_scanCache.constEnd())
            return *found;
    }
    // A date before 1972 is passed over while the program is asked to treat such dates as missing.
    const FolderFilesDateScan result = FolderFilesDateScanner::scan(
        folder, m_pIncludeSubfolders->value(), [](Date date) { return !DateChecker::shared().isBefore1972(date); });
    const std::lock_guard lock(m_scanCacheLock);
    m_scanCache.insert(folder, result);
    return result;
}

// Works without touching the disk: it combines the picks of a finished scan with the switches and
// the current dates. An absent date in the result means "do not write this one". A date whose
// switch is off can still be returned when it has to move to keep the pair consistent.
std::pair<std::optional<Date>, std::optional<Date>>
FolderDatesFromFilesAction::plannedDates(const FolderFilesDateScan &scan, std::optional<Date> currentCreation,
                                         std::optional<Date> currentModification) const
{
    // Reduces a pick to its date and passes on the absence of one.
    auto dateOf = [](const std::optional<FolderFilesDatePick> &pick) {
        return pick ? std::optional<Date>(pick->date) : std::nullopt;
    };
    // Absent in two cases that are treated alike from here on: the switch is off, or the scan has
    // no pick for the chosen source.
    const std::optional<Date> newCreation =
        m_pSetCreation->value() ? dateOf(scan.pick(m_pCreationSource->value())) : std::nullopt;
    const std::optional<Date> newModification =
        m_pSetModification->value() ? dateOf(scan.pick(m_pModificationSource->value())) : std::nullopt;
    // With nothing new to write, the folder is left alone even if its current dates contradict
    // each other.
    if (!newCreation && !newModification)
        return {std::nullopt, std::nullopt};
    // These are the dates the folder would end up with. They serve the comparison only; the
    // returns below use the new dates, so an untouched date is not written again.
    const std::optional<Date> creation = newCreation ? newCreation : currentCreation;
    const std::optional<Date> modification = newModification ? newModification : currentModification;
    // With one side unknown there is nothing to compare, so the new dates go out as planned.
    if (!creation || !modification)
        return {newCreation, newModification};
    // A folder is never modified before it was created: the date being set wins.
    if (*creation > *modification) {
        // Only the modification date is being set, so the creation date moves back to it. A folder
        // created on 10 March that gets the modification date 3 March ends with 3 March for both.
        if (!newCreation)
            return {newModification, newModification};
        // A new creation date wins, even over a new modification date. If the files give creation
        // 10 March and modification 3 March, both become 10 March; the same happens if 3 March is
        // merely the folder's current modification date.
        return {newCreation, newCreation};
    }
    // The pair is already in order; equal dates count as consistent.
    return {newCreation, newModification};
}

// Each folder ends in one of several ways: skipped without a trace, reported as an error and not
// counted, counted as unchanged, or counted as set. Unreadable subfolders are counted on top of
// the last two, so the counts can add up to more than the number of folders.
void FolderDatesFromFilesAction::executeWithInputContext(const QVariantMap &input, QVariantMap &output)
{
    const QString path = inputPathOf(input);
    if (!isPlainFolder(path))
        return;
    // Leaving before the scan saves the disk work and keeps the folder out of the count of folders
    // without files, which it would otherwise join because both planned dates are absent.
    if (!m_pSetCreation->value() && !m_pSetModification->value())
        return;
    const FolderFilesDateScan folderScan = scan(path);
    // A folder that cannot be listed must not pass for an empty one, so it is reported and leaves
    // before any count is raised.
    if (folderScan.rootUnreadable) {
        output.insert(QString::fromLatin1(outputkeys::errorTitle), folderText("The folder could not be read."));
        output.insert(QString::fromLatin1(outputkeys::errorMessage),
                      folderText("The dates of \"%1\" were left unchanged because its contents could not be listed.")
                          .arg(lastPathComponent(path)));
        output.insert(QString::fromLatin1(outputkeys::errorPath), path);
        return;
    }
    CustomFileManager &files = CustomFileManager::instance();
    // The current dates are read right before planning, because they decide whether a date that is
    // not being set has to move along.
    const auto [creation, modification] =
        plannedDates(folderScan, files.fileCreationDate(path), files.fileModificationDate(path));
    // Neither switched-on date found a file to take it from. This is a normal outcome and no
    // error, so the method goes on to the subfolder report below.
    if (!creation && !modification) {
        ++m_tally.foldersWithoutFiles;
    } else {
        QString error;
        // On failure the general message goes in first and the writer's detail, if it gave one, is
        // appended to it. The return then skips the count of folders set as well as the subfolder
        // report, which would overwrite the same error keys.
        if (!FileDateWriter::shared().setDates(path, creation, modification, &error)) {
            ErrorMessageHelper::shared().addGenericFileSystemDateError(path, output);
            if (!error.isEmpty())
                ErrorMessageHelper::appendErrorDetail(error, output);
            return;
        }
        ++m_tally.foldersSet;
    }
    // The dates came from the files that could be read; the folders left out are reported with the folder,
    // so that a run without a summary (a droplet's, say) still tells of them.
    if (!folderScan.unreadableSubfolders.isEmpty()) {
        ++m_tally.foldersWithUnreadableSubfolders;
        QStringList lines;
        for (const QString &subfolder : folderScan.unreadableSubfolders)
            lines << QStringLiteral("\u2022 ") + subfolder;
        output.insert(QString::fromLatin1(outputkeys::errorTitle), folderText("Some subfolders could not be read."));
        // Both values are filled in by a single arg call. Chained calls would search the inserted
        // folder name for placeholders too, so a folder called "50%2" would disturb the text.
        output.insert(QString::fromLatin1(outputkeys::errorMessage),
                      folderText("The dates of \"%1\" were set without the files in these subfolders:\n\n%2")
                          .arg(lastPathComponent(path), lines.join(QLatin1Char('\n'))));
        output.insert(QString::fromLatin1(outputkeys::errorPath), path);
    }
}

// Plans with the same scan and rules as the run, without writing anything. The two current dates
// and the two new ones each have their own key in the row.
void FolderDatesFromFilesAction::addPreviewDataFor(const QString &path, QVariantMap &row)
{
    BaseAction::addPreviewDataFor(path, row);
    const QString creationKey = QStringLiteral("creation");
    const QString modificationKey = QStringLiteral("modification");
    const QString newCreationKey = QStringLiteral("new_creation");
    const QString newModificationKey = QStringLiteral("new_modification");
    if (!isPlainFolder(path)) {
        // The base class has already filled its part of the row; here each of the four date cells
        // is marked so that none stays blank for a file or package.
        for (const QString &key : {creationKey, modificationKey, newCreationKey, newModificationKey})
            PreviewData::utilityAddNotApplicable(key, row);
        return;
    }
    CustomFileManager &files = CustomFileManager::instance();
    // Read once and used twice: for the current-date cells and as input to the planning. A date
    // that cannot be read leaves its cell unset.
    const std::optional<Date> currentCreation = files.fileCreationDate(path);
    const std::optional<Date> currentModification = files.fileModificationDate(path);
    if (currentCreation)
        row.insert(creationKey, folderDateCell(*currentCreation));
    if (currentModification)
        row.insert(modificationKey, folderDateCell(*currentModification));
    const FolderFilesDateScan folderScan = scan(path);
    const auto [creation, modification] = plannedDates(folderScan, currentCreation, currentModification);
    // A listed link to a folder is scanned as that folder, but the writer refuses the link itself a
    // creation date, and then writes neither date: none is promised.
    const bool refused = FileDateWriter::refusesCreationDate(path, creation);
    // Fills one new-date cell. The switch and the refusal are checked before the planned date, so
    // a date that is switched off shows as not applicable, while a switched-on date without a
    // value gets the note that it stays unchanged.
    auto fill = [&](bool isOn, const QString &key, const std::optional<Date> &planned, FolderFilesDateSource source) {
        if (!isOn || refused) {
            PreviewData::utilityAddNotApplicable(key, row);
            return;
        }
        row.insert(key, planned ? folderDateCell(*planned)
                                : QVariant::fromValue(PreviewDisplayStringWrapper::note(folderText("no files,\nunchanged"))));
        // The tooltip goes under a key derived from the cell's own key, which ties it to that
        // column. It is looked up even for an unchanged date, since unreadable folders may be the
        // reason.
        if (const std::optional<QString> tip = tooltip(folderScan.pick(source), folderScan))
            row.insert(previewTooltipKey(key), *tip);
    };
    fill(m_pSetCreation->value(), newCreationKey, creation, m_pCreationSource->value());
    fill(m_pSetModification->value(), newModificationKey, modification, m_pModificationSource->value());
}

// Collects up to three remarks and joins them. A pick at "trip/a.jpg" with unreadable subfolders
// "x" and "y" gives "from trip/a.jpg; could not read: x, y". With nothing to say the result is
// absent, not an empty string, so the caller sets no tooltip.
std::optional<QString> FolderDatesFromFilesAction::tooltip(const std::optional<FolderFilesDatePick> &pick,
                                                           const FolderFilesDateScan &scan)
{
    QStringList lines;
    if (pick)
        lines << folderText("from %1").arg(pick->relativePath);
    if (!scan.unreadableSubfolders.isEmpty())
        lines << folderText("could not read: %1").arg(scan.unreadableSubfolders.join(QStringLiteral(", ")));
    if (scan.rootUnreadable)
        lines << folderText("the folder could not be read");
    if (lines.isEmpty())
        return std::nullopt;
    return lines.join(QStringLiteral("; "));
}

// The first sentence is always there, even as "Dates set on 0 folders."; the other two appear only
// for counts above zero. Counts of 3, 1 and 0 give "Dates set on 3 folders. 1 folder left
// unchanged because it contains no files." Singular and plural are whole separate texts, so each
// can be translated on its own.
QString FolderDatesFromFilesAction::summary(const Tally &tally)
{
    QStringList sentences;
    sentences << (tally.foldersSet == 1 ? folderText("Dates set on 1 folder.")
                                        : folderText("Dates set on %1 folders.").arg(tally.foldersSet));
    if (tally.foldersWithoutFiles == 1)
        sentences << folderText("1 folder left unchanged because it contains no files.");
    else if (tally.foldersWithoutFiles > 1)
        sentences << folderText("%1 folders left unchanged because they contain no files.").arg(tally.foldersWithoutFiles);
    if (tally.foldersWithUnreadableSubfolders == 1)
        sentences << folderText("1 folder had subfolders that could not be read.");
    else if (tally.foldersWithUnreadableSubfolders > 1)
        sentences << folderText("%1 folders had subfolders that could not be read.").arg(tally.foldersWithUnreadableSubfolders);
    return sentences.join(QLatin1Char(' '));
}

// Has to be asked after the run and before the next batchWillStart(), which resets the counts.
std::optional<QString> FolderDatesFromFilesAction::completionSummary()
{
    return summary(m_tally);
}

// Builds the view in two passes: the directives create the controls and capture each under a name
// in V, then the layout block places them by those names. A control that is renamed or added has
// to be changed in both passes.
QWidget *FolderDatesFromFilesAction::buildParameterView()
{
    // The order matters: a title's index is the raw value of the source it stands for, from 0 to
    // 3. Reordering the titles alone would make the menus store a different source than they show.
    const QString itemTitles[4] = {folderText("from the earliest creation date of its files"),
                                   folderText("from the latest creation date of its files"),
                                   folderText("from the earliest modification date of its files"),
                                   folderText("from the latest modification date of its files")};
    const QFont helpFont = SingleLineLabel::smallFont();
    // Both menus use this function. It holds its own copy of the titles, so it does not depend on
    // this method's local array still existing when it runs.
    auto addItems = [itemTitles](PopUpButtonBrick *, std::shared_ptr<PopUpButtonBrickBinding<FolderFilesDateSource>> binding,
                                 Assembly *) {
        for (int raw = 0; raw < 4; ++raw)
            binding->addItem(itemTitles[raw], FolderFilesDateSource(raw));
    };
    const auto directives = makeBuildDirectives([&] {
        return BuildDirectiveBuilder::buildBlock(B::Wall([&] {
            return BuildDirectiveBuilder::buildBlock(
                B::ContentHuggingFragmentStackView([&] {
                    return BuildDirectiveBuilder::buildBlock(
                        B::FragmentWall([&] {
                            return BuildDirectiveBuilder::buildBlock(
                                B::Checkbox(folderText("Set folder creation date"), m_pSetCreation).capture(V["cbSetCreation"]),
                                B::PopupButtonWithEnum<FolderFilesDateSource>(m_pCreationSource)
                                    .code1(CodeExecutionPhase::prepare, addItems)
                                    .capture(V["popupCreation"]));
                        }).capture(V["fragmentCreation"]),
                        B::FragmentWall([&] {
                            return BuildDirectiveBuilder::buildBlock(
                                B::HorizontalDivider().capture(V["separator"]),
                                B::Checkbox(folderText("Set folder modification date"), m_pSetModification)
                                    .capture(V["cbSetModification"]),
                                B::PopupButtonWithEnum<FolderFilesDateSource>(m_pModificationSource)
                                    .code1(CodeExecutionPhase::prepare, addItems)
                                    .capture(V["popupModification"]));
                        }).capture(V["fragmentModification"]),
                        B::FragmentWall([&] {
                            // Each radio button stands for one Scope value, so the pair is bound
                            // to the scope variable and reaches the stored boolean through it.
                            return BuildDirectiveBuilder::buildBlock(
                                B::HorizontalDivider().capture(V["separator2"]),
                                B::StaticLabel(folderText("Look at:")).capture(V["labelScope"]),
                                B::EnumRadioButton<Scope>(folderText("files directly inside the folder"), m_scopeVariable,
                                                          Scope::directOnly)
                                    .capture(V["radioDirect"]),
                                B::EnumRadioButton<Scope>(folderText("files in all subfolders too"), m_scopeVariable,
                                                          Scope::allSubfolders)
                                    .capture(V["radioSubfolders"]));
                        }).capture(V["fragmentScope"]),
                        B::FragmentWall([&] {
                            return BuildDirectiveBuilder::buildBlock(
                                B::HorizontalDivider().capture(V["separator3"]),
                                B::MultilineText(folderText("Invisible files such as .DS_Store are ignored. Files in the list "
                                                    "are left unchanged. Inconsistent dates are corrected automatically "
                                                    "because macOS doesn't allow a folder to be modified before it "
                                                    "was created."))
                                    .style([helpFont](QLabel *label) { wrapsToItsWidth(label)->setFont(helpFont); })
                                    .capture(V["footer"]),
                                B::PushButton(B::PushButton::HelpButton{})
                                    .onClick([] { HelpManager::shared().open(HelpTopic::folderDatesFromFiles); })
                                    .capture(V["helpButton"]));
                        }).capture(V["fragmentFooter"]),
                        B::DynamicFragmentWall<bool>::showIf(m_foldersSwitchedOn, true, [&] {
                            // Bound to the flag that activate() raises, so the explanation appears
                            // only if this action changed the "Process:" setting.
                            return BuildDirectiveBuilder::buildBlock(
                                B::MultilineText(folderText("Folders were switched on under \"Process:\" so that your folders "
                                                    "appear in the list."))
                                    .style([helpFont](QLabel *label) {
                                        wrapsToItsWidth(label)->setFont(helpFont);
                                        // Uses a palette role instead of a fixed colour, so the
                                        // text follows the current palette.
                                        label->setForegroundRole(QPalette::PlaceholderText);
                                    })
                                    .capture(V["notice"]));
                        }).capture(V["fragmentNotice"]));
                })
                    .code([](FragmentStackView *stack, std::shared_ptr<Binding>, Assembly *) {
                        stack->setOrientation(Qt::Vertical);
                    })
                    .capture(V["stack"]));
        }).capture(V["container"]));
    });
    return buildParameterWall(directives, [this] {
        return LayoutDirectiveBuilder::buildBlock(Block(V["container"], [this] {
            // The stack is pinned at the top and both sides but gets no bottom rule here. The
            // blocks below place controls inside their own fragments.
            return LayoutDirectiveBuilder::buildBlock(
                V["stack"].flushTop(), V["stack"].flushLeft(), V["stack"].flushRight(),
                Block(V["fragmentCreation"], [this] {
                    // The menu starts at 107, 16 further in than the checkbox at 91, to show that
                    // it belongs to it. Tying the last control to the bottom lets the fragment
                    // take its height from its contents; without that rule the height would be
                    // undetermined.
                    return LayoutDirectiveBuilder::buildBlock(
                        V["cbSetCreation"].top(20), V["cbSetCreation"].left(91),
                        V["popupCreation"].below(V["cbSetCreation"], 4), V["popupCreation"].left(107),
                        V["popupCreation"].flushBottom());
                }),
                Block(V["fragmentModification"], [this] {
                    return LayoutDirectiveBuilder::buildBlock(
                        V["separator"].top(12), V["separator"].left(91), V["separator"].right(-8),
                        V["cbSetModification"].below(V["separator"], 12), V["cbSetModification"].left(91),
                        V["popupModification"].below(V["cbSetModification"], 4), V["popupModification"].left(107),
                        V["popupModification"].flushBottom());
                }),
                Block(V["fragmentScope"], [this] {
                    // The label alone carries the vertical chain from divider to bottom edge. The
                    // radio buttons follow in a row to its right and take their height position
                    // from its centre.
                    return LayoutDirectiveBuilder::buildBlock(
                        V["separator2"].top(12), V["separator2"].left(91), V["separator2"].right(-8),
                        V["labelScope"].below(V["separator2"], 12), V["labelScope"].left(91),
                        V["labelScope"].flushBottom(), V["radioDirect"].after(V["labelScope"], 8),
                        V["radioDirect"].sameCenterY(V["labelScope"]), V["radioSubfolders"].after(V["radioDirect"], 12),
                        V["radioSubfolders"].sameCenterY(V["labelScope"]));
                }),
                Block(V["fragmentFooter"], [this] {
                    // The text fills the space between the left margin and the help button and
                    // sets the height of the fragment; the button is centred on it however many
                    // lines the text wraps to.
                    return LayoutDirectiveBuilder::buildBlock(
                        V["separator3"].top(12), V["separator3"].left(91), V["separator3"].right(-8),
                        V["footer"].below(V["separator3"], 8), V["footer"].left(91),
                        V["footer"].before(V["helpButton"], 8), V["footer"].bottom(-8), V["helpButton"].right(-12),
                        V["helpButton"].sameCenterY(V["footer"]));
                }),
                Block(V["fragmentNotice"], [this] {
                    // This fragment has no divider, so the notice starts at its top edge.
                    return LayoutDirectiveBuilder::buildBlock(V["notice"].flushTop(), V["notice"].left(91),
                                                              V["notice"].right(-44), V["notice"].bottom(-8));
                }));
        }));
    }, m_paramAssembly);
}

} // namespace varnelle
