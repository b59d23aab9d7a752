// The embedded-metadata writer on real files: the change asked for is made, and everything the rewrite of
// the file would lose (extended attributes with the Mac attributes, access lists, mode, owner, dates) is
// the same afterwards. A refused or failed write leaves the file as it was.
#include "support/MediaFixtures.h"
#include "support/QtTestHelpers.h"
#include "support/TestSupport.h"

#include "metadata/writers/ExifToolManager.h"
#include "platform/FilePath.h"
#include "platform/Log.h"
#include "platform/files/FileAttributes.h"
#include "platform/files/ItemPlace.h"

#include <QDateTime>
#include <QFileInfo>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {

// Written and read back as the same text: ExifTool prints dates in this colon form, so the tests
// compare plain strings and need no date parsing.
const QString dateValue = QStringLiteral("2021:03:05 14:05:09");
// Mixes accents, guillemets, double quotes and Japanese, so a lossy encoding or a quoting mistake
// on the way to the script shows as a difference when the title is read back.
const QString title = QStringLiteral("Zoë «quoted» \"title\" 日本");
// Plain numbers for chown, which needs no accounts behind them. They are used only when the tests
// run as root.
constexpr uid_t otherOwner = 1234;
constexpr gid_t otherGroup = 5678;

// Everything about a file that a rewrite could lose, read with the plain system calls.
struct Kept {
    std::map<QByteArray, QByteArray> extendedAttributes; // every name, not only user.
    QByteArray accessList;                               // getfacl's text
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    struct timespec modification {};
    ino_t inode = 0;

    // Takes the snapshot without asserting anything. A failed listing gives -1 and leaves the map
    // empty, a value or access list that cannot be read becomes the text "<unreadable>", and a
    // failed lstat leaves the zeros of the initialised struct. Take one snapshot before the
    // operation and one after it, and pass both to expectKept.
    static Kept of(const QString &path)
    {
        Kept kept;
        const QByteArray name = nativePath(path);
        char names[65536];
        // The l variants, like lstat below, look at a symbolic link itself. If a write put a link
        // in the file's place, the snapshot would show the link's own attributes and not those of
        // the file behind it.
        const ssize_t length = ::llistxattr(name.constData(), names, sizeof names);
        // The list is a run of zero-terminated names, so the step is the name's length plus one:
        // "user.empty" has 10 characters and moves the index by 11. A length of 0 or -1 ends the
        // loop before its first pass.
        for (ssize_t at = 0; at < length; at += ssize_t(std::strlen(names + at)) + 1) {
            char value[65536];
            const ssize_t size = ::lgetxattr(name.constData(), names + at, value, sizeof value);
            // Size 0 is a valid, empty value and must stay distinct from a failed read, hence the
            // test for >= 0. Passing the size keeps zero bytes inside binary values, which a plain
            // C string would cut off.
            kept.extendedAttributes[QByteArray(names + at)] = size >= 0 ? QByteArray(value, size) : QByteArray("<unreadable>");
        }
        // -c leaves out the header with the file's name, so the lists of two differently named
        // files can be compared, as the test with the killed program does. -n prints ids as
        // numbers, which also works for ids without an account.
        kept.accessList = runWithBytes({"getfacl", "-c", "-n", "--", name}).value_or("<unreadable>");
        struct stat st {};
        ::lstat(name.constData(), &st);
        kept.mode = st.st_mode;
        kept.owner = st.st_uid;
        kept.group = st.st_gid;
        kept.modification = st.st_mtim;
        kept.inode = st.st_ino;
        return kept;
    }
};

// Leaves the inode out on purpose: a successful rewrite must change it and a refused one must not,
// so callers compare it themselves. EXPECT rather than ASSERT reports every attribute that differs
// in one run.
void expectKept(const Kept &before, const Kept &after)
{
    EXPECT_EQ(before.extendedAttributes, after.extendedAttributes);
    EXPECT_EQ(before.accessList, after.accessList);
    EXPECT_EQ(before.mode, after.mode);
    EXPECT_EQ(before.owner, after.owner);
    EXPECT_EQ(before.group, after.group);
    EXPECT_EQ(before.modification.tv_sec, after.modification.tv_sec);
    EXPECT_EQ(before.modification.tv_nsec, after.modification.tv_nsec);
}

// Uses the effective id, which is what decides whether chown to another owner is permitted.
bool isRoot()
{
    return ::geteuid() == 0;
}

// Gives the file everything a rewrite could lose: download origins and a binary where-from list, the Mac
// attributes (creation date, codes, label, hidden extension), an access list, an unusual mode and owner
// and a modification date with nanoseconds.
void dressUp(const QString &path)
{
    const QByteArray name = nativePath(path);
    // A binary value with zero bytes in the middle: a copy that took it for a C string would
    // shorten it. Its size is therefore passed explicitly below.
    const QByteArray whereFroms = QByteArray::fromHex("62706c6973743030a1015f1013") + "https://example.org/"
                                  + QByteArray::fromHex("080a000000000000010100ff");
    // 25 is the length of the text without its terminating zero. The ASSERT macros need a function
    // that returns void; a failure here ends this helper and is recorded against the running test.
    ASSERT_EQ(0, ::setxattr(name.constData(), "user.xdg.origin.url", "https://example.org/a.jpg", 25, 0));
    ASSERT_EQ(0, ::setxattr(name.constData(), "user.com.apple.metadata:kMDItemWhereFroms", whereFroms.constData(),
                            size_t(whereFroms.size()), 0));
    // An attribute that exists with an empty value. In the snapshot it is a key with an empty
    // value, so losing it differs from keeping it empty.
    ASSERT_EQ(0, ::setxattr(name.constData(), "user.empty", "", 0, 0));

    MacAttributeChanges changes;
    // Earlier than the modification date set at the end of this function, so the two dates cannot
    // be mistaken for each other.
    changes.creationDate = Date::fromUnixSeconds(1100000000);
    changes.hfsTypeCode = 0x4A504547;    // JPEG
    changes.hfsCreatorCode = 0x3842494D; // 8BIM
    changes.label = 3;
    changes.extensionHidden = true;
    QString error;
    ASSERT_TRUE(FileAttributes::apply(path, changes, &error)) << error.toStdString();

    if (isRoot()) {
        ASSERT_EQ(0, ::chown(name.constData(), otherOwner, otherGroup));
    }
    // Named entries for a user and a group, which the nine permission bits cannot express. A
    // rewrite that restored the mode alone would lose them.
    ASSERT_TRUE(runWithBytes({"setfacl", "-m", "u:4321:rw,g:8765:r", "--", name}));
    // Comes after setfacl because the two interact: on a file with an access list, the group bits
    // of chmod set the mask. setfacl leaves the mask at rw for the named user; 0640 lowers it to r
    // while the entry itself still says rw. In the reverse order setfacl would raise the group
    // bits again.
    ASSERT_EQ(0, ::chmod(name.constData(), 0640));
    // The first entry is the access date, the second the modification date. Kept compares the
    // second alone, since merely reading a file may move the first. Its 123456789 nanoseconds
    // expose a rewrite that restores whole seconds only.
    const struct timespec times[2] = {{1234567890, 987654321}, {1234567890, 123456789}};
    // Done last, so that no earlier step can move the modification date again.
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, name.constData(), times, AT_SYMLINK_NOFOLLOW));
}


