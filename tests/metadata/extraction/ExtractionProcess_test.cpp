/*
 * Runs tag extraction end to end: files are made in a temporary folder, storeTagsFor has a
 * long-lived helper process read them, and the tests look up what was filed in the MetadataStorage
 * by path, key and source. startCount and requestCount tell how many processes were started and
 * how many files were sent, which separates a quiet restart from an undisturbed run. Tests of tag
 * content use the real script; the hang and exit cases use the fake one. The last test launches
 * the real script by hand and checks that it does not outlive its parent.
 */
#include "metadata/extraction/ExifToolProcess.h"
#include "metadata/extraction/ModernExifExtracation.h"
#include "metadata/store/MetadataStorage.h"
#include "platform/FilePath.h"

#include "metadata/extraction/FakeExtractionScript.h"
#include "support/QtTestHelpers.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace varnelle;
using varnelle::test::processEnded;

namespace {

// The "#" belongs to the stored key and marks the unconverted value, so a lookup without it asks
// for a different entry.
const QString exif = QStringLiteral("ExifIFD:DateTimeOriginal#");

// Draws a small grey picture and then has exiftool write the date and any further tags into it.
// Returns false as soon as either program fails, so callers wrap it in ASSERT_TRUE and never test
// against a half-made file.
bool makeJpeg(const QString &path, const QString &date, const QStringList &moreTags = {})
{
    if (test::runProgram(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("8x8"), QStringLiteral("xc:gray"), path}) != 0)
        return false;
    // Without -overwrite_original exiftool would leave a backup copy beside each picture in the
    // test's folder.
    QStringList arguments{QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-DateTimeOriginal=") + date};
    arguments += moreTags;
    // "--" ends the options, so whatever follows is taken as a file name.
    arguments << QStringLiteral("--") << path;
    return test::runProgram(QStringLiteral("exiftool"), arguments) == 0;
}

// Sorted so that the result does not depend on the store's own order. An empty list is how the
// tests below recognise that nothing was filed for a path.
QStringList keysOf(MetadataStorage &storage, const QString &path)
{
    QStringList keys = storage.getKeysForAllAvailableStringValues(path, MetadataSource::exifTool);
    keys.sort();
    return keys;
}

} // namespace

// Gives each test its own folder and its own store. The extraction objects are locals of the test
// bodies and hold a pointer to storage; being locals, they are gone before the fixture destroys
// it.
class Extraction : public ::testing::Test {
protected:
    // An empty regular file in the test's folder: only regular files are sent to the script.
    QString emptyFile(const QString &name) { return test::makeFile(dir.filePath(name)); }
    test::TempDir dir;
    MetadataStorage storage;
};

TEST_F(Extraction, FilesEveryTagUnderGroupAndTagWithUnconvertedValues)
{
    const QString plain = dir.filePath(QStringLiteral("plain.jpg"));
    const QString dashed = dir.filePath(QStringLiteral("-dashed name.jpg"));
    ASSERT_TRUE(makeJpeg(plain, QStringLiteral("2021:06:01 10:20:30")));
    // The name begins with a dash and contains a space, and the tag value holds a letter outside
    // ASCII, so one picture covers both the request and the reply side.
    ASSERT_TRUE(makeJpeg(dashed, QStringLiteral("2019:12:31 23:59:58"), {QStringLiteral("-IFD0:Make=Ac\u00e9me")}));
    ModernExifExtracation extraction({}, &storage);
    for (const QString &path : {plain, dashed}) {
        SCOPED_TRACE(path.toStdString());
        extraction.storeTagsFor(path);
        // The expected date is asked for separately for the same file and tag, so the stored text
        // is compared with a second reading and not only with what makeJpeg was given.
        EXPECT_EQ(storage.getStringValue(path, exif, MetadataSource::exifTool),
                  test::exiftoolValue(path, QStringLiteral("-ExifIFD:DateTimeOriginal")));
        // makeJpeg never sets this tag; exiftool adds it when it creates the EXIF block. The
        // leading zero shows that the value is kept as text and not turned into a number.
        EXPECT_EQ(storage.getStringValue(path, QStringLiteral("ExifIFD:ExifVersion#"), MetadataSource::exifTool),
                  QStringLiteral("0232"));
    }
    EXPECT_EQ(storage.getStringValue(dashed, QStringLiteral("IFD0:Make#"), MetadataSource::exifTool), QStringLiteral("Ac\u00e9me"));
    // Two files, one process: the second request reuses the process that answered the first.
    EXPECT_EQ(extraction.startCount(), 1);
    EXPECT_EQ(extraction.requestCount(), 2);
}

