// "folder dates from files" on real trees: which files count (no hidden files, no links or aliases, a package as one
// file, subfolders only when asked), which file wins a tie, the consistency rule, the preview cells, the
// summary, and folders whose subfolders (or themselves) cannot be read, checked as an ordinary user.

#include "DeclarativeTestSupport.h"

#include "actions/declarative/FolderDatesFromFilesAction.h"
#include "bricks/controls/Buttons.h"
#include "bricks/controls/ChoiceControls.h"
#include "core/actions/ErrorMessageHelper.h"
#include "core/preview/PreviewData.h"
#include "core/preview/PreviewValues.h"
#include "platform/FilePath.h"
#include "platform/files/AppleDoubleBlob.h"
#include "platform/files/FileAttributes.h"
#include "support/TestSupport.h"
#include "support/UiTestHelpers.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QRadioButton>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace varnelle;
using namespace varnelle::test;
using Source = FolderFilesDateSource;

namespace {

// Unix seconds at the start of the given year (UTC), for readable dates.
Date folderDatesYear(int year)
{
    return Date::fromQDateTime(QDateTime(QDate(year, 1, 1), QTime(0, 0), QTimeZone::utc()));
}

// The years are given as created, then modified. Callers name files in folders that do not exist
// yet, such as sub/deep.jpg, and rely on `makeFile` for those. The dates come last because writing
// the content would move the modification time.
void folderDatesFile(const QString &path, int createdYear, int modifiedYear)
{
    makeFile(path, 3);
    setItemDates(path, folderDatesYear(createdYear), folderDatesYear(modifiedYear));
}

// root/B.jpg 2005/2015, a.jpg 2005/2012, .hidden.jpg 1990/2030, link.jpg -> an old file outside,
// linkdir -> a folder outside, Photos.app (package) 2001/2020 holding a 1970 file, sub/deep.jpg 2000/2025,
// .cache/x.jpg 1999/2031.
void folderDatesTree(const QString &root, const QString &outside)
{
    // These two share the creation year 2005, which sets up the tie for the latest creation date;
    // their modification years differ.
    folderDatesFile(root + "/B.jpg", 2005, 2015);
    folderDatesFile(root + "/a.jpg", 2005, 2012);
    // What must be passed over has dates more extreme than those of the files that count: 1990 is
    // before 2000 and 2030 after 2025. Counting it by mistake would change a result.
    folderDatesFile(root + "/.hidden.jpg", 1990, 2030);
    folderDatesFile(outside + "/old.jpg", 1980, 1981);
    folderDatesFile(outside + "/folder/older.jpg", 1975, 1976);
    makeSymlink(outside + "/old.jpg", root + "/link.jpg");
    makeSymlink(outside + "/folder", root + "/linkdir");
    folderDatesFile(root + "/Photos.app/Contents/inner.jpg", 1970, 1971);
    // The package is dated after its inner file was made, because building its contents changes
    // its own modification time. Its own 2001/2020 must count, not the 1970 inside.
    setItemDates(root + "/Photos.app", folderDatesYear(2001), folderDatesYear(2020));
    folderDatesFile(root + "/sub/deep.jpg", 2000, 2025);
    folderDatesFile(root + "/.cache/x.jpg", 1999, 2031);
}

// The path is relative to the scanned folder, as in "sub/deep.jpg", and is compared together with
// the date.
FolderFilesDatePick folderDatesPick(int year, const QString &path)
{
    return {folderDatesYear(year), path};
}

} // namespace

