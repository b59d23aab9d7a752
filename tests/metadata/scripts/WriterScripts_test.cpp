// The writer scripts run on real files made by other tools; exiftool's own reading is the judge of what
// changed. Each script must change exactly what it is asked, and a script that fails must leave the file
// byte for byte as it was, with no temporary file beside it.
#include "support/MediaFixtures.h"
#include "support/QtTestHelpers.h"
#include "support/TestSupport.h"

#include "platform/Resources.h"
#include "platform/process/ScriptRunner.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {

// Turns a bare script name into the path of the Perl file among the program's resources: "set"
// gives scripts/set.pl below whatever resourcePath returns. The tables below therefore name
// scripts without folder or extension.
QString scriptPath(const QString &name)
{
    return resourcePath(QStringLiteral("scripts/%1.pl").arg(name));
}

// Keeps the order and also the empty strings, because an empty argument carries meaning: after a
// tag name, set_tag takes it as the order to remove that tag, and delete has to refuse it as a tag
// name.
QList<QByteArray> bytesOf(const QStringList &list)
{
    QList<QByteArray> bytes;
    for (const QString &item : list)
        bytes << item.toUtf8();
    return bytes;
}

ScriptResult runScript(const QString &name, const QByteArray &path, const QStringList &arguments,
                       ScriptRunOptions options = {})
{
    // Set from the same path that goes to the script, so the runner and the script cannot disagree
    // about the file. Anything a caller put in this field is overwritten.
    options.rewrittenFile = path;
    return ScriptRunner::run(scriptPath(name), QList<QByteArray>{path, "<none>"} + bytesOf(arguments), options);
}

// For paths that have a text form. It takes no options, so tests that need their own clock or a
// say before the replacement call the overload above with encoded bytes.
ScriptResult runScript(const QString &name, const QString &path, const QStringList &arguments)
{
    return runScript(name, QFile::encodeName(path), arguments);
}

// set_tag takes its values as Base64 over UTF-8, so quotes, line breaks and non-ASCII text stay
// plain ASCII in the argument list. For example, "x" becomes "eA==".
QString base64(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

// Serves both as an argument and as an expected pattern. That works because digits, colons and a
// space stand for themselves in a regular expression; an offset added to a pattern needs its plus
// sign escaped, as in "\\+05:30".
const QString dateValue = QStringLiteral("2021:03:05 14:05:09");
// A date written where a zone may or may not be added (QuickTime user data and item lists).
const QString dateMaybeZoned = QStringLiteral("2021:03:05 14:05:09([+-]\\d\\d:\\d\\d)?");
// Mixes two-byte and three-byte UTF-8 characters with both kinds of quotation marks, so a wrong
// decoding or a quoting slip on the way to the file changes the value. Where it serves as a
// pattern it is escaped first.
const QString title = QStringLiteral("Zoë «quoted» \"title\" 日本");

// What a row expects of a file kind: keys with the exact value (a regular expression over the whole value)
// they must read afterwards, or an empty pattern for a key that must be gone; plus keys that must all be
// gone. Every other key must read as before.
struct Expectation {
    // Keys have the form "Group:Tag". A key listed here is judged by its pattern alone and is left
    // out of the comparison with the state before.
    QMap<QString, QString> values;
    QString removedKeys; // regular expression over "Group:Tag"
};

struct ScriptCase {
    const char *name;
    // The name as scriptPath expects it, without the extension.
    const char *script;
    QStringList arguments;
    // An expectation with neither values nor removed keys means that the row does not apply to
    // this kind of file, and the test passes over it. It does not mean that nothing may change.
    Expectation images;
    Expectation movies;
};

// Tags a rewrite moves around without changing what the file says.
const QRegularExpression layoutKey(QStringLiteral("(Offset|Offsets|MediaDataSize)$"));

// Works in two passes. The first checks the keys the row names, the second goes through the keys
// found before or after and demands that the rest are unchanged. The second pass is what catches a
// script that does its job but also touches something else.
void expectExactChange(const QMap<QString, QString> &before, const QMap<QString, QString> &after,
                       const Expectation &expected)
{
    // An empty pattern would match every key and so demand that everything is gone. "^$" matches
    // an empty key alone, which makes an unset removedKeys demand nothing.
    const QRegularExpression removed(expected.removedKeys.isEmpty() ? QStringLiteral("^$") : expected.removedKeys);
    for (auto it = expected.values.begin(); it != expected.values.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        if (it.value().isEmpty()) {
            EXPECT_FALSE(after.contains(it.key())) << after.value(it.key()).toStdString();
        } else {
            // An ASSERT in a helper returns from the helper and not from the test. A missing key
            // therefore ends this comparison, and the keys after it are not reported.
            ASSERT_TRUE(after.contains(it.key()));
            // The pattern has to cover the whole value. Without the anchoring, "2021:03:05
            // 14:05:09+05:30" would pass for a row that expects the date without an offset.
            EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern(it.value())).match(after[it.key()]).hasMatch())
                << after[it.key()].toStdString() << " does not match " << it.value().toStdString();
        }
    }
    // Keys from both sides are needed: those from before show what was lost, those from after show
    // what the script added without being asked.
    QStringList keys = before.keys() + after.keys();
    keys.removeDuplicates();
    for (const QString &key : keys) {
        // The layout pattern is tied to the end of the key. IFD0:StripOffsets is skipped, since a
        // rewrite may move the data, while ExifIFD:OffsetTimeOriginal is still compared because
        // "Offset" is not at its end.
        if (expected.values.contains(key) || layoutKey.match(key).hasMatch())
            continue;
        SCOPED_TRACE(key.toStdString());
        if (removed.match(key).hasMatch()) {
            EXPECT_FALSE(after.contains(key)) << "still there: " << after.value(key).toStdString();
            continue;
        }
        EXPECT_EQ(before.value(key, QStringLiteral("<absent>")), after.value(key, QStringLiteral("<absent>")));
    }
}

} // namespace