TEST_F(Extraction, TagValuesCannotForgeKeyLinesOrEndTheReply)
{
    const QString forged = dir.filePath(QStringLiteral("forged.jpg"));
    const QString next = dir.filePath(QStringLiteral("next.jpg"));
    // A reply is made of lines: a marker line names the key, the value lines follow, and a closing
    // line ends it. This value contains a complete key line with a false date and then the closing
    // line. If its lines reached the parser as they stand, the date could become 1999 and the
    // reply would stop there.
    const QString description = QStringLiteral(
        "hello\n{extracted-key}:ExifIFD:DateTimeOriginal#\n1999:01:01 00:00:00\n"
        "{extracted-key}:-<-do-not_use_thisInMetaData-Finished-->");
    // The second tag tries the same with other line breaks, a carriage return and U+2028, which a
    // reader may also split at.
    ASSERT_TRUE(makeJpeg(forged, QStringLiteral("2021:06:01 10:20:30"),
                         {QStringLiteral("-XMP-dc:Description=") + description,
                          QStringLiteral("-IFD0:ImageDescription=a\r{extracted-key}:IFD0:Make#\rForged\u2028{extracted-key}:X#")}));
    ASSERT_TRUE(makeJpeg(next, QStringLiteral("2022:02:02 02:02:02")));
    ModernExifExtracation extraction({}, &storage);
    extraction.storeTagsFor(forged);
    extraction.storeTagsFor(next);

    EXPECT_EQ(storage.getStringValue(forged, exif, MetadataSource::exifTool), QStringLiteral("2021:06:01 10:20:30"));
    EXPECT_EQ(storage.getStringValue(forged, QStringLiteral("XMP-dc:Description#"), MetadataSource::exifTool), description);
    // Each of the three breaks comes back as a line feed. The text between them stays in this one
    // value, marker and all.
    EXPECT_EQ(storage.getStringValue(forged, QStringLiteral("IFD0:ImageDescription#"), MetadataSource::exifTool),
              QStringLiteral("a\n{extracted-key}:IFD0:Make#\nForged\n{extracted-key}:X#"));
    // Neither key was written to the picture. They occur only inside the description, so finding
    // one would mean that text had been read as a key line.
    EXPECT_FALSE(storage.getStringValue(forged, QStringLiteral("IFD0:Make#"), MetadataSource::exifTool));
    EXPECT_FALSE(storage.getStringValue(forged, QStringLiteral("X#"), MetadataSource::exifTool));
    // Blocks after the description were read: the sentinel inside it did not end the reply.
    EXPECT_TRUE(storage.getStringValue(forged, QStringLiteral("Composite:ImageSize#"), MetadataSource::exifTool));
    // And the next file got its own reply, not the rest of this one.
    EXPECT_EQ(storage.getStringValue(next, exif, MetadataSource::exifTool), QStringLiteral("2022:02:02 02:02:02"));
    // Still the first process, so the second file's correct date is not owed to a restart that
    // threw away left-over output.
    EXPECT_EQ(extraction.startCount(), 1);
}