// The direct scan comes first, then the deep one, so that each difference can be traced to the
// files in the subfolder.
TEST(FolderFilesDateScanner, picksByTheRulesOnARealTree)
{
    TempDir dir;
    TempDir outside;
    folderDatesTree(dir.path(), outside.path());
    const auto any = [](Date) { return true; };

    // Three entries count here: B.jpg 2005/2015, a.jpg 2005/2012 and Photos.app 2001/2020. The
    // package therefore gives the earliest creation and the latest modification date.
    const FolderFilesDateScan direct = FolderFilesDateScanner::scan(dir.path(), false, any);
    EXPECT_EQ(direct.earliestCreation, folderDatesPick(2001, "Photos.app"));
    EXPECT_EQ(direct.latestCreation, folderDatesPick(2005, "B.jpg")) << "B.jpg sorts before a.jpg and keeps the tie";
    EXPECT_EQ(direct.earliestModification, folderDatesPick(2012, "a.jpg"));
    EXPECT_EQ(direct.latestModification, folderDatesPick(2020, "Photos.app"));
    EXPECT_TRUE(direct.unreadableSubfolders.isEmpty());
    EXPECT_FALSE(direct.rootUnreadable);

    const FolderFilesDateScan deep = FolderFilesDateScanner::scan(dir.path(), true, any);
    // deep.jpg with 2000/2025 takes over both ends. The file in .cache has 1999/2031 and would win
    // both if hidden folders were entered.
    EXPECT_EQ(deep.earliestCreation, folderDatesPick(2000, "sub/deep.jpg"));
    EXPECT_EQ(deep.latestModification, folderDatesPick(2025, "sub/deep.jpg"));
    // deep.jpg was created in 2000, so it cannot move the latest creation date, and the tie is
    // settled as before.
    EXPECT_EQ(deep.latestCreation, direct.latestCreation);

    // Each date is filtered by itself: deep.jpg's old creation date is passed over, its modification not.
    const FolderFilesDateScan filtered =
        FolderFilesDateScanner::scan(dir.path(), true, [](Date date) { return date >= folderDatesYear(2003); });
    // The limit drops the creation dates 2000 and 2001, which leaves the two files of 2005. B.jpg
    // keeps this tie too, now for the earliest date.
    EXPECT_EQ(filtered.earliestCreation, folderDatesPick(2005, "B.jpg"));
    EXPECT_EQ(filtered.latestModification, folderDatesPick(2025, "sub/deep.jpg"));

    // The path resolves to linkdir. The same link is passed over as an entry of the tree but
    // followed when it is itself the folder to scan.
    const FolderFilesDateScan empty = FolderFilesDateScanner::scan(dir.path() + "/.cache/..//sub/../linkdir", true, any);
    EXPECT_FALSE(empty.rootUnreadable) << "a listed link to a folder is scanned as that folder";
    // A folder that does not exist is reported as unreadable, so it can be told from one that has
    // no files.
    EXPECT_TRUE(FolderFilesDateScanner::scan(dir.path() + "/missing", true, any).rootUnreadable);
}

