// The action on real files: every date checked on disk or with exiftool after a run as Apply runs it.

#include "AdvancedTestSupport.h"

#include "core/model/DataModel.h"
#include "metadata/attributes/CustomFileManager.h"
#include "platform/files/FileAttributes.h"

#include "support/MediaFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>

#include <algorithm>
#include <random>

using namespace varnelle;
using namespace varnelle::test;

namespace {

// exiftool's reading of one tag for every file of a folder, by file name.
QMap<QString, QString> realFilesTagByName(const QString &folder, const QString &tag)
{
    // With -T exiftool prints one tab-separated row per file, with -n it leaves values
    // unformatted, and -- keeps a folder name from being read as an option. The result of the call
    // is not looked at: if it fails the map stays empty, so callers check its size.
    QByteArray out;
    runProgram(QStringLiteral("exiftool"),
               {QStringLiteral("-T"), QStringLiteral("-n"), QStringLiteral("-FileName"), tag, QStringLiteral("--"), folder},
               &out);
    QMap<QString, QString> values;
    for (const QByteArray &line : out.split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        // The output ends with a line break, so the last piece of the split is empty and has one
        // field. Only rows with both a name and a value are kept.
        if (fields.size() == 2)
            values.insert(QString::fromUtf8(fields[0]), QString::fromUtf8(fields[1]).trimmed());
    }
    return values;
}

} // namespace

// Checks the chain from the action's sort order through the place in the list to the date on disk.
TEST(AdvancedDateTimeRealFiles, AThousandFilesAreNumberedAMinuteApartInTheActionsSortOrder)
{
    TempDir dir;
    QStringList paths;
    for (int i = 0; i < 1000; ++i) {
        // Four digits with leading zeros make the order by name the order by number; without them
        // "scan 10" would come before "scan 2".
        paths << dir.filePath(QStringLiteral("scan %1.txt").arg(i, 4, 10, QLatin1Char('0')));
        makeFile(paths.last(), 3);
    }
    AdvancedDateTimeAction action;
    const auto observations = action.registerObserverForAllValues([](KeyValueObservable *, const QString &) {});
    AdvancedDateTimeParameters &p = action.parameters();
    // Both orders are set before the mode changes, so the change alone has to bring them into the
    // shared model.
    p.firstSortOrder->setValue(SortingOrderType::byNameDescending);
    p.secondSortOrder->setValue(SortingOrderType::byFullPathAscending);
    p.changeMode->setValue(ChangeModeType::incrementBySortOrder);
    // The list is re-sorted by the action's orders as soon as it increments.
    DataModel &model = DataModel::shared();
    EXPECT_EQ(model.firstSortOrderMode.value(), qint64(SortingOrderType::byNameDescending));
    EXPECT_EQ(model.secondSortOrderMode.value(), qint64(SortingOrderType::byFullPathAscending));
    p.minutes->setValue(1);
    const Date start = utc(2015, 6, 1, 9, 0, 0);
    p.specificDate->setValue(start);

    // The scan's order is not the sort order.
    std::shuffle(paths.begin(), paths.end(), std::mt19937(7));
    // listOf gives a pointer to a constant list, and sorting works in place, hence the cast. The
    // sort must come before the preview and the run, which take an item's rank from its place.
    auto list = std::const_pointer_cast<FileList>(listOf(paths));
    list->sort(model.firstSortOrderMode.value(), model.secondSortOrderMode.value());

    const std::vector<QVariantMap> rows = previewPass(action, *list);
    ASSERT_EQ(rows.size(), 1000u);
    // Row 2 is the third item, so it lies two steps of 60 seconds after the start.
    EXPECT_EQ(cellDate(rows[2], QStringLiteral("new_creation")), start.addingTimeInterval(120));
    EXPECT_EQ(cellDate(rows[2], QStringLiteral("new_modification")), start.addingTimeInterval(120));

    const AdvancedRunResult run = applyRun(action, list);
    EXPECT_EQ(run.totals.succeeded, 1000);
    EXPECT_TRUE(run.errorTitles.isEmpty()) << run.errorTitles.value(0).toStdString();
    for (int i = 0; i < 1000; ++i) {
        // Descending by name puts scan 0999 first at 09:00, and scan 0000 comes last, 999 minutes
        // later, at 01:39 on the next day.
        const QString expectedName = QStringLiteral("scan %1.txt").arg(999 - i, 4, 10, QLatin1Char('0'));
        const Date expected = start.addingTimeInterval(60.0 * i);
        // Fatal, so that one shift in the order stops the test at the first wrong file and does
        // not report up to a thousand of them.
        ASSERT_EQ(diskCreationDate(dir.filePath(expectedName)), expected) << expectedName.toStdString();
        ASSERT_EQ(diskModificationDate(dir.filePath(expectedName)), expected) << expectedName.toStdString();
    }

    // Leaving the increment mode gives the list its usual order back.
    p.changeMode->setValue(ChangeModeType::same);
    // The model is shared by the whole process, so an order left behind here would also reach
    // tests that run later.
    EXPECT_EQ(model.firstSortOrderMode.value(), DataModel::defaultFirstSortMode);
    EXPECT_EQ(model.secondSortOrderMode.value(), DataModel::defaultSecondSortMode);
}

