// "remove shooting date" on a real photo and movie, checked with exiftool: each option removes exactly its
// tags, stored settings of earlier versions are migrated, folders and unsupported files are ignored, and
// a file the writer cannot change is a failed item.

#include "ActionItemRun.h"

#include "actions/declarative/RemoveContentDateAction.h"
#include "core/preview/PreviewValues.h"

#include <QDir>

using namespace varnelle;
using namespace varnelle::test;

namespace {

// Every date tag a photo carries, in EXIF, XMP and IPTC, and a camera tag that must stay.
QString shootingDatePhoto()
{
    // Both statics are built on the first call and shared by the tests that follow, which saves
    // running exiftool again. The folder has to live as long as the path, and callers must work on
    // a copy, because a change here would reach the other tests.
    static TempDir folder;
    // In exiftool's naming, CreateDate is EXIF's DateTimeDigitized and ModifyDate its DateTime.
    // The times for taken and digitized differ by one second, so the two groups can be told apart.
    static const QString path = makeTaggedPicture(
        folder.filePath("dated.jpg"),
        {"-DateTimeOriginal=2024:05:01 10:00:00", "-OffsetTimeOriginal=+02:00", "-SubSecTimeOriginal=25",
         "-CreateDate=2024:05:01 10:00:01", "-OffsetTimeDigitized=+02:00", "-SubSecTimeDigitized=50",
         "-ModifyDate=2024:05:02 09:00:00", "-OffsetTime=+02:00", "-XMP-exif:DateTimeOriginal=2024:05:01 10:00:00",
         "-XMP-exif:DateTimeDigitized=2024:05:01 10:00:01", "-XMP-xmp:CreateDate=2024:05:01 10:00:01",
         "-XMP-xmp:ModifyDate=2024:05:02 09:00:00", "-XMP-photoshop:DateCreated=2024:05:01 10:00:00",
         "-IPTC:DateCreated=2024:05:01", "-IPTC:TimeCreated=10:00:00+02:00", "-IPTC:DigitalCreationDate=2024:05:01",
         "-IPTC:DigitalCreationTime=10:00:01+02:00", "-Make=Example Cameras"});
    return path;
}

QString shootingDateMovie()
{
    static TempDir folder;
    // The movie is made once, in a lambda that returns the path. ASSERT macros need a void
    // function, so EXPECT is used here and the path is returned even if a program failed; the
    // checks on the tags then fail as well.
    static const QString path = [] {
        const QString movie = folder.filePath("dated.mp4");
        // creation_time fills the dates in the movie headers. The flag use_metadata_tags makes
        // ffmpeg write the creationdate key, which exiftool reads as Keys:CreationDate.
        EXPECT_EQ(runProgram("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=blue:s=16x16:d=0.2", "-c:v",
                                        "libx264", "-movflags", "use_metadata_tags", "-metadata",
                                        "com.apple.quicktime.creationdate=2024-05-01T10:00:00+0200", "-metadata",
                                        "creation_time=2024-05-01T08:00:00Z", "-metadata", "title=Clip", movie}),
                  0);
        // A second pass adds the ItemList date, so the movie carries dates in three different
        // places. -overwrite_original keeps exiftool from leaving a backup beside the file.
        EXPECT_EQ(runProgram("exiftool", {"-q", "-overwrite_original", "-ContentCreateDate=2024:05:01 10:00:00+02:00",
                                          movie}),
                  0);
        return movie;
    }();
    return path;
}

QString shootingDateCopy(const QString &original, const TempDir &dir, const QString &name)
{
    const QString path = dir.filePath(name);
    // QFile::copy does not replace an existing file, so each name may be used once per folder.
    EXPECT_TRUE(QFile::copy(original, path));
    return path;
}

// Only the one option on.
QVariantMap shootingDateOnly(int option)
{
    QVariantMap parameters;
    // The options are on by default, so each one is written out as true or false; leaving a key
    // out would not turn it off. For option 2, only the key at index 2 gets true.
    for (int i = 0; i < RemoveContentDateAction::optionCount; ++i)
        parameters.insert(RemoveContentDateAction::options()[i].key, i == option);
    return parameters;
}

// A movie header date cannot be removed: it reads as QuickTime's zero date, 1904-01-01 00:00 UTC, instead.
bool shootingDateGone(const QMap<QString, QString> &tags, const QString &key)
{
    // A tag counts as gone when it is missing, when its date is all zeros, or when it shows the
    // start of QuickTime's clock, which is what a stored zero reads as. The zero date is matched
    // by its beginning, since a time may follow.
    return !tags.contains(key) || tags.value(key).startsWith("0000:00:00")
           || tags.value(key) == "1904:01:01 00:00:00+00:00";
}

} // namespace