TEST(FolderDatesFromFiles, plannedDatesAreNeverModifiedBeforeCreated)
{
    // The scan is filled by hand, with no file system involved. It ends with creation dates from
    // 2016 to 2018 and modification dates from 2012 to 2016, and each source picks one end of a
    // range.
    FolderFilesDateScan scan;
    scan.offerCreation(folderDatesYear(2016), "a");
    scan.offerCreation(folderDatesYear(2018), "b");
    scan.offerModification(folderDatesYear(2012), "a");
    scan.offerModification(folderDatesYear(2016), "b");
    struct Row {
        const char *name;
        bool setCreation;
        bool setModification;
        Source creationSource;
        Source modificationSource;
        std::optional<int> currentCreation;
        std::optional<int> currentModification;
        std::optional<int> expectedCreation;
        std::optional<int> expectedModification;
    };
    // A planned date is checked against the other planned date or, if that box is off, against the
    // folder's current one. With the modification date alone, 2012 lies before the current
    // creation date 2015, so both become 2012. With the creation date alone, 2018 lies after the
    // current 2010, so both become 2018. An unknown current date cannot contradict anything, so
    // 2012 is planned alone.
    const Row rows[] = {
        {"both, consistent", true, true, Source::earliestCreation, Source::latestModification, 2000, 2001, 2016, 2016},
        {"only the modification date, before the folder's creation", false, true, Source::earliestCreation,
         Source::earliestModification, 2015, 2020, 2012, 2012},
        {"only the creation date, after the folder's modification", true, false, Source::latestCreation,
         Source::latestModification, 2000, 2010, 2018, 2018},
        {"crossing sources: the creation date wins", true, true, Source::latestCreation, Source::earliestModification,
         2000, 2001, 2018, 2018},
        {"current date unknown: as planned", false, true, Source::earliestCreation, Source::earliestModification,
         std::nullopt, 2020, std::nullopt, 2012},
        {"neither box", false, false, Source::earliestCreation, Source::latestModification, 2000, 2001, std::nullopt,
         std::nullopt},
    };
    auto date = [](std::optional<int> year) { return year ? std::optional<Date>(folderDatesYear(*year)) : std::nullopt; };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        FolderDatesFromFilesAction action;
        // Sources go in as plain numbers, the form in which the parameter list holds them.
        action.setParameterList({{"setCreationDate", row.setCreation},
                                 {"setModificationDate", row.setModification},
                                 {"creationSource", qint64(row.creationSource)},
                                 {"modificationSource", qint64(row.modificationSource)}});
        const auto [creation, modification] =
            action.plannedDates(scan, date(row.currentCreation), date(row.currentModification));
        EXPECT_EQ(creation, date(row.expectedCreation));
        EXPECT_EQ(modification, date(row.expectedModification));
    }
    // A scan that was offered no files plans neither date, even though both boxes are on by
    // default.
    EXPECT_EQ(FolderDatesFromFilesAction().plannedDates(FolderFilesDateScan(), folderDatesYear(2000), folderDatesYear(2001)),
              std::make_pair(std::optional<Date>(), std::optional<Date>()));
}

TEST(FolderDatesFromFiles, runPreviewAndSummary)
{
    TempDir dir;
    const QString trip = dir.filePath("Trip");
    // With the default sources the folder should get the earliest creation date, 2011, and the
    // latest modification date, 2014. Both come from a.jpg.
    folderDatesFile(trip + "/a.jpg", 2011, 2014);
    folderDatesFile(trip + "/b.jpg", 2012, 2013);
    // The folder is not really empty: it holds a hidden file, which does not count. Its dates are
    // set after that file was made, since adding it changes the folder's modification time.
    makeFile(dir.filePath("Empty/.DS_Store"), 1);
    setItemDates(dir.filePath("Empty"), folderDatesYear(2022), folderDatesYear(2023));
    folderDatesFile(dir.filePath("loose.jpg"), 2010, 2010);
    // A package is a folder on disk but counts as a file, so the action must treat Book.app like
    // loose.jpg.
    folderDatesFile(dir.filePath("Book.app/page.txt"), 2010, 2010);

    FolderDatesFromFilesAction action;
    // Comes before the first row is filled, in the same order as in the child entry further down.
    action.prepareParametersForPreview();
    QVariantMap row;
    action.addPreviewDataFor(trip, row);
    EXPECT_EQ(row.value("new_creation").toDateTime(), folderDatesYear(2011).toQDateTime());
    EXPECT_EQ(row.value("new_modification").toDateTime(), folderDatesYear(2014).toQDateTime());
    EXPECT_EQ(row.value("new_creation_tooltip").toString(), "from a.jpg");
    EXPECT_TRUE(row.value("creation").toDateTime().isValid());
    // The map is filled by adding to it, so it is cleared between items; cells left from Trip
    // could otherwise hide a missing one.
    row.clear();
    action.addPreviewDataFor(dir.filePath("Empty"), row);
    const auto note = PreviewDisplayStringWrapper::note("no files,\nunchanged");
    EXPECT_EQ(row.value("new_creation").value<PreviewDisplayStringWrapper>(), note);
    EXPECT_EQ(row.value("new_modification").value<PreviewDisplayStringWrapper>(), note);
    for (const char *item : {"loose.jpg", "Book.app"}) {
        SCOPED_TRACE(item);
        row.clear();
        action.addPreviewDataFor(dir.filePath(item), row);
        // For an item that is no folder, the cells for the current dates are marked as not
        // applicable too, not just the new ones.
        for (const char *key : {"creation", "modification", "new_creation", "new_modification"})
            EXPECT_EQ(row.value(key).value<PreviewDisplayStringWrapper>(), PreviewDisplayStringWrapper::notApplicable());
    }

    // Starts the count that the summary reports; the items below add to it one by one.
    action.batchWillStart();
    EXPECT_TRUE(runDeclarativeItem(action, trip).isEmpty());
    EXPECT_TRUE(runDeclarativeItem(action, dir.filePath("Empty")).isEmpty());
    // Prepare turns these items down, so execute does not run and they do not appear in the
    // summary.
    for (const char *item : {"loose.jpg", "Book.app"})
        runDeclarativeItem(action, dir.filePath(item), ErrorMessageHelper::DO_NOT_ASK_BECAUSE_IT_DOES_NOT_APPLY);
    const FileAttributeSet tripDates = *FileAttributes::read(trip);
    EXPECT_EQ(tripDates.creationDateValue(), folderDatesYear(2011));
    EXPECT_EQ(tripDates.modificationDateValue(), folderDatesYear(2014));
    EXPECT_EQ(FileAttributes::read(dir.filePath("Empty"))->creationDateValue(), folderDatesYear(2022));
    // The two counts are separate: Trip was set, Empty was left. Each one picks its own singular
    // or plural wording.
    EXPECT_EQ(action.completionSummary(), "Dates set on 1 folder. 1 folder left unchanged because it contains no files.");

    // Files as the file system dated them (birth times and modification times with nanoseconds).
    makeFile(dir.filePath("Fresh/new.txt"), 2);
    // The planned dates depend on the clock, so the check is that the write reports no error, not
    // which dates came out.
    const QVariantMap fresh = runDeclarativeItem(action, dir.filePath("Fresh"));
    EXPECT_EQ(fresh.value(outputkeys::errorTitle).toString(), "") << fresh.value(outputkeys::errorMessage).toString().toStdString();

    // Both boxes off: nothing is written and nothing counted.
    action.setParameterList({{"setCreationDate", false}, {"setModificationDate", false}});
    // Resets the count; without it the folders set earlier in this test would still be in the
    // summary.
    action.batchWillStart();
    runDeclarativeItem(action, trip);
    EXPECT_EQ(action.completionSummary(), "Dates set on 0 folders.");
}