TEST_F(Extraction, OneValueThatIsNotUtf8DoesNotSpoilTheOthers)
{
    const QString photo = dir.filePath(QStringLiteral("latin1.jpg"));
    const QString latin1 = dir.filePath(QStringLiteral("make.bin"));
    QFile bytes(latin1);
    ASSERT_TRUE(bytes.open(QIODevice::WriteOnly));
    // 0xE9 is "é" in Latin-1. In UTF-8 it opens a three-byte sequence, and nothing follows it
    // here, so the value is not valid UTF-8.
    bytes.write("Caf\xe9");
    bytes.close();
    // "<=" makes exiftool take the value from the named file, which lets the raw byte reach the
    // tag without passing through a QString argument.
    ASSERT_TRUE(makeJpeg(photo, QStringLiteral("2021:06:01 10:20:30"),
                         {QStringLiteral("-IFD0:Make<=") + latin1, QStringLiteral("-IFD0:Model=Cr\u00e8me")}));
    ModernExifExtracation extraction({}, &storage);
    extraction.storeTagsFor(photo);
    // Only the bad byte is replaced; the three letters before it survive.
    EXPECT_EQ(storage.getStringValue(photo, QStringLiteral("IFD0:Make#"), MetadataSource::exifTool), QStringLiteral("Caf\ufffd"));
    // Guards against decoding the whole reply differently because of one bad byte: read as Mac
    // Roman, the two UTF-8 bytes of "è" would turn into two other characters.
    EXPECT_EQ(storage.getStringValue(photo, QStringLiteral("IFD0:Model#"), MetadataSource::exifTool), QStringLiteral("Cr\u00e8me"));
}

// Track and disc numbers reach the store as their two numbers; binary values only as their size.
TEST_F(Extraction, TrackAndDiscNumbersAreSplitAndBinaryDataIsOnlyDescribed)
{
    const QString mp3 = dir.filePath(QStringLiteral("song.mp3"));
    const QString m4a = dir.filePath(QStringLiteral("song.m4a"));
    const QString png = dir.filePath(QStringLiteral("palette.png"));
    // The same numbers go into two containers that name them differently. Version 3 of ID3v2 is
    // asked for because the rows below look for the group ID3v2_3.
    for (const QString &song : {mp3, m4a})
        ASSERT_EQ(test::runProgram(QStringLiteral("ffmpeg"),
                                   {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                                    QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=d=0.1"),
                                    QStringLiteral("-metadata"), QStringLiteral("track=3/12"), QStringLiteral("-metadata"),
                                    QStringLiteral("disc=1/2"), QStringLiteral("-id3v2_version"), QStringLiteral("3"), song}),
                  0);
    // ImageMagick stores a one-colour picture with a palette: a short binary value.
    ASSERT_EQ(test::runProgram(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("8x8"),
                                                          QStringLiteral("xc:red"), png}),
              0);
    // Fetches the palette's raw bytes to learn their number, so the expected text follows what
    // ImageMagick wrote. A palette of one RGB entry, 3 bytes, would have to be filed as "(Binary
    // data 3 bytes)".
    const std::optional<QByteArray> palette =
        test::runWithBytes({"exiftool", "-b", "-PNG:Palette", "--", QFile::encodeName(png)});
    ASSERT_TRUE(palette && !palette->isEmpty());

    ModernExifExtracation extraction({}, &storage);
    // The two rows with an empty expectation check that the split numbers replace the original tag
    // and are not filed next to it, with or without the "#".
    const struct {
        QString path;
        const char *key;
        QString expected; // empty: nothing under that key
    } rows[] = {
        {mp3, "track", QStringLiteral("3")},          {mp3, "numTrack", QStringLiteral("12")},
        {mp3, "cd", QStringLiteral("1")},             {mp3, "numCds", QStringLiteral("2")},
        {mp3, "ID3v2_3:Track#", {}},                  {mp3, "ID3v2_3:Track", {}},
        {m4a, "track", QStringLiteral("3")},          {m4a, "numTrack", QStringLiteral("12")},
        {m4a, "cd", QStringLiteral("1")},             {m4a, "numCds", QStringLiteral("2")},
        {png, "PNG:Palette#", QStringLiteral("(Binary data %1 bytes)").arg(palette->size())},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.path.toStdString() + " " + row.key);
        // Runs again for every row, so each song is extracted several times into the same store.
        // Its values must come out the same on each pass.
        extraction.storeTagsFor(row.path);
        const std::optional<QString> value = storage.getStringValue(row.path, QString::fromLatin1(row.key), MetadataSource::exifTool);
        if (row.expected.isEmpty()) {
            // The message dereferences value, which works because gtest evaluates it only when the
            // expectation fails, that is, when there is a value.
            EXPECT_FALSE(value) << value->toStdString();
        } else {
            EXPECT_EQ(value, row.expected);
        }
    }
}

