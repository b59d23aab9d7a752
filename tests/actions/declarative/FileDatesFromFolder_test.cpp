// "file dates from folder": the consistency rule on planned dates, and real files given their folder's
// dates; with both boxes off nothing is written, and a date the file cannot hold changes neither date.

#include "ActionItemRun.h"

#include "actions/declarative/FileDatesFromFolderAction.h"
#include "core/preview/PreviewValues.h"
#include "metadata/attributes/CustomFileManager.h"
#include "platform/FilePath.h"
#include "platform/files/FileAttributes.h"

#include <QDir>
#include <QTimeZone>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {

using FdSource = FileDatesFromFolderAction::FolderDateSource;
using FdDates = FileDatesFromFolderAction::Dates;

// Noon UTC on 1 June in whole seconds, so dates written to a file and read back can be compared
// exactly.
Date folderDay(int year)
{
    return Date::fromUnixSeconds(double(QDateTime(QDate(year, 6, 1), QTime(12, 0), QTimeZone::utc()).toSecsSinceEpoch()));
}

// Sets up the dates of a file, folder or link. Without a creation date that step is skipped, which
// a symbolic link needs because it cannot take one.
void folderDatesSet(const QString &path, std::optional<Date> creation, Date modification, long nanoseconds = 0)
{
    if (creation) {
        ASSERT_TRUE(FileAttributes::setCreationDate(path, *creation));
    }
    const auto seconds = std::int64_t(std::llround(modification.toQDateTime().toMSecsSinceEpoch() / 1000.0));
    // The first entry is the access time and the second the modification time, so the nanoseconds
    // go to the modification time alone.
    const struct timespec times[2] = {{seconds, 0}, {seconds, nanoseconds}};
    // The flag dates a link itself; without it the call would follow the link and change the
    // target.
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, nativePath(path).constData(), times, AT_SYMLINK_NOFOLLOW));
}

// Fatal assertions need a function that returns void, so a failed read is recorded as a plain
// failure and empty dates are returned, which then differ from what the caller expects.
FdDates folderDatesRead(const QString &path)
{
    const std::optional<FileAttributeSet> attributes = FileAttributes::read(path);
    EXPECT_TRUE(attributes.has_value());
    return attributes ? FdDates{attributes->creationDateValue(), attributes->modificationDateValue()} : FdDates{};
}

} // namespace

