// Times the embedded-metadata extraction against exiftool's own long-running mode, and the cached
// file-attribute read.
//
//   extraction_bench [jpeg-count=1000] [attribute-file-count=100000]
//
// Both extractors read the same JPEGs one request at a time with the same options (family-1 groups,
// unconverted values, duplicates); ours also parses each reply and files it in the metadata store. The two
// take turns in rounds over slices of the files.

#include "metadata/attributes/CustomFileManager.h"
#include "metadata/extraction/ExifToolHelper.h"
#include "metadata/extraction/ModernExifExtracation.h"
#include "metadata/store/MetadataStorage.h"
#include "platform/process/PersistentProcess.h"

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <utility>

using namespace varnelle;
using varnelle::bench::run;

namespace {

// Makes one tagged master picture and copies it count times, so the measured files carry the same
// pixels and tags and differ only in name. The master itself is left out of the returned list.
QStringList makeJpegs(const QString &folder, int count)
{
    const QString master = folder + QStringLiteral("/master.jpg");
    run(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("640x480"), QStringLiteral("plasma:fractal"),
                                    QStringLiteral("-quality"), QStringLiteral("85"), master});
    // The tags cover EXIF, GPS, XMP and IPTC data; giving Keywords twice makes it a list of two
    // values.
    run(QStringLiteral("exiftool"),
        {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-DateTimeOriginal=2021:06:01 10:20:30"),
         QStringLiteral("-CreateDate=2021:06:01 10:20:30"), QStringLiteral("-Make=Example"), QStringLiteral("-Model=Bench 1"),
         QStringLiteral("-FNumber=2.8"), QStringLiteral("-ExposureTime=0.01"), QStringLiteral("-ISO=200"),
         QStringLiteral("-GPSLatitude=48.85"), QStringLiteral("-GPSLongitude=2.35"), QStringLiteral("-XMP-dc:Title=Bench"),
         QStringLiteral("-Keywords=one"), QStringLiteral("-Keywords=two"), master});
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        // The number is padded to five digits, so 42 gives photo-00042.jpg; longer numbers just
        // grow wider and stay distinct.
        const QString path = folder + QStringLiteral("/photo-%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
        QFile::copy(master, path);
        paths << path;
    }
    return paths;
}

// Our extraction, kept running between rounds as the application keeps it.
class Ours {
public:
    explicit Ours(const QString &warmUp) : m_extraction({}, &m_storage)
    {
        m_extraction.storeTagsFor(warmUp); // the script has loaded its modules
    }
    // Returns the seconds spent on the slice, with one lookup in the store included. The list must
    // not be empty because its last path is looked up; timeInRounds stops before it would pass an
    // empty slice.
    double time(const QStringList &paths)
    {
        QElapsedTimer timer;
        timer.start();
        for (const QString &path : paths)
            m_extraction.storeTagsFor(path);
        (void)m_storage.getStringValue(paths.last(), QStringLiteral("ExifIFD:DateTimeOriginal#"), MetadataSource::exifTool);
        return timer.nsecsElapsed() / 1e9;
    }

private:
    // Declared before the extraction, which is given its address: members are built in this order
    // and destroyed in reverse, so the storage outlives its user.
    MetadataStorage m_storage;
    ModernExifExtracation m_extraction;
};

// exiftool's own long-running mode, asked the same way.
class Theirs {
public:
    explicit Theirs(const QString &warmUp)
        : m_exiftool(QStringLiteral("exiftool"),
                     {QStringLiteral("-stay_open"), QStringLiteral("True"), QStringLiteral("-@"), QStringLiteral("-")})
    {
        // A failed start or an unanswered warm-up leaves this false, and time() then returns -1
        // instead of a duration.
        m_started = m_exiftool.start() && ask(warmUp);
    }
    ~Theirs()
    {
        // In this mode exiftool keeps waiting for arguments until it is told False. The
        // destructor's body runs before m_exiftool is destroyed, so the message can still be sent.
        if (m_started)
            m_exiftool.write("-stay_open\nFalse\n", 1000);
    }
    double time(const QStringList &paths)
    {
        if (!m_started)
            return -1;
        QElapsedTimer timer;
        timer.start();
        for (const QString &path : paths)
            if (!ask(path))
                return -1;
        return timer.nsecsElapsed() / 1e9;
    }

private:
    // Sends one request and waits for its whole reply before returning, so requests never overlap.
    // The reply is dropped unparsed.
    bool ask(const QString &path)
    {
        // exiftool prints {ready} after each -execute. With no second request under way nothing
        // follows the marker, so looking at the end of the buffer is enough.
        static const auto ready = [](const QByteArray &buffer, qsizetype) { return buffer.endsWith("{ready}\n"); };
        // Each line read through "-@ -" is one argument, so a path with spaces needs no quotes;
        // -execute runs the arguments gathered so far.
        const QByteArray request = "-G1\n-n\n-a\n" + path.toUtf8() + "\n-execute\n";
        QByteArray reply;
        return m_exiftool.write(request, 60000)
               && m_exiftool.readUntil(reply, ready, 60000) == PersistentProcess::ReadResult::complete;
    }
    PersistentProcess m_exiftool;
    bool m_started = false;
};