namespace {

// Built on the first call and then kept, so references to rows stay valid and an index means the
// same row wherever it is used. The test suite below passes such indices around.
const std::vector<ScriptCase> &scriptCases()
{
    static const std::vector<ScriptCase> all = [] {
        // EXIF stores the time and its offset in separate tags. A value of "2021:03:05
        // 14:05:09+05:30" must therefore come back as the bare date in the two date tags and as
        // "+05:30" in the two offset tags.
        const QMap<QString, QString> bothZoned{
            {QStringLiteral("ExifIFD:DateTimeOriginal"), dateValue},
            {QStringLiteral("ExifIFD:CreateDate"), dateValue},
            {QStringLiteral("ExifIFD:OffsetTimeOriginal"), QStringLiteral("\\+05:30")},
            {QStringLiteral("ExifIFD:OffsetTimeDigitized"), QStringLiteral("\\+05:30")},
        };
        // In a movie the offset stays part of the value, so the same input is expected in one
        // piece, in the user data and in XMP.
        const QMap<QString, QString> bothZonedMovie{
            {QStringLiteral("UserData:DateTimeOriginal"), dateValue + QStringLiteral("\\+05:30")},
            {QStringLiteral("XMP-exif:DateTimeOriginal"), dateValue + QStringLiteral("\\+05:30")},
            {QStringLiteral("XMP-exif:DateTimeDigitized"), dateValue + QStringLiteral("\\+05:30")},
        };
        // The movie, track and media headers must read as the bare date. The Keys and ItemList
        // dates are written as text and may have gained a zone, so those two get the wider
        // pattern.
        const QMap<QString, QString> headerDates{
            {QStringLiteral("QuickTime:CreateDate"), dateValue},
            {QStringLiteral("Track1:TrackCreateDate"), dateValue},
            {QStringLiteral("Track2:TrackCreateDate"), dateValue},
            {QStringLiteral("Track1:MediaCreateDate"), dateValue},
            {QStringLiteral("Track2:MediaCreateDate"), dateValue},
            {QStringLiteral("Keys:CreationDate"), dateMaybeZoned},
            {QStringLiteral("ItemList:ContentCreateDate"), dateMaybeZoned},
        };
        // Each row lists its name, script, arguments, the expectation for images and the one for
        // movies, in the order of the ScriptCase fields. Inside an expectation the values come
        // first and the pattern for removed keys second. A bare {} in place of an expectation
        // leaves that kind of file out, as for the QuickTime dates on images.
        return std::vector<ScriptCase>{
            {"set both, with a UTC offset", "set", {QStringLiteral("both"), dateValue + QStringLiteral("+05:30")},
             {bothZoned, {}}, {bothZonedMovie, {}}},
            {"set original", "set", {QStringLiteral("original"), dateValue},
             {{{QStringLiteral("ExifIFD:DateTimeOriginal"), dateValue}}, {}},
             {{{QStringLiteral("UserData:DateTimeOriginal"), dateMaybeZoned},
               {QStringLiteral("XMP-exif:DateTimeOriginal"), dateValue}}, {}}},
            {"set digitized, with a negative offset", "set", {QStringLiteral("digitized"), dateValue + QStringLiteral("-08:00")},
             {{{QStringLiteral("ExifIFD:CreateDate"), dateValue},
               {QStringLiteral("ExifIFD:OffsetTimeDigitized"), QStringLiteral("-08:00")}}, {}},
             {{{QStringLiteral("XMP-exif:DateTimeDigitized"), dateValue + QStringLiteral("-08:00")}}, {}}},
            {"set original in UTC", "set", {QStringLiteral("original"), dateValue + QStringLiteral("Z")},
             {{{QStringLiteral("ExifIFD:DateTimeOriginal"), dateValue}, {QStringLiteral("ExifIFD:OffsetTimeOriginal"), QStringLiteral("\\+00:00")}}, {}},
             {{{QStringLiteral("UserData:DateTimeOriginal"), dateValue + QStringLiteral("\\+00:00")},
               {QStringLiteral("XMP-exif:DateTimeOriginal"), dateValue + QStringLiteral("\\+00:00")}}, {}}},
            {"set contentCreation", "set", {QStringLiteral("contentCreation"), dateValue}, {},
             {{{QStringLiteral("ItemList:ContentCreateDate"), dateMaybeZoned}}, {}}},
            {"set mediaCreate", "set", {QStringLiteral("mediaCreate"), dateValue}, {},
             {{{QStringLiteral("Track1:MediaCreateDate"), dateValue}, {QStringLiteral("Track2:MediaCreateDate"), dateValue}}, {}}},
            {"set QTCreateDate", "set", {QStringLiteral("QTCreateDate"), dateValue}, {},
             {{{QStringLiteral("QuickTime:CreateDate"), dateValue}}, {}}},
            {"set QTCreationDate", "set", {QStringLiteral("QTCreationDate"), dateValue}, {},
             {{{QStringLiteral("Keys:CreationDate"), dateMaybeZoned}}, {}}},
            {"set QuickTimeBruteForce", "set", {QStringLiteral("QuickTimeBruteForce"), dateValue}, {}, {headerDates, {}}},
            {"set_tag: a non-ASCII value, and an empty value removes", "set_tag",
             {QStringLiteral("XMP-dc:Title"), base64(title), QStringLiteral("Artist"), QString()},
             {{{QStringLiteral("XMP-dc:Title"), QRegularExpression::escape(title)}, {QStringLiteral("IFD0:Artist"), {}}}, {}},
             {{{QStringLiteral("XMP-dc:Title"), QRegularExpression::escape(title)}, {QStringLiteral("ItemList:Artist"), {}}}, {}}},
            // The tag editor hands coordinates over unsigned, the hemisphere in the reference rows. A movie
            // keeps its coordinates in XMP, which has no reference tags: the sign must reach the value.
            {"set_tag: coordinates keep the hemisphere of their references", "set_tag",
             {QStringLiteral("GPSLatitude"), base64(QStringLiteral("33.850000")), QStringLiteral("GPSLatitudeRef"),
              base64(QStringLiteral("South")), QStringLiteral("GPSLongitude"), base64(QStringLiteral("151.200000")),
              QStringLiteral("GPSLongitudeRef"), base64(QStringLiteral("West"))},
             {{{QStringLiteral("GPS:GPSLatitude"), QStringLiteral("33.85")},
               {QStringLiteral("GPS:GPSLatitudeRef"), QStringLiteral("S")},
               {QStringLiteral("GPS:GPSLongitude"), QStringLiteral("151.2")},
               {QStringLiteral("GPS:GPSLongitudeRef"), QStringLiteral("W")}}, {}},
             {{{QStringLiteral("XMP-exif:GPSLatitude"), QStringLiteral("-33.85")},
               {QStringLiteral("XMP-exif:GPSLongitude"), QStringLiteral("-151.2")}}, {}}},
            {"delete", "delete", {QStringLiteral("XMP-dc:Title"), QStringLiteral("Artist")},
             {{{QStringLiteral("XMP-dc:Title"), {}}, {QStringLiteral("IFD0:Artist"), {}}}, {}},
             {{{QStringLiteral("XMP-dc:Title"), {}}, {QStringLiteral("ItemList:Artist"), {}}}, {}}},
            {"delete_gps", "delete_gps", {}, {{}, QStringLiteral("^GPS:|:GPS")}, {{}, QStringLiteral("^GPS:|:GPS")}},
            {"delete_iptc_location", "delete_iptc_location", {},
             {{{QStringLiteral("XMP-photoshop:City"), {}}, {QStringLiteral("XMP-photoshop:Country"), {}}},
              QStringLiteral("^IPTC:(City|Country-PrimaryLocationName)$")},
             {{{QStringLiteral("XMP-photoshop:City"), {}}, {QStringLiteral("XMP-photoshop:Country"), {}}}, {}}},
        };
    }();
    return all;
}

// What exiftool reads in a shared original, read once per program.
const QMap<QString, QString> &originalTags(const QString &name)
{
    static QMap<QString, QMap<QString, QString>> cache;
    // Many rows compare against the same few originals, and each reading starts exiftool, so a
    // name is read on its first use and served from the map afterwards.
    if (!cache.contains(name))
        cache.insert(name, exiftoolTags(fixturePath(name)));
    return cache[name];
}

} // namespace

