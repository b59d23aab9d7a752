/*
 * Holds the format table against everything that relies on it. The table itself must be sorted and
 * unique; its idea of what is a movie must match the Perl writer scripts; and its reader and
 * writer flags must show up in the lists and answers of the image, movie and extraction helpers.
 * The last test goes through real extraction to see that pictures under less common extensions
 * give the same date as under their usual one. A new row is picked up by the loops over
 * fileFormats() without any change here.
 */
#include "metadata/filetypes/FileFormat.h"

#include "metadata/attributes/CustomFileManager.h"
#include "metadata/extraction/ExifToolHelper.h"
#include "metadata/extraction/ModernExifExtracation.h"
#include "metadata/filetypes/FileExtensionHelper.h"
#include "metadata/readers/AVKitHelper.h"
#include "metadata/readers/ImageIOHelper.h"
#include "metadata/store/MetadataStorage.h"
#include "platform/Resources.h"

#include "support/MediaFixtures.h"
#include "support/TestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {

// The writer scripts' own answer for a file: "movie" or "photo".
QString writerKind(const QString &path)
{
    const QString module = resourcePath(QStringLiteral("scripts/WriterSupport.pm"));
    // An empty result stands for "could not be asked" and is distinct from both real answers, so
    // the caller can report it separately.
    if (module.isEmpty())
        return {};
    QByteArray out;
    // -I and -M load the module from its own folder. The path is handed over as an argument and
    // not pasted into the Perl text, so quotes or dollar signs in it have no effect. beginRequest
    // is called before the question.
    const int status = runProgram(
        QStringLiteral("perl"),
        {QStringLiteral("-I") + QFileInfo(module).absolutePath(), QStringLiteral("-MWriterSupport"), QStringLiteral("-e"),
         QStringLiteral("WriterSupport::beginRequest(); print WriterSupport::isMovie($ARGV[0]) ? 'movie' : 'photo'"),
         path},
        &out);
    return status == 0 ? QString::fromLatin1(out) : QString();
}

} // namespace

TEST(FileFormat, RowsAreSortedLowerCaseAndUnique)
{
    // An empty string sorts before any extension, so the first row passes. Each later row must be
    // strictly greater than the one before, which checks order and uniqueness in one go.
    QString previous;
    for (const FileFormat &format : fileFormats()) {
        const QString extension = QString::fromLatin1(format.extension);
        SCOPED_TRACE(extension.toStdString());
        EXPECT_FALSE(extension.isEmpty());
        EXPECT_EQ(extension, extension.toLower());
        EXPECT_LT(previous, extension);
        previous = extension;
        // Compares addresses: the lookup must ignore case and return the table's own row, not an
        // equal copy.
        EXPECT_EQ(fileFormat(extension.toUpper()), &format);
        // The folder name contains a dot too, so only the last part of the path may decide.
        EXPECT_EQ(fileFormatOfPath(QStringLiteral("/a.b/name.") + extension), &format);
    }
    // An unknown extension and a name without one both give a null pointer, which callers have to
    // check before use.
    EXPECT_EQ(fileFormat(QStringLiteral("txt")), nullptr);
    EXPECT_EQ(fileFormatOfPath(QStringLiteral("/a.jpg/name")), nullptr);
}

// What the writer does with a file depends on whether it takes it for a movie; the table must say the same.
TEST(FileFormat, EveryMediaFixtureHasTheKindTheWriterGivesIt)
{
    for (const MediaFixture &fixture : mediaFixtures()) {
        SCOPED_TRACE(fixture.name);
        const QString path = fixturePath(QString::fromLatin1(fixture.name));
        ASSERT_FALSE(path.isEmpty());
        const FileFormat *format = fileFormatOfPath(path);
        ASSERT_NE(format, nullptr);
        const QString writer = writerKind(path);
        ASSERT_FALSE(writer.isEmpty()) << "the writer scripts could not be asked";
        EXPECT_EQ(format->kind == FormatKind::movie ? QStringLiteral("movie") : QStringLiteral("photo"), writer);
        // The fixture carries its own flag as a third opinion, so the table and the scripts cannot
        // both be wrong in the same way unnoticed.
        EXPECT_EQ(format->kind == FormatKind::movie, fixture.isMovie);
    }
}

// The current embedded dates are read from the extraction: a format whose dates or tags are written but
// never extracted would show no date, and its dates could not be adjusted.
TEST(FileFormat, EveryWrittenFormatIsExtracted)
{
    for (const FileFormat &format : fileFormats()) {
        // Works in one direction only: a format may well be extracted without ever being written.
        if (format.isWritten()) {
            EXPECT_TRUE(format.readBy(extractionReader)) << format.extension;
        }
    }
}

