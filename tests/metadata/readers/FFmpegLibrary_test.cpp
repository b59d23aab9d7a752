#include "ReaderFixtures.h"

#include "metadata/readers/AVKitHelper.h"
#include "metadata/readers/FFmpegLibrary.h"
#include "metadata/readers/MediaFacts.h"
#include "metadata/writers/EmbeddedRewrite.h"
#include "support/QtTestHelpers.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>

using namespace varnelle;
using namespace varnelle::test;

namespace {

// The FFmpeg libraries mapped into this process, by file name.
QStringList mappedFFmpegLibraries()
{
    return mappedLibrariesStartingWith({QStringLiteral("libav"), QStringLiteral("libsw")});
}

} // namespace

// Nothing of FFmpeg is linked: the libraries come into the process with the first movie read, and stay.
// (Each test runs in its own process under ctest; run together, an earlier test may have loaded them.)
TEST(FFmpegLibrary, LoadedAtTheFirstMovieOnly)
{
    const QString movie = ReaderFixtures::shared().mp4(); // made by the ffmpeg program, not in this process
    if (FFmpegLibrary::loadTried())
        GTEST_SKIP() << "FFmpeg was loaded by an earlier test of this process";
    EXPECT_EQ(mappedFFmpegLibraries(), QStringList());
    QString problem;
    const std::optional<MediaFacts> facts = readMediaFacts(movie, false, &problem);
    ASSERT_TRUE(facts) << problem.toStdString();
    EXPECT_TRUE(problem.isEmpty());
    EXPECT_FALSE(facts->streams.isEmpty());
    const QStringList mapped = mappedFFmpegLibraries();
    for (const QString &soname : {FFmpegSonames::compiledAgainst().avformat, FFmpegSonames::compiledAgainst().avcodec,
                                  FFmpegSonames::compiledAgainst().swscale})
        EXPECT_TRUE(std::any_of(mapped.begin(), mapped.end(), [&](const QString &file) { return file.startsWith(soname); }))
            << soname.toStdString() << " not in " << mapped.join(u' ').toStdString();
}

// A library that is not there, or one that lacks a function, is named in the reason.
TEST(FFmpegLibrary, AMissingLibraryOrFunctionIsNamed)
{
    QString problem;
    FFmpegSonames names = FFmpegSonames::compiledAgainst();
    ASSERT_TRUE(FFmpegLibrary::load(names, &problem)) << problem.toStdString();

    names.avformat = QStringLiteral("libavformat.so.999");
    EXPECT_FALSE(FFmpegLibrary::load(names, &problem));
    EXPECT_TRUE(problem.contains(QStringLiteral("libavformat.so.999"))) << problem.toStdString();

    // The C library opens fine but holds none of FFmpeg's functions.
    names = FFmpegSonames::compiledAgainst();
    names.swscale = QStringLiteral("libc.so.6");
    EXPECT_FALSE(FFmpegLibrary::load(names, &problem));
    EXPECT_TRUE(problem.contains(QStringLiteral("sws_getContext"))) << problem.toStdString();
}

// Without FFmpeg, a movie's reading fails with a reason that names the file (the reader logs it), and a
// rewritten movie is not let through unchecked; pictures are rewritten as before.
TEST(FFmpegLibrary, WithoutTheLibrariesMoviesReportTheFileAndPicturesStillWork)
{
    const ReaderFixtures &fixtures = ReaderFixtures::shared();
    FFmpegSonames missing = FFmpegSonames::compiledAgainst();
    missing.avcodec = QStringLiteral("libavcodec.so.999");
    if (!FFmpegLibrary::useSonamesForTesting(missing))
        GTEST_SKIP() << "FFmpeg was loaded by an earlier test of this process";

    QString problem;
    EXPECT_FALSE(readMediaFacts(fixtures.mp4(), false, &problem));
    EXPECT_TRUE(problem.contains(fixtures.mp4())) << problem.toStdString();
    EXPECT_TRUE(problem.contains(QStringLiteral("libavcodec.so.999"))) << problem.toStdString();

    LogCapture log;
    EXPECT_TRUE(AVKitHelper::shared().valuesFor(fixtures.mov()).empty());
    const QStringList lines = log.linesStartingWith(QStringLiteral("\"") + fixtures.mov());
    ASSERT_EQ(lines.size(), 1) << log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(lines.first().contains(QStringLiteral("libavcodec.so.999")));

    QString refused;
    EXPECT_FALSE(EmbeddedRewrite::stillOpens(fixtures.mp4(), fixtures.mp4(), &refused));
    EXPECT_TRUE(refused.contains(fixtures.mp4())) << refused.toStdString();
    refused.clear();
    EXPECT_TRUE(EmbeddedRewrite::stillOpens(fixtures.jpeg(), fixtures.jpeg(), &refused)) << refused.toStdString();
}