// Each photo's name holds its own day and second, from day 1 with second 31 to day 20 with second
// 50, so a date given to the wrong photo is noticed.
TEST(AdvancedDateTimeRealFiles, TwentyPhotosTakeTheirDateTimeOriginalFromTheirNames)
{
    TempDir dir;
    QStringList paths;
    for (int day = 1; day <= 20; ++day)
        paths << copyFixture(QStringLiteral("photo.jpg"), dir,
                             QStringLiteral("IMG_2021-03-%1 10_11_%2.jpg").arg(day, 2, 10, QLatin1Char('0')).arg(day + 30));
    // A copy that failed would stand in the list as an empty string; this stops the test before
    // the action is given such a path.
    ASSERT_FALSE(paths.contains(QString()));
    AdvancedDateTimeAction action;
    AdvancedDateTimeParameters &p = action.parameters();
    p.sourceMode->setValue(SourceModeType::embeddedInFileName);
    // With both file date switches off, DateTimeOriginal is the only thing left to write, so
    // success depends on the embedded write alone.
    p.overwriteCreationDate->setValue(false);
    p.overwriteModificationDate->setValue(false);
    p.imageMode->setValue(ImageDestinationDateMode::setDTOriginal);

    const auto list = listOf(paths);
    const std::vector<QVariantMap> rows = previewPass(action, *list);
    // A name states no zone, so its time is taken as local time.
    EXPECT_EQ(cellDate(rows[0], QStringLiteral("new_dateTimeOriginal")), localDate(2021, 3, 1, 10, 11, 31));

    const AdvancedRunResult run = applyRun(action, list);
    EXPECT_EQ(run.totals.succeeded, 20);
    // One call reads the whole folder, which spares starting exiftool once for each photo.
    const QMap<QString, QString> written = realFilesTagByName(dir.path(), QStringLiteral("-DateTimeOriginal"));
    ASSERT_EQ(written.size(), 20);
    for (int day = 1; day <= 20; ++day) {
        const QString name = QStringLiteral("IMG_2021-03-%1 10_11_%2.jpg").arg(day, 2, 10, QLatin1Char('0')).arg(day + 30);
        // The tag is text in local time without a zone: day 7 must read 2021:03:07 10:11:37.
        EXPECT_EQ(written.value(name), QStringLiteral("2021:03:%1 10:11:%2").arg(day, 2, 10, QLatin1Char('0')).arg(day + 30))
            << name.toStdString();
    }
}

