#include "metadata/filetypes/FileExtensionHelper.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace varnelle;

TEST(FileExtensionHelper, ListsHaveTheirSizes)
{
    const FileExtensionHelper &types = FileExtensionHelper::shared();
    EXPECT_EQ(types.imageContentCreationReadOnlyCompatibleFormatExtensions.size(), 13);
    EXPECT_EQ(types.movieContentCreationReadOnlyCompatibleFormatExtensions.size(), 12);
    EXPECT_EQ(types.movieContentCreationWritingCompatibleFormatExtensions.size(), 17);
    EXPECT_EQ(types.strippingCompatibleFormatsExtensions.size(), 16);
    EXPECT_EQ(types.movieTagsWritingCompatibleFormatExtensions.size(), 16);
    EXPECT_EQ(types.tier1ExifTagsWritingCompatibleFormatExtensions.size(), 49);
    EXPECT_EQ(types.contentCreationDateWritingCompatibleFormatExtensions.size(), 66);
}

TEST(FileExtensionHelper, AnswersByExtensionAndNeverForFolders)
{
    test::TempDir dir;
    const FileExtensionHelper &types = FileExtensionHelper::shared();
    for (const char *name : {"IMG_1.JPG", "clip.MOV", "clip.avi", "scan.xcf", "video.3gp", "archive.tar.gz", "README"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Photos.jpg")));

    // movie reading, movie writing, tag writing, timestamp reading, timestamp writing, stripping
    const struct {
        const char *name;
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