TEST(RemoveShootingDate, EachOptionRemovesExactlyItsTags)
{
    TempDir dir;
    struct Row {
        int option;
        bool movie;
        QStringList removed;
    };
    // The first number is a position in options(), so reordering the options there means changing
    // these rows. Options 4 and 5 concern tags that only the movie has.
    const Row rows[] = {
        {0, false,
         {"ExifIFD:DateTimeOriginal", "ExifIFD:OffsetTimeOriginal", "ExifIFD:SubSecTimeOriginal",
          "XMP-exif:DateTimeOriginal", "XMP-photoshop:DateCreated"}},
        {1, false,
         {"ExifIFD:CreateDate", "ExifIFD:OffsetTimeDigitized", "ExifIFD:SubSecTimeDigitized",
          "XMP-exif:DateTimeDigitized", "XMP-xmp:CreateDate"}},
        {2, false, {"IPTC:DateCreated", "IPTC:TimeCreated", "IPTC:DigitalCreationDate", "IPTC:DigitalCreationTime"}},
        {3, false, {"IFD0:ModifyDate", "ExifIFD:OffsetTime", "XMP-xmp:ModifyDate"}},
        {4, true, {"ItemList:ContentCreateDate"}},
        {5, true,
         {"QuickTime:CreateDate", "QuickTime:ModifyDate", "Keys:CreationDate", "Track1:TrackCreateDate",
          "Track1:TrackModifyDate", "Track1:MediaCreateDate", "Track1:MediaModifyDate"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(RemoveContentDateAction::options()[row.option].key);
        const QString original = row.movie ? shootingDateMovie() : shootingDatePhoto();
        // The rows share one folder, so the option number keeps the copies apart, from option0.jpg
        // to option5.mp4.
        const QString path = shootingDateCopy(original, dir, QStringLiteral("option%1.%2").arg(row.option).arg(row.movie ? "mp4" : "jpg"));
        const QMap<QString, QString> before = exiftoolTagsOf(path);
        // Without this check, a tag that was never in the file would pass as removed.
        for (const QString &key : row.removed)
            ASSERT_TRUE(before.contains(key)) << key.toStdString();

        RemoveContentDateAction action;
        EXPECT_TRUE(action.shouldShowDataLossWarning());
        action.setParameterList(shootingDateOnly(row.option));
        const ItemRun run = runActionItem(action, path);
        ASSERT_TRUE(run.proceeded());
        EXPECT_TRUE(run.output.isEmpty()) << run.errorTitle().toStdString();

        QMap<QString, QString> after = exiftoolTagsOf(path);
        for (const QString &key : row.removed) {
            EXPECT_TRUE(shootingDateGone(after, key)) << key.toStdString();
            // Header dates may still be listed with their zero value, so they are taken out of
            // both maps before the comparison.
            after.remove(key);
        }
        QMap<QString, QString> kept = before;
        for (const QString &key : row.removed)
            kept.remove(key);
        // Where the media data starts moves with the metadata before it.
        kept.remove("QuickTime:MediaDataOffset");
        after.remove("QuickTime:MediaDataOffset");
        // An IPTC block left with no dataset but its version is dropped whole.
        if (row.option == 2)
            kept.remove("IPTC:ApplicationRecordVersion");
        // Comparing the complete maps catches a tag removed too many, a changed value and a tag
        // the writer added.
        EXPECT_EQ(after, kept);
    }
}

TEST(RemoveShootingDate, AllOptionsOnLeaveNoDateAndTheCameraTags)
{
    TempDir dir;
    const QString path = shootingDateCopy(shootingDatePhoto(), dir, "all.jpg");
    RemoveContentDateAction action;
    // No parameters are set, so this runs with the defaults, in which all the options are on.
    EXPECT_TRUE(runActionItem(action, path).output.isEmpty());
    // exiftool is asked only for times and the camera make, so a single remaining entry proves
    // both halves of the test.
    const QMap<QString, QString> after = exiftoolTagsOf(path, {"-time:all", "-Make"});
    EXPECT_EQ(after, (QMap<QString, QString>{{"IFD0:Make", "Example Cameras"}}));
}

TEST(RemoveShootingDate, StoredSettingsOfEarlierVersionsAreMigrated)
{
    struct Row {
        const char *name;
        QVariantMap stored;
        QVariantMap expected; // the keys to compare
        QStringList absent;
    };
    // An old create date key that is on turns videoTimestamps on and disappears.
    // quickTimeCreateDate also turns fileEditDates on, even when 0 was stored, while
    // mediaCreateDate leaves it alone. Old keys that are off, or hold a text, stay where they are.
    const Row rows[] = {
        {"media create date", {{"mediaCreateDate", 1}, {"fileEditDates", false}},
         {{"videoTimestamps", true}, {"fileEditDates", false}}, {"mediaCreateDate", "quickTimeCreateDate"}},
        {"QuickTime create date", {{"quickTimeCreateDate", 1}, {"fileEditDates", 0}},
         {{"videoTimestamps", true}, {"fileEditDates", true}}, {"mediaCreateDate", "quickTimeCreateDate"}},
        {"both off stay as they are", {{"mediaCreateDate", 0}, {"quickTimeCreateDate", 0}, {"videoTimestamps", false}},
         {{"mediaCreateDate", 0}, {"quickTimeCreateDate", 0}, {"videoTimestamps", false}}, {}},
        {"a text is no flag", {{"mediaCreateDate", "YES"}, {"videoTimestamps", false}},
         {{"mediaCreateDate", "YES"}, {"videoTimestamps", false}}, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        RemoveContentDateAction action;
        action.setParameterList(row.stored);
        const QVariantMap stored = action.parameterList();
        // Compared as numbers, because stored flags may be 1 or true and both give 1.
        for (auto it = row.expected.cbegin(); it != row.expected.cend(); ++it)
            EXPECT_EQ(stored.value(it.key()).toLongLong(), it.value().toLongLong()) << it.key().toStdString();
        for (const QString &key : row.absent)
            EXPECT_FALSE(stored.contains(key)) << key.toStdString();
        // Option 5 is the one for videoTimestamps. This checks that the migrated value reached the
        // option itself and not just the stored map.
        EXPECT_EQ(action.option(5)->value(), row.expected.value("videoTimestamps").toBool());
    }
}

TEST(RemoveShootingDate, FoldersUnsupportedFilesAndNoChoiceAreIgnored)
{
    TempDir dir;
    // The folder has the name of a picture, so a check of the extension alone would accept it.
    QDir(dir.path()).mkdir("Photos.jpg");
    const QString folder = dir.filePath("Photos.jpg");
    const QString text = dir.filePath("notes.txt");
    makeFile(text, 4);
    RemoveContentDateAction action;
    for (const QString &path : {folder, text}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(runActionItem(action, path).token, "doesNotApply");
        QVariantMap row;
        action.addPreviewDataFor(path, row);
        EXPECT_EQ(row.value("supported").toString(), "no");
        // Where no date applies, the preview column holds a text to display; for the photo below
        // it is a real QDateTime.
        EXPECT_TRUE(row.value("compositeContentCreationDate").canConvert<PreviewDisplayStringWrapper>());
    }
    QVariantMap photoRow;
    const QString photo = shootingDateCopy(shootingDatePhoto(), dir, "preview.jpg");
    action.addPreviewDataFor(photo, photoRow);
    EXPECT_EQ(photoRow.value("supported").toString(), "yes");
    EXPECT_EQ(photoRow.value("compositeContentCreationDate").typeId(), QMetaType::QDateTime);

    // With every option off nothing would change: ignored, not counted as done.
    QVariantMap none;
    for (const auto &option : RemoveContentDateAction::options())
        none.insert(option.key, false);
    action.setParameterList(none);
    // The bytes are compared as well as the token, since a file that was rewritten with the same
    // tags would still have been touched.
    const QByteArray before = fileBytes(photo);
    EXPECT_EQ(runActionItem(action, photo).token, "doesNotApply");
    EXPECT_EQ(fileBytes(photo), before);

    // The tooltip names tags by family, as in EXIF:ModifyDate, whereas exiftool's output above
    // places the same tag in IFD0.
    EXPECT_EQ(RemoveContentDateAction::tooltipForTags(RemoveContentDateAction::options()[3].tags),
              "Removes: EXIF:ModifyDate, EXIF:OffsetTime, XMP:ModifyDate");
}

TEST(RemoveShootingDate, AFileTheWriterCannotChangeFailsWithItsName)
{
    TempDir dir;
    QDir(dir.path()).mkdir("sealed");
    // The copy must be made before the flag is set, because the sealed folder takes no new files
    // afterwards.
    const QString path = shootingDateCopy(shootingDatePhoto(), dir, "sealed/photo.jpg");
    if (!setImmutableFlag(dir.filePath("sealed"), true)) {
        GTEST_SKIP() << "the kernel's immutable flag cannot be set here";
    }
    RemoveContentDateAction action;
    const ItemRun run = runActionItem(action, path);
    // Cleared before the checks, so the temporary folder can be removed even when one of them
    // fails.
    setImmutableFlag(dir.filePath("sealed"), false);
    EXPECT_EQ(run.errorTitle(),
              "Could not change the embedded timestamp(s) of file 'photo.jpg' at '" + dir.filePath("sealed") + "'.");
    // The copy must still equal its source byte for byte, so the failed write left nothing half
    // done.
    EXPECT_EQ(fileBytes(path), fileBytes(shootingDatePhoto()));
}