// The movie takes its dates from the movie of the same name in the other tree; a movie that has no
// counterpart there is reported and keeps its own dates.
TEST(AdvancedDateTimeRealFiles, AMovieTakesItsDatesFromTheSameNamedMovieOfAnotherTree)
{
    TempDir dir;
    const QString archive = dir.filePath(QStringLiteral("Archive"));
    const QString work = dir.filePath(QStringLiteral("Work"));
    // The counterpart is found by the same place below the root, so Trip/clip.mov has to exist in
    // both trees, while lonely.mov is made in one only.
    ASSERT_TRUE(QDir().mkpath(archive + QStringLiteral("/Trip")));
    ASSERT_TRUE(QDir().mkpath(work + QStringLiteral("/Trip")));
    ASSERT_TRUE(makeMovie(archive + QStringLiteral("/Trip/clip.mov"), QStringLiteral("2019-06-07T08:09:10Z")));
    const QString clip = work + QStringLiteral("/Trip/clip.mov");
    const QString lonely = work + QStringLiteral("/Trip/lonely.mov");
    // Both movies start with a date of their own that differs from the archive's, so a movie that
    // kept or reused its own date cannot pass for one that received the other.
    ASSERT_TRUE(makeMovie(clip, QStringLiteral("2010-01-01T00:00:00Z")));
    ASSERT_TRUE(makeMovie(lonely, QStringLiteral("2010-01-01T00:00:00Z")));

    AdvancedDateTimeAction action;
    AdvancedDateTimeParameters &p = action.parameters();
    p.sourceMode->setValue(SourceModeType::dateTakenFromDifferentHierarchy);
    p.dateTakenSourcePath->setValue(archive);
    // The date is read from the archive's movie as its media create date, then written as two
    // embedded dates and both file dates.
    p.dateTakenFromDifferentHierarchyExtractionMode->setValue(TimestampLiftingMode::mediaCreateDate);
    p.movieMode->setValue(MovieDestinationDateMode::setContentCreationAndMediaCreate);

    const AdvancedRunResult run = applyRun(action, listOf({clip, lonely}));
    EXPECT_EQ(run.totals.succeeded, 1);
    EXPECT_EQ(run.totals.failed, 1);
    ASSERT_EQ(run.errorTitles.size(), 1);
    EXPECT_TRUE(run.errorTitles[0].contains(QStringLiteral("lonely.mov"))) << run.errorTitles[0].toStdString();

    // The Z in the archive movie's time makes it UTC, so the expected date is built in UTC too.
    const Date lifted = utc(2019, 6, 7, 8, 9, 10);
    CustomFileManager &files = CustomFileManager::instance();
    EXPECT_EQ(files.fileMediaCreateDate(clip), lifted);
    EXPECT_EQ(files.fileContentCreationDate(clip), lifted);
    EXPECT_EQ(diskCreationDate(clip), lifted);
    EXPECT_EQ(diskModificationDate(clip), lifted);
    // Read by a second program as well, so the check does not rest only on the file manager's own
    // reading. QuickTime keeps this field in UTC, and exiftool prints it unshifted by default.
    EXPECT_EQ(exiftoolValue(clip, QStringLiteral("-QuickTime:MediaCreateDate")), QStringLiteral("2019:06:07 08:09:10"));
    // Not its own date written back as if it had been found.
    EXPECT_EQ(files.fileMediaCreateDate(lonely), utc(2010, 1, 1, 0, 0, 0));
    // The lonely movie was made without a content creation date and must not gain one; the distant
    // past stands for the missing value.
    EXPECT_EQ(files.fileContentCreationDate(lonely), Date::distantPast());
}

// Both folder dates are tried, each written to the creation and the modification date of a file
// and of a folder.
TEST(AdvancedDateTimeRealFiles, ItemsTakeTheDatesOfTheirEnclosingFolder)
{
    struct Row {
        const char *name;
        SourceModeType source;
        Date expected;
    } table[] = {
        {"folder creation date", SourceModeType::enclosingFolderCreationDate, utc(2005, 5, 5, 5, 5, 5)},
        {"folder modification date", SourceModeType::enclosingFolderModificationDate, utc(2006, 6, 6, 6, 6, 6)},
    };
    for (const Row &row : table) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const QString album = dir.filePath(QStringLiteral("Album"));
        // Inner is itself a folder, and it must take the dates of Album around it, not its own.
        ASSERT_TRUE(QDir().mkpath(album + QStringLiteral("/Inner")));
        const QString file = album + QStringLiteral("/a.txt");
        makeFile(file, 4);
        const QString inner = album + QStringLiteral("/Inner");
        // Set after a.txt and Inner exist, because creating them inside Album would move its
        // modification date. The two dates differ, so reading the wrong one fails.
        setFileDates(album, utc(2005, 5, 5, 5, 5, 5), utc(2006, 6, 6, 6, 6, 6));

        AdvancedDateTimeAction action;
        action.parameters().sourceMode->setValue(row.source);
        const AdvancedRunResult run = applyRun(action, listOf({file, inner}));
        EXPECT_EQ(run.totals.succeeded, 2);
        for (const QString &path : {file, inner}) {
            EXPECT_EQ(diskCreationDate(path), row.expected) << path.toStdString();
            EXPECT_EQ(diskModificationDate(path), row.expected) << path.toStdString();
        }
    }
}