// Covers the plan without touching any file. An empty date in the result means that this date is
// not to be written.
TEST(FileDatesFromFolder, PlannedDatesAreMadeConsistent)
{
    const Date d2010 = folderDay(2010), d2012 = folderDay(2012), d2013 = folderDay(2013), d2014 = folderDay(2014),
               d2015 = folderDay(2015), d2016 = folderDay(2016);
    struct Row {
        const char *name;
        bool setCreation;
        FdSource creationSource;
        bool setModification;
        FdSource modificationSource;
        FdDates folder;
        FdDates current;
        FdDates expected;
    };
    // When the creation date would lie after the modification date, both get one value. The
    // creation date wins if it is being set: folder dates 2016/2015 give 2016/2016. If the
    // modification date alone is set, the file's creation date is pulled back to it: 2010 against
    // a current 2013 gives 2010/2010. A date whose box is off is therefore still written when the
    // other would contradict it, but with both boxes off even the inconsistent 2013/2012 is left
    // as it is.
    const Row rows[] = {
        {"defaults", true, FdSource::folderCreationDate, true, FdSource::folderModificationDate, {d2010, d2015},
         {d2012, d2013}, {d2010, d2015}},
        {"folder created after it was modified", true, FdSource::folderCreationDate, true,
         FdSource::folderModificationDate, {d2016, d2015}, {d2012, d2013}, {d2016, d2016}},
        {"only creation, later than the file's modification", true, FdSource::folderCreationDate, false,
         FdSource::folderModificationDate, {d2014, d2015}, {d2010, d2012}, {d2014, d2014}},
        {"only modification, earlier than the file's creation", false, FdSource::folderCreationDate, true,
         FdSource::folderModificationDate, {d2014, d2010}, {d2013, d2015}, {d2010, d2010}},
        {"both off", false, FdSource::folderCreationDate, false, FdSource::folderModificationDate, {d2016, d2010},
         {d2013, d2012}, {}},
        {"both from the same folder date", true, FdSource::folderModificationDate, true, FdSource::folderModificationDate,
         {d2010, d2015}, {d2012, d2013}, {d2015, d2015}},
        {"equal dates are consistent", true, FdSource::folderCreationDate, false, FdSource::folderModificationDate,
         {d2013, d2015}, {d2010, d2013}, {d2013, std::nullopt}},
        {"an unreadable folder date is none", true, FdSource::folderCreationDate, true, FdSource::folderModificationDate,
         {std::nullopt, d2015}, {d2012, d2013}, {std::nullopt, d2015}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const FdDates planned = FileDatesFromFolderAction::plan(row.setCreation, row.creationSource, row.setModification,
                                                              row.modificationSource, row.folder, row.current);
        EXPECT_EQ(planned, row.expected);
    }

    FileDatesFromFolderAction action;
    // 5 is not one of the sources, so the parameter reads as the folder's creation date instead of
    // keeping the number.
    action.setParameterList({{"creationSource", 5}});
    EXPECT_EQ(action.pCreationSource()->value(), FdSource::folderCreationDate);
    EXPECT_TRUE(action.doubleHeightRows());
}

TEST(FileDatesFromFolder, RealFilesTakeTheirFoldersDates)
{
    TempDir dir;
    struct Row {
        const char *name;
        QVariantMap parameters;
        FdDates folder;
        FdDates file;
        FdDates expected;
    };
    // An empty parameter map leaves the action at its defaults: both dates set, each from the
    // folder's date of the same kind. Each row expects both dates, since the checks below read
    // them without testing for empty.
    const Row rows[] = {
        {"defaults", {}, {folderDay(2010), folderDay(2015)}, {folderDay(2012), folderDay(2013)},
         {folderDay(2010), folderDay(2015)}},
        {"a folder created after it was modified", {}, {folderDay(2016), folderDay(2015)},
         {folderDay(2012), folderDay(2013)}, {folderDay(2016), folderDay(2016)}},
        {"only creation", {{"setModificationDate", false}}, {folderDay(2014), folderDay(2015)},
         {folderDay(2010), folderDay(2012)}, {folderDay(2014), folderDay(2014)}},
        {"only modification", {{"setCreationDate", false}}, {folderDay(2014), folderDay(2010)},
         {folderDay(2013), folderDay(2015)}, {folderDay(2010), folderDay(2010)}},
    };
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets its own folder, so the dates of one row cannot carry over to the next.
        const QString folder = dir.filePath(QStringLiteral("folder%1").arg(n++));
        ASSERT_TRUE(QDir().mkdir(folder));
        const QString path = folder + "/file.txt";
        makeFile(path, 3);
        folderDatesSet(path, row.file.creation, *row.file.modification);
        // The folder is dated after the file was made in it, because adding an entry changes a
        // folder's modification time.
        folderDatesSet(folder, row.folder.creation, *row.folder.modification);
        FileDatesFromFolderAction action;
        action.setParameterList(row.parameters);

        // The preview is taken before the run and must already show the corrected pair: for the
        // folder dated 2016/2015 both cells show 2016.
        QVariantMap preview;
        action.addPreviewDataFor(path, preview);
        EXPECT_EQ(preview.value("new_creation").toDateTime(), row.expected.creation->toQDateTime());
        EXPECT_EQ(preview.value("new_modification").toDateTime(), row.expected.modification->toQDateTime());

        const ItemRun run = runActionItem(action, path);
        ASSERT_TRUE(run.proceeded());
        // An empty output map is how a run without an error shows.
        EXPECT_TRUE(run.output.isEmpty()) << run.errorTitle().toStdString();
        EXPECT_EQ(folderDatesRead(path), row.expected);
        // The file manager is one shared instance, so its cache is dropped before the next row
        // reads attributes.
        CustomFileManager::instance().invalidateCache();
    }
}

TEST(FileDatesFromFolder, BothBoxesOffWriteNothing)
{
    TempDir dir;
    const QString path = dir.filePath("file.txt");
    makeFile(path, 3);
    // The nanoseconds act as a marker: writing the same date again in whole seconds would turn
    // 987654321 into 0 and be noticed.
    folderDatesSet(path, folderDay(2012), folderDay(2013), 987654321);
    // The file lies directly in the temporary directory, so that directory is the folder whose
    // dates could be taken. Its dates differ from the file's, so a copy by mistake would show.
    folderDatesSet(dir.path(), folderDay(2010), folderDay(2011));
    FileDatesFromFolderAction action;
    action.setParameterList({{"setCreationDate", false}, {"setModificationDate", false}});
    QVariantMap preview;
    action.addPreviewDataFor(path, preview);
    // The cells hold a display text in place of a date, so no new date is announced.
    EXPECT_TRUE(preview.value("new_creation").canConvert<PreviewDisplayStringWrapper>());
    EXPECT_TRUE(preview.value("new_modification").canConvert<PreviewDisplayStringWrapper>());
    EXPECT_TRUE(runActionItem(action, path).output.isEmpty());
    const std::optional<FileAttributeSet> after = FileAttributes::read(path);
    ASSERT_TRUE(after.has_value());
    // Checked through the raw attribute, because the marker sits below the second.
    EXPECT_EQ(after->modificationDate.nanoseconds, 987654321);
    EXPECT_EQ(after->creationDateValue(), folderDay(2012));
}

