/*
 * Makes tagged sample photos and movies with external tools, hands out copies of them, and reads
 * results back through exiftool. A request for a fixture goes through fixtureFolder, which builds
 * the whole set once and remembers the outcome for the process; copyFixture then gives the test a
 * file it may change. The other helpers build special movies by running ffmpeg and patching single
 * bytes in the result, or make Perl scripts stop at a chosen point by way of environment variables
 * that child processes inherit.
 */
#include "support/MediaFixtures.h"

#include "support/QtTestHelpers.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <mutex>

namespace varnelle::test {

namespace {

// Bump when the fixtures below change, so that an old shared folder is not reused.
const QString fixtureFolderName = QStringLiteral("media-fixtures-v1");

// The two dates differ by one second, so a mix-up of them shows. EXIF keeps the hemisphere apart
// from the number, hence the separate Ref tags.
const QStringList imageTags{
    QStringLiteral("-IFD0:Artist=Fixture Artist"),
    QStringLiteral("-IFD0:Make=Fixture Maker"),
    QStringLiteral("-ExifIFD:DateTimeOriginal=2001:02:03 04:05:06"),
    QStringLiteral("-ExifIFD:CreateDate=2001:02:03 04:05:07"),
    QStringLiteral("-GPSLatitude=48.8566"),
    QStringLiteral("-GPSLatitudeRef=N"),
    QStringLiteral("-GPSLongitude=2.3522"),
    QStringLiteral("-GPSLongitudeRef=E"),
    QStringLiteral("-XMP-dc:Title=Fixture Title"),
    QStringLiteral("-XMP-photoshop:City=Paris"),
    QStringLiteral("-XMP-photoshop:Country=France"),
};
// Written to the JPEG and the TIFF only; the PNG and the HEIC get just imageTags.
const QStringList iptcTags{
    QStringLiteral("-IPTC:City=Paris"),
    QStringLiteral("-IPTC:Country-PrimaryLocationName=France"),
    QStringLiteral("-IPTC:Keywords=fixture"),
};
// The same position goes into three places and the same date into two, so a change that misses one
// of them leaves the old value readable there.
const QStringList movieTags{
    QStringLiteral("-XMP-dc:Title=Fixture Title"),
    QStringLiteral("-XMP-photoshop:City=Paris"),
    QStringLiteral("-XMP-photoshop:Country=France"),
    QStringLiteral("-Keys:GPSCoordinates=48.8566, 2.3522"),
    QStringLiteral("-UserData:GPSCoordinates=48.8566, 2.3522"),
    QStringLiteral("-XMP-exif:GPSLatitude=48.8566"),
    QStringLiteral("-XMP-exif:GPSLongitude=2.3522"),
    QStringLiteral("-Keys:CreationDate=2001:02:03 04:05:06"),
    QStringLiteral("-ItemList:ContentCreateDate=2001:02:03 04:05:06"),
    QStringLiteral("-ItemList:Artist=Fixture Artist"),
};

// A minimal display profile: the 128-byte header and one white-point tag.
QByteArray iccProfileBytes()
{
    QByteArray bytes;
    // Appends the highest byte first, as ICC requires: 164 becomes 00 00 00 a4.
    auto u32 = [&bytes](quint32 value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.append(char((value >> shift) & 0xff));
    };
    // Copies exactly four bytes, so shorter names need padding, as in "RGB ".
    auto text = [&bytes](const char *four) { bytes.append(four, 4); };
    // ICC fixed-point numbers with 16 fraction bits: 65536 is 1, and 63190 is about 0.9642. Used
    // for both the header and the tag.
    auto whitePoint = [&u32] {
        u32(63190);
        u32(65536);
        u32(54061);
    };
    // The profile states its own total size: 128 for the header, 4 for the tag count, 12 for the
    // one table entry and 20 for its data. A change to the layout must update this number and the
    // check in makeFixtures.
    u32(164);
    text("none");
    u32(0x02100000);
    text("mntr");
    text("RGB ");
    text("XYZ ");
    bytes.append(12, '\0');
    text("acsp");
    text("APPL");
    u32(0);
    text("none");
    text("none");
    bytes.append(8, '\0');
    u32(0);
    whitePoint();
    text("none");
    bytes.append(44, '\0');
    u32(1);
    text("wtpt");
    // The data starts right after the table, at 128 + 4 + 12 = 144, and its 20 bytes are a type
    // name, a zero word and three numbers.
    u32(144);
    u32(20);
    text("XYZ ");
    u32(0);
    whitePoint();
    return bytes;
}

bool makeFixtures(const QString &folder, QString *problem)
{
    const QDir dir(folder);
    const QString png = dir.filePath(QStringLiteral("photo.png"));
    const QString exiftool = QStringLiteral("exiftool");
    // Without -overwrite_original exiftool would leave a backup named with "_original" beside each
    // fixture.
    const QStringList writeOptions{QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("-overwrite_original")};
    // Input options shared by both movies: three generated frames (0.3 s at 10 per second) and a
    // tone. Codecs and the output path must follow them.
    const QStringList tinyVideo{QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                                QStringLiteral("-f"),        QStringLiteral("lavfi"), QStringLiteral("-i"),
                                QStringLiteral("testsrc=size=32x32:rate=10:duration=0.3"),
                                QStringLiteral("-f"),        QStringLiteral("lavfi"), QStringLiteral("-i"),
                                QStringLiteral("sine=duration=0.3"), QStringLiteral("-shortest")};
    const QString icc = dir.filePath(QStringLiteral("profile.icc"));
    QFile iccFile(icc);
    if (!iccFile.open(QIODevice::WriteOnly) || iccFile.write(iccProfileBytes()) != 164) {
        *problem = QStringLiteral("cannot write %1").arg(icc);
        return false;
    }
    // QFile buffers its writes; closing puts the bytes on disk before exiftool opens the profile
    // by name.
    iccFile.close();

    const QString gradient = QStringLiteral("gradient:red-blue");
    // The chain stops at the first step that fails, and its order matters. The PNG must exist
    // before heif-enc converts it, and the files before exiftool tags them. The profile fixture is
    // copied from photo.jpg after tagging, so it carries the same tags plus the profile.
    return runChecked(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("32x32"), gradient,
                                           dir.filePath(QStringLiteral("photo.jpg"))}, problem)
        && runChecked(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("32x32"), gradient,
                                           dir.filePath(QStringLiteral("photo.tif"))}, problem)
        && runChecked(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("32x32"), gradient, png}, problem)
        && runChecked(QStringLiteral("heif-enc"), {QStringLiteral("-q"), QStringLiteral("50"), QStringLiteral("-o"),
                                            dir.filePath(QStringLiteral("photo.heic")), png}, problem)
        && runChecked(QStringLiteral("ffmpeg"), tinyVideo + QStringList{QStringLiteral("-c:v"), QStringLiteral("libx264"),
                                                                 QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                                                                 QStringLiteral("-c:a"), QStringLiteral("aac"),
                                                                 dir.filePath(QStringLiteral("movie.mp4"))}, problem)
        && runChecked(QStringLiteral("ffmpeg"), tinyVideo + QStringList{QStringLiteral("-c:v"), QStringLiteral("mpeg4"),
                                                                 QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"),
                                                                 dir.filePath(QStringLiteral("movie.mov"))}, problem)
        && runChecked(exiftool, writeOptions + imageTags + iptcTags
                             + QStringList{dir.filePath(QStringLiteral("photo.jpg")), dir.filePath(QStringLiteral("photo.tif"))},
               problem)
        && runChecked(exiftool, writeOptions + imageTags + QStringList{png, dir.filePath(QStringLiteral("photo.heic"))}, problem)
        && runChecked(exiftool, writeOptions + movieTags
                             + QStringList{dir.filePath(QStringLiteral("movie.mp4")), dir.filePath(QStringLiteral("movie.mov"))},
               problem)
        && QFile::copy(dir.filePath(QStringLiteral("photo.jpg")), dir.filePath(QString::fromLatin1(profileFixtureName)))
        && runChecked(exiftool, writeOptions + QStringList{QStringLiteral("-ICC_Profile<=") + icc,
                                                    dir.filePath(QString::fromLatin1(profileFixtureName))}, problem);
}