// The parameter is an index into scriptCases() and not the row itself; the test and the name
// generator both look the row up from it.
class WriterScriptChange : public ::testing::TestWithParam<size_t> {};

// Runs one row on each fixture it applies to, with a fresh folder and a fresh copy each time, so
// the shared originals stay untouched and no fixture sees what an earlier run left.
TEST_P(WriterScriptChange, ChangesExactlyWhatItIsAskedOnEveryFileKind)
{
    const ScriptCase &row = scriptCases().at(GetParam());
    for (const MediaFixture &fixture : mediaFixtures()) {
        // For "set contentCreation" the images side is empty, so the photos are passed over and
        // the movies are tested; "set both" has both sides filled and runs on each fixture.
        const Expectation &expected = fixture.isMovie ? row.movies : row.images;
        if (expected.values.isEmpty() && expected.removedKeys.isEmpty())
            continue; // not a change this kind of file can hold: see the failure tests
        SCOPED_TRACE(std::string(row.name) + " on " + fixture.name);
        TempDir dir;
        const QString name = QString::fromLatin1(fixture.name);
        const QString path = copyFixture(name, dir);
        ASSERT_FALSE(path.isEmpty());

        const ScriptResult result = runScript(QString::fromLatin1(row.script), path, row.arguments);
        ASSERT_TRUE(result.succeeded()) << result.exitStatus << " " << result.output.toStdString();
        // The state before is read from the shared original, which has the same content as the
        // copy had, so exiftool has to run on the copy just once.
        expectExactChange(originalTags(name), exiftoolTags(path), expected);
        // The copy must be alone in its folder: a backup or a temporary file left by the script
        // would show up as a second entry.
        EXPECT_EQ(QStringList{name}, folderEntries(dir.path()));
    }
}

// The range excludes its end, so the indices run from 0 to size() - 1 and a row added to the table
// becomes a test without a change here.
INSTANTIATE_TEST_SUITE_P(EveryScript, WriterScriptChange, ::testing::Range<size_t>(0, scriptCases().size()),
                         [](const ::testing::TestParamInfo<size_t> &info) {
                             std::string name = scriptCases().at(info.param).name;
                             // GoogleTest accepts letters, digits and underscores in these names,
                             // so "set original in UTC" becomes set_original_in_UTC. Two rows must
                             // still differ after this replacement, because duplicate test names
                             // are an error. The cast matters because isalnum is undefined for
                             // negative char values.
                             for (char &c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

TEST(WriterScripts, StripKeepsTheColourProfileOnlyWhenAsked)
{
    // Both flags run on a fresh copy of the same photo: "1" asks delete_all to keep the colour
    // profile and "0" to remove it with the rest.
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "keep" : "remove");
        TempDir dir;
        const QString path = copyFixture(QString::fromLatin1(profileFixtureName), dir);
        ASSERT_FALSE(path.isEmpty());
        const QMap<QString, QString> before = exiftoolTags(path);
        // The photo must have a profile and an artist to begin with. If it had neither, finding
        // them absent afterwards would prove nothing.
        ASSERT_TRUE(before.contains(QStringLiteral("ICC_Profile:MediaWhitePoint")));
        ASSERT_TRUE(before.contains(QStringLiteral("IFD0:Artist")));

        const ScriptResult result = runScript(QStringLiteral("delete_all"), path, {keep ? QStringLiteral("1") : QStringLiteral("0")});
        ASSERT_TRUE(result.succeeded()) << result.output.toStdString();
        const QMap<QString, QString> after = exiftoolTags(path);
        for (const QString &key : after.keys()) {
            // The groups of the profile depend on the flag and are checked after the loop.
            if (key.startsWith(QStringLiteral("ICC")))
                continue;
            // Metadata groups must be gone under either flag. "XMP-" stands for the whole family,
            // such as XMP-dc and XMP-exif, while groups that merely describe the file itself are
            // allowed to remain.
            EXPECT_FALSE(QRegularExpression(QStringLiteral("^(IFD0|ExifIFD|GPS|IPTC|XMP-|JFIF)")).match(key).hasMatch()) << key.toStdString();
        }
        // The flag is also the expected result: with "1" both keys must be there, with "0"
        // neither. One key comes from the profile's header and the other from its tags, so a
        // profile kept in part fails.
        EXPECT_EQ(keep, after.contains(QStringLiteral("ICC_Profile:MediaWhitePoint")));
        EXPECT_EQ(keep, after.contains(QStringLiteral("ICC-header:ProfileClass")));
        EXPECT_EQ(QStringList{QString::fromLatin1(profileFixtureName)}, folderEntries(dir.path()));
    }
}

// Values in the forms the tag editor shows as examples: keywords as a comma-separated list, a time zone
// offset as "+01:00". Other values keep their commas.
TEST(WriterScripts, TagValuesInTheFormsTheEditorSuggests)
{
    struct Row {
        const char *name;
        QString value;
        const char *readTag;
        QString expected; // list items joined by "|"
    };
    // The comma rows belong together: in Keywords a comma separates three items, while "Doe, John"
    // must stay a single creator, although XMP-dc:Creator can also hold a list. The offset rows
    // show the hours being taken from "+01:00" as 1 and from "-07:00" as -7, and a bare "+3" being
    // accepted as 3.
    const Row rows[] = {
        {"Keywords", QStringLiteral("first keyword, second keyword,third"), "-IPTC:Keywords",
         QStringLiteral("first keyword|second keyword|third")},
        {"Creator", QStringLiteral("Doe, John"), "-XMP-dc:Creator", QStringLiteral("Doe, John")},
        {"TimeZoneOffset", QStringLiteral("+01:00"), "-ExifIFD:TimeZoneOffset", QStringLiteral("1")},
        {"TimeZoneOffset", QStringLiteral("-07:00"), "-ExifIFD:TimeZoneOffset", QStringLiteral("-7")},
        {"TimeZoneOffset", QStringLiteral("+3"), "-ExifIFD:TimeZoneOffset", QStringLiteral("3")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.name) + " " + row.value.toStdString());
        TempDir dir;
        const QString path = copyFixture(QStringLiteral("photo.jpg"), dir);
        ASSERT_FALSE(path.isEmpty());
        const ScriptResult result = runScript(QStringLiteral("set_tag"), path, {QString::fromLatin1(row.name), base64(row.value)});
        ASSERT_TRUE(result.succeeded()) << result.exitStatus << " " << result.output.toStdString();
        QByteArray out;
        // -s3 prints the value without its name, -n leaves it unconverted, and -sep joins list
        // items with "|", which makes "one item with a comma" and "two items" look different. The
        // "--" ends the options, so the path cannot be taken for one.
        runProgram(QStringLiteral("exiftool"),
                   {QStringLiteral("-s3"), QStringLiteral("-n"), QStringLiteral("-sep"), QStringLiteral("|"),
                    QString::fromLatin1(row.readTag), QStringLiteral("--"), path},
                   &out);
        // exiftool ends its output with a line feed, which is not part of the value.
        EXPECT_EQ(row.expected, QString::fromUtf8(out).trimmed());
    }
    // An offset that is no whole number of hours has no place in the tag; the file stays as it was.
    TempDir dir;
    const QString path = copyFixture(QStringLiteral("photo.jpg"), dir);
    ASSERT_FALSE(path.isEmpty());
    // Bytes are compared here and not tags, since a refused value must not even cause a rewrite
    // that says the same.
    const QByteArray before = fileBytes(path);
    EXPECT_FALSE(runScript(QStringLiteral("set_tag"), path, {QStringLiteral("TimeZoneOffset"), base64(QStringLiteral("+05:30"))})
                     .succeeded());
    EXPECT_EQ(before, fileBytes(path));
}

