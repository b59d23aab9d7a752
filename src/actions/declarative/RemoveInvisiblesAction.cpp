/*
 * Moves the invisible items of a folder, and of the subfolders it enters, to the Bin according to
 * seven checkboxes. The execute step first checks that the folder can be listed, then process()
 * classifies each entry and trashes it, keeps it or ignores it, calling itself for kept folders
 * that are to be entered. Failures and moved paths are collected across the whole recursion and
 * reported for the top folder. The tally is cleared when a batch starts, grows with each folder
 * and becomes the closing summary, so batchWillStart() has to run before the first file.
 */
#include "actions/declarative/RemoveInvisiblesAction.h"

#include "actions/classic/ActionSupport.h"
#include "actions/declarative/DeclarativeSupport.h"
#include "bricks/controls/Buttons.h"
#include "bricks/controls/Labels.h"
#include "bricks/framework/LayoutRecipe.h"
#include "bricks/walls/ContainerDirectives.h"
#include "core/actions/ActionParameterStore.h"
#include "core/actions/ErrorMessageHelper.h"
#include "platform/files/DirectoryWalker.h"
#include "platform/files/FileAttributes.h"
#include "platform/Errors.h"
#include "platform/files/Trash.h"
#include "shell/help/HelpManager.h"

#include <QLabel>
#include <QLocale>

#include <vector>