// The shared folder, made on first use. Test programs running side by side each make their own in a
// temporary folder and rename it into place; the first rename wins and the others use its result.
QString fixtureFolder(QString *problem)
{
    static std::mutex mutex;
    // At most one of these two is filled, and it then stays for the life of the process: after a
    // failure, later calls get the same message at once instead of running the tools again.
    static QString folder;
    static QString failure;
    std::lock_guard lock(mutex);
    if (folder.isEmpty() && failure.isEmpty()) {
        const QString finalPath = QDir(scratchRoot()).filePath(fixtureFolderName);
        if (!QFileInfo::exists(finalPath)) {
            // Created beside the final folder, so that putting it in place is a plain rename and
            // other programs never see a half-filled folder under the final name.
            QTemporaryDir work(scratchRoot() + QStringLiteral("/fixtures-XXXXXX"));
            work.setAutoRemove(true);
            QString why;
            if (!work.isValid())
                failure = QStringLiteral("cannot create a folder under %1").arg(scratchRoot());
            else if (!makeFixtures(work.path(), &why))
                failure = why;
            else if (QDir().rename(work.path(), finalPath))
                work.setAutoRemove(false);
        }
        // Losing the rename is not recorded as a failure: this program then uses the winner's
        // folder, and its own temporary one is removed.
        if (failure.isEmpty())
            folder = finalPath;
    }
    *problem = failure;
    return folder;
}

} // namespace