// In a TIFF the first directory is the picture itself, which ExifTool keeps whole when told to remove
// everything; the texts in it that say who made the picture, with what and where, must go all the same.
TEST(WriterScripts, StripLeavesNoDescriptionInATiff)
{
    TempDir dir;
    const QString path = copyFixture(QStringLiteral("photo.tif"), dir);
    ASSERT_FALSE(path.isEmpty());
    // These are the tags the strip has to remove one by one from the first directory. A tag added
    // to this list is also written to the copy below, so it is tested without further changes.
    const QStringList descriptive{QStringLiteral("Artist"), QStringLiteral("Make"), QStringLiteral("Model"),
                                  QStringLiteral("Software"), QStringLiteral("Copyright"), QStringLiteral("HostComputer"),
                                  QStringLiteral("ImageDescription"), QStringLiteral("DocumentName"), QStringLiteral("XPAuthor")};
    // -overwrite_original keeps exiftool from leaving a backup of the TIFF beside it while the
    // copy is being prepared.
    QStringList assignments{QStringLiteral("-q"), QStringLiteral("-overwrite_original")};
    for (const QString &tag : descriptive)
        assignments << QStringLiteral("-IFD0:%1=Jane Example").arg(tag);
    ASSERT_TRUE(runChecked(QStringLiteral("exiftool"), assignments + QStringList{QStringLiteral("--"), path}));
    // Read after the texts were added and before the strip, so it describes exactly the file the
    // script is given.
    const QMap<QString, QString> before = exiftoolTags(path);

    const ScriptResult result = runScript(QStringLiteral("delete_all"), path, {QStringLiteral("0")});
    ASSERT_TRUE(result.succeeded()) << result.output.toStdString();
    const QMap<QString, QString> after = exiftoolTags(path);
    for (const QString &tag : descriptive) {
        // Confirms that the text really was written. Without this, a tag exiftool had not stored
        // would count as removed.
        ASSERT_TRUE(before.contains(QStringLiteral("IFD0:") + tag)) << tag.toStdString();
        EXPECT_FALSE(after.contains(QStringLiteral("IFD0:") + tag)) << tag.toStdString();
    }
    // The picture is what it was.
    for (const char *tag : {"ImageWidth", "ImageHeight", "BitsPerSample", "SamplesPerPixel", "StripByteCounts"}) {
        const QString key = QStringLiteral("IFD0:") + QLatin1String(tag);
        // The strip positions are not in this list because a rewrite may move the picture data;
        // the sizes of the strips have to stay the same.
        EXPECT_EQ(before.value(key), after.value(key)) << tag;
    }
}

