/*
 * Feeds damaged, random, empty and cut-off bytes to the image, movie and index readers and checks
 * that they return and file nothing the bytes cannot support. Intact fixtures are read into
 * memory, copies of them are corrupted there, and the results are written to a temporary directory
 * because the file readers take a path. Another test hands bytes straight to the in-memory
 * parsers, and the last puts named pipes where files would be. Where the outcome depends on how
 * much survived the damage, returning at all is the whole check.
 */
#include "ReaderFixtures.h"

#include "metadata/readers/AVKitHelper.h"
#include "metadata/readers/ImageIOHelper.h"
#include "metadata/readers/ImageFacts.h"
#include "metadata/readers/MediaFacts.h"
#include "metadata/readers/SpotlightHelper.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QRandomGenerator>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    // EXPECT and not ASSERT, since ASSERT returns without a value and compiles only in void
    // functions. After a failed open the caller goes on with an empty array.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

void write(const QString &path, const QByteArray &bytes)
{
    // The destructor closes and flushes the file, so the bytes are on disk before the caller gives
    // the path to a reader.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray randomBytes(int size, quint32 seed)
{
    // The same seed gives the same bytes on each run, so a failing row can be repeated.
    QRandomGenerator generator(seed);
    QByteArray bytes(size, '\0');
    for (char &c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

// The EXIF block of a JPEG with its first IFD offset pointed far outside the file.
QByteArray withBrokenIfdOffset(QByteArray jpeg)
{
    const qsizetype exif = jpeg.indexOf("Exif\0\0");
    if (exif < 0)
        return jpeg;
    const qsizetype tiff = exif + 6;
    const bool little = jpeg.mid(tiff, 2) == "II";
    // Both byte orders spell 0x7FFFFFF0, about 2 GB, and the four bytes replace the offset that
    // follows the order mark and the magic number.
    const QByteArray offset = little ? QByteArray("\xF0\xFF\xFF\x7F", 4) : QByteArray("\x7F\xFF\xFF\xF0", 4);
    jpeg.replace(tiff + 4, 4, offset);
    return jpeg;
}

// Every entry of the EXIF IFD0 pointing its value outside the block.
QByteArray withBrokenValueOffsets(QByteArray jpeg)
{
    const qsizetype exif = jpeg.indexOf("Exif\0\0");
    if (exif < 0)
        return jpeg;
    const qsizetype tiff = exif + 6;
    const bool little = jpeg.mid(tiff, 2) == "II";
    const auto read16 = [&](qsizetype at) {
        return little ? (quint8(jpeg[at]) | (quint8(jpeg[at + 1]) << 8)) : ((quint8(jpeg[at]) << 8) | quint8(jpeg[at + 1]));
    };
    const auto read32 = [&](qsizetype at) {
        return little ? quint32(read16(at)) | (quint32(read16(at + 2)) << 16) : (quint32(read16(at)) << 16) | quint32(read16(at + 2));
    };
    // IFD offsets count from the TIFF header, not from the start of the JPEG, hence the added
    // base.
    const qsizetype ifd = tiff + read32(tiff + 4);
    const int count = read16(ifd);
    // Entries are 12 bytes after a 2-byte count, with the value or its offset in the last four:
    // entry 0 has it at ifd + 10. The size check stops a wrong count from running past the array.
    // Values short enough to sit in the entry itself are overwritten too.
    for (int i = 0; i < count && ifd + 2 + i * 12 + 12 <= jpeg.size(); ++i)
        jpeg.replace(ifd + 2 + i * 12 + 8, 4, QByteArray("\x7F\xFF\xFF\x00", 4));
    return jpeg;
}

} // namespace

// Damaged, truncated, empty and random files: no reader crashes or waits, and none files made-up values.
TEST(DamagedFiles, readersStayCalm)
{
    const ReaderFixtures &f = ReaderFixtures::shared();
    TempDir dir;
    const QByteArray jpeg = contentsOf(f.jpeg());
    const QByteArray mp4 = contentsOf(f.mp4());
    const QByteArray mp3 = contentsOf(f.mp3());
    const QByteArray heic = contentsOf(f.heic());
    struct Row {
        const char *name;
        const char *fileName;
        QByteArray bytes;
        bool expectNothing;
    };
    // The HEIC literal is split after \x18 because the f of ftyp would otherwise be read as
    // another hex digit. Its size field says 24 bytes, so the box takes in the first 12 random
    // ones.
    const std::vector<Row> rows = {
        {"empty jpeg", "empty.jpg", QByteArray(), true},
        {"empty movie", "empty.mov", QByteArray(), true},
        {"random jpeg", "random.jpg", randomBytes(4096, 1), true},
        {"random movie", "random.mp4", randomBytes(65536, 2), true},
        {"random mp3", "random.mp3", randomBytes(8192, 3), false},
        {"random heic", "random.heic", QByteArray("\0\0\0\x18" "ftypheic", 12) + randomBytes(2048, 4), true},
        {"jpeg cut in its header", "cut.jpg", jpeg.left(40), true},
        {"jpeg cut in half", "half.jpg", jpeg.left(jpeg.size() / 2), false},
        {"broken IFD offset", "ifd.jpg", withBrokenIfdOffset(jpeg), false},
        {"broken value offsets", "values.jpg", withBrokenValueOffsets(jpeg), false},
        {"movie cut short", "cut.mp4", mp4.left(100), false},
        {"movie cut in half", "half.mp4", mp4.left(mp4.size() / 2), false},
        {"mp3 cut in its tag", "cut.mp3", mp3.left(20), false},
        {"heic cut short", "cut.heic", heic.left(heic.size() / 3), false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = dir.filePath(QString::fromLatin1(row.fileName));
        write(path, row.bytes);
        const auto image = ImageIOHelper::shared().valuesFor(path);
        const auto media = AVKitHelper::shared().valuesFor(path);
        const auto index = valueMap(SpotlightHelper::shared().valuesFor(path));
        if (row.expectNothing) {
            EXPECT_TRUE(image.empty());
            EXPECT_TRUE(media.empty());
            // The index map need not be empty, it must only lack the facts that come from inside a
            // picture or movie.
            EXPECT_FALSE(index.contains(QStringLiteral("pixelwidth")));
            EXPECT_FALSE(index.contains(QStringLiteral("duration")));
        }
    }
    // A movie under a picture's name is not handed to the image library's movie readers.
    const QString movie = dir.filePath(QStringLiteral("movie.jpg"));
    write(movie, mp4);
    EXPECT_TRUE(ImageIOHelper::shared().valuesFor(movie).empty());
    EXPECT_FALSE(readImageFacts(mp4));
    // A broken IFD offset leaves no EXIF values behind.
    const auto broken = valueMap(ImageIOHelper::shared().valuesFor(dir.filePath(QStringLiteral("ifd.jpg"))));
    EXPECT_FALSE(broken.contains(QStringLiteral("exif_f_number")));
    EXPECT_FALSE(broken.contains(QStringLiteral("tiff_make")));
}

TEST(DamagedFiles, bytesInMemory)
{
    const QByteArray heic = contentsOf(ReaderFixtures::shared().heic());
    // Every prefix of a HEIC file: the box walker never reads outside the data.
    for (qsizetype length = 0; length <= heic.size(); length += 7)
        readImageFacts(heic.left(length));
    for (quint32 seed = 10; seed < 40; ++seed) {
        // Sizes run from 371 bytes at seed 10 to 1444 at seed 39.
        const QByteArray bytes = randomBytes(int(1 + seed * 37), seed);
        readImageFacts(bytes);
        readMediaFacts(bytes, QStringLiteral("x.mp4"), true);
    }
    SUCCEED();
}

// A pipe named like a picture or a movie is not opened, so no reader waits for data that never comes.
TEST(DamagedFiles, pipesAreNotRead)
{
    TempDir dir;
    for (const char *name : {"pipe.jpg", "pipe.mp3"}) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        // Opening a pipe for reading blocks until a writer appears, and none does here, so a
        // reader that opened it would hang the test.
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        EXPECT_TRUE(ImageIOHelper::shared().valuesFor(path).empty());
        EXPECT_TRUE(AVKitHelper::shared().valuesFor(path).empty());
        EXPECT_FALSE(valueMap(SpotlightHelper::shared().valuesFor(path)).contains(QStringLiteral("pixelwidth")));
    }
}