TEST(FolderDatesFromFiles, summaryWording)
{
    // The tally is filled directly, so plural and singular wording can be checked without building
    // folders. Each count that is not zero adds its own sentence, in this order.
    FolderDatesFromFilesAction::Tally tally;
    tally.foldersSet = 3;
    tally.foldersWithoutFiles = 2;
    tally.foldersWithUnreadableSubfolders = 1;
    EXPECT_EQ(FolderDatesFromFilesAction::summary(tally),
              "Dates set on 3 folders. 2 folders left unchanged because they contain no files. "
              "1 folder had subfolders that could not be read.");
}

// As an ordinary user: scans `folder` with its subfolders, runs the action on it and prints what came out.
VARNELLE_CHILD_ENTRY(folderDatesAsUser)
{
    // Runs in a separate process under another user, so it builds its own action and takes just
    // the folder's path from the parent.
    FolderDatesFromFilesAction action;
    action.setParameterList({{"includeSubfolders", true}});
    action.prepareParametersForPreview();
    QVariantMap row;
    // The preview is taken before the run, while the folder still has its old dates.
    action.addPreviewDataFor(arguments.value(0), row);
    action.batchWillStart();
    QVariantMap output;
    // Calls execute directly, without prepare, so the child reports what execute itself says about
    // a folder it cannot read in full.
    action.executeWithInputContext({{contextkeys::inputPath, arguments.value(0)}}, output);
    const QJsonObject result{{"tooltip", row.value("new_creation_tooltip").toString()},
                             {"title", output.value(outputkeys::errorTitle).toString()},
                             {"message", output.value(outputkeys::errorMessage).toString()},
                             {"summary", action.completionSummary().value_or(QString())}};
    // The parent parses the captured output as a single JSON document, so nothing else may be
    // printed here.
    std::fputs(QJsonDocument(result).toJson(QJsonDocument::Compact).constData(), stdout);
    return 0;
}