// A row is the only change a new format needs: every list and every reader's `supports` answers from it.
TEST(FileFormat, EveryRowReachesEveryListItBelongsTo)
{
    TempDir dir; // names in it do not exist: they count as files
    const FileExtensionHelper &types = FileExtensionHelper::shared();
    const ImageIOHelper &images = ImageIOHelper::shared();
    const AVKitHelper &movies = AVKitHelper::shared();
    // Built without an extraction or a store, which is enough for questions about formats; no file
    // is read here.
    const ExifToolHelper extraction;
    for (const FileFormat &format : fileFormats()) {
        const QString extension = QString::fromLatin1(format.extension);
        SCOPED_TRACE(extension.toStdString());
        // The table's extensions are lower case, so the upper-case name also checks that the path
        // questions ignore case.
        const QString path = dir.filePath(QStringLiteral("Name.") + extension.toUpper());
        const bool image = format.readBy(imageReader), movie = format.readBy(movieReader);
        const bool extracted = format.readBy(extractionReader);
        EXPECT_EQ(images.supports(path), image);
        EXPECT_EQ(images.supportedFileTypes().contains(extension), image);
        EXPECT_EQ(movies.supports(path), movie);
        EXPECT_EQ(movies.supportedFileExtensions().contains(extension), movie);
        EXPECT_EQ(extraction.fileFormatSupported(extension), extracted);
        // This list is in upper case, unlike the others, hence the conversion before the lookup.
        EXPECT_EQ(extraction.supportedFileFormats().contains(extension.toUpper()), extracted);

        // Three separate flags, because a format may have its movie dates written without taking
        // movie tags, or the other way round. The path questions below are combinations of them.
        const bool exif = format.has(exifWritten), quickTime = format.has(quickTimeWritten);
        const bool movieTags = format.has(movieTagsWritten);
        EXPECT_EQ(types.tier1ExifTagsWritingCompatibleFormatExtensions.contains(extension), exif);
        EXPECT_EQ(types.movieContentCreationWritingCompatibleFormatExtensions.contains(extension), quickTime);
        EXPECT_EQ(types.movieTagsWritingCompatibleFormatExtensions.contains(extension), movieTags);
        EXPECT_EQ(types.imageContentCreationReadOnlyCompatibleFormatExtensions.contains(extension),
                  format.has(photoDatesReadOnly));
        EXPECT_EQ(types.movieContentCreationReadOnlyCompatibleFormatExtensions.contains(extension),
                  format.has(movieDatesReadOnly));
        EXPECT_EQ(types.strippingCompatibleFormatsExtensions.contains(extension), format.has(stripped));

        EXPECT_EQ(types.isMovieContentCreationWritingCompatibleFormatExtensions(path), quickTime);
        // Being able to write a date implies reading it. A format with only movieDatesReadOnly
        // therefore answers yes here and no to the writing question just above.
        EXPECT_EQ(types.isMovieContentCreationReadingCompatibleFormatExtensions(path),
                  quickTime || format.has(movieDatesReadOnly));
        EXPECT_EQ(types.isExifTimestampWritingCompatibleFormat(path), exif || quickTime);
        EXPECT_EQ(types.isExifTimestampReadingCompatibleFormat(path),
                  exif || quickTime || format.has(photoDatesReadOnly) || format.has(movieDatesReadOnly));
        // Tags can be written as EXIF or as movie tags, and either one is enough. quickTimeWritten
        // alone is not, as it concerns dates.
        EXPECT_EQ(types.isExifTagWritingCompatibleFormat(path), exif || movieTags);
        EXPECT_EQ(types.isMetadataStrippingCompatibleFormat(path), format.has(stripped));
    }
}

// Canon and Fujifilm cameras name their HEIF pictures .HIF; some programs save JPEGs as .jfif. Their
// dates are written, so they must be read too.
TEST(FileFormat, DatesOfOtherwiseNamedPicturesAreRead)
{
    TempDir dir;
    MetadataStorage storage;
    // Each object keeps pointers to the ones above it, so the order of these declarations matters:
    // they are destroyed in reverse, the store after its users.
    ModernExifExtracation extraction{{}, &storage};
    ExifToolHelper helper{&extraction, &storage};
    CustomFileManager manager{&helper, &storage};
    const struct {
        const char *fixture;
        const char *as;
    } rows[] = {{"photo.jpg", "photo.jfif"}, {"photo.heic", "photo.hif"}, {"photo.heic", "photo.hiff"}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.as);
        const QString original = fixturePath(QString::fromLatin1(row.fixture));
        // The content is a copy of the fixture and only the name changes, so a different date
        // could only come from how the extension is treated.
        const QString renamed = copyFixture(QString::fromLatin1(row.fixture), dir, QString::fromLatin1(row.as));
        ASSERT_FALSE(original.isEmpty());
        ASSERT_FALSE(renamed.isEmpty());
        const Date expected = manager.fileDateTimeOriginal(original);
        // A distant past date stands for "no date". Without this check, two files that both gave
        // nothing would compare equal and the test would pass.
        ASSERT_FALSE(expected.isDistantPast());
        EXPECT_EQ(manager.fileDateTimeOriginal(renamed), expected);
    }
}