// Collects the lines written to the log while it lives, with the log switched on.
class LoggedLines {
public:
    // The capture is a member, so it is in place before this body switches the log on, and it
    // outlives the switching off in the destructor. The destructor leaves the log off whatever its
    // state was before, so two of these must not overlap.
    LoggedLines() { setLoggerIsOn(true); }
    ~LoggedLines() { setLoggerIsOn(false); }
    // Joins the lines so that a test can search the log with a single contains() and print it
    // whole when a check fails. It may be called repeatedly while the object lives.
    QString all() const { return m_capture.lines().join(QLatin1Char('\n')); }

private:
    test::LogCapture m_capture;
};

// A free function, so the lambdas in the row tables reach the shared manager without capturing
// anything.
ExifToolManager &manager()
{
    return ExifToolManager::sharedInstance();
}

} // namespace

// The seven flags of the named date operations name the fields in flag order; the first field in that
// order decides the mode word, and DateTimeOriginal with DateTimeDigitized go together.
TEST(ExifToolManager, TheSevenFlagsNameTheFieldsInFlagOrder)
{
    struct Row {
        std::array<bool, 7> flags; // original, digitized, content, media, QT create, QT creation, brute force
        const char *mode;
    };
    // The first row sets both original and digitized and gives "both"; the second lacks digitized
    // and gives "original", although content is set too. With no flag set the word is empty, and
    // an empty mode is refused by the write itself, as a later test checks.
    const std::vector<Row> rows{
        {{true, true, true, true, true, true, true}, "both"},
        {{true, false, true, false, false, false, false}, "original"},
        {{false, true, true, false, false, false, false}, "digitized"},
        {{false, false, true, true, false, false, false}, "contentCreation"},
        {{false, false, false, true, true, false, false}, "mediaCreate"},
        {{false, false, false, false, true, true, true}, "QTCreateDate"},
        {{false, false, false, false, false, true, true}, "QTCreationDate"},
        {{false, false, false, false, false, false, true}, "QuickTimeBruteForce"},
        {{false, false, false, false, false, false, false}, ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.mode);
        const auto &f = row.flags;
        const EmbeddedDateFields fields = ExifToolManager::fieldsOf(f[0], f[1], f[2], f[3], f[4], f[5], f[6]);
        // The count and the loop below work together: the loop shows that no field was named
        // without its flag, the count that none was left out. The flags {false, true, true, ...}
        // must give two fields, numbers 1 and 2.
        EXPECT_EQ(std::size_t(std::count(f.begin(), f.end(), true)), fields.size());
        // A flag's numeric value serves as its index into the array, so the enumerators must stay
        // numbered 0 to 6 in the order of the parameters of fieldsOf.
        for (const ExifToolWriteFlag flag : fields)
            EXPECT_TRUE(f[std::size_t(flag)]) << "flag " << int(flag);
        EXPECT_EQ(QString::fromLatin1(row.mode), embeddedDateModeWord(fields));
    }
}

// Fixes the text form that the scripts receive. The year is padded to four digits, so 987 becomes
// "0987". In the list of tags, names stay readable at the even positions, while the values at the
// odd ones are the Base64 of their UTF-8 bytes, which carries quotes, line breaks and non-Latin
// text as plain ASCII. An empty value stays an empty argument and keeps its place, so the pairs do
// not shift.
TEST(ExifToolManager, DateValuesAndTagArgumentsAreEncodedForTheScripts)
{
    EXPECT_EQ(QStringLiteral("2021:03:05 14:05:09"), ExifToolManager::formattedValue(2021, 3, 5, 14, 5, 9));
    EXPECT_EQ(QStringLiteral("0987:12:31 00:00:00"), ExifToolManager::formattedValue(987, 12, 31, 0, 0, 0));
    const QString model = QStringLiteral("Ça marche — 日本");
    EXPECT_EQ((QStringList{QStringLiteral("Make"), QString(), QStringLiteral("Model"),
                           QString::fromLatin1(model.toUtf8().toBase64())}),
              ExifToolManager::setTagArguments({QStringLiteral("Make"), QString(), QStringLiteral("Model"), model}));
    EXPECT_EQ(QStringLiteral("YQ=="), ExifToolManager::setTagArguments({QStringLiteral("T"), QStringLiteral("a")}).at(1));
}