// The dates are set from the files that could be read, and the folders left out are reported with the
// folder itself, so that a run that shows no summary (every droplet run) still tells of them.
TEST(FolderDatesFromFiles, unreadableSubfoldersAreReportedWithTheFolder)
{
    TempDir dir;
    const QString trip = dir.filePath("Trip");
    // The files that can be read span 2011 to 2014. Those in the closed folders reach from 1998 to
    // 2031, so using one of them would show in the dates.
    folderDatesFile(trip + "/a.jpg", 2011, 2014);
    folderDatesFile(trip + "/closed/hidden-from-us.jpg", 1999, 2030);
    folderDatesFile(trip + "/open/b.jpg", 2012, 2013);
    folderDatesFile(trip + "/open/shut/c.jpg", 1998, 2031);
    // Mode 0 takes away listing and entering. It does not stop root, so the scan has to run as an
    // ordinary user for the folders to be unreadable.
    ASSERT_EQ(::chmod(nativePath(trip + "/closed").constData(), 0), 0);
    ASSERT_EQ(::chmod(nativePath(trip + "/open/shut").constData(), 0), 0);
    // Setting a file's times to chosen values needs its owner, so the child must own the tree to
    // date Trip. The modes stay at 0, which shuts out the owner as well.
    giveToUnprivilegedUser(dir.path());
    QByteArray out;
    ASSERT_EQ(runUnprivilegedChild("folderDatesAsUser", {trip}, &out), 0);
    ::chmod(nativePath(trip + "/closed").constData(), 0755);
    ::chmod(nativePath(trip + "/open/shut").constData(), 0755);
    const QJsonObject result = QJsonDocument::fromJson(out).object();
    // The title is filled although the dates were written: here it tells of an incomplete result,
    // not of a failed one.
    EXPECT_EQ(result.value("title").toString(), "Some subfolders could not be read.");
    // Folders are named relative to Trip, so a nested one appears with its path, open/shut.
    EXPECT_EQ(result.value("message").toString(),
              "The dates of \"Trip\" were set without the files in these subfolders:\n\n\u2022 closed\n\u2022 open/shut");
    EXPECT_EQ(result.value("summary").toString(),
              "Dates set on 1 folder. 1 folder had subfolders that could not be read.");
    EXPECT_EQ(result.value("tooltip").toString(), "from a.jpg; could not read: closed, open/shut");
    // 2011 and 2014 both come from a.jpg; b.jpg in the readable subfolder was counted, but its
    // 2012/2013 lies in between.
    EXPECT_EQ(FileAttributes::read(trip)->creationDateValue(), folderDatesYear(2011));
    EXPECT_EQ(FileAttributes::read(trip)->modificationDateValue(), folderDatesYear(2014));
}

// A listed link to a folder is scanned as that folder, but the writer refuses the link a creation date and
// then writes neither date: the preview promises none, and the folder behind the link is never touched.
TEST(FolderDatesFromFiles, aLinkToAFolderIsPreviewedAsItIsApplied)
{
    TempDir dir;
    const QString trip = dir.filePath("Trip");
    folderDatesFile(trip + "/a.jpg", 2011, 2014);
    // Trip gets dates that differ from those its file would give, 2011/2014, so a write that
    // reached it through the link would be visible.
    setItemDates(trip, folderDatesYear(2020), folderDatesYear(2021));
    const QString link = dir.filePath("-link");
    makeSymlink(trip, link);
    FolderDatesFromFilesAction action;
    action.prepareParametersForPreview();
    QVariantMap row;
    action.addPreviewDataFor(link, row);
    for (const char *key : {"new_creation", "new_modification"})
        EXPECT_EQ(row.value(key).value<PreviewDisplayStringWrapper>(), PreviewDisplayStringWrapper::notApplicable())
            << key;
    action.batchWillStart();
    // Prepare still answers with proceed for the link, so the refusal comes from execute, as an
    // error that names the link itself.
    const QVariantMap output = runDeclarativeItem(action, link);
    EXPECT_EQ(output.value(outputkeys::errorPath).toString(), link);
    EXPECT_EQ(FileAttributes::read(trip)->creationDateValue(), folderDatesYear(2020));
    EXPECT_EQ(FileAttributes::read(trip)->modificationDateValue(), folderDatesYear(2021));
}

