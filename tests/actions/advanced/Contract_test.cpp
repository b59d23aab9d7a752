// The preview row, the answers before a run, the prepare tokens and the failures of one item; and the
// faults mended in them.

#include "AdvancedTestSupport.h"

#include "bricks/variables/UserDefaultsVariable.h"
#include "core/actions/ErrorMessageHelper.h"
#include "core/model/DataModel.h"
#include "platform/FilePath.h"
#include "platform/files/FileAttributes.h"
#include "shell/time/DateOperations.h"

#include "support/MediaFixtures.h"
#include "support/QtTestHelpers.h"
#include "support/ScriptedAlerts.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>

#include <cmath>

using namespace varnelle;
using namespace varnelle::test;

namespace {

const QString contractProceed = QString::fromLatin1(ErrorMessageHelper::DO_NOT_ASK_AND_PROCEED);
const QString contractDoesNotApply = QString::fromLatin1(ErrorMessageHelper::DO_NOT_ASK_BECAUSE_IT_DOES_NOT_APPLY);

// A photo, a text file and a folder.
struct ContractItems {
    // The paths are filled in the body because they need the directory, which as a member is
    // already constructed by then.
    ContractItems()
    {
        photo = copyFixture(QStringLiteral("photo.jpg"), dir);
        text = dir.filePath(QStringLiteral("notes.txt"));
        makeFile(text, 5);
        // The dot makes the end of the folder's name look like an extension, so a decision taken
        // from the suffix alone would show in the tests.
        folder = dir.filePath(QStringLiteral("2019.Trip"));
        QDir().mkpath(folder);
    }
    // Has to live as long as the paths are used, since all three items lie inside it.
    TempDir dir;
    QString photo, text, folder;
};

QString contractPrepare(AdvancedDateTimeAction &action, const QString &path)
{
    // The context holds the path and no node, so the action has to find out from the path what
    // kind of item it is.
    return action.prepareWithInputContext({{contextkeys::inputPath, path}});
}

} // namespace

TEST(AdvancedDateTimeContract, TheDefaultRowHoldsTenKeysWithNotApplicableWhereADateDoesNotApply)
{
    ContractItems items;
    AdvancedDateTimeAction action;
    // Rows come back in list order: 0 is the photo, 1 the text file, 2 the folder.
    const std::vector<QVariantMap> rows = previewPass(action, *listOf({items.photo, items.text, items.folder}));
    // QVariantMap::keys() returns the keys sorted, so this list has to stay in ascending order
    // when a key is added.
    const QStringList keys{"contentCreationDate", "creation", "dateTimeOriginal", "mediaCreateDate", "modification",
                           "new_contentCreationDate", "new_creation", "new_dateTimeOriginal", "new_mediaCreateDate",
                           "new_modification"};
    for (const QVariantMap &row : rows)
        EXPECT_EQ(row.keys(), keys);
    // The photo has neither of the two movie dates, and that must show both in the cell for the
    // present value and in the new_ cell.
    for (const char *key : {"contentCreationDate", "new_contentCreationDate", "mediaCreateDate", "new_mediaCreateDate"})
        EXPECT_TRUE(cellIsNotApplicable(rows[0], QString::fromLatin1(key))) << key;
    EXPECT_TRUE(cellIsNotApplicable(rows[1], QStringLiteral("dateTimeOriginal")));
    EXPECT_TRUE(cellIsNotApplicable(rows[1], QStringLiteral("new_dateTimeOriginal")));
    EXPECT_TRUE(cellIsNotApplicable(rows[2], QStringLiteral("new_dateTimeOriginal")));
    // Preview cells hold milliseconds.
    EXPECT_NEAR(cellDate(rows[2], QStringLiteral("creation")).value_or(Date()).secondsSinceReferenceDate,
                diskCreationDate(items.folder).secondsSinceReferenceDate, 0.001);
    // The default specific date is read back in its stored form. Both sides have then passed
    // through QDateTime with its milliseconds, and exact equality can be asked for.
    EXPECT_EQ(cellDate(rows[2], QStringLiteral("new_creation")),
              Date::fromQDateTime(action.parameterList().value(QStringLiteral("specificDate")).toDateTime()));
}

