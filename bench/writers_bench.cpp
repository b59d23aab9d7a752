// Times one embedded-date write per file: our "set" script (one child per file), the same through the
// writer that also keeps the file's attributes, one exiftool process per file, and one exiftool process
// for all the files at once. All write the same change (DateTimeOriginal) to copies of the same files.
//
//   writers_bench [file-count=40]

#include "metadata/writers/ExifToolManager.h"
#include "platform/BuildSettings.h"
#include "platform/Resources.h"
#include "platform/process/ScriptRunner.h"

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

using namespace varnelle;
using varnelle::bench::run;

namespace {

// Gives each method under test its own untouched files, since a write changes the file it is
// given. The index is zero-padded to four digits and the suffix comes from the master, so stem
// "jpeg-script" and index 7 give "/jpeg-script-0007.jpg". Stems must differ within one folder,
// because QFile::copy does not replace an existing file.
QStringList makeCopies(const QString &folder, const QString &master, const QString &stem, int count)
{
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString path = folder + QStringLiteral("/%1-%2.%3").arg(stem).arg(i, 4, 10, QLatin1Char('0'))
                                          .arg(QFileInfo(master).suffix());
        QFile::copy(master, path);
        paths << path;
    }
    return paths;
}

// Milliseconds per file of `write` applied to each path; -1 when a write failed.
double perFile(const QStringList &paths, const std::function<bool(const QString &)> &write)
{
    // One clock spans the whole loop, so the result is a mean: 40 files in 2 s give 2e9 / 1e6 / 40
    // = 50 ms. The first failed write ends the loop and drops the time measured so far. The list
    // must not be empty, as its size is the divisor.
    QElapsedTimer timer;
    timer.start();
    for (const QString &path : paths)
        if (!write(path))
            return -1;
    return double(timer.nsecsElapsed()) / 1e6 / double(paths.size());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Text that is not a number reads as 0 and is raised to 1, like a negative count, so the
    // divisions by the file count never meet zero.
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 40;
    // The folder and all the copies in it are removed when this object goes out of scope, on the
    // early returns too.
    QTemporaryDir dir(QString::fromUtf8(build::buildDir) + QStringLiteral("/writers-bench-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    const QString jpeg = dir.filePath(QStringLiteral("master.jpg"));
    const QString movie = dir.filePath(QStringLiteral("master.mp4"));
    // The order matters: convert must create the JPEG before exiftool can tag it, and || stops at
    // the first step that fails. The tags give the JPEG existing EXIF, GPS and XMP data that each
    // later write has to carry along.
    if (!run(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("1600x1200"), QStringLiteral("plasma:fractal"),
                                         QStringLiteral("-quality"), QStringLiteral("85"), jpeg})
        || !run(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                             QStringLiteral("-Make=Example"), QStringLiteral("-Model=Bench 1"),
                                             QStringLiteral("-GPSLatitude=48.85"), QStringLiteral("-XMP-dc:Title=Bench"), jpeg})
        || !run(QStringLiteral("ffmpeg"), {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                                           QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                           QStringLiteral("testsrc=size=640x360:rate=25:duration=4"),
                                           QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"),
                                           QStringLiteral("yuv420p"), movie})) {
        std::fprintf(stderr, "cannot make the files (convert, exiftool, ffmpeg)\n");
        return 1;
    }
    const QString script = resourcePath(QStringLiteral("scripts/set.pl"));
    const QString value = QStringLiteral("2021:03:05 14:05:09");

    std::printf("%d files of each kind; milliseconds per file (lower is better)\n", count);
    std::printf("%-6s %12s %12s %18s %18s\n", "kind", "set.pl", "writer", "exiftool/file", "exiftool/all");
    // The pair deduces its first member as const char *, which lets names of different lengths
    // share one list and go straight to printf.
    for (const auto &[kind, master] : {std::pair{"JPEG", jpeg}, std::pair{"MP4", movie}}) {
        const QString stem = QString::fromLatin1(kind).toLower();
        // All four sets are copied before any clock starts, so copying is not part of the figures.
        const QStringList forScript = makeCopies(dir.path(), master, stem + QStringLiteral("-script"), count);
        const QStringList forWriter = makeCopies(dir.path(), master, stem + QStringLiteral("-writer"), count);
        const QStringList forExiftool = makeCopies(dir.path(), master, stem + QStringLiteral("-exiftool"), count);
        const QStringList forBatch = makeCopies(dir.path(), master, stem + QStringLiteral("-batch"), count);

        const double ours = perFile(forScript, [&](const QString &path) {
            ScriptRunOptions options;
            // This must name the same file as the script's first argument, in the same encoding.
            options.rewrittenFile = QFile::encodeName(path);
            return ScriptRunner::run(script, {QFile::encodeName(path), "<none>", "original", value.toUtf8()}, options)
                .succeeded();
        });
        const double writer = perFile(forWriter, [&](const QString &path) {
            // The date comes before "original" here, while the script takes them the other way
            // round.
            return ExifToolManager::sharedInstance().setExifDateOfFileAtPath(path, value, QStringLiteral("original"));
        });
        const double exiftool = perFile(forExiftool, [&](const QString &path) {
            return run(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                                    QStringLiteral("-DateTimeOriginal=") + value, path});
        });
        // perFile makes one call per path, so the single call for the whole set is timed by hand
        // and divided by the count to stay comparable.
        QElapsedTimer timer;
        timer.start();
        const bool batchOk = run(QStringLiteral("exiftool"),
                                 QStringList{QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                             QStringLiteral("-DateTimeOriginal=") + value}
                                     + forBatch);
        const double batch = batchOk ? double(timer.nsecsElapsed()) / 1e6 / double(count) : -1;
        // The widths repeat those of the header line and must change with it. A method that failed
        // shows -1.0 in its column while the others keep their figures.
        std::printf("%-6s %12.1f %12.1f %18.1f %18.1f\n", kind, ours, writer, exiftool, batch);
    }
    return 0;
}