const std::vector<MediaFixture> &mediaFixtures()
{
    static const std::vector<MediaFixture> fixtures{
        {"photo.jpg", false}, {"photo.tif", false}, {"photo.png", false},
        {"photo.heic", false}, {"movie.mp4", true}, {"movie.mov", true},
    };
    return fixtures;
}

QString fixturePath(const QString &name)
{
    QString problem;
    const QString folder = fixtureFolder(&problem);
    if (folder.isEmpty()) {
        ADD_FAILURE() << "cannot make the media fixtures: " << problem.toStdString();
        return {};
    }
    return QDir(folder).filePath(name);
}

QString copyFixture(const QString &name, const TempDir &dir, const QString &as)
{
    const QString source = fixturePath(name);
    if (source.isEmpty())
        return {};
    const QString target = dir.filePath(as.isEmpty() ? name : as);
    // QFile::copy does not overwrite, so a second copy into the same folder needs another name in
    // `as`.
    if (!QFile::copy(source, target)) {
        ADD_FAILURE() << "cannot copy " << source.toStdString() << " to " << target.toStdString();
        return {};
    }
    return target;
}

QMap<QString, QString> exiftoolTags(const QString &path)
{
    QByteArray out;
    runProgram(QStringLiteral("exiftool"),
               {QStringLiteral("-G1"), QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-n"),
                QStringLiteral("--"), path},
               &out);
    // Takes a line such as "[IFD0]   Artist   : Fixture Artist" apart into group, tag and value,
    // which gives the key "IFD0:Artist". Only the first space after the colon is dropped.
    static const QRegularExpression line(QStringLiteral("^\\[([^\\]]+)\\]\\s+(\\S+)\\s*: ?(.*)$"));
    static const QStringList skipped{QStringLiteral("System"), QStringLiteral("File"), QStringLiteral("ExifTool"),
                                     QStringLiteral("Composite")};
    QMap<QString, QString> tags;
    for (const QString &text : QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = line.match(text);
        if (!match.hasMatch() || skipped.contains(match.captured(1)))
            continue;
        const QString key = match.captured(1) + QLatin1Char(':') + match.captured(2);
        const QString value = match.captured(3);
        // With -a exiftool prints repeated tags too; values 1 and 2 under one key become "1 | 2",
        // in output order.
        tags[key] = tags.contains(key) ? tags[key] + QStringLiteral(" | ") + value : value;
    }
    return tags;
}