TEST(AdvancedDateTimeContract, PrepareAnswersByTheTargetsThatApplyToTheItem)
{
    ContractItems items;
    // Each row gives the settings and, for the three items, whether the run should proceed. With
    // file dates on, all three proceed; with DateTimeOriginal alone, the photo is the one item
    // with something to write.
    struct Row {
        const char *name;
        bool fileDates;
        ImageDestinationDateMode image;
        MovieDestinationDateMode movie;
        bool photo, text, folder; // true: proceed
    } table[] = {
        {"file dates", true, ImageDestinationDateMode::doNotChange, MovieDestinationDateMode::doNotChange, true, true, true},
        {"DateTimeOriginal only", false, ImageDestinationDateMode::setDTOriginal, MovieDestinationDateMode::doNotChange,
         true, false, false},
        {"nothing", false, ImageDestinationDateMode::doNotChange, MovieDestinationDateMode::doNotChange, false, false, false},
    };
    for (const Row &row : table) {
        SCOPED_TRACE(row.name);
        // A new action for each row, so that no setting of the row before carries over.
        AdvancedDateTimeAction action;
        action.parameters().overwriteCreationDate->setValue(row.fileDates);
        // Off in all rows, so the "file dates" row shows that the creation date alone is enough to
        // proceed.
        action.parameters().overwriteModificationDate->setValue(false);
        action.parameters().imageMode->setValue(row.image);
        action.parameters().movieMode->setValue(row.movie);
        EXPECT_EQ(contractPrepare(action, items.photo), row.photo ? contractProceed : contractDoesNotApply);
        EXPECT_EQ(contractPrepare(action, items.text), row.text ? contractProceed : contractDoesNotApply);
        EXPECT_EQ(contractPrepare(action, items.folder), row.folder ? contractProceed : contractDoesNotApply);
    }
}

TEST(AdvancedDateTimeContract, TheDataLossWarningFollowsTheEmbeddedDatesWritten)
{
    // The modes are given as stored numbers. Image mode 3 and movie mode 4 write no embedded date,
    // as the "nothing to write" row of the next test uses them. The pairs 3/4 and 3/9 give no
    // warning; moving either number to one of the others in the table, as in 0/4 or 3/5, brings it
    // up.
    struct Row {
        qint64 image, movie;
        bool warn;
    } table[] = {{3, 4, false}, {3, 9, false}, {0, 4, true}, {2, 4, true}, {3, 8, true}, {3, 5, true}, {3, 0, true}};
    for (const Row &row : table) {
        // Puts both modes into one number for the failure message: image 3 and movie 9 read as
        // 309.
        SCOPED_TRACE(row.image * 100 + row.movie);
        AdvancedDateTimeAction action;
        action.setParameterList({{QStringLiteral("imageMode"), row.image}, {QStringLiteral("movieMode"), row.movie}});
        EXPECT_EQ(action.shouldShowDataLossWarning(), row.warn);
    }
}