TEST(FileDatesFromFolder, ACreationDateTheFileCannotHoldChangesNeitherDate)
{
    TempDir dir;
    const QString folder = dir.filePath("future");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString path = folder + "/file.txt";
    makeFile(path, 3);
    folderDatesSet(path, folderDay(2012), folderDay(2013), 987654321);
    // A modification date after 2068 is fine for the folder, but no creation date can be.
    folderDatesSet(folder, folderDay(2010), folderDay(2100));
    FileDatesFromFolderAction action;
    // Source 1 takes the creation date from the folder's modification date, here 2100. The
    // modification source keeps its default, so both planned dates are 2100.
    action.setParameterList({{"creationSource", 1}});
    QVariantMap preview;
    action.addPreviewDataFor(path, preview);
    EXPECT_TRUE(preview.value("new_creation").canConvert<PreviewDisplayStringWrapper>()) << "no date is promised";
    // The modification date alone could be written, but the item is handled as a whole, so its
    // cell promises nothing either.
    EXPECT_TRUE(preview.value("new_modification").canConvert<PreviewDisplayStringWrapper>());
    const ItemRun run = runActionItem(action, path);
    EXPECT_EQ(run.errorTitle(), "Could not change the date of file 'file.txt' at '" + folder + "'.");
    EXPECT_EQ(run.output.value("error path").toString(), path);
    const std::optional<FileAttributeSet> after = FileAttributes::read(path);
    ASSERT_TRUE(after.has_value());
    // With the seconds checked below, this shows that the file's time was not touched at all;
    // setting the new date and then putting back whole seconds would lose the nanoseconds.
    EXPECT_EQ(after->modificationDate.nanoseconds, 987654321) << "the modification date was not written";
    EXPECT_EQ(after->modificationDate.seconds, std::int64_t(folderDay(2013).toQDateTime().toSecsSinceEpoch()));
    EXPECT_EQ(after->creationDateValue(), folderDay(2012));
}

// A link carries no Mac attributes, so it cannot take a creation date and the writer refuses the whole
// item; only its own modification date can change. The preview shows what applying does, and the
// link's target is never touched.
TEST(FileDatesFromFolder, ASymbolicLinkIsPreviewedAsItIsApplied)
{
    TempDir dir;
    const QString target = dir.filePath("target.txt");
    // The target has 2012/2013 and the folder will have 2010/2030, so a write that went through
    // the link would be seen at the end of each row.
    makeFile(target, 3);
    folderDatesSet(target, folderDay(2012), folderDay(2013));
    const QString folder = dir.filePath("folder");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString link = folder + "/-link";
    ASSERT_EQ(0, ::symlink(nativePath(target).constData(), nativePath(link).constData()));
    struct Row {
        const char *name;
        QVariantMap parameters;
        bool changesModification;
    };
    // By default the creation date is asked for as well, which a link cannot take, so the
    // modification date is refused along with it. With the creation box off the modification date
    // can be written.
    const Row rows[] = {
        {"both dates", {}, false},
        {"only the modification date", {{"setCreationDate", false}}, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Both rows use the same link and folder, so their dates are set again each time and the
        // cache is dropped afterwards.
        folderDatesSet(link, std::nullopt, folderDay(2013));
        folderDatesSet(folder, folderDay(2010), folderDay(2030));
        CustomFileManager::instance().invalidateCache();
        FileDatesFromFolderAction action;
        action.setParameterList(row.parameters);

        QVariantMap preview;
        action.addPreviewDataFor(link, preview);
        // The creation cell shows a text in both rows: once because it cannot be set, once because
        // its box is off.
        EXPECT_TRUE(preview.value("new_creation").canConvert<PreviewDisplayStringWrapper>());
        if (row.changesModification) {
            EXPECT_EQ(preview.value("new_modification").toDateTime(), folderDay(2030).toQDateTime());
        } else {
            EXPECT_TRUE(preview.value("new_modification").canConvert<PreviewDisplayStringWrapper>());
        }

        const ItemRun run = runActionItem(action, link);
        ASSERT_TRUE(run.proceeded());
        // Output stays empty exactly in the row that succeeds; the other row carries the error and
        // names the link, not its target.
        EXPECT_EQ(run.output.isEmpty(), row.changesModification) << run.errorTitle().toStdString();
        if (!row.changesModification) {
            EXPECT_EQ(run.output.value("error path").toString(), link);
        }
        // The modification date goes from 2013 to the folder's 2030, or stays at 2013 when the
        // item is refused.
        EXPECT_EQ(folderDatesRead(link).modification, row.changesModification ? folderDay(2030) : folderDay(2013));
        EXPECT_EQ(folderDatesRead(target), (FdDates{folderDay(2012), folderDay(2013)}));
    }
}
