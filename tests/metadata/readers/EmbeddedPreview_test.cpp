/*
 * Checks that the preview read from a picture equals the thumbnail ExifTool extracts, and that
 * files without one give an empty result. The inputs are built on the spot with convert, exiftool
 * and heif-enc, one step feeding the next, so their order matters.
 */
#include "metadata/readers/ImageFacts.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {

QByteArray exiftoolThumbnail(const QString &path)
{
    // If the program fails, the text "failed" stands in for its output, so the failure cannot pass
    // for an absent thumbnail.
    return runWithBytes({"exiftool", "-b", "-ThumbnailImage", QFile::encodeName(path)}).value_or(QByteArray("failed"));
}

// The preview is exactly the bytes ExifTool extracts as the file's EXIF thumbnail.
TEST(EmbeddedPreview, IsTheExifThumbnailByteForByteAndAbsentWhereThereIsNone)
{
    // Only heif-enc may be absent; a failing convert or exiftool fails the test.
    if (QStandardPaths::findExecutable(QStringLiteral("heif-enc")).isEmpty()) {
        GTEST_SKIP() << "heif-enc is not installed";
    }
    TempDir dir;
    const QString thumbnail = dir.filePath(QStringLiteral("thumbnail.jpg"));
    const QString plain = dir.filePath(QStringLiteral("no-thumbnail.jpg"));
    const QString withThumbnail = dir.filePath(QStringLiteral("with-thumbnail.jpg"));
    const QString plainHeic = dir.filePath(QStringLiteral("no-thumbnail.heic"));
    const QString heic = dir.filePath(QStringLiteral("with-thumbnail.heic"));
    const QString empty = dir.filePath(QStringLiteral("empty.heic"));
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    ASSERT_TRUE(runChecked(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("160x120"),
                                                 QStringLiteral("xc:green"), thumbnail}));
    ASSERT_TRUE(runChecked(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("320x240"),
                                                 QStringLiteral("gradient:red-blue"), plain}));
    // Both JPEGs share the same picture, so the embedded thumbnail is what sets them apart.
    ASSERT_TRUE(QFile::copy(plain, withThumbnail));
    ASSERT_TRUE(runChecked(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                                  QStringLiteral("-ThumbnailImage<=") + thumbnail, withThumbnail}));
    ASSERT_TRUE(runChecked(QStringLiteral("heif-enc"), {QStringLiteral("-q"), QStringLiteral("50"), plain,
                                                  QStringLiteral("-o"), plainHeic}));
    ASSERT_TRUE(runChecked(QStringLiteral("heif-enc"), {QStringLiteral("-q"), QStringLiteral("50"), withThumbnail,
                                                  QStringLiteral("-o"), heic}));
    // Opening for writing creates the file, and the temporary object closes it at the end of the
    // statement with nothing written.
    QFile(empty).open(QIODevice::WriteOnly);
    {
        // The inner block closes the file, and so flushes the text, before it is read.
        QFile notes(text);
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("no picture here\n");
    }

    const QByteArray expected = exiftoolThumbnail(withThumbnail);
    // A JPEG begins with these two bytes. Without this check an empty extraction would make the
    // thumbnail rows expect nothing.
    ASSERT_TRUE(expected.startsWith("\xff\xd8"));
    struct Row {
        const char *name;
        QString path;
        QByteArray preview;
    } const rows[] = {
        {"JPEG with a thumbnail", withThumbnail, expected},
        {"HEIC with a thumbnail", heic, exiftoolThumbnail(heic)},
        {"JPEG without", plain, {}},
        {"HEIC without", plainHeic, {}},
        {"empty file named HEIC", empty, {}},
        {"text file", text, {}},
        {"missing file", dir.filePath(QStringLiteral("missing.jpg")), {}},
    };
    // Row 1 is the HEIC with a thumbnail, so keep the row order. This proves heif-enc carried the
    // EXIF thumbnail over unchanged.
    EXPECT_EQ(rows[1].preview, expected);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(readEmbeddedPreview(row.path), row.preview);
    }
}

} // namespace