// Both extractors take turns on slices of the files, each starting every other round, so that a drift
// of the machine (another job, a change of clock speed) falls on both alike.
std::pair<double, double> timeInRounds(const QStringList &paths, int rounds)
{
    // Both warm-ups happen here, before the first timed round, and they need at least one path.
    Ours ours(paths.first());
    Theirs theirs(paths.first());
    double oursTotal = 0, theirsTotal = 0;
    // With 1005 paths and 10 rounds a slice is 100, and the last round takes the remaining 105.
    // With 7 paths the slice is 1, and round 7 finds an empty part and ends the loop.
    const qsizetype slice = std::max<qsizetype>(1, paths.size() / rounds);
    for (int round = 0; round < rounds; ++round) {
        const QStringList part = paths.mid(round * slice, round == rounds - 1 ? -1 : slice);
        if (part.isEmpty())
            break;
        double o = 0, t = 0;
        if (round % 2 == 0) {
            o = ours.time(part);
            t = theirs.time(part);
        } else {
            t = theirs.time(part);
            o = ours.time(part);
        }
        // Once exiftool fails, the negative total tells the caller that there is no comparison;
        // our total then covers only the rounds before this one.
        if (t < 0)
            return {oursTotal, -1};
        oursTotal += o;
        theirsTotal += t;
    }
    return {oursTotal, theirsTotal};
}

// Reads the same paths three times through one manager, so the first pass meets new paths and the
// later two meet known ones. The count must be above zero, as the averages divide by it.
void benchAttributes(const QString &folder, int count)
{
    QDir().mkpath(folder);
    QStringList paths;
    paths.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString path = folder + QStringLiteral("/f%1").arg(i);
        // Opening for writing is enough to create an empty file, and the handle closes at the end
        // of each turn of the loop.
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        paths << path;
    }
    MetadataStorage storage;
    CustomFileManager manager(nullptr, &storage);
    QElapsedTimer timer;
    timer.start();
    for (const QString &path : paths)
        (void)manager.attributesFor(path);
    // Nanoseconds to microseconds per file: 0.5 s over 100,000 files gives 5 us.
    const double cold = timer.nsecsElapsed() / 1e3 / count;
    timer.restart();
    std::int64_t sizes = 0;
    for (const QString &path : paths)
        sizes += manager.attributesFor(path)->size;
    const double cached = timer.nsecsElapsed() / 1e3 / count;
    timer.restart();
    for (const QString &path : paths)
        (void)manager.fileModificationDate(path);
    const double cachedDate = timer.nsecsElapsed() / 1e3 / count;
    std::printf("attributes of %d files (%lld bytes): first read %.2f us/file, cached %.3f us/file, "
                "cached modification date %.3f us/file\n",
                count, static_cast<long long>(sizes), cold, cached, cachedDate);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int jpegCount = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int fileCount = argc > 2 ? std::atoi(argv[2]) : 100000;
    QTemporaryDir scratch(QDir::currentPath() + QStringLiteral("/extraction-bench-XXXXXX"));
    if (!scratch.isValid())
        return 1;

    const QStringList jpegs = makeJpegs(scratch.path(), jpegCount);
    const auto [ours, theirs] = timeInRounds(jpegs, 10);
    // A failed exiftool run arrives as a negative time, and the ratio is then printed as -1 rather
    // than computed from it.
    std::printf("extraction of %d JPEGs in 10 alternating rounds: ours %.3f s (%.2f ms/file), exiftool -stay_open %.3f s (%.2f ms/file), "
                "ratio ours/exiftool %.3f (goal <= 1.2)\n",
                jpegCount, ours, ours * 1000 / jpegCount, theirs, theirs * 1000 / jpegCount, theirs > 0 ? ours / theirs : -1.0);
    benchAttributes(scratch.path() + QStringLiteral("/many"), fileCount);
    return 0;
}