// Every name the file system allows is read as itself: line breaks, "%", bytes that are not UTF-8, and a
// composed and a decomposed spelling side by side, each with its own date. A name decoded elsewhere with
// replacement characters names no file here and gives nothing.
TEST_F(Extraction, EveryNameIsReadAsItself)
{
    // Names are kept as bytes because one of them has no QString form that is plain text. "é" is
    // C3 A9 when composed, and "e" followed by CC 81 when decomposed. The percent row looks like
    // an escaped name but is meant literally: with each "%" sent as "%25", it travels as
    // "100%2525%250A.jpg" and is unescaped exactly once.
    const struct {
        const char *name;
        QByteArray fileName;
        const char *date;
    } rows[] = {
        {"composed", "caf\xc3\xa9.jpg", "2011:01:01 01:01:01"},
        {"decomposed", "cafe\xcc\x81.jpg", "2012:02:02 02:02:02"},
        {"line feed", "new\nline.jpg", "2013:03:03 03:03:03"},
        {"carriage return", "carriage\rreturn.jpg", "2014:04:04 04:04:04"},
        {"percent escapes", "100%25%0A.jpg", "2015:05:05 05:05:05"},
        {"not UTF-8", "bad-\xff\xfe.jpg", "2016:06:06 06:06:06"},
    };
    ModernExifExtracation extraction({}, &storage);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Made under a plain name, then given its own bytes.
        const QString made = dir.filePath(QStringLiteral("made.jpg"));
        ASSERT_TRUE(makeJpeg(made, QString::fromLatin1(row.date)));
        // The target is put together in bytes and passed to rename directly, so no text conversion
        // can alter the name on the way to the file system.
        const QByteArray target = nativePath(dir.path()) + '/' + row.fileName;
        ASSERT_EQ(::rename(nativePath(made).constData(), target.constData()), 0);
        // pathFromNative gives a QString from which nativePath can recover the same bytes, unlike
        // QFile::decodeName further down.
        const QString path = pathFromNative(target);
        extraction.storeTagsFor(path);
        EXPECT_EQ(storage.getStringValue(path, exif, MetadataSource::exifTool), QString::fromLatin1(row.date));
    }
    // A second look after all names were filed. If two spellings shared one entry in the store,
    // the later date would have replaced the earlier one, for example 2012 in place of 2011 for
    // the composed name.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = pathFromNative(nativePath(dir.path()) + '/' + row.fileName);
        EXPECT_EQ(storage.getStringValue(path, exif, MetadataSource::exifTool), QString::fromLatin1(row.date));
    }
    const QString lossy = QFile::decodeName(nativePath(dir.path()) + "/bad-\xff\xfe.jpg");
    extraction.storeTagsFor(lossy);
    EXPECT_TRUE(keysOf(storage, lossy).isEmpty());
    // Neither the odd names nor the one that matches no file cost a restart.
    EXPECT_EQ(extraction.startCount(), 1);
    // The folder's clean-up goes by text and would not find it.
    ::unlink((nativePath(dir.path()) + "/bad-\xff\xfe.jpg").constData());
}