int photosDatedBeforeTheRest(const QStringList &photos, const QString &date, const QByteArray &original)
{
    if (photos.isEmpty())
        return 0;
    // One exiftool run reads them all.
    QByteArray out;
    // Given the folder, exiftool prints one row per file, name and date parted by a tab; -q keeps
    // its summary out of the table.
    runProgram(QStringLiteral("exiftool"),
               {QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("-T"), QStringLiteral("-FileName"),
                QStringLiteral("-DateTimeOriginal"), QStringLiteral("--"), QFileInfo(photos.first()).path()},
               &out);
    QMap<QString, QString> dates;
    for (const QString &text : QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = text.split(QLatin1Char('\t'));
        dates.insert(fields.value(0), fields.value(1));
    }
    int dated = 0;
    // Stops at the first photo without the date. If photos 1, 2 and 4 of four have it, the answer
    // is 2, and photo 4 fails the comparison below because its bytes have changed.
    while (dated < photos.size() && dates.value(QFileInfo(photos[dated]).fileName()) == date)
        ++dated;
    for (int i = dated; i < photos.size(); ++i) {
        QFile photo(photos[i]);
        EXPECT_TRUE(photo.open(QIODevice::ReadOnly) && photo.readAll() == original)
            << photos[i].toStdString() << " was touched after the run's end";
    }
    return dated;
}

// Perl applies CORE::GLOBAL overrides only to code compiled after them, so they are set in BEGIN,
// and the module must load before the script. Calls through CORE:: reach the built-in functions,
// so renaming the marker does not pause again. The sleep of 600 seconds outlasts the minute
// waitForMarker allows; a script that nobody ends by then goes on with its rename.
const char *const pauseBeforeRenameModule = R"(package PauseBeforeRename;
sub pause {
    open(my $marker, '>', "$ENV{VARNELLE_TEST_MARKER}.part") or die;
    print $marker $$;
    close $marker;
    CORE::rename("$ENV{VARNELLE_TEST_MARKER}.part", $ENV{VARNELLE_TEST_MARKER});
    sleep 600;
}
BEGIN {
    *CORE::GLOBAL::rename = sub {
        pause();
        return CORE::rename($_[0], $_[1]);
    };
    # The writers put the new file in place by exchanging names (renameat2) where they can; the other
    # system call they make (linkat) names the new file, before that.
    *CORE::GLOBAL::syscall = sub {
        my ($number, @arguments) = @_;
        pause() if $number == WriterSupport::renameat2Number();
        return CORE::syscall($number, @arguments);
    };
}
1;
)";

// Perl looks for the module by file name, so moduleName must match the package in `code`. The file
// is complete before PERL5OPT names it, since any Perl script started from then on loads it.
ScriptHook::ScriptHook(const QString &moduleName, const QByteArray &code) : m_dir(std::make_unique<TempDir>())
{
    QFile module(m_dir->filePath(moduleName + QStringLiteral(".pm")));
    EXPECT_TRUE(module.open(QIODevice::WriteOnly));
    module.write(code);
    module.close();
    qputenv("PERL5LIB", QFile::encodeName(m_dir->path()));
    qputenv("PERL5OPT", "-M" + moduleName.toUtf8());
    qputenv("VARNELLE_TEST_MARKER", QFile::encodeName(markerPath()));
}

ScriptHook::~ScriptHook()
{
    // This runs before m_dir is destroyed, so the environment stops naming the module before its
    // folder goes away.
    qunsetenv("PERL5LIB");
    qunsetenv("PERL5OPT");
    qunsetenv("VARNELLE_TEST_MARKER");
}