// Runs each operation on real photos and movies, looks the result up with exiftool and compares
// snapshots from before and after. A row has separate keys for photos and movies because the same
// change lands in different tags there.
TEST(ExifToolManager, EachOperationMakesItsChangeAndKeepsEveryAttribute)
{
    using Operation = std::function<bool(const QString &)>;
    struct Row {
        const char *name;
        Operation operation;
        QString photoKey, photoValue; // exiftool -G1 key and value afterwards; empty value: gone
        QString movieKey, movieValue;
        // When true, the row runs on every fixture that has a key; otherwise only on photo.jpg and
        // movie.mp4, which keeps the number of slow script runs down.
        bool everyKind = false;
    };
    const std::vector<Row> rows{
        {"DateTimeOriginal",
         [](const QString &p) { return manager().setEmbeddedDate(p, dateValue, {ExifToolWriteFlag::dateTimeOriginal}); },
         QStringLiteral("ExifIFD:DateTimeOriginal"), dateValue, QStringLiteral("XMP-exif:DateTimeOriginal"), dateValue, true},
        {"date with a UTC offset",
         [](const QString &p) {
             // The offset travels at the end of the date text. In the photo it must arrive in a
             // tag of its own, as "+05:30"; in the movie's XMP it stays part of the date value.
             return manager().setEmbeddedDate(p, dateValue + QStringLiteral("+05:30"), {ExifToolWriteFlag::dateTimeOriginal});
         },
         QStringLiteral("ExifIFD:OffsetTimeOriginal"), QStringLiteral("+05:30"),
         QStringLiteral("XMP-exif:DateTimeOriginal"), dateValue + QStringLiteral("+05:30")},
        {"QuickTime creation date",
         [](const QString &p) { return manager().setEmbeddedDate(p, dateValue, {ExifToolWriteFlag::quickTimeCreateDate}); },
         {}, {}, QStringLiteral("QuickTime:CreateDate"), dateValue},
        {"tags", [](const QString &p) { return manager().setTagsOfFileAtPath(p, {QStringLiteral("XMP-dc:Title"), title}); },
         QStringLiteral("XMP-dc:Title"), title, QStringLiteral("XMP-dc:Title"), title},
        {"tag removal", [](const QString &p) { return manager().deleteTags({QStringLiteral("XMP-dc:Title")}, p); },
         QStringLiteral("XMP-dc:Title"), {}, QStringLiteral("XMP-dc:Title"), {}},
        {"strip, keeping the profile", [](const QString &p) { return manager().stripMetaDataOfFileAtPath(p, true); },
         QStringLiteral("IFD0:Artist"), {}, QStringLiteral("ItemList:Artist"), {}},
        {"strip everything", [](const QString &p) { return manager().stripMetaDataOfFileAtPath(p, false); },
         QStringLiteral("XMP-dc:Title"), {}, QStringLiteral("XMP-dc:Title"), {}},
        {"GPS", [](const QString &p) { return manager().stripGPSDataFromFileAtPath(p); },
         QStringLiteral("GPS:GPSLatitude"), {}, QStringLiteral("Keys:GPSCoordinates"), {}},
        {"IPTC location", [](const QString &p) { return manager().stripIPTCLocationDataFromFileAtPath(p); },
         QStringLiteral("XMP-photoshop:City"), {}, QStringLiteral("XMP-photoshop:City"), {}},
    };
    for (const Row &row : rows) {
        for (const MediaFixture &fixture : mediaFixtures()) {
            const QString name = QString::fromLatin1(fixture.name);
            const QString &key = fixture.isMovie ? row.movieKey : row.photoKey;
            const bool firstOfItsSort = name == QStringLiteral("photo.jpg") || name == QStringLiteral("movie.mp4");
            // An empty key means that the operation has nothing to show on this sort of file. The
            // QuickTime row has no photo key and therefore skips the photos.
            if (key.isEmpty() || (!row.everyKind && !firstOfItsSort))
                continue;
            SCOPED_TRACE(std::string(row.name) + " on " + fixture.name);
            TempDir dir;
            const QString path = copyFixture(name, dir);
            ASSERT_FALSE(path.isEmpty());
            // A removal proves something only if the tag was there: with an empty expected value,
            // the key must exist before the operation. The GPS row, for example, needs
            // GPS:GPSLatitude in photo.jpg. Rows that write a value pass this check either way.
            ASSERT_TRUE(exiftoolTags(path).contains(key) || !(fixture.isMovie ? row.movieValue : row.photoValue).isEmpty());
            dressUp(path);
            const Kept before = Kept::of(path);

            ASSERT_TRUE(row.operation(path));

            const Kept after = Kept::of(path);
            // A rewrite puts a new file under the name. Were the inode the same, the attributes
            // would have survived because nothing replaced the file, and the comparison below
            // would prove nothing.
            EXPECT_NE(before.inode, after.inode) << "the file was not rewritten";
            expectKept(before, after);
            const QString value = fixture.isMovie ? row.movieValue : row.photoValue;
            const QMap<QString, QString> tags = exiftoolTags(path);
            // Asks for the key itself, because value() returns an empty string for a missing key
            // and could not tell a removed tag from an empty one.
            if (value.isEmpty()) {
                EXPECT_FALSE(tags.contains(key)) << tags.value(key).toStdString();
            } else {
                EXPECT_EQ(value, tags.value(key));
            }
            // The fixture must be the folder's sole entry: a temporary file or a backup copy left
            // by the writer would show here.
            EXPECT_EQ(QStringList{name}, folderEntries(dir.path()));
        }
    }
}

