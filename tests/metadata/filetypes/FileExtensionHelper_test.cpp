/*
 * Checks that the extension lists and the yes-or-no questions of FileExtensionHelper agree with
 * the format table. The first test takes the order of rows from fileFormats() and holds each list
 * against it, then checks that the list of written dates is the union of two others. The second
 * asks the six questions about real files, a folder and a missing path, all inside a temporary
 * folder.
 */
#include "metadata/filetypes/FileExtensionHelper.h"

#include "metadata/filetypes/FileFormat.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

using namespace varnelle;

// Each list is a column of the format table (which rows land in which list is FileFormat_test's): in the
// table's order, each extension once, and the dates written are those of the EXIF and the movie lists.
TEST(FileExtensionHelper, ListsAreColumnsOfTheFormatTable)
{
    const FileExtensionHelper &types = FileExtensionHelper::shared();
    QStringList tableOrder;
    for (const FileFormat &format : fileFormats())
        tableOrder << QString::fromLatin1(format.extension);
    const struct {
        const char *name;
        const QStringList &list;
    } columns[] = {
        {"image dates read only", types.imageContentCreationReadOnlyCompatibleFormatExtensions},
        {"movie dates read only", types.movieContentCreationReadOnlyCompatibleFormatExtensions},
        {"movie dates written", types.movieContentCreationWritingCompatibleFormatExtensions},
        {"stripped", types.strippingCompatibleFormatsExtensions},
        {"movie tags written", types.movieTagsWritingCompatibleFormatExtensions},
        {"EXIF written", types.tier1ExifTagsWritingCompatibleFormatExtensions},
    };
    for (const auto &column : columns) {
        SCOPED_TRACE(column.name);
        EXPECT_FALSE(column.list.isEmpty());
        // Starts below the first row, so an extension in row 0 passes. The strict comparison then
        // rejects a repeated extension and one out of order; one that is absent from the table has
        // index -1 and fails as well.
        qsizetype previous = -1;
        for (const QString &extension : column.list) {
            const qsizetype row = tableOrder.indexOf(extension);
            EXPECT_GT(row, previous) << extension.toStdString() << " is out of the table's order or repeated";
            previous = row;
        }
    }
    // A format whose dates are written both ways (Canon's CRM movies) is listed once.
    const QStringList &written = types.contentCreationDateWritingCompatibleFormatExtensions;
    // A set drops duplicates, so equal sizes mean that no extension occurs twice.
    EXPECT_EQ(QSet<QString>(written.cbegin(), written.cend()).size(), written.size()) << "an extension listed twice";
    // Goes through the whole table and not just the list, so an extension missing from the union
    // is noticed as well as one too many.
    for (const QString &extension : tableOrder) {
        SCOPED_TRACE(extension.toStdString());
        EXPECT_EQ(written.contains(extension),
                  types.tier1ExifTagsWritingCompatibleFormatExtensions.contains(extension) ||
                      types.movieContentCreationWritingCompatibleFormatExtensions.contains(extension));
    }
}

TEST(FileExtensionHelper, AnswersByExtensionAndNeverForFolders)
{
    test::TempDir dir;
    const FileExtensionHelper &types = FileExtensionHelper::shared();
    // The files stay empty, so the answers can only come from the name. Upper-case extensions are
    // included because the table holds lower-case ones.
    for (const char *name : {"IMG_1.JPG", "clip.MOV", "clip.avi", "scan.xcf", "video.3gp", "archive.tar.gz", "README"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Has the extension of a writable picture but is a folder, so each of its answers has to be
    // no.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Photos.jpg")));

    // movie reading, movie writing, tag writing, timestamp reading, timestamp writing, stripping
    const struct {
        const char *name;
        // The order of the flags must match the six calls below. For clip.avi the movie dates can
        // be read but not written, so only the first and fourth are true; video.3gp differs from
        // clip.MOV in tag writing alone. The missing .png is answered like a file, because only an
        // existing folder is ruled out.
        bool expected[6];
    } rows[] = {
        {"IMG_1.JPG", {false, false, true, true, true, true}},
        {"clip.MOV", {true, true, true, true, true, true}},
        {"clip.avi", {true, false, false, true, false, false}},
        {"scan.xcf", {false, false, false, true, false, false}},
        {"video.3gp", {true, true, false, true, true, true}},
        {"archive.tar.gz", {false, false, false, false, false, false}},
        {"README", {false, false, false, false, false, false}},
        {"Photos.jpg", {false, false, false, false, false, false}},
        {"missing-new.png", {false, false, true, true, true, true}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = dir.filePath(QString::fromLatin1(row.name));
        EXPECT_EQ(types.isMovieContentCreationReadingCompatibleFormatExtensions(path), row.expected[0]);
        EXPECT_EQ(types.isMovieContentCreationWritingCompatibleFormatExtensions(path), row.expected[1]);
        EXPECT_EQ(types.isExifTagWritingCompatibleFormat(path), row.expected[2]);
        EXPECT_EQ(types.isExifTimestampReadingCompatibleFormat(path), row.expected[3]);
        EXPECT_EQ(types.isExifTimestampWritingCompatibleFormat(path), row.expected[4]);
        EXPECT_EQ(types.isMetadataStrippingCompatibleFormat(path), row.expected[5]);
    }
    // A dot in a folder name is not an extension of the file inside it.
    EXPECT_EQ(FileExtensionHelper::lowerCaseExtension(QStringLiteral("/a.jpg/b")), QString());
}