TEST(FolderDatesFromFiles, aFolderThatCannotBeListedKeepsItsDates)
{
    TempDir dir;
    const QString closed = dir.filePath("Closed");
    folderDatesFile(closed + "/a.jpg", 2011, 2014);
    // The order matters: the file is made first, then the folder is dated, then it is closed. Once
    // the mode is 0 an ordinary user can add nothing, and adding a file later would move the
    // modification date.
    setItemDates(closed, folderDatesYear(2020), folderDatesYear(2021));
    ASSERT_EQ(::chmod(nativePath(closed).constData(), 0), 0);
    giveToUnprivilegedUser(dir.path());
    QByteArray out;
    // The child still ends with 0: a folder that cannot be listed is reported in the output and
    // does not count as a crash.
    ASSERT_EQ(runUnprivilegedChild("folderDatesAsUser", {closed}, &out), 0);
    ::chmod(nativePath(closed).constData(), 0755);
    const QJsonObject result = QJsonDocument::fromJson(out).object();
    // A folder that cannot be listed is an error of its own. It must not be taken for a folder
    // without files, which is left unchanged without an error.
    EXPECT_EQ(result.value("title").toString(), "The folder could not be read.");
    EXPECT_EQ(result.value("message").toString(),
              "The dates of \"Closed\" were left unchanged because its contents could not be listed.");
    EXPECT_EQ(result.value("tooltip").toString(), "the folder could not be read");
    EXPECT_EQ(FileAttributes::read(closed)->creationDateValue(), folderDatesYear(2020));
}

TEST(FolderDatesFromFiles, parameterViewIsBoundBothWays)
{
    FolderDatesFromFilesAction action;
    QWidget *view = action.parameterView();
    ASSERT_TRUE(view);
    // Asking again gives the same widget, so the controls looked up below belong to the view on
    // screen.
    EXPECT_EQ(action.parameterView(), view);
    view->resize(560, 380);
    view->show();
    QApplication::processEvents();

    auto *popup = qobject_cast<PopUpButtonBrick *>(action.captures().getView("popupCreation"));
    // The cast gives null if the name is missing or belongs to another kind of control, so the
    // test stops before using it.
    ASSERT_TRUE(popup);
    ASSERT_EQ(popup->count(), 4);
    EXPECT_EQ(popup->itemText(0), "from the earliest creation date of its files");
    EXPECT_EQ(popup->currentIndex(), 0);
    // Raises the signal of a user's pick without opening the list. Position 2 must be stored as 2,
    // so the order of the entries has to match the numbers of the sources.
    popup->activated(2);
    EXPECT_EQ(action.parameterList().value("creationSource").toLongLong(), 2);
    // Just 0 to 3 are valid with four entries. Going from 2 to 9 also shows that the popup really
    // moves back and does not simply stay where it was.
    action.setParameterList({{"creationSource", qint64(9)}});
    EXPECT_EQ(popup->currentIndex(), 0) << "a stored value outside the cases shows the default";

    auto *subfolders = qobject_cast<QRadioButton *>(action.captures().getView("radioSubfolders"));
    auto *direct = qobject_cast<QRadioButton *>(action.captures().getView("radioDirect"));
    ASSERT_TRUE(subfolders && direct);
    EXPECT_TRUE(direct->isChecked());
    // From control to parameter first. Below, the parameter is set both ways and the buttons must
    // follow, which also shows that the pair stays exclusive.
    subfolders->click();
    EXPECT_EQ(action.parameterList().value("includeSubfolders"), true);
    action.setParameterList({{"includeSubfolders", false}});
    EXPECT_TRUE(direct->isChecked());
    action.setParameterList({{"includeSubfolders", true}});
    EXPECT_TRUE(subfolders->isChecked());

    auto *footer = qobject_cast<QLabel *>(action.captures().getView("footer"));
    ASSERT_TRUE(footer);
    EXPECT_EQ(footer->text(), "Invisible files such as .DS_Store are ignored. Files in the list are left unchanged. "
                              "Inconsistent dates are corrected automatically because macOS doesn't allow a folder "
                              "to be modified before it was created.");

    QWidget *notice = action.captures().getView("fragmentNotice");
    ASSERT_TRUE(notice);
    // Asks for the widget's own hidden state, which does not depend on whether the window around
    // it is on screen.
    EXPECT_TRUE(notice->isHidden());
    action.foldersSwitchedOn()->setValue(true);
    EXPECT_FALSE(notice->isHidden());
    // Lets the notice that has just appeared be laid out before the picture is taken.
    QApplication::processEvents();
    EXPECT_TRUE(saveScreenshot(view, "folder-dates-from-files"));
    view->hide();
}