// A moment is written in whole seconds of the local calendar: by the actions' entry and by the named
// operations that take seconds since the reference date or the calendar's components.
TEST(ExifToolManager, AMomentIsWrittenAsTheLocalCalendarDate)
{
    const Date moment = Date::fromUnixSeconds(1614953109.75); // 2021-03-05 14:05:09.75 UTC
    // The expectation is built from the whole seconds in the machine's own zone, so the test holds
    // wherever it runs. The .75 must be dropped and not rounded: in UTC the result is 14:05:09,
    // not 14:05:10.
    const QDateTime local = QDateTime::fromSecsSinceEpoch(1614953109, Qt::LocalTime);
    const QString expected = local.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    const struct {
        const char *name;
        std::function<bool(const QString &)> write;
    } rows[] = {
        {"the actions' entry",
         [&](const QString &p) {
             return manager().setEmbeddedDate(p, moment, {ExifToolWriteFlag::dateTimeDigitized,
                                                          ExifToolWriteFlag::contentCreationDate});
         }},
        {"seconds since the reference date",
         [&](const QString &p) {
             // This overload counts from the reference date, not from 1970, so it gets the
             // moment's own field and not the Unix number above. The seven flags that follow
             // choose digitized and content.
             return manager().setExifDateOfFileAtPath(p, moment.secondsSinceReferenceDate, false, true, true, false,
                                                      false, false, false);
         }},
        {"the calendar's components",
         [&](const QString &p) {
             // Day and time come from the local date already computed, so this row hands over the
             // same wall clock that the other two must arrive at themselves.
             const QDate day = local.date();
             const QTime time = local.time();
             return manager().setExifDateOfFileAtPath(p, day.year(), day.month(), day.day(), time.hour(),
                                                      time.minute(), time.second(), false, true, false, false, false,
                                                      false, false);
         }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const QString path = copyFixture(QStringLiteral("photo.jpg"), dir);
        ASSERT_FALSE(path.isEmpty());
        ASSERT_TRUE(row.write(path));
        // ExifTool calls the digitized date CreateDate in this group. Digitized is the one field
        // that all three rows write, so a single tag serves to check them.
        EXPECT_EQ(expected, exiftoolValue(path, QStringLiteral("-ExifIFD:CreateDate")));
    }
}

// When the clocks go back, the local wall clock shows one hour twice. A movie's dates name a moment (in UTC,
// or with their offset), so the moment of either passage must be what is stored, not the wall clock alone.
TEST(ExifToolManager, AMovieDateInTheRepeatedHourKeepsItsMoment)
{
    // The expected texts hold in this zone alone. On 31 October 2021 its clocks went from 03:00
    // back to 02:00, so 02:30 came twice, at 00:30 and at 01:30 UTC.
    TimeZoneScope zone("Europe/Berlin");
    struct Row {
        ExifToolWriteFlag field;
        const char *tag;
        // Indexed by passage: 0 is the summer-time moment, 1 the winter-time one an hour later.
        const char *expected[2];
    };
    // The two fields keep the moment in different ways. QuickTime:CreateDate is stored in UTC, so
    // the passages read 00:30 and 01:30. The content date keeps the local clock, so both read
    // 02:30 and only the offset, +02:00 or +01:00, tells them apart.
    const Row rows[] = {
        {ExifToolWriteFlag::quickTimeCreateDate, "-QuickTime:CreateDate", {"2021:10:31 00:30:00", "2021:10:31 01:30:00"}},
        {ExifToolWriteFlag::contentCreationDate, "-ItemList:ContentCreateDate",
         {"2021:10:31 02:30:00+02:00", "2021:10:31 02:30:00+01:00"}},
    };
    for (const Row &row : rows) {
        for (int passage = 0; passage < 2; ++passage) {
            SCOPED_TRACE(std::string(row.tag) + (passage ? " second passage" : " first passage"));
            TempDir dir;
            const QString path = copyFixture(QStringLiteral("movie.mov"), dir);
            ASSERT_FALSE(path.isEmpty());
            // 02:30 summer time, then 02:30 winter time.
            ASSERT_TRUE(manager().setEmbeddedDate(path, utc(2021, 10, 31, passage ? 1 : 0, 30), {row.field}));
            EXPECT_EQ(QString::fromLatin1(row.expected[passage]), exiftoolValue(path, QString::fromLatin1(row.tag)));
        }
    }
}

// The name is passed without a folder while the current folder is the temporary one, then the
// result is read back through the full path. A writer that resolved the bare name against any
// other folder would fail or reach a different file.
TEST(ExifToolManager, ARelativeNameMeansTheFileInTheCurrentFolder)
{
    TempDir dir;
    const QString path = copyFixture(QStringLiteral("photo.jpg"), dir);
    ASSERT_FALSE(path.isEmpty());
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    // The result is stored and asserted only after the old folder is restored. The current folder
    // belongs to the whole process, so an assertion that ended the test here would leave later
    // tests in a folder that is about to be removed.
    const bool written = manager().setExifDateOfFileAtPath(QStringLiteral("photo.jpg"),
                                                           QStringLiteral("2019:07:14 09:30:00"), QStringLiteral("original"));
    QDir::setCurrent(previous);
    ASSERT_TRUE(written);
    EXPECT_EQ(QStringLiteral("2019:07:14 09:30:00"), exiftoolValue(path, QStringLiteral("-DateTimeOriginal")));
}

// A run holds the item it is at open for all its steps: after the rewrite of that item, its next change
// reaches the rewritten file under the name, never the old one the run opened.
TEST(ExifToolManager, AChangeAfterTheRewriteOfAHeldItemReachesTheNewFile)
{
    for (const bool secondName : {false, true}) {
        SCOPED_TRACE(secondName ? "with a second name" : "one name");
        TempDir dir;
        const QString path = copyFixture(QStringLiteral("photo.jpg"), dir);
        ASSERT_FALSE(path.isEmpty());
        const QString other = dir.filePath(QStringLiteral("second name.jpg"));
        if (secondName) {
            // A hard link: both names share one inode until the rewrite. Afterwards the second
            // name still leads to the old file, so the test can see whether a later change went
            // there by mistake.
            ASSERT_EQ(::link(nativePath(path).constData(), nativePath(other).constData()), 0);
        }
        // Works by its lifetime alone. It has to exist before the write, so that what it holds is
        // the old file when the name passes to the new one.
        const HeldItem held(path);
        const std::optional<FileAttributeSet> before = FileAttributes::read(path);
        ASSERT_TRUE(before);
        ASSERT_TRUE(manager().setExifDateOfFileAtPath(path, QStringLiteral("2019:07:14 09:30:00"),
                                                      QStringLiteral("original")));
        QString error;
        // The step under test. The date 1000000000 must appear on the file now under the name; had
        // the change gone to the held file, the stat below would show another time.
        ASSERT_TRUE(FileAttributes::setModificationDate(path, FileTime{1000000000, 0}, &error)) << error.toStdString();
        struct stat now {};
        ASSERT_EQ(::stat(nativePath(path).constData(), &now), 0);
        EXPECT_NE(before->inode, std::uint64_t(now.st_ino)) << "the file was not rewritten";
        EXPECT_EQ(1000000000, now.st_mtim.tv_sec);
        EXPECT_EQ(QStringLiteral("2019:07:14 09:30:00"), exiftoolValue(path, QStringLiteral("-DateTimeOriginal")));
        if (secondName) {
            struct stat old {};
            ASSERT_EQ(::stat(nativePath(other).constData(), &old), 0);
            // The old file keeps the date it had before the write. If the change had gone through
            // the held item, 1000000000 would stand here.
            EXPECT_EQ(before->modificationDate.seconds, old.st_mtim.tv_sec);
        }
    }
}

// Covers refusals at different depths: arguments the manager turns down itself, files that are
// locked or immutable, and writes that the script rejects. Whatever the depth, the same inode,
// attributes, bytes and folder contents must remain.
TEST(ExifToolManager, ARefusedOrFailedWriteLeavesTheFileAsItWas)
{
    using Operation = std::function<bool(const QString &)>;
    struct Row {
        const char *name;
        std::function<bool(const QString &)> prepare; // false: cannot be set up here, skip the row
        Operation operation;
        // Undoes what prepare did to protect the file. An immutable file cannot be deleted, so
        // without this step the temporary folder could not be removed. It may be empty and is
        // therefore tested before the call.
        std::function<void(const QString &)> cleanUp;
        // States whether the refusal happens before or after a script is started, which the log
        // shows by a line with "terminationStatus". The check works both ways, so a needless
        // script start fails the test too.
        bool startsScript = false;
        bool namesFile = false; // the writer's complaint names the file
    };
    const auto nothing = [](const QString &) { return true; };
    // A write that is valid in itself, for the rows where the state of the file and not the
    // arguments must cause the refusal.
    const auto setOriginal = [](const QString &p) {
        return manager().setEmbeddedDate(p, dateValue, {ExifToolWriteFlag::dateTimeOriginal});
    };
    const std::vector<Row> rows{
        {"no date chosen", nothing,
         [](const QString &p) { return manager().setEmbeddedDate(p, dateValue, EmbeddedDateFields{}); }, {}},
        {"a tag without its value", nothing,
         [](const QString &p) { return manager().setTagsOfFileAtPath(p, {QStringLiteral("XMP-dc:Title"), title, QStringLiteral("Artist")}); }, {}},
        {"an empty mode", nothing, [](const QString &p) { return manager().setExifDateOfFileAtPath(p, dateValue, QString()); }, {}},
        {"locked in the Mac attributes", [](const QString &p) { return FileAttributes::setLocked(p, true); }, setOriginal,
         [](const QString &p) { FileAttributes::setLocked(p, false); }},
        {"the immutable flag",
         [](const QString &p) { return runProgram(QStringLiteral("chattr"), {QStringLiteral("+i"), p}) == 0; }, setOriginal,
         [](const QString &p) { runProgram(QStringLiteral("chattr"), {QStringLiteral("-i"), p}); }},
        {"a script that refuses its arguments", nothing,
         [](const QString &p) { return manager().deleteTags({QStringLiteral("-all")}, p); }, {}, true},
        {"a value that is not a date", nothing,
         [](const QString &p) { return manager().setExifDateOfFileAtPath(p, QStringLiteral("now"), QStringLiteral("original")); }, {}, true},
        {"a tag that is not writable", nothing,
         [](const QString &p) { return manager().setTagsOfFileAtPath(p, {QStringLiteral("FileSize"), QStringLiteral("1")}); }, {}, true},
        {"content of no known type",
         [](const QString &p) {
             // Truncates and refills the existing file, so its inode and extended attributes stay,
             // but the modification date moves and the name still says JPEG.
             QFile file(p);
             return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write("no picture at all\n") > 0;
         },
         setOriginal, {}, true, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const QString path = copyFixture(QStringLiteral("photo.jpg"), dir);
        ASSERT_FALSE(path.isEmpty());
        dressUp(path);
        // Setting the immutable flag needs a privilege and a file system that supports it. Where
        // chattr fails, the row is reported as skipped and the others still run.
        if (!row.prepare(path)) {
            std::cout << "skipped: " << row.name << " cannot be set up here\n";
            continue;
        }
        // Taken after prepare, because locking or refilling the file changes what the snapshot
        // records. A snapshot from before would blame those changes on the refused write.
        const Kept before = Kept::of(path);
        const QByteArray bytes = fileBytes(path);

        // Created after the preparation, so the log holds lines from the refused operation and not
        // from dressing up or locking the file.
        LoggedLines log;
        EXPECT_FALSE(row.operation(path));
        EXPECT_EQ(row.startsScript, log.all().contains(QStringLiteral("terminationStatus"))) << log.all().toStdString();
        // The writer reaches the file through its folder's descriptor; the log names the file as the user does.
        EXPECT_FALSE(log.all().contains(QStringLiteral("/proc/"))) << log.all().toStdString();
        if (row.namesFile) {
            EXPECT_TRUE(log.all().contains(path)) << log.all().toStdString();
        }

        const Kept after = Kept::of(path);
        // The inode and the bytes complement each other: the first rules out a replacement with
        // equal content, the second a change made in place.
        EXPECT_EQ(before.inode, after.inode);
        expectKept(before, after);
        EXPECT_EQ(bytes, fileBytes(path));
        EXPECT_EQ(QStringList{QStringLiteral("photo.jpg")}, folderEntries(dir.path()));
        // Runs after the checks, since it changes attributes itself, and before the temporary
        // folder is removed. The checks since prepare are EXPECTs, so a failed one does not skip
        // it.
        if (row.cleanUp)
            row.cleanUp(path);
    }
}

// The link points to a good photo, so refusing it must come from its being a link. Following it
// would change the photo's bytes; rewriting under its name would turn the link into a regular
// file. The final listing also shows that no file was made for the missing name.
TEST(ExifToolManager, FoldersLinksAndMissingFilesAreRefused)
{
    TempDir dir;
    const QString photo = copyFixture(QStringLiteral("photo.jpg"), dir);
    ASSERT_FALSE(photo.isEmpty());
    const QString link = dir.filePath(QStringLiteral("link.jpg"));
    ASSERT_TRUE(QFile::link(photo, link));
    const QString folder = dir.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QByteArray bytes = fileBytes(photo);

    EXPECT_FALSE(manager().setTagsOfFileAtPath(folder, {QStringLiteral("XMP-dc:Title"), title}));
    EXPECT_FALSE(manager().stripGPSDataFromFileAtPath(folder));
    EXPECT_FALSE(manager().stripGPSDataFromFileAtPath(link));
    EXPECT_FALSE(manager().stripGPSDataFromFileAtPath(dir.filePath(QStringLiteral("missing.jpg"))));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(bytes, fileBytes(photo));
    EXPECT_EQ((QStringList{QStringLiteral("folder"), QStringLiteral("link.jpg"), QStringLiteral("photo.jpg")}),
              folderEntries(dir.path()));
}

TEST(ExifToolManager, AwkwardNamesAreWrittenWithTheirAttributes)
{
    // Each name breaks a different careless step: blanks and quotes break shell quoting, leading
    // dashes look like options, and a line break splits a name wherever arguments are read line by
    // line. The name with combining marks must keep its decomposed form, because its composed form
    // would be a different file on Linux.
    const QStringList names{
        QStringLiteral("my holiday photo .jpg"), QStringLiteral("it's \"the\" photo.jpg"), QStringLiteral("-all.jpg"),
        QStringLiteral("--overwrite_original"), QStringLiteral("Zoe\u0308 cafe\u0301.jpg"), QStringLiteral("two\nlines.jpg"),
    };
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        TempDir dir;
        const QString path = copyFixture(QStringLiteral("photo.jpg"), dir, name);
        ASSERT_FALSE(path.isEmpty());
        // An untouched copy in the same folder. It must equal the fixture afterwards, which shows
        // that an awkward name did not lead the writer to another file or to the whole folder.
        const QString neighbour = copyFixture(QStringLiteral("photo.jpg"), dir, QStringLiteral("neighbour.jpg"));
        dressUp(path);
        const Kept before = Kept::of(path);

        ASSERT_TRUE(manager().setTagsOfFileAtPath(path, {QStringLiteral("XMP-dc:Title"), title}));

        expectKept(before, Kept::of(path));
        EXPECT_EQ(title, exiftoolValue(path, QStringLiteral("-XMP-dc:Title")));
        EXPECT_EQ(fileBytes(fixturePath(QStringLiteral("photo.jpg"))), fileBytes(neighbour));
        EXPECT_EQ(2, folderEntries(dir.path()).size());
    }
}

// Linux file names are bytes, and these two are not valid UTF-8. The test builds the native name
// itself and hands the manager the QString made from it; the write succeeds only if that
// conversion can be turned back without loss.
TEST(ExifToolManager, ANameWhoseBytesAreNotUtf8IsWrittenWithItsAttributes)
{
    TempDir dir;
    const QByteArray name = nativePath(dir.path()) + "/photo-\xff\xfe.jpg";
    const QString path = pathFromNative(name);
    const QByteArray original = fileBytes(fixturePath(QStringLiteral("photo.jpg")));
    ASSERT_FALSE(original.isEmpty());
    // Made with plain system calls from the native bytes, so the file has exactly this name.
    // O_EXCL makes the step fail if a file of that name is already there.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, original.constData(), size_t(original.size())), original.size());
    ::close(fd);
    dressUp(path);
    const Kept before = Kept::of(path);
    const QList<QByteArray> readDate{"exiftool", "-s3", "-ExifIFD:DateTimeOriginal", name};
    // The date must differ before the write, or the equal date at the end would prove nothing. The
    // reading command takes the name as bytes, independently of the conversion under test.
    ASSERT_NE(dateValue.toUtf8(), runWithBytes(readDate).value_or(QByteArray()).trimmed());

    ASSERT_TRUE(manager().setExifDateOfFileAtPath(path, dateValue, QStringLiteral("original")));

    const Kept after = Kept::of(path);
    EXPECT_NE(before.inode, after.inode) << "the file was not rewritten";
    expectKept(before, after);
    EXPECT_EQ(dateValue.toUtf8(), runWithBytes(readDate).value_or(QByteArray()).trimmed());
    // The very name, and nothing left beside it.
    QList<QByteArray> entries;
    // Lists the folder through readdir to compare raw bytes. A file left under a replacement
    // spelling of the name would show up as another entry.
    if (DIR *folder = ::opendir(nativePath(dir.path()).constData())) {
        while (const struct dirent *entry = ::readdir(folder)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                entries << QByteArray(entry->d_name);
        }
        ::closedir(folder);
    }
    EXPECT_EQ(QList<QByteArray>{QByteArray("photo-\xff\xfe.jpg")}, entries);
}

// The file is not dressed up, because that would store a creation date in the Mac attributes and
// hide the case. A new file gets a birth time of its own, so the old one survives only if the
// writer stores it in those attributes.
TEST(ExifToolManager, AReportedCreationDateSurvivesTheRewrite)
{
    TempDir dir;
    const QString path = copyFixture(QStringLiteral("movie.mov"), dir);
    ASSERT_FALSE(path.isEmpty());
    const std::optional<FileAttributeSet> before = FileAttributes::read(path);
    ASSERT_TRUE(before && before->creationDate);
    if (before->creationDateSource != CreationDateSource::birthTime) {
        GTEST_SKIP() << "this file system reports no birth time";
    }

    ASSERT_TRUE(manager().setExifDateOfFileAtPath(path, dateValue, QStringLiteral("QTCreateDate")));

    const std::optional<FileAttributeSet> after = FileAttributes::read(path);
    ASSERT_TRUE(after && after->creationDate);
    // Kept in the Mac attributes, which hold whole seconds.
    EXPECT_EQ(CreationDateSource::macAttributes, after->creationDateSource);
    // Compares whole seconds, while the modification date on the next line must match in full.
    EXPECT_EQ(before->creationDate->seconds, after->creationDate->seconds);
    EXPECT_EQ(before->modificationDate, after->modificationDate);
}

// Damaged Mac attributes (made by another program, or by hand) hold up no write: they come back byte for
// byte, and the creation date they cannot take is named in the log.
TEST(ExifToolManager, DamagedMacAttributesAreKeptAsTheyWere)
{
    QByteArray noEntries = QByteArray::fromHex("0005160700020000") + QByteArray(16, '\0') + QByteArray(2, '\0');
    noEntries.append(QByteArray(100, '\x11'));
    // The second blob is the first with bytes 4 to 7 replaced and nothing else, so both have the
    // same length of 126 bytes: 8, 16, 2 and 100.
    QByteArray badVersion = noEntries;
    badVersion.replace(4, 4, QByteArray::fromHex("00010000"));
    const struct {
        const char *name;
        QByteArray blob;
    } rows[] = {{"no entries", noEntries}, {"unknown version", badVersion}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const QString path = copyFixture(QStringLiteral("photo.jpg"), dir);
        ASSERT_FALSE(path.isEmpty());
        const QByteArray name = nativePath(path);
        ASSERT_EQ(0, ::setxattr(name.constData(), "user.org.netatalk.Metadata", row.blob.constData(),
                                size_t(row.blob.size()), 0));
        const std::optional<FileAttributeSet> before = FileAttributes::read(path);
        ASSERT_TRUE(before);
        // Checks that the reader really classes the blob as damaged; otherwise the row would test
        // an ordinary write.
        ASSERT_EQ(MacAttributesState::damaged, before->macAttributes);
        const Kept kept = Kept::of(path);
        LoggedLines log;

        EXPECT_TRUE(manager().setExifDateOfFileAtPath(path, dateValue, QStringLiteral("original")))
            << log.all().toStdString();
        EXPECT_EQ(dateValue, exiftoolValue(path, QStringLiteral("-ExifIFD:DateTimeOriginal")));
        expectKept(kept, Kept::of(path));
        // The log line is due only if the file system reported a birth time: then there was a
        // creation date to carry over, and the damaged attributes could not take it.
        if (before->creationDateSource == CreationDateSource::birthTime) {
            EXPECT_TRUE(log.all().contains(path) && log.all().contains(QStringLiteral("creation date")))
                << log.all().toStdString();
        }
    }
}

namespace {
// After the rename, the file is swapped for a symbolic link to it, on which nothing can be put back.
const char *const swapForLinkModule = R"(package SwapForLink;
sub swap {
    my ($to) = @_;
    CORE::rename($to, "$to.moved") or die;
    symlink("$to.moved", $to) or die;
}
BEGIN {
    *CORE::GLOBAL::rename = sub {
        my ($from, $to) = @_;
        CORE::rename($from, $to) or return 0;
        swap($to);
        return 1;
    };
    # Where names are exchanged (renameat2): the file's name is the fourth argument.
    *CORE::GLOBAL::syscall = sub {
        my ($number, @arguments) = @_;
        my $done = CORE::syscall($number, @arguments);
        swap($arguments[3]) if $done == 0;
        return $done;
    };
}
1;
)";
} // namespace