// What Apply checks before a run: that something is written, and that the dates the specific date gives,
// after the change, are neither before 1972 (while that check is on) nor in the future.
TEST(AdvancedDateTimeContract, ApplyIsRefusedForNothingToWriteAndForProblematicDates)
{
    UserDefaultsVariable<qint64> &before1972Mode = DataModel::shared().ninteenSeventyTwoMode();
    // The mode belongs to the shared data model and outlives this test, which is why the last line
    // sets it back to 0.
    before1972Mode.setValue(1);
    // Read once, so that the offsets in the table start from the same moment.
    const Date now = Date::now();
    const QString noDates = QStringLiteral("You have selected no dates to overwrite.");
    const QString before1972 = QStringLiteral("The date that you have selected is before the 1st of January 1972.");
    const QString future = QStringLiteral("The date that you have selected is in the future.");
    // The check looks at the date after the change: an hour ago plus two hours lies an hour ahead
    // and is refused, and 1 April 1972 less one year is 1 April 1971, before the limit. Two rows
    // show where it does not reach: a 1971 date passes when both file dates are off, and a year
    // added to the current time passes because the source is not the specific date.
    struct Row {
        const char *name;
        QVariantMap parameters;
        QString alert; // empty: the run may start
    } table[] = {
        {"nothing to write", {{"overwriteCreationDate", false}, {"overwriteModificationDate", false}, {"imageMode", qint64(3)},
                              {"movieMode", qint64(4)}}, noDates},
        {"before 1972", {{"specificDate", utc(1971, 6, 1, 12, 0, 0).toQDateTime()}}, before1972},
        {"before 1972, embedded dates only", {{"specificDate", utc(1971, 6, 1, 12, 0, 0).toQDateTime()},
                                              {"overwriteCreationDate", false}, {"overwriteModificationDate", false}}, {}},
        {"an hour ahead", {{"specificDate", now.addingTimeInterval(3600).toQDateTime()}}, future},
        {"the current time a year ahead", {{"sourceMode", qint64(15)}, {"changeMode", qint64(1)}, {"years", qint64(1)}}, {}},
        {"an hour ago, two hours added", {{"specificDate", now.addingTimeInterval(-3600).toQDateTime()},
                                          {"changeMode", qint64(1)}, {"hours", qint64(2)}}, future},
        {"spring 1972, a year taken away", {{"specificDate", utc(1972, 4, 1, 12, 0, 0).toQDateTime()},
                                            {"changeMode", qint64(2)}, {"years", qint64(1)}}, before1972},
        {"a day ago", {{"specificDate", now.addingTimeInterval(-86400).toQDateTime()}}, {}},
    };
    for (const Row &row : table) {
        SCOPED_TRACE(row.name);
        ScriptedAlerts alerts;
        AdvancedDateTimeAction action;
        // Keys a row leaves out keep the defaults of the new action, so both file dates are on
        // unless the row turns them off.
        action.setParameterList(row.parameters);
        EXPECT_EQ(action.shouldApplyCurrentSettingsProceedGivenInputControls(), row.alert.isEmpty());
        if (!row.alert.isEmpty()) {
            // The alert may come up after the call has returned, so the event loop has to run
            // before the titles are read.
            ASSERT_TRUE(spinUntil([&] { return alerts.count() == 1; }));
            EXPECT_EQ(alerts.titles(), QStringList{row.alert});
        }
        // The condition is never met, so this keeps the event loop turning until its limit runs
        // out. An alert where none is expected, or a second one, then has time to arrive and be
        // counted below.
        spinUntil([] { return false; }, 20);
        EXPECT_EQ(alerts.count(), row.alert.isEmpty() ? 0 : 1);
    }
    before1972Mode.setValue(0);
}

// What the preview shows when only the creation date is written and it passes the modification date is
// written too: a file is never modified before it was created.
TEST(AdvancedDateTimeContract, ACreationDateLaterThanTheModificationDateMovesItInThePreviewAndOnDisk)
{
    TempDir dir;
    const QString older = dir.filePath(QStringLiteral("older.txt"));
    const QString newer = dir.filePath(QStringLiteral("newer.txt"));
    makeFile(older, 1);
    makeFile(newer, 1);
    // The new creation date will be 1 May 2024. It passes the 2020 modification date of the first
    // file, which must move along, but not the 2025 date of the second, which must stay.
    setFileDates(older, utc(2019, 1, 1, 0, 0, 0), utc(2020, 1, 1, 0, 0, 0));
    setFileDates(newer, utc(2019, 1, 1, 0, 0, 0), utc(2025, 1, 1, 0, 0, 0));
    AdvancedDateTimeAction action;
    // With this switch off, a change of a modification date can come only from the rule under
    // test.
    action.parameters().overwriteModificationDate->setValue(false);
    const Date created = utc(2024, 5, 1, 0, 0, 0);
    action.parameters().specificDate->setValue(created);

    // The same list serves the preview and the run, so what was shown and what is written are
    // compared for the same items.
    const auto list = listOf({older, newer});
    const std::vector<QVariantMap> rows = previewPass(action, *list);
    EXPECT_EQ(cellDate(rows[0], QStringLiteral("new_modification")), created);
    EXPECT_EQ(cellDate(rows[1], QStringLiteral("new_modification")), utc(2025, 1, 1, 0, 0, 0));

    EXPECT_EQ(applyRun(action, list).totals.succeeded, 2);
    // Read back from disk, so these lines check what was written and not what the run reported.
    EXPECT_EQ(diskCreationDate(older), created);
    EXPECT_EQ(diskModificationDate(older), created);
    EXPECT_EQ(diskCreationDate(newer), created);
    EXPECT_EQ(diskModificationDate(newer), utc(2025, 1, 1, 0, 0, 0));
}