// A pipe would hold the script (and every caller queued behind it) until the time limit; nothing but a
// regular file is sent.
TEST_F(Extraction, OnlyRegularFilesAreSent)
{
    const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(makeJpeg(photo, QStringLiteral("2021:06:01 10:20:30")));
    const QString pipe = dir.filePath(QStringLiteral("pipe.jpg"));
    ASSERT_EQ(0, ::mkfifo(nativePath(pipe).constData(), 0644));
    const QString device = dir.filePath(QStringLiteral("device.jpg"));
    // A link to a device is judged by what it points to, just as the link to the photo is below.
    // Reading /dev/zero would never come to an end.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), device));
    const QString folder = dir.filePath(QStringLiteral("folder.jpg"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.jpg")));
    const QString linkToPhoto = dir.filePath(QStringLiteral("link.jpg"));
    ASSERT_TRUE(QFile::link(photo, linkToPhoto));

    // The settings are the script, the time limit for a reply and the number of fresh processes a
    // request may use up.
    ModernExifExtracation extraction({QString(), 3000, 2}, &storage);
    for (const QString &path : {pipe, device, folder, dir.filePath(QStringLiteral("missing.jpg"))}) {
        SCOPED_TRACE(path.toStdString());
        extraction.storeTagsFor(path);
        EXPECT_TRUE(keysOf(storage, path).isEmpty());
    }
    // Nothing was sent, so the four paths were turned down before reaching the script, although a
    // process was already running.
    EXPECT_EQ(extraction.requestCount(), 0);
    EXPECT_EQ(extraction.startCount(), 1);
    // A link to a regular file does count as one, and its values are filed under the link's own
    // path.
    extraction.storeTagsFor(linkToPhoto);
    EXPECT_EQ(storage.getStringValue(linkToPhoto, exif, MetadataSource::exifTool), QStringLiteral("2021:06:01 10:20:30"));
    EXPECT_EQ(extraction.requestCount(), 1);
}

TEST_F(Extraction, AReplyThatDoesNotComeEndsTheProcessAndTheNextRequestGetsAFreshOne)
{
    // The short limit keeps the test quick, since the fake script sleeps for an hour on "hang" and
    // the call has to wait the limit out.
    ModernExifExtracation extraction({test::writeFakeExtractionScript(dir.path()), 300, 2}, &storage);
    // The process exists before the first request, so its id can be noted here and compared
    // afterwards.
    const qint64 first = extraction.processId();
    ASSERT_GT(first, 0);
    const QString hang = emptyFile(QStringLiteral("hang"));
    const QString ok = emptyFile(QStringLiteral("ok"));
    extraction.storeTagsFor(hang);
    EXPECT_TRUE(keysOf(storage, hang).isEmpty());
    EXPECT_TRUE(processEnded(first));
    // A request that ran out of time is not given the further tries that a dying process gets;
    // those would bring the count to 3.
    EXPECT_EQ(extraction.startCount(), 2);
    EXPECT_NE(extraction.processId(), first);
    extraction.storeTagsFor(ok);
    // The fake script echoes the path it was given, so this also shows that the answer belongs to
    // this request and not to the one before.
    EXPECT_EQ(storage.getStringValue(ok, QStringLiteral("Test:Path#"), MetadataSource::exifTool), ok);
}

TEST_F(Extraction, AKilledProcessIsReplacedForTheNextRequest)
{
    const QString good = dir.filePath(QStringLiteral("good.jpg"));
    ASSERT_TRUE(makeJpeg(good, QStringLiteral("2021:06:01 10:20:30")));
    // The default action of SIGPIPE would end the whole test program, so surviving the write
    // depends on the extraction code and not on a handler set elsewhere.
    const auto previous = std::signal(SIGPIPE, SIG_DFL); // a write to the dead child must not end us
    ModernExifExtracation extraction({}, &storage);
    const qint64 pid = extraction.processId();
    ASSERT_GT(pid, 0);
    ::kill(pid_t(pid), SIGKILL);
    // No new process was asked for after the kill. The request itself has to find the old one
    // gone, start another and send the path again.
    extraction.storeTagsFor(good);
    EXPECT_EQ(storage.getStringValue(good, exif, MetadataSource::exifTool), QStringLiteral("2021:06:01 10:20:30"));
    EXPECT_EQ(extraction.startCount(), 2);
    // Signal handling belongs to the whole program, so the former handler is put back for later
    // tests.
    std::signal(SIGPIPE, previous);
}

TEST_F(Extraction, AProcessThatDiesOnEveryTryIsRestartedABoundedNumberOfTimes)
{
    // The fake script exits at once on "die". The generous limit keeps this case apart from the
    // one where no reply comes in time.
    ModernExifExtracation extraction({test::writeFakeExtractionScript(dir.path()), 5000, 2}, &storage);
    const QString die = emptyFile(QStringLiteral("die"));
    const QString ok = emptyFile(QStringLiteral("ok"));
    extraction.storeTagsFor(die);
    EXPECT_TRUE(keysOf(storage, die).isEmpty());
    EXPECT_EQ(extraction.startCount(), 3); // the first process and two fresh ones
    // Giving up on one file must not disable the object: the next request gets a process again and
    // is answered.
    extraction.storeTagsFor(ok);
    EXPECT_EQ(storage.getStringValue(ok, exif, MetadataSource::exifTool), QString::fromLatin1(test::fakeScriptDate));

    // A script that cannot run at all costs each request little and files nothing.
    QFile broken(dir.filePath(QStringLiteral("broken.pl")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // Perl refuses the unclosed bracket while compiling, so this process ends without reading any
    // request.
    broken.write("this is not perl (\n");
    broken.close();
    ModernExifExtracation brokenExtraction({broken.fileName(), 5000, 2}, &storage);
    const QString ok2 = emptyFile(QStringLiteral("ok2"));
    brokenExtraction.storeTagsFor(ok2);
    EXPECT_TRUE(keysOf(storage, ok2).isEmpty());
    // Only a lower bound, because how many starts are tried before giving up is not part of what
    // is promised here.
    EXPECT_GT(brokenExtraction.startCount(), 0);
}

// Starts the real script with a plain fork and exec, without the signal our own launches ask the kernel
// to send when we end, so that nothing but its input ending can stop it.
VARNELLE_CHILD_ENTRY(extractionParentKilled)
{
    const QByteArray perl = nativePath(QStandardPaths::findExecutable(QStringLiteral("perl")));
    const QByteArray script = nativePath(ExifToolProcess::defaultLaunchPath());
    // Each failing step returns its own code and prints no process id, so the test that reads the
    // output gets 0 and stops there.
    if (perl.isEmpty() || script.isEmpty())
        return 2;
    int input[2] = {-1, -1};
    // Close-on-exec matters for the writing end: if the script inherited it, the script itself
    // would keep its input open and would never see it end.
    if (::pipe2(input, O_CLOEXEC) != 0)
        return 3;
    const int nullDevice = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t pid = ::fork();
    if (pid < 0)
        return 4;
    if (pid == 0) {
        // Descriptors made by dup2 do not carry the close-on-exec flag, so these three stay open
        // in the script while the originals close. On failure _exit is used, so the forked copy
        // does not run the parent's exit handlers.
        if (::dup2(input[0], STDIN_FILENO) < 0 || ::dup2(nullDevice, STDOUT_FILENO) < 0
            || ::dup2(nullDevice, STDERR_FILENO) < 0)
            ::_exit(126);
        char *const argv[] = {const_cast<char *>(perl.constData()), const_cast<char *>(script.constData()), nullptr};
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    ::close(input[0]);
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 5;
    out.write(QByteArray::number(pid));
    // SIGKILL discards whatever is still buffered, so the id has to be written out before the next
    // step.
    out.flush();
    // Only we hold the writing end of its input. No exit handler runs: the script must notice its
    // input ending by itself.
    ::raise(SIGKILL);
    return 6;
}

TEST(ExtractionScript, EndsWhenItsParentVanishes)
{
    QByteArray out;
    // The exit status is ignored on purpose: the child ends itself with a signal, and the id it
    // printed is the result.
    test::runProgram(test::testProgramPath(), test::childProgramArguments(QStringLiteral("extractionParentKilled")), &out);
    const qint64 pid = out.trimmed().toLongLong();
    ASSERT_GT(pid, 0);
    // The script is no child of this program, so it cannot be waited for directly and its end is
    // polled.
    EXPECT_TRUE(test::waitUntil([pid] { return processEnded(pid); }, 15000, 20));
    // After a failed check the script is still running and would linger when the tests are done.
    if (!processEnded(pid))
        ::kill(pid_t(pid), SIGKILL);
}