// Files from a Mac share: one carrying the Finder's invisible flag and a Mac alias file are passed over
// like dot names, though their names look ordinary.
TEST(FolderFilesDateScanner, filesHiddenByTheFindersFlagAndAliasFilesDoNotCount)
{
    // The two files to be passed over have years outside those of kept.jpg on both sides,
    // 1985/2035 and 1986/2036, so counting either would change both results below.
    TempDir dir;
    folderDatesFile(dir.filePath("kept.jpg"), 2005, 2015);
    folderDatesFile(dir.filePath("flagged.jpg"), 1985, 2035);
    folderDatesFile(dir.filePath("alias to photo"), 1986, 2036);
    QString error;
    ASSERT_TRUE(FileAttributes::setInvisible(dir.filePath("flagged.jpg"), true, &error)) << error.toStdString();
    // No setter makes an alias: the flag is put into the blob as a Mac would have left it.
    const QByteArray aliasPath = nativePath(dir.filePath("alias to photo"));
    QByteArray raw(4096, '\0');
    // The attribute already exists because the creation date set above is kept in it. If it were
    // missing or larger than the buffer, the call would return -1 and the next check would stop
    // the test.
    const ssize_t size = ::lgetxattr(aliasPath.constData(), AppleDoubleBlob::attributeName, raw.data(), size_t(raw.size()));
    ASSERT_GT(size, 0);
    // Cut to the size that was read, so the zeros that filled the rest of the buffer are not
    // parsed as part of the blob.
    std::optional<AppleDoubleBlob> blob = AppleDoubleBlob::parse(raw.left(size));
    ASSERT_TRUE(blob);
    // The flag is added to those already present, so the rest of the attributes, the dates
    // included, stays as it was written.
    blob->setFinderFlags(blob->finderFlags() | AppleDoubleBlob::aliasFlag);
    ASSERT_EQ(::lsetxattr(aliasPath.constData(), AppleDoubleBlob::attributeName, blob->bytes().constData(),
                          size_t(blob->bytes().size()), 0),
              0);
    const std::optional<FileAttributeSet> alias = FileAttributes::read(dir.filePath("alias to photo"));
    ASSERT_TRUE(alias);
    // The file is an alias but not invisible, so it is the alias flag alone that keeps it out of
    // the scan.
    EXPECT_TRUE(alias->alias);
    EXPECT_FALSE(alias->invisible);

    const FolderFilesDateScan scan = FolderFilesDateScanner::scan(dir.path(), false, [](Date) { return true; });
    // kept.jpg gives both ends of the range, the result if it is the one file that counts.
    EXPECT_EQ(scan.earliestCreation, folderDatesPick(2005, "kept.jpg"));
    EXPECT_EQ(scan.latestModification, folderDatesPick(2015, "kept.jpg"));
}