// The failure comes after the new file already has the name, so this test does not ask for the old
// content. It asks that the write report failure and that the log name both the file and an
// attribute that was lost.
TEST(ExifToolManager, WhatCannotBePutBackFailsTheWriteAndIsLogged)
{
    TempDir dir;
    const QString path = copyFixture(QStringLiteral("photo.jpg"), dir);
    ASSERT_FALSE(path.isEmpty());
    dressUp(path);
    LoggedLines log;
    bool written = true;
    {
        // The braces limit the hook to this one write. The result starts as true, so only the
        // manager's own answer can make the check below pass.
        ScriptHook hook(QStringLiteral("SwapForLink"), swapForLinkModule);
        written = manager().stripGPSDataFromFileAtPath(path);
    }
    EXPECT_FALSE(written);
    EXPECT_TRUE(log.all().contains(path)) << log.all().toStdString();
    // Linux allows no user attributes on symbolic links, so this one cannot be set on the link
    // that now has the file's name.
    EXPECT_TRUE(log.all().contains(QStringLiteral("user.xdg.origin.url"))) << log.all().toStdString();
}

// SIGKILL cannot be caught, so the script gets no chance to tidy up. That the folder holds just
// the movie afterwards must therefore come from something other than the script's own exit code.
TEST(ExifToolManager, AScriptKilledInTheMiddleOfAWriteLeavesTheFileAsItWas)
{
    TempDir dir;
    const QString path = copyFixture(QStringLiteral("movie.mov"), dir);
    ASSERT_FALSE(path.isEmpty());
    dressUp(path);
    const Kept before = Kept::of(path);
    const QByteArray bytes = fileBytes(path);

    bool written = true;
    std::atomic<bool> killed{false};
    {
        ScriptHook hook(QStringLiteral("PauseBeforeRename"), pauseBeforeRenameModule);
        // The write blocks this thread until the script ends, so a second thread has to wait for
        // the marker and send the signal.
        std::thread killer([&] {
            const pid_t pid = pid_t(hook.waitForMarker().toLongLong());
            // An empty or unreadable marker converts to 0, and kill with 0 would signal the test's
            // own process group. The guard prevents that, and killed stays false.
            if (pid > 0)
                killed = ::kill(pid, SIGKILL) == 0;
        });
        written = manager().setEmbeddedDate(path, dateValue, {ExifToolWriteFlag::bruteForceQuickTime});
        // Joined inside the block because the lambda uses the hook by reference, and before killed
        // is read below.
        killer.join();
    }
    // Without this, a write that failed for some other reason would pass as one that was
    // interrupted.
    ASSERT_TRUE(killed);
    EXPECT_FALSE(written);
    const Kept after = Kept::of(path);
    EXPECT_EQ(before.inode, after.inode);
    expectKept(before, after);
    EXPECT_EQ(bytes, fileBytes(path));
    EXPECT_EQ(QStringList{QStringLiteral("movie.mov")}, folderEntries(dir.path()));
}