TEST(WriterScripts, AFailedRunLeavesTheFileByteForByteAndNothingBeside)
{
    struct FailureCase {
        const char *name;
        const char *script;
        QStringList arguments;
        // Rows that name no fixture run on an intact photo, so in those the arguments alone are
        // the reason for the failure.
        const char *fixture = "photo.jpg";
    };
    // ExifTool gets the file, not its name: a file whose type it cannot tell from the content must not
    // come out as a new metadata-only file.
    const char *const unknownKinds[] = {"empty.jpg", "empty.mp4", "unknown.jpg"};
    // The rows fall into groups: tag names that would reach further than a single tag, values that
    // cannot be decoded, dates and modes that are malformed or do not suit a photo, wrong argument
    // counts, and files that are damaged, empty or of no known kind. The last groups use
    // well-formed arguments, so there it is the file that must cause the failure.
    const std::vector<FailureCase> cases{
        {"an option instead of a tag", "delete", {QStringLiteral("-all")}},
        {"all", "delete", {QStringLiteral("all")}},
        {"all behind a group", "delete", {QStringLiteral("all:Artist")}},
        {"a wildcard", "delete", {QStringLiteral("*")}},
        {"a group wildcard", "delete", {QStringLiteral("XMP:*")}},
        {"an unknown tag", "delete", {QStringLiteral("IFD0:NoSuchTag")}},
        {"an empty tag name", "delete", {QString()}},
        {"no tag at all", "delete", {}},
        {"set_tag with an option as tag", "set_tag", {QStringLiteral("-Artist"), base64(QStringLiteral("x"))}},
        {"set_tag value that is not Base64", "set_tag", {QStringLiteral("Artist"), QStringLiteral("not base64!")}},
        {"set_tag value that is not UTF-8", "set_tag", {QStringLiteral("Artist"), QStringLiteral("/w==")}},
        {"set_tag with a tag and no value", "set_tag", {QStringLiteral("Artist")}},
        {"set_tag with a tag that cannot be written", "set_tag", {QStringLiteral("FileSize"), base64(QStringLiteral("1"))}},
        {"set with an unknown mode", "set", {QStringLiteral("bogus"), dateValue}},
        {"set with an empty mode", "set", {QString(), dateValue}},
        {"set with a word for a date", "set", {QStringLiteral("original"), QStringLiteral("now")}},
        {"set with half a date", "set", {QStringLiteral("original"), QStringLiteral("2021:03:05")}},
        {"set with fractions of a second", "set", {QStringLiteral("original"), dateValue + QStringLiteral(".5")}},
        {"set with an offset that is not one", "set", {QStringLiteral("original"), dateValue + QStringLiteral("+5")}},
        {"set with a QuickTime date on a photo", "set", {QStringLiteral("contentCreation"), dateValue}},
        {"set with movie header dates on a photo", "set", {QStringLiteral("QuickTimeBruteForce"), dateValue}},
        {"delete_all with a bad flag", "delete_all", {QStringLiteral("2")}},
        {"delete_gps with an extra argument", "delete_gps", {QStringLiteral("x")}},
        {"a text file", "set", {QStringLiteral("original"), dateValue}, "notes.txt"},
        {"a damaged photo", "set", {QStringLiteral("original"), dateValue}, "damaged.jpg"},
        {"a damaged movie", "set", {QStringLiteral("QTCreateDate"), dateValue}, "damaged.mp4"},
        {"set on an empty photo", "set", {QStringLiteral("original"), dateValue}, "empty.jpg"},
        {"set on an empty movie", "set", {QStringLiteral("QTCreateDate"), dateValue}, "empty.mp4"},
        {"set_tag on an empty photo", "set_tag", {QStringLiteral("Artist"), base64(QStringLiteral("x"))}, "empty.jpg"},
        {"delete on an empty photo", "delete", {QStringLiteral("Artist")}, "empty.jpg"},
        {"delete_all on an empty photo", "delete_all", {QStringLiteral("1")}, "empty.jpg"},
        {"delete_gps on an empty photo", "delete_gps", {}, "empty.jpg"},
        {"delete_iptc_location on an empty photo", "delete_iptc_location", {}, "empty.jpg"},
        {"set_tag on content of no known kind", "set_tag", {QStringLiteral("Artist"), base64(QStringLiteral("x"))}, "unknown.jpg"},
    };
    for (const FailureCase &row : cases) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const QString name = QString::fromLatin1(row.fixture);
        QString path;
        // The entries are C strings, so they are compared by content and not by pointer. The
        // result is needed twice: to create the file here and to ask for its name in the message
        // below.
        const bool unknownKind = std::find_if(std::begin(unknownKinds), std::end(unknownKinds), [&](const char *kind) {
                                     return name == QLatin1String(kind);
                                 }) != std::end(unknownKinds);
        if (unknownKind) {
            path = dir.filePath(name);
            // Opening for writing creates the file, and for the empty.* names nothing more
            // happens, which leaves it at zero bytes. The QFile closes at the end of its branch,
            // so the content is on disk before it is read back and before the script runs.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            if (name.startsWith(QStringLiteral("unknown")))
                file.write(QByteArray(300, '\x01'));
        } else if (name == QStringLiteral("notes.txt")) {
            path = dir.filePath(name);
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("just some words\n");
        } else if (name.startsWith(QStringLiteral("damaged"))) {
            // The extension of the damaged file decides which intact original it is cut from, so
            // damaged.jpg starts like a real photo and damaged.mp4 like a real movie.
            const QString source = name.endsWith(QStringLiteral(".jpg")) ? QStringLiteral("photo.jpg") : QStringLiteral("movie.mp4");
            const QByteArray whole = fileBytes(fixturePath(source));
            // A third of an empty original would be an empty file, and the row would then test
            // that case and not the damaged one.
            ASSERT_FALSE(whole.isEmpty());
            path = dir.filePath(name);
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // The first third keeps the start of the file, by which its type is recognised, and
            // loses the rest. A 3000-byte original would give 1000 bytes.
            file.write(whole.left(whole.size() / 3));
        } else {
            path = copyFixture(name, dir);
        }
        ASSERT_FALSE(path.isEmpty());
        const QByteArray before = fileBytes(path);

        const ScriptResult result = runScript(QString::fromLatin1(row.script), path, row.arguments);
        // Shows that the script ran and refused by itself. A start that failed would also leave
        // the file alone and must not pass for a refusal.
        EXPECT_TRUE(result.started);
        EXPECT_NE(0, result.exitStatus);
        // Standard output is not merged in here, so the explanation must have been written to
        // standard error.
        EXPECT_FALSE(result.output.isEmpty()) << "a failure says why";
        if (unknownKind) {
            // For these files the message must contain the path as it was given, byte for byte, so
            // that the user learns which file is meant.
            EXPECT_TRUE(result.output.contains(QFile::encodeName(path))) << result.output.toStdString();
        }
        EXPECT_EQ(before, fileBytes(path));
        EXPECT_EQ(QStringList{name}, folderEntries(dir.path()));
    }
}