// "Now" is the time of the pass or the run that uses it, not the first moment the program asked.
TEST(AdvancedDateTimeContract, TheCurrentTimeIsThatOfThePassOrTheRun)
{
    const Date firstAsked = currentTimeAndDateWhenFirstAsked();
    // Waits until the first-asked moment lies more than 50 ms back. That is far beyond the 1 ms
    // tolerance below, so an action that used the old moment would fall outside the interval.
    ASSERT_TRUE(spinUntil([&] { return Date::now().timeIntervalSince(firstAsked) > 0.05; }));
    TempDir dir;
    const QString file = dir.filePath(QStringLiteral("now.txt"));
    makeFile(file, 1);
    AdvancedDateTimeAction action;
    action.parameters().sourceMode->setValue(SourceModeType::currentDateAndCurrentTime);
    const auto list = listOf({file});

    // A moment of 10.0004 s may be stored as 10.000 s; the lower limit of 9.9994 s still lets it
    // through.
    const auto within = [](Date value, Date from, Date to) {
        // Preview cells and file dates hold milliseconds at least.
        return value.secondsSinceReferenceDate >= from.secondsSinceReferenceDate - 0.001
               && value.secondsSinceReferenceDate <= to.secondsSinceReferenceDate + 0.001;
    };
    // The pass reads the clock at a moment the test cannot know, so the shown value is held
    // between a reading before and one after.
    const Date passStart = Date::now();
    const std::vector<QVariantMap> rows = previewPass(action, *list);
    const Date passEnd = Date::now();
    const std::optional<Date> shown = cellDate(rows[0], QStringLiteral("new_creation"));
    // Has to be fatal, because the value is dereferenced in the next line.
    ASSERT_TRUE(shown);
    EXPECT_TRUE(within(*shown, passStart, passEnd));

    // The run gets an interval of its own, which starts after the pass has ended. A run that
    // reused the time of the pass could fall before it.
    const Date runStart = Date::now();
    EXPECT_EQ(applyRun(action, list).totals.succeeded, 1);
    const Date runEnd = Date::now();
    EXPECT_TRUE(within(diskModificationDate(file), runStart, runEnd));
    // The Mac attributes keep whole seconds of a creation date.
    EXPECT_TRUE(within(diskCreationDate(file), Date(std::floor(runStart.secondsSinceReferenceDate)), runEnd));
}