namespace {
// Once the new file is written and named, it is swapped for a symbolic link (to it, moved away), on which
// nothing can be put back.
const char *const swapNewFileForLinkModule = R"(package SwapNewFileForLink;
use File::Basename qw(dirname);
sub swapNewFile {
    my $new = dirname($ARGV[0]) . "/.varnelle-$$.tmp";
    if (-f $new && !-l $new) {
        my $moved = "$ENV{VARNELLE_TEST_MARKER}.moved";
        CORE::rename($new, $moved) or die;
        symlink($moved, $new) or die;
    }
}
BEGIN {
    # The new file is named by a system call of its own (linkat); without one, it has its name from the start.
    *CORE::GLOBAL::syscall = sub {
        my ($number, @arguments) = @_;
        my $result = CORE::syscall($number, @arguments);
        swapNewFile() if $number == WriterSupport::syscallNumber('linkat');
        return $result;
    };
}
1;
)";

// When the script waits for the answer that lets its new file replace the old one, it stops the program
// that started it, writes its process id to the marker and goes on waiting.
const char *const stopRunnerWhileWaitingModule = R"(package StopRunnerWhileWaiting;
BEGIN {
    *CORE::GLOBAL::readline = sub {
        my ($handle) = @_;
        if ((fileno($handle) // -1) == 0) {
            kill 'STOP', getppid();
            open(my $marker, '>', "$ENV{VARNELLE_TEST_MARKER}.part") or die;
            print $marker $$;
            CORE::close($marker);
            CORE::rename("$ENV{VARNELLE_TEST_MARKER}.part", $ENV{VARNELLE_TEST_MARKER});
        }
        return CORE::readline($handle);
    };
}
1;
)";
} // namespace