// QuickTime movie and track header dates are stored in UTC: a value without an offset is the local time
// of the program, one with an offset is that instant. Dates that carry their own offset keep it.
TEST(WriterScripts, MovieHeaderDatesAreWrittenInUtc)
{
    // Fixes the local time zone for this test, because values without an offset are read as local
    // time and the expected results would otherwise depend on the machine. Berlin is two hours
    // ahead of UTC in summer and one hour in winter, so both cases are covered.
    TimeZoneScope zone("Europe/Berlin");
    // In summer 11:15 local time is 09:15 UTC, in winter it is 10:15. With "-05:00" the local zone
    // plays no part: 11:15 plus five hours is 16:15 UTC. The Keys date is stored with its offset,
    // so it keeps 11:15 and gains "+02:00".
    const struct {
        const char *name;
        const char *mode;
        const char *value;
        const char *tag;
        const char *expected; // as stored: UTC for header dates
    } rows[] = {
        {"summer time", "QTCreateDate", "2023:07:04 11:15:00", "-QuickTime:CreateDate", "2023:07:04 09:15:00"},
        {"winter time", "QTCreateDate", "2023:01:02 11:15:00", "-QuickTime:CreateDate", "2023:01:02 10:15:00"},
        {"an explicit offset", "QTCreateDate", "2023:01:02 11:15:00-05:00", "-QuickTime:CreateDate", "2023:01:02 16:15:00"},
        {"media header", "mediaCreate", "2023:07:04 11:15:00", "-Track1:MediaCreateDate", "2023:07:04 09:15:00"},
        {"every header", "QuickTimeBruteForce", "2023:07:04 11:15:00", "-Track1:TrackCreateDate", "2023:07:04 09:15:00"},
        {"Keys keep the offset", "QuickTimeBruteForce", "2023:07:04 11:15:00", "-Keys:CreationDate", "2023:07:04 11:15:00+02:00"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const QString movie = copyFixture(QStringLiteral("movie.mp4"), dir);
        ASSERT_FALSE(movie.isEmpty());
        const ScriptResult result =
            runScript(QStringLiteral("set"), movie, {QString::fromLatin1(row.mode), QString::fromLatin1(row.value)});
        ASSERT_EQ(0, result.exitStatus) << result.output.toStdString();
        EXPECT_EQ(exiftoolValue(movie, QString::fromLatin1(row.tag)), QString::fromLatin1(row.expected));
    }
}

TEST(WriterScripts, RefusesWhatIsNotARegularFileAndABadCallingConvention)
{
    TempDir dir;
    const QString photo = copyFixture(QStringLiteral("photo.jpg"), dir);
    ASSERT_FALSE(photo.isEmpty());
    const QByteArray before = fileBytes(photo);
    const QString link = dir.filePath(QStringLiteral("link.jpg"));
    ASSERT_TRUE(QFile::link(photo, link));
    // Taken after the link was made, so the list holds the photo and the link and can be compared
    // as a whole at the end.
    const QStringList entries = folderEntries(dir.path());

    // Three targets that are not regular files: a symbolic link to a good photo, the folder
    // itself, and a name that does not exist.
    for (const QString &target : {link, dir.path(), dir.filePath(QStringLiteral("missing.jpg"))}) {
        SCOPED_TRACE(target.toStdString());
        const ScriptResult result = runScript(QStringLiteral("set"), target, {QStringLiteral("original"), dateValue});
        EXPECT_NE(0, result.exitStatus);
    }
    // The second argument is the fixed word, and the path cannot be left out.
    EXPECT_NE(0, ScriptRunner::run(scriptPath(QStringLiteral("delete_gps")), {QFile::encodeName(photo), "none"}).exitStatus);
    // With the path left out, the fixed word moves into first place; the script must not take it
    // for a file name and carry on.
    EXPECT_NE(0, ScriptRunner::run(scriptPath(QStringLiteral("delete_gps")), {"<none>"}).exitStatus);
    EXPECT_NE(0, ScriptRunner::run(scriptPath(QStringLiteral("delete_gps")), {}).exitStatus);

    // Renaming a new file onto a link replaces the link and leaves its target alone. The link is
    // checked here and the photo behind it below, since either could be the one that was changed.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(before, fileBytes(photo));
    // An equal list also shows that missing.jpg was not created by the attempt to write to it.
    EXPECT_EQ(entries, folderEntries(dir.path()));
}

TEST(WriterScripts, AwkwardNamesAreWrittenAndNothingElseIsTouched)
{
    // Names that go wrong when a path passes through a shell, is read as an option, is trimmed, is
    // normalised as Unicode or is decoded as text. They are held as bytes because the row with
    // bytes that are not UTF-8 could not survive a round trip through QString.
    const std::vector<std::pair<const char *, QByteArray>> names{
        {"spaces", QByteArray("my holiday photo .jpg")},
        {"trailing space", QByteArray("photo.jpg ")},
        {"quotes", QByteArray("it's \"the\" photo.jpg")},
        {"leading dash", QByteArray("-all.jpg")},
        {"leading dash option-like", QByteArray("--overwrite_original")},
        {"decomposed Unicode", QStringLiteral("Zoe\u0308 cafe\u0301.jpg").toUtf8()},
        {"bytes that are not UTF-8", QByteArray("caf\xe9 \xff.jpg")},
        {"a line feed", QByteArray("two\nlines.jpg")},
        {"shell characters", QByteArray("$(touch pwned);`x`|&.jpg")},
    };
    const QByteArray original = fileBytes(fixturePath(QStringLiteral("photo.jpg")));
    ASSERT_FALSE(original.isEmpty());
    for (const auto &[label, name] : names) {
        SCOPED_TRACE(label);
        TempDir dir;
        const QByteArray folder = QFile::encodeName(dir.path());
        // Joined as bytes for the same reason; dir.filePath would need the name as text.
        const QByteArray path = folder + '/' + name;
        // Written through the bytes, since some of these names have no text form.
        FILE *file = std::fopen(path.constData(), "wb");
        ASSERT_NE(nullptr, file);
        ASSERT_EQ(size_t(original.size()), std::fwrite(original.constData(), 1, original.size(), file));
        std::fclose(file);
        // A second photo in the same folder shows whether a name that was split or misread led the
        // script to another file.
        const QByteArray neighbour = folder + "/neighbour.jpg";
        ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("photo.jpg")), QFile::decodeName(neighbour)));

        // The byte path selects the overload that passes it to the script without conversion.
        const ScriptResult result = runScript(QStringLiteral("set_tag"), path, {QStringLiteral("XMP-dc:Title"), base64(title)});
        ASSERT_TRUE(result.succeeded()) << result.output.toStdString();

        EXPECT_EQ(original, fileBytes(QFile::decodeName(neighbour)));
        // Read back under a plain name, since exiftool is given names as text here.
        const QByteArray plain = folder + "/plain.jpg";
        // The rename succeeds only if the file still exists under exactly the bytes it was given,
        // so this also checks that the script did not write to a tidied-up name.
        ASSERT_EQ(0, ::rename(path.constData(), plain.constData())) << "the file is no longer under its name";
        EXPECT_EQ(title, exiftoolValue(QFile::decodeName(plain), QStringLiteral("-XMP-dc:Title")));
        // The awkward name has just become plain.jpg, so two entries are left. A temporary file,
        // or a copy under an altered name, would make a third.
        EXPECT_EQ((QStringList{QStringLiteral("neighbour.jpg"), QStringLiteral("plain.jpg")}), folderEntries(dir.path()));
    }
}

TEST(WriterScripts, AScriptEndedAtItsTimeLimitLeavesTheOriginal)
{
    TempDir dir;
    const QString path = copyFixture(QStringLiteral("movie.mp4"), dir);
    ASSERT_FALSE(path.isEmpty());
    const QByteArray before = fileBytes(path);
    // Must exist before the script starts, since it is what makes the script stop just before its
    // rename and leave a marker.
    ScriptHook paused(QStringLiteral("PauseBeforeRename"), pauseBeforeRenameModule);

    // The limit is reached once the script waits before its rename, however long it took to get there.
    ScriptRunOptions options;
    const QString marker = paused.markerPath();
    // The clock shows the real time until the marker exists and one hour more from then on. That
    // is past the limit for a small movie, so the test reaches it without waiting. The path is
    // captured by value and asks nothing of the hook while the runner polls.
    options.clock = [marker] {
        return std::chrono::steady_clock::now() + (QFile::exists(marker) ? std::chrono::hours(1) : std::chrono::hours(0));
    };
    const ScriptResult result = runScript(QStringLiteral("set"), QFile::encodeName(path),
                                          {QStringLiteral("QTCreateDate"), dateValue}, options);
    EXPECT_TRUE(result.timedOut);
    EXPECT_FALSE(result.succeeded());
    // Without the marker the time-out would have come from somewhere else, and the test would say
    // nothing about a script stopped with its new file finished.
    EXPECT_FALSE(paused.waitForMarker().isEmpty()) << "the script never reached its rename";
    EXPECT_EQ(before, fileBytes(path));
    EXPECT_EQ(QStringList{QStringLiteral("movie.mp4")}, folderEntries(dir.path()));
}

TEST(WriterScripts, AScriptKilledInTheMiddleOfARunLeavesTheOriginal)
{
    TempDir dir;
    const QString path = copyFixture(QStringLiteral("photo.heic"), dir);
    ASSERT_FALSE(path.isEmpty());
    const QByteArray before = fileBytes(path);
    ScriptHook paused(QStringLiteral("PauseBeforeRename"), pauseBeforeRenameModule);

    std::atomic<bool> killed{false};
    // runScript does not return until the script has ended, so the kill has to come from a second
    // thread. It waits for the marker, whose content is the process number of the paused script.
    std::thread killer([&] {
        const pid_t pid = pid_t(paused.waitForMarker().toLongLong());
        // An empty or unreadable marker converts to 0, and kill with 0 would signal the test's own
        // process group; a negative number would reach further still.
        if (pid > 0)
            killed = ::kill(pid, SIGKILL) == 0;
    });
    const ScriptResult result = runScript(QStringLiteral("set"), QFile::encodeName(path),
                                          {QStringLiteral("original"), dateValue});
    // Joined before the result is read, so the flag is final, and before the hook and the flag
    // that the thread refers to go out of scope.
    killer.join();
    ASSERT_TRUE(killed);
    // Ending by a signal is reported separately from an ordinary exit, so a caller can tell a
    // killed script from one that refused.
    EXPECT_TRUE(result.signalled);
    EXPECT_FALSE(result.succeeded());
    EXPECT_EQ(before, fileBytes(path));
    // The killed script could not clean up; the runner removed its temporary file.
    EXPECT_EQ(QStringList{QStringLiteral("photo.heic")}, folderEntries(dir.path()));
}