// Months come from a list of names, and the time from a clock with AM and PM in either case. 03 PM
// becomes 15, 12 AM becomes 0, and 12:30 pm stays 12:30.
TEST(AdvancedDateTimeRealFiles, NamesWithFrenchMonthsAndATwelveHourClockGiveTheirDates)
{
    TempDir dir;
    struct Row {
        const char *name;
        std::optional<Date> expected;
    } table[] = {
        {"Fête 4 août 2021 03_15_09 PM.txt", localDate(2021, 8, 4, 15, 15, 9)},
        {"Noël 24 décembre 2020 12_00_00 AM.txt", localDate(2020, 12, 24, 0, 0, 0)},
        {"Midi 1 février 2019 12_30_00 pm.txt", localDate(2019, 2, 1, 12, 30, 0)},
        {"Sans date.txt", std::nullopt},
    };
    QStringList paths;
    for (const Row &row : table) {
        paths << dir.filePath(QString::fromUtf8(row.name));
        makeFile(paths.last(), 2);
        // A date that no name contains, so a file that was left alone can be told from one that
        // was written.
        setFileDates(paths.last(), utc(2001, 1, 1, 0, 0, 0), utc(2001, 1, 1, 0, 0, 0));
    }
    AdvancedDateTimeAction action;
    // The place in the list of months gives the number: août is eighth, so the first name is read
    // as 4 August. The pattern has no sign for AM or PM; the twelve-hour mode accounts for it.
    action.setParameterList({
        {QStringLiteral("sourceMode"), qint64(SourceModeType::embeddedInFileName)},
        {QStringLiteral("embeddedDateAndTimePattern"), QStringLiteral("DD MM YYYY hh_mm_ss")},
        {QStringLiteral("embeddedMonthsMode"), qint64(EmbeddedDateMonthsMode::listOfNames)},
        {QStringLiteral("embeddedMonthsList"),
         QStringLiteral("janvier,février,mars,avril,mai,juin,juillet,août,septembre,octobre,novembre,décembre")},
        {QStringLiteral("embeddedTimeMode"), qint64(EmbeddedDateTimeMode::clock12)},
    });
    const AdvancedRunResult run = applyRun(action, listOf(paths));
    EXPECT_EQ(run.totals.succeeded, 3);
    EXPECT_EQ(run.totals.failed, 1);
    // Paths were added in table order, so one index serves both.
    for (int i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(table[i].name);
        // The file without a date must still have the dates it was given before the run.
        const Date expected = table[i].expected.value_or(utc(2001, 1, 1, 0, 0, 0));
        EXPECT_EQ(diskCreationDate(paths[i]), expected);
        EXPECT_EQ(diskModificationDate(paths[i]), expected);
    }
    // The name without a date is reported by name, and why.
    ASSERT_EQ(run.errorTitles.size(), 1);
    EXPECT_TRUE(run.errorTitles[0].contains(QStringLiteral("Sans date.txt")));
    EXPECT_TRUE(run.errorMessages[0].contains(QStringLiteral("DD MM YYYY hh_mm_ss")));
}

// The file dates and a movie's two embedded requests are one change. A movie whose media header is damaged
// takes its content creation date but not its media create date: the item fails, and the movie is as it
// was before the first write, its bytes and its file dates alike.
TEST(AdvancedDateTimeRealFiles, AnItemWhoseLastWriteFailsIsPutBackWhole)
{
    TempDir dir;
    const QString movie = makeMovieWithADamagedMediaHeader(dir);
    ASSERT_FALSE(movie.isEmpty());
    // Set before the run and different from each other, so the check afterwards can tell a
    // restored date from a new one and from the time of the write.
    setFileDates(movie, utc(2012, 3, 4, 5, 6, 7), utc(2013, 4, 5, 6, 7, 8));
    // Taken before the run, as the measure for a full restoration.
    const QByteArray bytes = fileBytes(movie);

    AdvancedDateTimeAction action;
    AdvancedDateTimeParameters &p = action.parameters();
    p.sourceMode->setValue(SourceModeType::specificDate);
    p.specificDate->setValue(utc(2021, 3, 5, 14, 5, 9));
    p.overwriteCreationDate->setValue(true);
    p.overwriteModificationDate->setValue(true);
    // This mode asks for two embedded writes, content creation before media create, so the first
    // has already changed the movie when the second fails.
    p.movieMode->setValue(MovieDestinationDateMode::setContentCreationAndMediaCreate);

    const AdvancedRunResult run = applyRun(action, listOf({movie}));
    EXPECT_EQ(run.totals.failed, 1);
    ASSERT_EQ(run.errorTitles.size(), 1);
    EXPECT_TRUE(run.errorTitles[0].contains(QStringLiteral("embedded timestamp"))) << run.errorTitles[0].toStdString();
    EXPECT_EQ(fileBytes(movie), bytes);
    // Putting the bytes back alone is not enough: writing a file moves its modification date, so
    // the dates have to be restored after the content.
    EXPECT_EQ(diskCreationDate(movie), utc(2012, 3, 4, 5, 6, 7));
    EXPECT_EQ(diskModificationDate(movie), utc(2013, 4, 5, 6, 7, 8));
    // The folder must hold the movie and nothing else. Hidden entries are listed too, so a
    // leftover backup or temporary file is found even if its name begins with a dot.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("movie.mp4")});
}
