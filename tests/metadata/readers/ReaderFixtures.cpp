#include "ReaderFixtures.h"

#include "platform/FilePath.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

namespace varnelle::test {

namespace {

QString folder()
{
    // Kept for the whole program and removed at its end.
    static const struct Folder {
        QString path = scratchRoot() + QStringLiteral("/reader-fixtures-") + QString::number(QCoreApplication::applicationPid());
        Folder()
        {
            QDir(path).removeRecursively();
            QDir().mkpath(path);
        }
        ~Folder() { QDir(path).removeRecursively(); }
    } folder;
    return folder.path;
}

QString path(const char *name)
{
    return folder() + u'/' + QString::fromLatin1(name);
}

} // namespace

QString ReaderFixtures::jpeg() const
{
    static const QString file = [] {
        const QString file = path("camera-exif-iptc-xmp-gps.jpg");
        runChecked(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("64x48"), QStringLiteral("xc:blue"), file});
        runChecked(QStringLiteral("exiftool"),
            {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-Make=Canon"),
             QStringLiteral("-Model=EOS 5D"), QStringLiteral("-FNumber=2.8"), QStringLiteral("-ExposureTime=1/250"),
             QStringLiteral("-ISO=400"), QStringLiteral("-DateTimeOriginal=2023:07:04 09:05:30"),
             QStringLiteral("-CreateDate=2023:07:04 09:05:31"), QStringLiteral("-FocalLength=50"),
             QStringLiteral("-ExposureProgram#=2"), QStringLiteral("-UserComment=nice light"),
             QStringLiteral("-XResolution=300"), QStringLiteral("-YResolution=300"), QStringLiteral("-ResolutionUnit=inches"),
             QStringLiteral("-LensModel=EF50mm f/1.8"), QStringLiteral("-Copyright=(c) Alex Example"),
             QStringLiteral("-GPSLatitude=33.856783"), QStringLiteral("-GPSLatitudeRef=S"),
             QStringLiteral("-GPSLongitude=151.215256"), QStringLiteral("-GPSLongitudeRef=E"),
             QStringLiteral("-GPSAltitude=12.5"), QStringLiteral("-GPSAltitudeRef#=1"),
             QStringLiteral("-GPSTimeStamp=08:05:30"), QStringLiteral("-GPSDateStamp=2023:07:04"),
             QStringLiteral("-IPTC:Keywords=beach"), QStringLiteral("-IPTC:Keywords=sun"),
             QStringLiteral("-IPTC:City=Sydney"), QStringLiteral("-IPTC:Headline=Harbour"),
             QStringLiteral("-XMP-dc:Title=Opera House"), QStringLiteral("--"), file});
        return file;
    }();
    return file;
}

QString ReaderFixtures::xmpOnlyJpeg() const
{
    static const QString file = [] {
        const QString file = path("keywords-only-in-xmp.jpg");
        runChecked(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("20x10"), QStringLiteral("xc:gray"), file});
        runChecked(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                         QStringLiteral("-XMP-dc:Subject=alpha"), QStringLiteral("-XMP-dc:Subject=beta"),
                                         QStringLiteral("-XMP-dc:Title=Only XMP"), QStringLiteral("--"), file});
        return file;
    }();
    return file;
}

QString ReaderFixtures::tiff() const
{
    static const QString file = [] {
        const QString file = path("nikon.tif");
        runChecked(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("40x30"), QStringLiteral("xc:green"), file});
        runChecked(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-Make=Nikon"),
                                         QStringLiteral("-FNumber=4"), QStringLiteral("-DateTimeOriginal=2021:12:31 23:59:59"),
                                         QStringLiteral("--"), file});
        return file;
    }();
    return file;
}

QString ReaderFixtures::png() const
{
    static const QString file = [] {
        const QString file = path("transparent.png");
        runChecked(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("10x12"), QStringLiteral("xc:none"), file});
        return file;
    }();
    return file;
}

QString ReaderFixtures::heic() const
{
    static const QString file = [] {
        const QString file = path("from-jpeg.heic");
        runChecked(QStringLiteral("heif-enc"), {QStringLiteral("-o"), file, ReaderFixtures::shared().jpeg()});
        return file;
    }();
    return file;
}

QString ReaderFixtures::webp() const
{
    static const QString file = [] {
        const QString file = path("from-jpeg.webp");
        runChecked(QStringLiteral("convert"), {ReaderFixtures::shared().jpeg(), file});
        return file;
    }();
    return file;
}