// A pass plans with the parameters of the moment it was launched, whatever the user changes meanwhile.
TEST(AdvancedDateTimeContract, APassPlansWithItsSnapshotWhileTheParametersChange)
{
    TempDir dir;
    const QString file = dir.filePath(QStringLiteral("a.txt"));
    makeFile(file, 1);
    AdvancedDateTimeAction action;
    action.parameters().specificDate->setValue(utc(2011, 1, 1, 0, 0, 0));
    // Taken while the date is still 2011 and before the thread exists; the changes further down
    // must not reach it.
    ParameterSnapshot snapshot = action.takeParameterSnapshot();
    const auto list = listOf({file});

    // These two are used by both threads at once and are therefore atomic. The list of seen dates
    // is written by the pass alone and read after join(), so it needs no lock.
    std::atomic<bool> stop{false};
    std::atomic<int> rowsMade{0};
    std::vector<std::optional<Date>> seen;
    std::thread pass([&] {
        ParameterSnapshotScope scope(std::move(snapshot));
        action.prepareParametersForPreview();
        // Plans the same item over and over, so that some rows are likely to be made while the
        // main thread changes the parameters.
        while (!stop) {
            QVariantMap row;
            QVariantMap context{{contextkeys::counter, qint64(1)}, {contextkeys::node, QVariant::fromValue(list->files()[0])}};
            action.addPreviewDataFor(file, row, context);
            seen.push_back(cellDate(row, QStringLiteral("new_creation")));
            ++rowsMade;
        }
    });
    // Deliberately not an ASSERT: returning here would destroy a thread that is still joinable,
    // and that ends the whole program. The test has to go on to the stop flag and join().
    EXPECT_TRUE(spinUntil([&] { return rowsMade > 0; }));
    for (int i = 0; i < 200; ++i) {
        // The years run from 2012 to 2016 (i = 7 gives 2014) and never reach 2011, so a single
        // leaked value is recognised in the check at the end.
        action.parameters().specificDate->setValue(utc(2012 + i % 5, 1, 1, 0, 0, 0));
        action.parameters().embeddedDateAndTimePattern->setValue(QStringLiteral("YYYY hh %1").arg(i));
        // Lets queued reactions to the change run while the pass is still at work.
        QCoreApplication::processEvents();
    }
    stop = true;
    pass.join();
    // Without a row the loop below would check nothing and pass.
    ASSERT_FALSE(seen.empty());
    for (const std::optional<Date> &date : seen)
        ASSERT_EQ(date, utc(2011, 1, 1, 0, 0, 0));
}

// An item whose source timestamp does not apply to it (the DateTimeOriginal of a folder or of a text
// file) is shown not applicable and passed over as the preview shows; a photo that merely lacks the date
// is still reported.
TEST(AdvancedDateTimeContract, AnItemTheSourceDoesNotApplyToIsPassedOverAsThePreviewShows)
{
    ContractItems items;
    const QString bare = copyFixture(QStringLiteral("photo.jpg"), items.dir, QStringLiteral("bare.jpg"));
    // An empty value after the equals sign makes exiftool delete the tag, and -overwrite_original
    // keeps it from leaving a backup copy beside the photo. The file stays a photo, so the date
    // applies to it but is missing.
    ASSERT_TRUE(runWithBytes({"exiftool", "-q", "-overwrite_original", "-ExifIFD:DateTimeOriginal=", nativePath(bare)}));
    // Gives the two items that will be passed over known dates, so that the end of the test can
    // tell that they were left alone.
    for (const QString &path : {items.text, items.folder})
        setFileDates(path, utc(2003, 3, 3, 3, 3, 3), utc(2004, 4, 4, 4, 4, 4));
    AdvancedDateTimeAction action;
    action.parameters().sourceMode->setValue(SourceModeType::existingDateTimeOriginalDate);
    const auto list = listOf({items.photo, items.text, items.folder, bare});
    const std::vector<QVariantMap> rows = previewPass(action, *list);
    // Fatal, because the rows are indexed up to 3 below.
    ASSERT_EQ(rows.size(), 4u);
    for (const char *key : {"new_creation", "new_modification"}) {
        SCOPED_TRACE(key);
        // Exif stores DateTimeOriginal without a time zone, so the expected value is built as
        // local time and not as UTC.
        EXPECT_EQ(cellDate(rows[0], QString::fromLatin1(key)), localDate(2001, 2, 3, 4, 5, 6));
        EXPECT_TRUE(cellIsNotApplicable(rows[1], QString::fromLatin1(key)));
        EXPECT_TRUE(cellIsNotApplicable(rows[2], QString::fromLatin1(key)));
        // The two kinds of missing date look different: "not applicable" is a cell without a date,
        // while a date that was looked for and not found is the distant past.
        EXPECT_EQ(cellDate(rows[3], QString::fromLatin1(key)), Date::distantPast());
    }
    const AdvancedRunResult run = applyRun(action, list);
    // The four items add up as one photo changed, the text file and the folder ignored, and the
    // bare photo failed.
    EXPECT_EQ(run.totals.succeeded, 1);
    EXPECT_EQ(run.totals.ignored, 2);
    EXPECT_EQ(run.totals.failed, 1);
    // A single title also shows that the ignored items raised no dialog.
    EXPECT_EQ(run.errorTitles,
              QStringList{QStringLiteral("No new date was found for file 'bare.jpg' at '%1'.").arg(items.dir.path())});
    for (const QString &path : {items.text, items.folder}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(diskCreationDate(path), utc(2003, 3, 3, 3, 3, 3));
        EXPECT_EQ(diskModificationDate(path), utc(2004, 4, 4, 4, 4, 4));
    }
}