QString ScriptHook::markerPath() const
{
    // Lies in the hook's own temporary folder, so a marker left by an earlier hook cannot be taken
    // for this one's.
    return m_dir->filePath(QStringLiteral("marker"));
}

QByteArray ScriptHook::waitForMarker() const
{
    // A cap, not a measurement: the script reaches the marker in well under a second.
    QByteArray contents;
    waitUntil(
        [&] {
            // Being able to open the file is enough: it appears under this name only by a rename,
            // after its text is complete.
            QFile marker(markerPath());
            if (!marker.open(QIODevice::ReadOnly))
                return false;
            contents = marker.readAll();
            return true;
        },
        60000, 10);
    return contents;
}

bool makeMovie(const QString &path, const std::optional<QString> &creationTimeIso, const QString &source)
{
    QStringList arguments{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                          QStringLiteral("lavfi"), QStringLiteral("-i"), source, QStringLiteral("-c:v"),
                          QStringLiteral("mpeg4"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
    // Without a time the option is left out altogether, rather than passed with an empty value.
    if (creationTimeIso)
        arguments << QStringLiteral("-metadata") << QStringLiteral("creation_time=") + *creationTimeIso;
    arguments << path;
    return runChecked(QStringLiteral("ffmpeg"), arguments);
}

QString makeMovieWithADamagedMediaHeader(const TempDir &dir, const QString &name)
{
    const QString path = dir.filePath(name);
    if (!makeMovie(path))
        return {};
    QByteArray bytes = fileBytes(path);
    const qsizetype header = bytes.indexOf("mdhd");
    // EXPECT_GT records the failure but does not leave the function, so the test below returns.
    EXPECT_GT(header, 0) << "no media header box in the movie ffmpeg made";
    if (header <= 0)
        return {};
    // Flips the lowest bit of the first letter: 'm' (0x6d) becomes 'l' (0x6c). The length stays
    // the same, so the box sizes and offsets in the file still hold.
    bytes[header] = char(bytes[header] ^ 0x01);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
        return {};
    }
    return path;
}

QString makeMovieWithAnOpenEndedMovieBox(const TempDir &dir, const QString &name)
{
    // ffmpeg writes the movie box last unless asked to move it to the front.
    const QString path = dir.filePath(name);
    if (!runChecked(QStringLiteral("ffmpeg"),
                    {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                     QStringLiteral("-i"), QStringLiteral("color=c=red:s=16x16:d=0.2"), QStringLiteral("-c:v"),
                     QStringLiteral("mpeg4"), path}))
        return {};
    QByteArray bytes = fileBytes(path);
    qsizetype last = -1;
    // Walks the top-level boxes, each beginning with a 4-byte size, which counts the header too,
    // and a 4-byte type. Boxes of 32, 8 and 900 bytes start at 0, 32 and 40, so `last` ends as 40.
    // A size below 8 cannot be stepped over, and 0 would loop for ever.
    for (qsizetype at = 0; at + 8 <= bytes.size();) {
        const quint32 size = qFromBigEndian<quint32>(bytes.constData() + at);
        if (size < 8)
            break;
        last = at;
        at += size;
    }
    // The last box must be the movie box and end exactly at the end of the file. Size 0 reaches to
    // the end, so on an earlier box it would swallow those behind it.
    if (last < 0 || bytes.mid(last + 4, 4) != "moov"
        || last + qsizetype(qFromBigEndian<quint32>(bytes.constData() + last)) != bytes.size()) {
        ADD_FAILURE() << "ffmpeg did not write the movie box last";
        return {};
    }
    // Only the four size bytes change; the type and the contents stay as ffmpeg wrote them.
    qToBigEndian<quint32>(0, bytes.data() + last);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
        return {};
    }
    return path;
}

} // namespace varnelle::test