// The counterpart of the test in which the link appears after the rename. Here the new file is
// spoiled before it takes the name, so the old file can still be kept: the write fails, and the
// inode and bytes are unchanged.
TEST(ExifToolManager, WhatCannotBePutOnTheNewFileKeepsTheOldOne)
{
    TempDir dir;
    const QString path = copyFixture(QStringLiteral("photo.jpg"), dir);
    ASSERT_FALSE(path.isEmpty());
    dressUp(path);
    const Kept before = Kept::of(path);
    const QByteArray bytes = fileBytes(path);
    LoggedLines log;
    bool written = true;
    {
        ScriptHook hook(QStringLiteral("SwapNewFileForLink"), swapNewFileForLinkModule);
        written = manager().setTagsOfFileAtPath(path, {QStringLiteral("XMP-dc:Title"), title});
    }
    EXPECT_FALSE(written);
    EXPECT_TRUE(log.all().contains(path)) << log.all().toStdString();
    EXPECT_TRUE(log.all().contains(QStringLiteral("user.xdg.origin.url"))) << log.all().toStdString();
    const Kept after = Kept::of(path);
    EXPECT_EQ(before.inode, after.inode);
    expectKept(before, after);
    EXPECT_EQ(bytes, fileBytes(path));
    EXPECT_EQ(QStringList{QStringLiteral("photo.jpg")}, folderEntries(dir.path()));
}

// The body runs in a separate process, which the next test starts by this name with the file's
// path as its one argument. That process has its own shared manager, so killing it leaves the
// test's manager alone. The return value becomes a success or failure code.
VARNELLE_CHILD_ENTRY(writeTitleWithTheManager)
{
    return ExifToolManager::sharedInstance().setTagsOfFileAtPath(arguments.value(0), {QStringLiteral("XMP-dc:Title"), title})
               ? 0
               : 1;
}

// The program is killed while its write is under way (the script is then told to end): the file under its
// name is the old one or the new one, with every attribute either way, and nothing is left beside it.
TEST(ExifToolManager, AProgramKilledDuringAWriteLeavesTheFileWithEveryAttribute)
{
    struct Row {
        const char *name;
        const char *moduleName;
        const char *module;
        bool atTheRename; // the new file, finished and given everything, waits for its rename
    };
    const std::vector<Row> rows{
        {"at the rename", "PauseBeforeRename", pauseBeforeRenameModule, true},
        {"while the script waits for the answer", "StopRunnerWhileWaiting", stopRunnerWhileWaitingModule, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const QString path = copyFixture(QStringLiteral("photo.jpg"), dir);
        ASSERT_FALSE(path.isEmpty());
        dressUp(path);
        const Kept before = Kept::of(path);
        const QByteArray bytes = fileBytes(path);
        // Has to be in place before the program starts, since the script that must pause is
        // started by that program and not by the test.
        ScriptHook hook(QString::fromLatin1(row.moduleName), row.module);

        QProcess program;
        program.start(testProgramPath(), childProgramArguments(QStringLiteral("writeTitleWithTheManager"), {path}));
        ASSERT_TRUE(program.waitForStarted());
        // The marker holds the process id of the script, not that of the program. A marker that
        // never came converts to 0 and fails the check below.
        const pid_t script = pid_t(hook.waitForMarker().toLongLong());
        ASSERT_GT(script, 0) << "the script never reached the moment";
        if (row.atTheRename) {
            const QStringList entries = folderEntries(dir.path());
            ASSERT_EQ(2, entries.size()) << entries.join(QLatin1Char(' ')).toStdString();
            // The folder holds the photo and the waiting new file in either order; this picks the
            // one that is not photo.jpg. It must already carry every attribute, because nobody is
            // left to add them if the program dies right after the rename.
            const QString newFile = dir.filePath(entries.at(entries.at(0) == QStringLiteral("photo.jpg") ? 1 : 0));
            expectKept(before, Kept::of(newFile));
        }

        // Works for the second row too, where the script has stopped the program: SIGKILL also
        // ends a stopped process.
        program.kill();
        program.waitForFinished();
        // A cap, not a measurement: the script ends as soon as it is told to.
        waitUntil([&] { return processEnded(script); }, 30000, 10);
        // The script is a child of the killed program, so the test cannot wait for it directly and
        // polls every 10 ms for up to 30 seconds. Looking at the folder while it still ran could
        // catch a write half done.
        ASSERT_TRUE(processEnded(script));

        expectKept(before, Kept::of(path));
        const QByteArray now = fileBytes(path);
        // Both outcomes are allowed in principle. If the bytes changed, the file must be the
        // complete new one, shown by its title, and that may happen only when the program was
        // stopped before the rename row's stage.
        if (now != bytes) {
            EXPECT_FALSE(row.atTheRename) << "the new file replaced the old one after its program was killed";
            EXPECT_EQ(title, exiftoolValue(path, QStringLiteral("-XMP-dc:Title")));
        }
        EXPECT_EQ(QStringList{QStringLiteral("photo.jpg")}, folderEntries(dir.path()));
    }
}

namespace {
// Removes the file being rewritten, or puts a link to it (moved aside) in its place, at a chosen moment:
// once its new copy is complete (before it is offered to the program), once the program has let the
// script replace it (just before the script's own last look), or between that look and the exchange of
// the two names.
QByteArray raceModule(const char *moment, bool link)
{
    // The body of the Perl sub change, which has $path set by the code around it. Each step dies
    // on failure, so a change that did not happen ends the script instead of passing unnoticed.
    const QByteArray change = link ? QByteArrayLiteral("CORE::rename($path, \"$path.moved\") or die; "
                                                       "symlink(\"$path.moved\", $path) or die;")
                                   : QByteArrayLiteral("unlink $path or die;");
    // The writer is given the file in its folder's descriptor (/proc/<pid>/fd/<n>/<name>); the change is
    // made where the file is named, as another program would make it.
    QByteArray module = "package RaceTheRename;\nsub change { my $path = $ARGV[0]; "
                        "if ($path =~ m{\\A(/proc/\\d+/fd/\\d+)/([^/]+)\\z}) { $path = readlink($1) . \"/$2\"; } "
                        + change + " }\n";
    // Wraps syscall and acts immediately before the real exchange of names. The counter lets the
    // change happen on the first such call only; on a second one the file would no longer be there
    // to move.
    if (qstrcmp(moment, "exchange") == 0) {
        module += R"(my $changed = 0;
BEGIN {
    *CORE::GLOBAL::syscall = sub {
        my ($number, @arguments) = @_;
        change() if $number == WriterSupport::renameat2Number() && !$changed++;
        return CORE::syscall($number, @arguments);
    };
}
)";
    } else if (qstrcmp(moment, "offered") == 0) {
        // Calls the real sync first and changes the file after it, when the copy's content has
        // been written out. Methods are looked up when called, so this replacement needs no BEGIN
        // block, unlike the CORE::GLOBAL overrides, which affect only code compiled after them.
        module += R"(require IO::Handle;
{
    no warnings 'redefine';
    my $sync = \&IO::Handle::sync;
    *IO::Handle::sync = sub { my $done = $sync->(@_); change(); return $done; };
}
)";
    } else {
        // Taken for any other moment, "committed" in the rows. The change comes after "commit" has
        // been read from standard input (descriptor 0) and before the line is returned, so the
        // script learns of its permission when the file is already gone or replaced.
        module += R"(BEGIN {
    *CORE::GLOBAL::readline = sub {
        my ($handle) = @_;
        my $line = CORE::readline($handle);
        change() if (fileno($handle) // -1) == 0 && defined $line && $line eq "commit\n";
        return $line;
    };
}
)";
    }
    // Perl requires a loaded module to end with a true value.
    return module + "1;\n";
}
} // namespace