// Asked for, the script hands its finished new file over and waits: the original stays in place until the
// answer lets the new file replace it; any other answer, or one after the time limit, leaves the original.
TEST(ScriptRunner, TheNewFileWaitsBesideTheOriginalUntilTheAnswer)
{
    struct Row {
        const char *name;
        // What beforeReplacing returns: true lets the new file take the original's place, false
        // drops it.
        bool answer;
        // Makes the answer arrive too late. The third row says yes and is still expected to leave
        // the original, because the limit outranks the answer.
        bool answerAfterTheLimit;
        bool replaced;
    };
    const std::vector<Row> rows{
        {"commit", true, false, true},
        {"abort", false, false, false},
        {"commit after the time limit", true, true, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const QString path = copyFixture(QStringLiteral("photo.jpg"), dir);
        ASSERT_FALSE(path.isEmpty());
        const QByteArray before = fileBytes(path);

        // These three are filled inside the callback, the one moment when the new file and the
        // original both exist and can be looked at.
        QByteArray handedOver;
        QByteArray newBytes;
        QByteArray originalMeanwhile;
        // The answer that comes late moves the runner's clock past the limit before it is given.
        bool late = false;
        ScriptRunOptions options;
        // Holds a reference to the flag, so a change made in the callback takes effect the next
        // time the runner asks for the time. The flag outlives the run, which ends inside this
        // loop body.
        options.clock = [&late] { return std::chrono::steady_clock::now() + (late ? std::chrono::hours(1) : std::chrono::hours(0)); };
        options.beforeReplacing = [&](const QByteArray &temporaryFile) {
            handedOver = temporaryFile;
            newBytes = fileBytes(QFile::decodeName(temporaryFile));
            originalMeanwhile = fileBytes(path);
            // Set before the answer is returned, so the runner finds the limit passed when it
            // comes to act on it.
            late = row.answerAfterTheLimit;
            return row.answer;
        };
        const ScriptResult result = runScript(QStringLiteral("set"), QFile::encodeName(path),
                                              {QStringLiteral("original"), dateValue}, options);

        EXPECT_EQ(row.replaced, result.succeeded()) << result.output.toStdString();
        // The new file lies in the same folder as the original, which keeps the final rename
        // within one file system, where it replaces the original in a single step.
        EXPECT_TRUE(handedOver.startsWith(QFile::encodeName(dir.path()) + "/.varnelle-")) << handedOver.toStdString();
        EXPECT_EQ(before, originalMeanwhile);
        EXPECT_FALSE(newBytes.isEmpty());
        EXPECT_NE(before, newBytes);
        // After a commit the file must hold exactly the bytes that were handed over, so nothing
        // was written between the answer and the rename. In the other two rows it must hold the
        // old bytes.
        EXPECT_EQ(row.replaced ? newBytes : before, fileBytes(path));
        EXPECT_EQ(QStringList{QStringLiteral("photo.jpg")}, folderEntries(dir.path()));
    }

    // Our own environment cannot make a script wait for an answer nobody asked for.
    TempDir dir;
    const QString path = copyFixture(QStringLiteral("photo.jpg"), dir);
    ASSERT_FALSE(path.isEmpty());
    // Set in the test's own environment, which a child process would normally inherit. If it
    // reached the script, the script would wait for an answer that no callback is there to give.
    qputenv("VARNELLE_RENAME_HANDSHAKE", "1");
    const ScriptResult result = runScript(QStringLiteral("set"), path, {QStringLiteral("original"), dateValue});
    // Removed straight after the run, so tests that follow in the same process do not inherit it.
    qunsetenv("VARNELLE_RENAME_HANDSHAKE");
    EXPECT_TRUE(result.succeeded()) << result.output.toStdString();
    EXPECT_EQ(dateValue, exiftoolValue(path, QStringLiteral("-ExifIFD:DateTimeOriginal")));
}

TEST(ScriptRunner, DrainsALotOfOutputAndReportsWhatCannotStart)
{
    TempDir dir;
    const QString script = dir.filePath(QStringLiteral("chatty.pl"));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Writes 1000 lines of 1001 bytes to standard error, far more than a pipe holds. A runner that
    // waited for the exit before reading would block here for good, with the script stuck in its
    // print. The three bytes on standard output and the status 3 serve the checks below.
    file.write("print STDERR ('x' x 1000, \"\\n\") for 1 .. 1000; print 'out'; exit 3;\n");
    file.close();

    ScriptRunOptions merged;
    merged.mergeStandardOutput = true;
    const ScriptResult chatty = ScriptRunner::run(script, {}, merged);
    EXPECT_TRUE(chatty.started);
    EXPECT_FALSE(chatty.timedOut);
    EXPECT_EQ(3, chatty.exitStatus);
    // 1,001,000 bytes of standard error plus the three of "out". The order of the two streams is
    // not checked, just that nothing was lost.
    EXPECT_EQ(1001 * 1000 + 3, chatty.output.size());
    EXPECT_EQ(1001 * 1000, ScriptRunner::run(script, {}).output.size()) << "standard output goes nowhere";

    // A script that does not exist counts as not started, with a reason in errorString, although
    // the interpreter itself could run.
    const ScriptResult missing = ScriptRunner::run(dir.filePath(QStringLiteral("missing.pl")), {});
    EXPECT_FALSE(missing.started);
    EXPECT_FALSE(missing.succeeded());
    EXPECT_FALSE(missing.errorString.isEmpty());

    // The interpreter cannot be started in a folder that does not exist: that is a start that failed,
    // not an exit status of the script.
    ScriptRunOptions nowhere;
    nowhere.workingDirectory = dir.filePath(QStringLiteral("no such folder"));
    const ScriptResult homeless = ScriptRunner::run(script, {}, nowhere);
    EXPECT_FALSE(homeless.started);
    EXPECT_FALSE(homeless.succeeded());
    // -1 stands for "no exit status", which a script cannot produce itself, since exit statuses
    // run from 0 to 255.
    EXPECT_EQ(-1, homeless.exitStatus);
    EXPECT_TRUE(homeless.errorString.startsWith(QStringLiteral("could not start"))) << homeless.errorString.toStdString();

    // A script that exits with 127 by itself did start, and its status is its own.
    QFile quitter(dir.filePath(QStringLiteral("quitter.pl")));
    ASSERT_TRUE(quitter.open(QIODevice::WriteOnly));
    // 127 is what shells report for a command they cannot find, so a runner that judged by the
    // number alone would take this script for one that failed to start.
    quitter.write("exit 127;\n");
    quitter.close();
    const ScriptResult quit = ScriptRunner::run(quitter.fileName(), {});
    EXPECT_TRUE(quit.started);
    EXPECT_EQ(127, quit.exitStatus);
    EXPECT_TRUE(quit.errorString.isEmpty()) << quit.errorString.toStdString();
}

TEST(ScriptRunner, TimeLimitGrowsWithTheFileSize)
{
    // The base of two minutes holds for an empty file and also for a negative size, which must not
    // shorten the limit.
    EXPECT_EQ(std::chrono::minutes(2), ScriptRunner::timeLimitForFileSize(0));
    EXPECT_EQ(std::chrono::minutes(2), ScriptRunner::timeLimitForFileSize(-1));
    // One second is added for each 4 MiB: 4 GiB divided by 4 MiB is 1024. The LL suffix is needed
    // because 4 GiB does not fit in a 32-bit int.
    EXPECT_EQ(std::chrono::minutes(2) + std::chrono::seconds(1024),
              ScriptRunner::timeLimitForFileSize(4LL * 1024 * 1024 * 1024));
    // The temporary name is made from the folder of the target and the process number, not from
    // the file's own name. For a file directly in the root the result must not begin with two
    // slashes.
    EXPECT_EQ(QByteArray("/a/b/.varnelle-42.tmp"), ScriptRunner::temporaryFileFor("/a/b/c.jpg", 42));
    EXPECT_EQ(QByteArray("/.varnelle-7.tmp"), ScriptRunner::temporaryFileFor("/c.jpg", 7));
}

// Temporary files of writers killed together with the program stay behind; the next write in that folder
// removes those of our exact name whose process no longer runs, and nothing else.
TEST(ScriptRunner, LeftoversOfEndedWritersAreRemovedByTheNextWriteInTheFolder)
{
    TempDir dir;
    const QString path = copyFixture(QStringLiteral("photo.jpg"), dir);
    ASSERT_FALSE(path.isEmpty());
    // A child that ends at once provides a process number that was real and is no longer in use,
    // which an invented number could not promise.
    const pid_t ended = ::fork();
    ASSERT_GE(ended, 0);
    if (ended == 0)
        ::_exit(0);
    // The child has to be collected. Until then it remains as a zombie, its number still counts as
    // an existing process, and its leftover would rightly be kept.
    ASSERT_EQ(ended, ::waitpid(ended, nullptr, 0));
    const QString gone = QString::number(ended);
    // The test's own number certainly belongs to a running process while the script works.
    const QString running = QString::number(::getpid());
    // Only the first row fits in full. The second belongs to a live process, and the others differ
    // from the exact name by a leading zero, an added extension, a missing dot at the front and a
    // letter after the number.
    const struct {
        QString name;
        bool removed;
    } rows[] = {
        {QStringLiteral(".varnelle-%1.tmp").arg(gone), true},
        {QStringLiteral(".varnelle-%1.tmp").arg(running), false},
        {QStringLiteral(".varnelle-0%1.tmp").arg(gone), false},
        {QStringLiteral(".varnelle-%1.tmp.jpg").arg(gone), false},
        {QStringLiteral("varnelle-%1.tmp").arg(gone), false},
        {QStringLiteral(".varnelle-%1x.tmp").arg(gone), false},
    };
    for (const auto &row : rows) {
        QFile leftover(dir.filePath(row.name));
        ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
        leftover.write("half a photo");
    }
    // A folder that looks like a leftover is never removed. It is named after a second ended child: a
    // number just above the first would often be the next writer's own, and its temporary file would collide.
    const pid_t endedToo = ::fork();
    ASSERT_GE(endedToo, 0);
    if (endedToo == 0)
        ::_exit(0);
    ASSERT_EQ(endedToo, ::waitpid(endedToo, nullptr, 0));
    const QString folderName = QStringLiteral(".varnelle-%1.tmp").arg(endedToo);
    ASSERT_TRUE(QDir(dir.path()).mkdir(folderName));

    // An ordinary write to the photo is what sets off the cleaning; the test does not ask for it
    // separately.
    const ScriptResult result = runScript(QStringLiteral("set"), path, {QStringLiteral("original"), dateValue});
    EXPECT_TRUE(result.succeeded()) << result.output.toStdString();
    const QStringList entries = folderEntries(dir.path());
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        // contains gives true for a file that is still there, so a row marked as removed expects
        // false.
        EXPECT_EQ(!row.removed, entries.contains(row.name));
    }
    EXPECT_TRUE(entries.contains(folderName));
    EXPECT_TRUE(entries.contains(QStringLiteral("photo.jpg")));
}