namespace varnelle {

namespace {

namespace B = BuildDirectivesNamespace;
using namespace LayoutRecipeNamespace;

// One direct child of a folder, copied out of the walk so that it can be handled after the walk
// has ended.
struct InvisiblesEntry {
    QString name;
    bool isDirectory = false; // a real folder: a symbolic link is never one, whatever it points to
};

// The folder's entries in the order the file system gives them; nullopt with errno when it cannot be
// listed at all.
std::optional<std::vector<InvisiblesEntry>> invisiblesEntries(const QString &folder, int *errorNumber)
{
    std::vector<InvisiblesEntry> entries;
    int error = 0;
    // The walk is finished before the caller moves anything, so removals cannot disturb a listing
    // in progress.
    walkDirectory(
        folder,
        [&entries](const DirectoryEntry &entry) {
            entries.push_back({entry.name, entry.kind == FileKind::directory});
            // Keeps the walk to the direct children. Going deeper is left to process(), which
            // decides it for each folder after classification.
            return WalkStep::skipContents;
        },
        [&error](const QString &, int errorNumber) { error = errorNumber; });
    // An error counts only when nothing was read. If some entries came through before or after it,
    // they are returned and errorNumber is left untouched.
    if (error != 0 && entries.empty()) {
        *errorNumber = error;
        return std::nullopt;
    }
    return entries;
}

QString invisiblesCountPhrase(InvisibleItemKind kind, std::int64_t n)
{
    const char *comment = "RemoveInvisibles: summary count";
    auto pick = [&](const char *one, const char *many) {
        // The singular text carries its "1" in the words and has no placeholder, so arg() is
        // applied to the plural only. A count of 0 would take the plural too.
        return n == 1 ? localizable(one, comment) : localizable(many, comment).arg(n);
    };
    switch (kind) {
    case InvisibleItemKind::dsStore: return pick("1 .DS_Store file", "%1 .DS_Store files");
    case InvisibleItemKind::localized: return pick("1 .localized file", "%1 .localized files");
    case InvisibleItemKind::icon: return pick("1 Icon file", "%1 Icon files");
    case InvisibleItemKind::appleDouble: return pick("1 AppleDouble file", "%1 AppleDouble files");
    case InvisibleItemKind::otherDotFile: return pick("1 other UNIX invisible item", "%1 other UNIX invisible items");
    case InvisibleItemKind::otherHidden: return pick("1 other hidden item", "%1 other hidden items");
    // This kind has no count phrase and ends in the empty string; summary() reports kept items of
    // this kind in a sentence of their own. Without a default branch, compilers can warn when a
    // new kind is missing from the switch.
    case InvisibleItemKind::devItem: break;
    }
    return QString();
}

} // namespace

RemoveInvisiblesAction::RemoveInvisiblesAction()
{
    // The variables are fetched once and kept, so the checkboxes in the view and currentOptions()
    // work on the same objects. All removal options start off.
    m_pDSStore = parameters().boolean(QString::fromLatin1(dsStoreKey), false);
    m_pLocalized = parameters().boolean(QString::fromLatin1(localizedKey), false);
    m_pIcon = parameters().boolean(QString::fromLatin1(iconKey), false);
    m_pAppleDouble = parameters().boolean(QString::fromLatin1(appleDoubleKey), false);
    m_pOtherUnix = parameters().boolean(QString::fromLatin1(otherUnixKey), false);
    m_pOtherHidden = parameters().boolean(QString::fromLatin1(otherHiddenKey), false);
    // The only option that starts on: it holds back version control and config items when the user
    // asks for other UNIX files to be removed.
    m_pKeepDevItems = parameters().boolean(QString::fromLatin1(keepDevItemsKey), true);
}


QString RemoveInvisiblesAction::actionName() const
{
    return QStringLiteral("remove invisibles");
}



RemoveInvisiblesOptions RemoveInvisiblesAction::currentOptions() const
{
    // The values are matched to the fields by position. As all of them are bool, two swapped
    // entries would still compile, so the order must follow RemoveInvisiblesOptions.
    return {m_pDSStore->value(),   m_pLocalized->value(),   m_pIcon->value(),         m_pAppleDouble->value(),
            m_pOtherUnix->value(), m_pOtherHidden->value(), m_pKeepDevItems->value()};
}

QString RemoveInvisiblesAction::prepareWithInputContext(const QVariantMap &input)
{
    const QString path = inputPathOf(input);
    // Only folders go on to the base class; files and an empty path are answered with the token
    // for "does not apply".
    return !path.isEmpty() && FileAttributes::isDirectory(path)
               ? BaseAction::prepareWithInputContext(input)
               : doesNotApplyToken;
}

void RemoveInvisiblesAction::batchWillStart()
{
    // Without this reset the summary would add the counts of an earlier batch to those of the new
    // one.
    m_tally = RemoveInvisiblesTally();
}

void RemoveInvisiblesAction::executeWithInputContext(const QVariantMap &input, QVariantMap &output)
{
    const QString folder = inputPathOf(input);
    // Repeats the folder test from the prepare step, since the folder may have gone or been
    // replaced in between.
    if (folder.isEmpty() || !FileAttributes::isDirectory(folder))
        return;
    // A listed folder that cannot be opened was not cleaned: said so, and not counted as done.
    int errorNumber = 0;
    // The list itself is thrown away and process() reads the folder again. The probe is needed
    // because process() simply returns when a listing fails and gives its caller no sign of it.
    if (!invisiblesEntries(folder, &errorNumber)) {
        output.insert(QString::fromLatin1(outputkeys::errorTitle),
                      localizable("The folder could not be opened.", "RemoveInvisibles: error title"));
        // Both values go into one arg() call, so a folder name that happens to contain "%2" is not
        // taken for a placeholder.
        output.insert(QString::fromLatin1(outputkeys::errorMessage),
                      localizable("Nothing was moved to the Bin from \"%1\": %2",
                                "RemoveInvisibles: error message, folder name and reason")
                          .arg(lastPathComponent(folder), errnoText(errorNumber)));
        output.insert(QString::fromLatin1(outputkeys::errorPath), folder);
        return;
    }
    QStringList failures;
    QStringList moved;
    // The options are read once here and passed down, so the whole tree below this folder is
    // handled with the same settings.
    process(folder, currentOptions(), failures, moved);
    // The list may hold the moved items too: the run reaches them gone, as it meant them to be.
    recordRemovedItems(input, moved);
    // Counts the folders given to the action, not the subfolders entered by recursion, and counts
    // a folder even when some of its items failed.
    ++m_tally.foldersProcessed;
    if (failures.isEmpty())
        return;
    // The failures are counted per item and also listed in the message, one per line. Items that
    // did move stay moved and stay in the tally.
    m_tally.failed += failures.size();
    output.insert(QString::fromLatin1(outputkeys::errorTitle),
                  localizable("Some invisible files could not be moved to the Bin.", "RemoveInvisibles: error title"));
    output.insert(QString::fromLatin1(outputkeys::errorMessage),
                  localizable("In the folder \"%1\":\n\n%2",
                            "RemoveInvisibles: error message, folder name and list of failures")
                      .arg(lastPathComponent(folder), failures.join(QLatin1Char('\n'))));
    output.insert(QString::fromLatin1(outputkeys::errorPath), folder);
}

void RemoveInvisiblesAction::process(const QString &folder, const RemoveInvisiblesOptions &options, QStringList &failures,
                                     QStringList &moved)
{
    int errorNumber = 0;
    const auto entries = invisiblesEntries(folder, &errorNumber);
    // The top folder has just been listed by the caller, so this mainly concerns subfolders. One
    // that cannot be listed is passed over without a failure line.
    if (!entries)
        return;
    // Avoids a double slash when the folder already ends in one: "/" stays "/", while "/a" becomes
    // "/a/".
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    for (const InvisiblesEntry &entry : *entries) {
        const QString path = prefix + entry.name;
        // The Finder's invisible flag hides "Icon\r" files and other items that came from a Mac.
        const bool hidden = FileAttributes::isHidden(path);
        // The decision rests on the name, the folder flag, the hidden flag and the options; the
        // contents of the item play no part. Symbolic links to folders arrive here as non-folders.
        const InvisibleItemDecision decision =
            InvisibleItemClassifier::classify(entry.name, entry.isDirectory, hidden, options);
        switch (decision.outcome) {
        case InvisibleItemDecision::Outcome::trash: {
            // A folder with this outcome is moved as a whole and counted as one item; process()
            // does not go into it first.
            const TrashResult result = moveToTrash(path);
            // An item that vanished while it was being moved is gone as asked.
            if (result.isMoved() || result.outcome == TrashResult::Outcome::missing) {
                // Moved and vanished items are treated alike: both raise the count for their kind
                // and both are reported as removed to the run.
                m_tally.recordTrashed(decision.kind);
                moved << path;
            } else {
                // A failure only adds a line, and the loop goes on with the next entry.
                failures << failureLine(entry.name, result);
            }
            break;
        }
        case InvisibleItemDecision::Outcome::keep:
            // Kept items are counted by kind, which is where the summary gets its number of kept
            // version control and config items.
            m_tally.recordKept(decision.kind);
            // Recursion happens only from this branch. The same two lists are handed down, so
            // results from any depth end up with the folder the user chose.
            if (InvisibleItemClassifier::shouldTraverse(decision, entry.isDirectory))
                process(path, options, failures, moved);
            break;
        // An ignored item leaves no trace in the tally, and if it is a folder it is not entered.
        case InvisibleItemDecision::Outcome::ignore:
            break;
        }
    }
}

QString RemoveInvisiblesAction::failureLine(const QString &name, const TrashResult &result)
{
    // The real name ends in a carriage return, which would break up a list that has one line per
    // failure, so the plain word is shown instead.
    const QString shown = name == InvisibleItemClassifier::iconName ? QStringLiteral("Icon") : name;
    // A volume without a Bin gets a text of its own; every other failure is explained by its error
    // number.
    const QString reason = result.outcome == TrashResult::Outcome::noTrash
                               ? localizable("the volume does not have a Bin", "RemoveInvisibles: trash failure reason")
                               : errnoText(result.errorNumber);
    return QStringLiteral("\u2022 %1: %2").arg(shown, reason);
}

// Builds up to three sentences, for moved, kept and failed items, and joins them with spaces. It
// works on the tally it is given, not on m_tally. For 3 .DS_Store files from 2 folders and nothing
// else, the untranslated result is "3 .DS_Store files moved to the Bin from 2 folders."
QString RemoveInvisiblesAction::summary(const RemoveInvisiblesTally &tally)
{
    const char *comment = "RemoveInvisibles: summary";
    QStringList sentences;
    // With nothing moved, the folder count is left out, but the sentences about kept and failed
    // items can still follow.
    if (tally.totalTrashed() == 0) {
        sentences << localizable("No invisible files were moved to the Bin.", comment);
    } else {
        QStringList phrases;
        // The fixed list of kinds sets the order of the phrases, and kinds with a count of 0 are
        // skipped.
        for (const InvisibleItemKind kind : allInvisibleItemKinds)
            if (const std::int64_t n = tally.trashed.value(kind, 0); n > 0)
                phrases << invisiblesCountPhrase(kind, n);
        const QString folders =
            tally.foldersProcessed == 1
                ? localizable("1 folder", "RemoveInvisibles: summary folder count")
                : localizable("%1 folders", "RemoveInvisibles: summary folder count").arg(tally.foldersProcessed);
        // The phrases are joined as the language of the texts joins a list: English while no translation
        // is installed.
        const QLocale language = QCoreApplication::translate("Localizable", "1 folder").compare(QLatin1String("1 folder")) == 0
                                     ? QLocale(QLocale::English, QLocale::UnitedStates)
                                     : QLocale();
        // createSeparatedList() supplies the commas and the final "and". In US English three
        // phrases read "a, b, and c", while a single phrase stays as it is.
        sentences << localizable("%1 moved to the Bin from %2.",
                               "RemoveInvisibles: summary, list of file kinds and folder count")
                         .arg(language.createSeparatedList(phrases), folders);
    }
    // A count of 0 adds no sentence, here and for the failures below, so a run without such items
    // keeps its summary short.
    if (tally.devItemsKept() == 1)
        sentences << localizable("1 version control or config item was kept.", comment);
    else if (tally.devItemsKept() > 1)
        sentences << localizable("%1 version control or config items were kept.", comment).arg(tally.devItemsKept());
    if (tally.failed == 1)
        sentences << localizable("1 file could not be moved to the Bin.", comment);
    else if (tally.failed > 1)
        sentences << localizable("%1 files could not be moved to the Bin.", comment).arg(tally.failed);
    return sentences.join(QLatin1Char(' '));
}

std::optional<QString> RemoveInvisiblesAction::completionSummary()
{
    // A text is returned even when nothing was moved, so the optional is never empty.
    return summary(m_tally);
}

void RemoveInvisiblesAction::showRemoveInvisiblesHelpURL()
{
    HelpManager::shared().open(HelpTopic::RemoveInvisibleFiles);
}

QWidget *RemoveInvisiblesAction::buildParameterView()
{
    const QFont helpFont = SingleLineLabel::smallFont();
    auto helpText = [helpFont](QLabel *label) { wrapsToItsWidth(label)->setFont(helpFont); };
    const char *checkbox = "RemoveInvisibles: checkbox";
    // The click handler below can outlive this action. QPointer turns null when the action is
    // destroyed, which a plain this pointer would not do.
    const QPointer<RemoveInvisiblesAction> weak(this);
    // The checkboxes are bound directly to the parameter variables, so a click changes what the
    // next currentOptions() call returns. The captured names have to match those in the layout
    // below.
    const auto directives = makeBuildDirectives([&] {
        return BuildDirectiveBuilder::buildBlock(
            B::Wall([&] {
                return BuildDirectiveBuilder::buildBlock(
                    B::MultilineText(
                        localizable("Removes the invisible housekeeping files that macOS leaves in the selected folders. "
                                  ".DS_Store files hold Finder view settings and are always safe to remove. \"Icon\" "
                                  "files carry custom folder icons; .localized files tell the Finder to show a folder "
                                  "name in your language; \"._\" AppleDouble files are left behind on USB sticks and "
                                  "network volumes. Removed files are moved to the Bin.",
                                  "RemoveInvisibles: description"))
                        .style(helpText)
                        .capture(V["description"]),
                    B::Checkbox(localizable("Remove .DS_Store files", checkbox), m_pDSStore).capture(V["cbDSStore"]),
                    B::Checkbox(localizable("Remove .localized files", checkbox), m_pLocalized).capture(V["cbLocalized"]),
                    B::Checkbox(localizable("Remove \"Icon\" files (custom folder icons)", checkbox), m_pIcon)
                        .capture(V["cbIcon"]),
                    B::Checkbox(localizable("Remove \"._\" AppleDouble files", checkbox), m_pAppleDouble)
                        .capture(V["cbAppleDouble"]),
                    B::Checkbox(localizable("Remove all other invisible UNIX files (names beginning with a \".\")", checkbox),
                                m_pOtherUnix)
                        .capture(V["cbOtherUnix"]),
                    B::Checkbox(localizable("\u2026but keep version control and config files (.git, .gitignore, .env)",
                                          checkbox),
                                m_pKeepDevItems)
                        .capture(V["cbKeepDevItems"]),
                    B::Checkbox(localizable("Remove all other files with the Finder's hidden flag", checkbox), m_pOtherHidden)
                        .capture(V["cbOtherHidden"]),
                    B::MultilineText(
                        localizable("Caution: the two \"all other\" options also remove hidden files and folders that "
                                  "applications rely on, such as .gitignore, .htaccess and .env or a .git repository. "
                                  "Only use them on folders you know contain nothing of that kind.",
                                  "RemoveInvisibles: caution text"))
                        .style(helpText)
                        .capture(V["caution"]),
                    B::PushButton(B::PushButton::HelpButton{})
                        .onClick([weak] {
                            // Does nothing when the action is already gone.
                            if (weak)
                                weak->showRemoveInvisiblesHelpURL();
                        })
                        .capture(V["helpButton"]));
            })
                .capture(V["container"]));
    });
    // The layout only refers to views by their captured names, and m_paramAssembly is handed over
    // as in the other parameter views.
    return buildParameterWall(directives, [this] {
        return LayoutDirectiveBuilder::buildBlock(Block(V["container"], [this] {
            // The views hang below one another from the description down to the help button. The
            // checkbox for keeping version control items starts at 111 instead of 91 and sits
            // closer to the one above, which marks it as a detail of the "other UNIX files"
            // option. The help button carries the only link to the bottom edge, with low priority
            // so that it can give way when the wall's height is set by something else.
            return LayoutDirectiveBuilder::buildBlock(
                V["description"].top(20), V["description"].left(89), V["description"].right(-8),
                V["cbDSStore"].below(V["description"], 14), V["cbDSStore"].left(91),
                V["cbLocalized"].below(V["cbDSStore"], 6), V["cbLocalized"].left(91),
                V["cbIcon"].below(V["cbLocalized"], 6), V["cbIcon"].left(91),
                V["cbAppleDouble"].below(V["cbIcon"], 6), V["cbAppleDouble"].left(91),
                V["cbOtherUnix"].below(V["cbAppleDouble"], 6), V["cbOtherUnix"].left(91),
                V["cbKeepDevItems"].below(V["cbOtherUnix"], 4), V["cbKeepDevItems"].left(111),
                V["cbOtherHidden"].below(V["cbKeepDevItems"], 6), V["cbOtherHidden"].left(91),
                V["caution"].below(V["cbOtherHidden"], 14), V["caution"].left(89), V["caution"].right(-8),
                V["helpButton"].below(V["caution"], 8), V["helpButton"].bottom(-8).lowPriority(),
                V["helpButton"].right(-8));
        }));
    }, m_paramAssembly);
}

} // namespace varnelle