QString ReaderFixtures::mp4() const
{
    static const QString file = [] {
        const QString file = path("movie-created.mp4");
        runChecked(QStringLiteral("ffmpeg"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
             QStringLiteral("-i"), QStringLiteral("testsrc=size=64x48:rate=10"), QStringLiteral("-f"), QStringLiteral("lavfi"),
             QStringLiteral("-i"), QStringLiteral("sine=frequency=440"), QStringLiteral("-t"), QStringLiteral("2"),
             QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-c:a"), QStringLiteral("aac"),
             QStringLiteral("-metadata"), QStringLiteral("creation_time=2023-07-04T09:05:30Z"),
             QStringLiteral("-metadata"), QStringLiteral("title=My Movie"), QStringLiteral("-metadata"), QStringLiteral("artist=Ann"),
             file});
        return file;
    }();
    return file;
}

QString ReaderFixtures::mov() const
{
    static const QString file = [] {
        const QString file = path("movie-located.mov");
        runChecked(QStringLiteral("ffmpeg"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
             QStringLiteral("-i"), QStringLiteral("testsrc=size=32x24:rate=5"), QStringLiteral("-t"), QStringLiteral("1"),
             QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-metadata"),
             QStringLiteral("creation_time=2022-01-02T03:04:05Z"), file});
        runChecked(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                         QStringLiteral("-Keys:GPSCoordinates=48.8577, 2.2950, 35"),
                                         QStringLiteral("-Keys:Make=Apple"), QStringLiteral("--"), file});
        return file;
    }();
    return file;
}

QString ReaderFixtures::mp3() const
{
    static const QString file = [] {
        const QString file = path("song-id3v23.mp3");
        runChecked(QStringLiteral("ffmpeg"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
             QStringLiteral("-i"), QStringLiteral("sine=frequency=440"), QStringLiteral("-t"), QStringLiteral("3"),
             QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-id3v2_version"), QStringLiteral("3"),
             QStringLiteral("-metadata"), QStringLiteral("title=Song"), QStringLiteral("-metadata"), QStringLiteral("artist=Band"),
             QStringLiteral("-metadata"), QStringLiteral("album=Album"), QStringLiteral("-metadata"), QStringLiteral("track=3/12"),
             QStringLiteral("-metadata"), QStringLiteral("disc=1/2"), QStringLiteral("-metadata"), QStringLiteral("TBPM=120"),
             QStringLiteral("-metadata"), QStringLiteral("TXXX=odd"), file});
        return file;
    }();
    return file;
}

QString ReaderFixtures::mp3v24() const
{
    static const QString file = [] {
        const QString file = path("song-id3v24.mp3");
        runChecked(QStringLiteral("ffmpeg"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
             QStringLiteral("-i"), QStringLiteral("sine=frequency=440"), QStringLiteral("-t"), QStringLiteral("1"),
             QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-id3v2_version"), QStringLiteral("4"),
             QStringLiteral("-metadata"), QStringLiteral("title=Four"), QStringLiteral("-metadata"), QStringLiteral("date=2019"),
             file});
        return file;
    }();
    return file;
}

const ReaderFixtures &ReaderFixtures::shared()
{
    static const ReaderFixtures fixtures;
    return fixtures;
}

QMap<QString, QVariant> valueMap(const std::vector<ReaderValue> &values)
{
    QMap<QString, QVariant> map;
    for (const ReaderValue &value : values) {
        if (const QString *text = std::get_if<QString>(&value.value))
            map.insert(value.key, *text);
        else if (const Date *date = std::get_if<Date>(&value.value))
            map.insert(value.key, QVariant::fromValue(*date));
        else
            map.insert(value.key, qint64(std::get<std::int64_t>(value.value)));
    }
    return map;
}

QString textOf(const std::vector<ReaderValue> &values, const QString &key)
{
    for (const ReaderValue &value : values)
        if (value.key == key)
            if (const QString *text = std::get_if<QString>(&value.value))
                return *text;
    return QStringLiteral("<absent>");
}

QStringList mappedLibrariesStartingWith(const QStringList &prefixes)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(unreadable /proc/self/maps)")};
    QStringList found;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QString file = QString::fromLocal8Bit(line.mid(line.lastIndexOf('/') + 1));
        const bool listed = std::any_of(prefixes.begin(), prefixes.end(),
                                        [&](const QString &prefix) { return file.startsWith(prefix); });
        if (listed && !found.contains(file))
            found << file;
    }
    return found;
}

QString copyUnderRawName(const QString &source, const TempDir &dir, const QByteArray &rawName)
{
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << source.toStdString();
        return {};
    }
    const QByteArray contents = input.readAll();
    const QByteArray target = nativePath(dir.path()) + '/' + rawName;
    const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    const bool written = fd >= 0 && ::write(fd, contents.constData(), size_t(contents.size())) == contents.size();
    if (fd < 0 || ::close(fd) != 0 || !written) {
        ADD_FAILURE() << "cannot write " << target.toStdString();
        return {};
    }
    return pathFromNative(target);
}

} // namespace varnelle::test