// A file removed, or replaced by a link, while it is being rewritten stays so: the link is neither followed
// nor replaced, the removed file is not made again, and nothing of the rewrite is left in the folder.
TEST(ExifToolManager, AFileRemovedOrReplacedByALinkDuringTheRewriteIsLeftSo)
{
    struct Row {
        const char *name;
        const char *moment;
        bool link;
        const char *says; // what the log says, naming the file
    };
    const std::vector<Row> rows{
        {"replaced by a link before its copy is offered", "offered", true, "took its place while it was rewritten"},
        {"removed before its copy is offered", "offered", false, "it was removed while it was rewritten"},
        {"replaced by a link at the last look", "committed", true, "removed or replaced while it was rewritten"},
        {"removed at the last look", "committed", false, "removed or replaced while it was rewritten"},
        {"replaced by a link just before the exchange", "exchange", true, "removed or replaced while it was rewritten"},
        {"removed just before the exchange", "exchange", false, "removed or replaced while it was rewritten"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const QString path = copyFixture(QStringLiteral("photo.jpg"), dir);
        ASSERT_FALSE(path.isEmpty());
        // The photo is not dressed up here: the test is about which file has the name and what it
        // contains, not about attributes.
        const QByteArray bytes = fileBytes(path);
        LoggedLines log;
        bool written = true;
        {
            ScriptHook hook(QStringLiteral("RaceTheRename"), raceModule(row.moment, row.link));
            written = manager().setTagsOfFileAtPath(path, {QStringLiteral("XMP-dc:Title"), title});
        }
        EXPECT_FALSE(written);
        EXPECT_TRUE(log.all().contains(path)) << log.all().toStdString();
        EXPECT_TRUE(log.all().contains(QString::fromLatin1(row.says))) << log.all().toStdString();
        const QString moved = path + QStringLiteral(".moved");
        if (row.link) {
            // If the new file had taken the link's place, the path would be a regular file and the
            // link target empty. The bytes of the moved file, checked next, show that nothing was
            // written through the link.
            EXPECT_EQ(moved, QFileInfo(path).symLinkTarget());
            EXPECT_EQ(bytes, fileBytes(moved)) << "the link was followed";
            EXPECT_EQ((QStringList{QStringLiteral("photo.jpg"), QStringLiteral("photo.jpg.moved")}),
                      folderEntries(dir.path()));
        } else {
            // An empty folder shows two things at once: the removed name was not made again, and
            // the unfinished copy is gone too.
            EXPECT_EQ(QStringList{}, folderEntries(dir.path())) << "the removed file came back";
        }
    }
}

// A movie whose last box, the movie box, has size 0 ("to the end of the file"): ExifTool writes a second
// movie box ahead of the media data and says it succeeded, but the result has no streams any more. The
// copy is refused and the movie stays byte for byte as it was.
TEST(ExifToolManager, AMovieTheRewriteWouldBreakIsLeftByteForByte)
{
    TempDir dir;
    const QString path = makeMovieWithAnOpenEndedMovieBox(dir);
    ASSERT_FALSE(path.isEmpty());
    const QByteArray bytes = fileBytes(path);
    dressUp(path);
    const Kept before = Kept::of(path);

    using F = ExifToolWriteFlag;
    const struct {
        const char *name;
        F field;
        // Part of the expected log line. Two rows end with a finished copy that no longer opens as
        // a movie; the movie header date ends earlier, with nothing written at all.
        const char *says;
    } rows[] = {{"content creation date", F::contentCreationDate, "no longer opens as a movie"},
                {"movie header date", F::quickTimeCreateDate, "nothing could be written"},
                {"every QuickTime date", F::bruteForceQuickTime, "no longer opens as a movie"}};
    // The rows share one movie without a fresh copy. That works because each write must leave it
    // unchanged, so the bytes and the snapshot taken once at the start hold for all three.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        LoggedLines log;
        EXPECT_FALSE(manager().setEmbeddedDate(path, dateValue, {row.field}));
        EXPECT_TRUE(log.all().contains(QString::fromLatin1(row.says))) << log.all().toStdString();
        EXPECT_EQ(bytes, fileBytes(path));
        const Kept after = Kept::of(path);
        EXPECT_EQ(before.inode, after.inode);
        expectKept(before, after);
        EXPECT_EQ(QStringList{QStringLiteral("movie.mp4")}, folderEntries(dir.path()));
    }
}