// The program that started a script ends without a word (killed): the script is told to end as well, and
// removes its temporary file, so nothing is left half-done.
VARNELLE_CHILD_ENTRY(runPausedSetScript)
{
    // The path arrives as a text argument from the test below, which starts this entry in a
    // process of its own so that it can be killed without ending the test run.
    const QByteArray path = arguments.value(0).toUtf8();
    runScript(QStringLiteral("set"), path, {QStringLiteral("original"), dateValue});
    return 0;
}

TEST(ScriptRunner, AScriptEndsWhenTheProgramThatStartedItDies)
{
    TempDir dir;
    const QString path = copyFixture(QStringLiteral("photo.jpg"), dir);
    ASSERT_FALSE(path.isEmpty());
    const QByteArray before = fileBytes(path);
    // Created before the second program, so the script which that program starts also stops before
    // its rename.
    ScriptHook paused(QStringLiteral("PauseBeforeRename"), pauseBeforeRenameModule);

    QProcess program;
    // Starts the test program once more, with arguments that send it to the child entry above and
    // not through the tests.
    program.start(testProgramPath(), childProgramArguments(QStringLiteral("runPausedSetScript"), {path}));
    ASSERT_TRUE(program.waitForStarted());
    // The number in the marker is that of the script, not of the program in between, so a positive
    // value shows that the script is running and has reached its pause.
    const pid_t script = pid_t(paused.waitForMarker().toLongLong());
    ASSERT_GT(script, 0) << "the script never reached its rename";
    EXPECT_EQ(2, folderEntries(dir.path()).size()) << "the finished temporary file waits beside the original";

    // On Unix this is SIGKILL, so the program has no chance to pass anything on; the script has to
    // learn of its end in some other way.
    program.kill();
    program.waitForFinished();

    // A cap, not a measurement: the script removes its temporary file as soon as it is told to end.
    waitUntil([&] { return folderEntries(dir.path()).size() == 1; }, 30000, 10);
    // If the wait above ran out, the temporary file is still listed here and the failure shows its
    // name.
    EXPECT_EQ(QStringList{QStringLiteral("photo.jpg")}, folderEntries(dir.path()));
    // The script was past writing its new file but not past the rename, so ending it must leave
    // the old bytes in place.
    EXPECT_EQ(before, fileBytes(path));
}