TEST(AdvancedDateTimeContract, AnItemWithoutASourceDateIsReportedAndLeftAlone)
{
    TempDir dir;
    const QString file = dir.filePath(QStringLiteral("plain.txt"));
    makeFile(file, 1);
    // Set once before the loop and compared after each row, so a row that wrote anything is caught
    // at once.
    setFileDates(file, utc(2003, 3, 3, 3, 3, 3), utc(2004, 4, 4, 4, 4, 4));
    // The reason is a fragment looked for in the error text. For the file name source it is the
    // default date and time pattern, which the message has to quote. For the other tree no source
    // path is set, so there is nowhere to search.
    struct Row {
        const char *name;
        SourceModeType source;
        const char *reason;
    } table[] = {
        {"date added", SourceModeType::existingSpotlightAddedDate, "Linux keeps no record"},
        {"download date", SourceModeType::existingSpotlightDownloadDate, "Linux keeps no record"},
        {"no date in the name", SourceModeType::embeddedInFileName, "YYYY-MM-DD hh_mm_ss"},
        {"no other tree", SourceModeType::dateTakenFromDifferentHierarchy, "No item of the same name"},
    };
    for (const Row &row : table) {
        SCOPED_TRACE(row.name);
        AdvancedDateTimeAction action;
        action.parameters().sourceMode->setValue(row.source);
        const auto list = listOf({file});
        // The preview shows the missing date as the distant past. The run must not write that
        // value, but has to report the item as failed.
        EXPECT_EQ(cellDate(previewPass(action, *list)[0], QStringLiteral("new_creation")), Date::distantPast());
        const AdvancedRunResult run = applyRun(action, list);
        EXPECT_EQ(run.totals.succeeded, 0);
        EXPECT_EQ(run.totals.failed, 1);
        // Fatal, because the first title and the first message are read below.
        ASSERT_EQ(run.errorTitles.size(), 1);
        EXPECT_EQ(run.errorTitles[0], QStringLiteral("No new date was found for file 'plain.txt' at '%1'.").arg(dir.path()));
        EXPECT_TRUE(run.errorMessages[0].contains(QString::fromLatin1(row.reason))) << run.errorMessages[0].toStdString();
        EXPECT_EQ(diskCreationDate(file), utc(2003, 3, 3, 3, 3, 3));
        EXPECT_EQ(diskModificationDate(file), utc(2004, 4, 4, 4, 4, 4));
    }
}

// A locked photo refuses both writers: the item reports the file-date failure only, and an execution
// without a path does nothing.
TEST(AdvancedDateTimeContract, AFailedItemReportsOneErrorTheFileDatesFirst)
{
    TempDir dir;
    const QString photo = copyFixture(QStringLiteral("photo.jpg"), dir);
    // The lock makes the write to the file itself fail, while the action's settings are in order.
    ASSERT_TRUE(FileAttributes::setLocked(photo, true));
    AdvancedDateTimeAction action;
    action.parameters().specificDate->setValue(utc(2012, 2, 2, 2, 2, 2));
    const AdvancedRunResult run = applyRun(action, listOf({photo}));
    EXPECT_EQ(run.totals.failed, 1);
    // File dates and the photo's embedded date are both on by default, so two writers could fail
    // here, yet one dialog is expected.
    ASSERT_EQ(run.errorTitles.size(), 1);
    EXPECT_TRUE(run.errorTitles[0].startsWith(QStringLiteral("Could not change the date of file 'photo.jpg'")));
    EXPECT_NE(exiftoolValue(photo, QStringLiteral("-DateTimeOriginal")), QStringLiteral("2012:02:02 02:02:02"));
    // Lifted again, so that the temporary folder can be cleared away when the test ends.
    ASSERT_TRUE(FileAttributes::setLocked(photo, false));

    QVariantMap output;
    // The context holds a counter but no input path; the untouched output map shows that the
    // execution ended early.
    action.executeWithInputContext({{contextkeys::counter, qint64(0)}}, output);
    EXPECT_TRUE(output.isEmpty());
}

