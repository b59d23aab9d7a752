/*
 * Checks how a file becomes a small picture, from the decoder through the view that shows it to
 * the enlarged pop-over. The decoder is called directly and gives a null image when it finds
 * nothing to show. The view moves from outline to icon at once and to the thumbnail later, as work
 * from a shared thread pool arrives through the event loop, so the tests spin events until the
 * state changes. Expected sizes come from fitting the source into a box with its proportions kept
 * and fractions cut off.
 */
#include "InfoPaneFixtures.h"

#include "views/infopane/FilePreview.h"
#include "views/infopane/PopOverPreviewViewController.h"
#include "views/infopane/ThumbnailDecoder.h"

#include "support/QtTestHelpers.h"

#include <QDir>
#include <QImageReader>
#include <QStandardPaths>
#include <QMainWindow>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {

int threadCount()
{
    // Linux keeps one directory per thread of the process here, so counting the entries counts the
    // threads, the main one included.
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// ThreadSanitizer starts a background thread of its own at the first thread a program creates.
#if defined(__SANITIZE_THREAD__)
constexpr int sanitizerOwnThreads = 1;
#else
constexpr int sanitizerOwnThreads = 0;
#endif

bool poolIdle()
{
    return FilePreview::thumbnailPool().activeThreadCount() == 0;
}

TEST(ThumbnailDecoderTest, ContentFilesGiveAPictureAndTrapsGiveNone)
{
    TempDir dir;
    const QString png = dir.filePath(QStringLiteral("picture.png"));
    ASSERT_TRUE(testPicture(400, 100).save(png, "PNG"));
    const QString damaged = dir.filePath(QStringLiteral("damaged.jpg"));
    // The length is given because the literal contains zero bytes, at the first of which a plain C
    // string would end. Filler follows where image data should be.
    ASSERT_TRUE(writeFile(damaged, QByteArray("\xff\xd8\xff\xe0\x00\x10JFIF\x00", 11) + QByteArray(300, '\x5a')));
    const QString empty = dir.filePath(QStringLiteral("empty.jpg"));
    ASSERT_TRUE(writeFile(empty, {}));
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    ASSERT_TRUE(writeFile(text, "plain words\n"));
    // A movie named like a picture, and a picture named like a movie: the content decides.
    const QString movie = makePatternMovie(dir, QStringLiteral("clip.mp4"));
    ASSERT_FALSE(movie.isEmpty()) << "ffmpeg could not make the movie";

    struct Row {
        const char *name;
        QString path;
        // Sizes for a 98 by 98 box: 400 × 100 is scaled by 98/400, which makes the height 24.5
        // and, cut off, 24. A 4:3 source gives 73.5 and so 73.
        QSize expected; // empty: no picture
    } const rows[] = {
        {"JPEG with EXIF", makeExifJpeg(dir), QSize(98, 73)},
        {"PNG, wide", png, QSize(98, 24)},
        {"MP4 first frame", movie, QSize(98, 73)},
        {"damaged JPEG", damaged, {}},
        {"empty file", empty, {}},
        {"text file", text, {}},
        {"PNG claiming 100,000 x 100,000", makePngBomb(dir), {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_FALSE(row.path.isEmpty());
        // The same call serves pictures, movies and traps. Failure is reported as a null image,
        // not as an error.
        const QImage image = ThumbnailDecoder::thumbnail(row.path, QSize(98, 98));
        if (row.expected.isEmpty()) {
            EXPECT_TRUE(image.isNull()) << image.width() << "x" << image.height();
        }
        else
            EXPECT_EQ(image.size(), row.expected);
    }
}

// heif-enc keeps the EXIF block of its JPEG source, thumbnail included. The thumbnail is plain green and
// the main picture is not, so the colour tells which of the two was shown.
TEST(ThumbnailDecoderTest, HeicWithoutAnImagePluginShowsItsEmbeddedThumbnail)
{
    if (QStandardPaths::findExecutable(QStringLiteral("heif-enc")).isEmpty()) {
        GTEST_SKIP() << "heif-enc is not installed";
    }
    TempDir dir;
    const QString source = dir.filePath(QStringLiteral("source.jpg"));
    ASSERT_TRUE(testPicture(320, 240).save(source, "JPEG"));
    const QString green = dir.filePath(QStringLiteral("green.jpg"));
    QImage greenPicture(160, 120, QImage::Format_RGB32);
    greenPicture.fill(QColor(0, 160, 0));
    ASSERT_TRUE(greenPicture.save(green, "JPEG"));
    // Encoded before exiftool runs, because -overwrite_original changes the source in place. Made
    // later, this file would carry the thumbnail too.
    const QString plainHeic = dir.filePath(QStringLiteral("no-thumbnail.heic"));
    ASSERT_EQ(runProgram(QStringLiteral("heif-enc"), {QStringLiteral("-q"), QStringLiteral("60"), source,
                                                      QStringLiteral("-o"), plainHeic}), 0);
    ASSERT_EQ(runProgram(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                                      QStringLiteral("-ThumbnailImage<=") + green, source}), 0);
    const QString heic = dir.filePath(QStringLiteral("with-thumbnail.heic"));
    ASSERT_EQ(runProgram(QStringLiteral("heif-enc"), {QStringLiteral("-q"), QStringLiteral("60"), source,
                                                      QStringLiteral("-o"), heic}), 0);

    const QImage picture = ThumbnailDecoder::thumbnail(heic, QSize(98, 98));
    ASSERT_FALSE(picture.isNull());
    // The size cannot tell the two apart: the 320 × 240 picture and the 160 × 120 thumbnail both
    // fit as 98 × 73. That is why the colour is examined below.
    EXPECT_EQ(picture.size(), QSize(98, 73));
    // With a HEIC plugin Qt can read the main picture itself, so the checks on the embedded
    // thumbnail would not hold.
    if (!QImageReader::supportedImageFormats().contains("heic")) {
        const QColor centre = picture.pixelColor(picture.width() / 2, picture.height() / 2);
        // The fill was red 0 and green 160. The limits leave room for what JPEG compression and
        // scaling change.
        EXPECT_LT(centre.red(), 40);
        EXPECT_GT(centre.green(), 120);
        // Without a thumbnail inside, the caller keeps the icon.
        EXPECT_TRUE(ThumbnailDecoder::thumbnail(plainHeic, QSize(98, 98)).isNull());
    }
}

TEST(ThumbnailDecoderTest, MovieFrameHasThePatternsColours)
{
    TempDir dir;
    const QString movie = makePatternMovie(dir, QStringLiteral("clip.mov"));
    ASSERT_FALSE(movie.isEmpty());
    const QImage frame = ThumbnailDecoder::movieThumbnail(movie, QSize(320, 240));
    ASSERT_EQ(frame.size(), QSize(320, 240));
    // ffmpeg's test pattern is colourful, not a blank or black frame.
    QSet<QRgb> colours;
    // Takes 40 samples along the middle row. The mask keeps the upper four bits of each channel,
    // so slight noise within a step of 16 does not count as another colour.
    for (int x = 0; x < frame.width(); x += 8)
        colours.insert(frame.pixel(x, frame.height() / 2) & 0xf0f0f0);
    EXPECT_GT(colours.size(), 4);
}

TEST(FilePreviewViewTest, ShowsOutlineThenIconThenThePicture)
{
    TempDir dir;
    const QString jpeg = makeExifJpeg(dir);
    ASSERT_FALSE(jpeg.isEmpty());
    FilePreviewView view;
    view.resize(100, 100);
    EXPECT_EQ(view.shows(), FilePreviewView::Shows::pageOutline);
    // The icon is there as soon as setPath returns; the thumbnail needs the event loop to run.
    view.setPath(jpeg);
    EXPECT_EQ(view.shows(), FilePreviewView::Shows::icon);
    ASSERT_TRUE(spinUntil([&] { return view.shows() == FilePreviewView::Shows::thumbnail; }));
    EXPECT_EQ(view.filePreviewForCurrentPath()->preview().size(), QSize(98, 73));
    // An empty path drops the picture at once, without waiting for events.
    view.setPath(QString());
    EXPECT_EQ(view.shows(), FilePreviewView::Shows::pageOutline);

    // Drawn: the picture's colours in the middle, nothing of it at the edges.
    view.setPath(jpeg);
    ASSERT_TRUE(spinUntil([&] { return view.shows() == FilePreviewView::Shows::thumbnail; }));
    const QImage drawn = view.grab().toImage();
    // Adds up the differences of the three channels, since compression and scaling keep the colour
    // from matching exactly.
    auto near = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 20;
    };
    const QColor yellow(230, 180, 40);
    EXPECT_TRUE(near(drawn.pixelColor(30, 40), yellow)) << "the picture's top-left quarter";
    // A picture 73 high in the middle of a view 100 high leaves about 13 rows free above it, so
    // row 5 lies outside.
    EXPECT_FALSE(near(drawn.pixelColor(50, 5), yellow)) << "above the picture";
}

TEST(FilePreviewViewTest, ManyQuickSelectionsUseThePoolAndShowTheLast)
{
    TempDir dir;
    QStringList paths;
    // Each file has its own width so that its thumbnail height identifies it: widths 1200 to 1600
    // at height 900 give 73, 67, 63, 58 and 55.
    for (int i = 0; i < 5; ++i) {
        const QString path = dir.filePath(QStringLiteral("p%1.png").arg(i));
        ASSERT_TRUE(testPicture(1200 + 100 * i, 900).save(path, "PNG"));
        paths << path;
    }
    // Decoding left over from earlier tests has to end first, or it would be counted against this
    // one.
    ASSERT_TRUE(spinUntil(poolIdle));
    const int threadsBefore = threadCount();
    FilePreviewView view;
    view.resize(100, 100);
    int arrivals = 0;
    QObject::connect(&view, &FilePreviewView::previewArrived, &view, [&] { ++arrivals; });
    int mostThreads = 0;
    // The loop does not process events between selections, so they follow each other faster than
    // results can be shown. The thread count is taken at every step because the peak matters, not
    // the final number.
    for (int i = 0; i < 100; ++i) {
        view.setPath(paths[i % paths.size()]);
        mostThreads = std::max(mostThreads, threadCount() - threadsBefore);
        EXPECT_LE(FilePreview::thumbnailPool().activeThreadCount(), FilePreview::maximumDecodingThreads);
    }
    // 99 % 5 = 4, so the last selection is the fifth file, p4.png.
    const QString last = paths[99 % paths.size()];
    // Waiting for the thumbnail alone is not enough: the pool must be idle too, so that no
    // decoding is left that could still report.
    ASSERT_TRUE(spinUntil([&] { return view.shows() == FilePreviewView::Shows::thumbnail && poolIdle(); }));
    // Delivers what the last workers may have queued, so that an unwanted arrival is counted
    // before the check for exactly one.
    QCoreApplication::processEvents();
    EXPECT_LE(mostThreads, FilePreview::maximumDecodingThreads + sanitizerOwnThreads);
    EXPECT_EQ(view.path(), last);
    EXPECT_EQ(view.filePreviewForCurrentPath()->path(), last);
    // 1200+100*4 = 1600 wide: 98 × 55; any other file would give another height.
    EXPECT_EQ(view.filePreviewForCurrentPath()->preview().size(), QSize(98, 55));
    // Only the selection that stayed was told about; the ones passed over never reached the view.
    EXPECT_EQ(arrivals, 1);
}

TEST(PopOverPreviewTest, OpensAtThePictureAtLeast640By400AndClosesOnAClick)
{
    TempDir dir;
    const QString jpeg = makeExifJpeg(dir);
    QMainWindow window;
    auto *picture = new InfoPaneFilePreviewView;
    window.setCentralWidget(picture);
    // Placed low on the screen so that there is room above the picture for a pop-over at least 400
    // high.
    window.setGeometry(200, 600, 300, 200);
    window.show();
    // The window has to be on screen before its position is used as the anchor.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_EQ(PopOverPreviewViewController::showPreviewPopOver(nullptr, picture, jpeg), nullptr);

    // The QPointer turns null when the pop-over is deleted, which the end of the test relies on.
    QPointer<PopOverPreviewViewController> popover = PopOverPreviewViewController::showPreviewPopOver(&window, picture, jpeg);
    ASSERT_TRUE(popover);
    EXPECT_TRUE(popover->isVisible());
    EXPECT_TRUE(popover->windowFlags() & Qt::Popup);
    EXPECT_GE(popover->imagePreview()->width(), 640);
    EXPECT_GE(popover->imagePreview()->height(), 400);
    // Against the picture: its bottom edge meets the picture's top (or its top the picture's bottom).
    const QRect anchor(picture->mapToGlobal(QPoint(0, 0)), picture->size());
    // QRect::bottom() is the last row inside, top + height - 1. With top 100 and height 400 it is
    // 499, hence the 1 added or taken off below to compare touching edges.
    const QRect shown = popover->frameGeometry();
    // (A window system may nudge it by a few points.)
    EXPECT_TRUE(std::abs(shown.bottom() + 1 - anchor.top()) <= 4 || std::abs(shown.top() - anchor.bottom() - 1) <= 4)
        << shown.top() << " " << shown.bottom() << " anchor " << anchor.top() << " " << anchor.bottom();
    EXPECT_EQ(popover->imagePreview()->path(), jpeg);
    ASSERT_TRUE(spinUntil([&] { return popover->imagePreview()->shows() == FilePreviewView::Shows::thumbnail; }));
    EXPECT_EQ(popover->imagePreview()->filePreviewForCurrentPath()->preview().size(), QSize(320, 240)) << "never enlarged";
    // The pointer hint belongs to the pane's picture, not the pop-over's.
    EXPECT_FALSE(popover->imagePreview()->testAttribute(Qt::WA_SetCursor));

    QTest::mouseClick(popover->imagePreview(), Qt::LeftButton);
    // Hiding would not be enough: the pointer is null once the pop-over has really been destroyed,
    // and that may take a turn of the event loop.
    EXPECT_TRUE(spinUntil([&] { return popover.isNull(); }));
}

} // namespace