// An amount the calendar cannot apply (a hand-edited 300000000 years), added or taken away, fails the item
// with the date error saying so; none of its dates changes.
TEST(AdvancedDateTimeContract, AnAmountBeyondTheCalendarFailsTheItemAndChangesNothing)
{
    for (const ChangeModeType mode : {ChangeModeType::addTime, ChangeModeType::removeTime}) {
        SCOPED_TRACE(int(mode));
        TempDir dir;
        const QString photo = copyFixture(QStringLiteral("photo.jpg"), dir);
        // The date of the copy and its embedded date are noted before the run, since the fixture
        // sets them and not this test.
        const Date modification = diskModificationDate(photo);
        const QString original = exiftoolValue(photo, QStringLiteral("-DateTimeOriginal"));
        AdvancedDateTimeAction action;
        action.parameters().specificDate->setValue(utc(2012, 2, 2, 2, 2, 2));
        action.parameters().changeMode->setValue(mode);
        // The number itself can be stored; it is the result that lies out of range. From 2012 it
        // leads to the year 300002012 when added and to -299997988 when taken away.
        action.parameters().years->setValue(300000000);
        const AdvancedRunResult run = applyRun(action, listOf({photo}));
        EXPECT_EQ(run.totals.failed, 1);
        ASSERT_EQ(run.errorTitles.size(), 1);
        EXPECT_TRUE(run.errorTitles[0].startsWith(QStringLiteral("Could not change the date of file 'photo.jpg'")));
        // The title is the same as for a file that refuses the write, so the message text is what
        // tells this cause apart.
        EXPECT_TRUE(run.errorMessages[0].contains(QStringLiteral("calendar"))) << run.errorMessages[0].toStdString();
        // Both kinds of date are compared, as a failure found after one of them was written would
        // leave the photo half changed.
        EXPECT_EQ(diskModificationDate(photo), modification);
        EXPECT_EQ(exiftoolValue(photo, QStringLiteral("-DateTimeOriginal")), original);
    }
}

// QuickTime's headers end in 2040: a later date is refused there, and the item is changed whole or not at
// all, so its file dates stay too.
TEST(AdvancedDateTimeContract, AnEmbeddedDateItsFieldCannotHoldFailsTheItem)
{
    TempDir dir;
    const QString movie = copyFixture(QStringLiteral("movie.mov"), dir);
    // Read before the run, so the comparison does not depend on what the fixture holds.
    const QString before = exiftoolValue(movie, QStringLiteral("-QuickTime:MediaCreateDate"));
    const Date modification = diskModificationDate(movie);
    AdvancedDateTimeAction action;
    action.parameters().movieMode->setValue(MovieDestinationDateMode::setMediaCreate);
    // The classic header field counts seconds from 1904 in 32 bits, which is about 136 years and
    // ends early in 2040. A file system date could hold 2045, so the limit is that of the embedded
    // field alone.
    action.parameters().specificDate->setValue(utc(2045, 1, 1, 0, 0, 0));
    const AdvancedRunResult run = applyRun(action, listOf({movie}));
    ASSERT_EQ(run.errorTitles.size(), 1);
    EXPECT_TRUE(run.errorTitles[0].startsWith(QStringLiteral("Could not change the embedded timestamp(s) of file 'movie.mov'")));
    EXPECT_EQ(exiftoolValue(movie, QStringLiteral("-QuickTime:MediaCreateDate")), before);
    // The file dates are switched on by default. An order that wrote them before finding the
    // embedded date impossible would show here.
    EXPECT_EQ(diskModificationDate(movie), modification);
}
