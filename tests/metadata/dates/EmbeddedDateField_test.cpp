/*
 * Compares two copies of the table of embedded date tags, the Perl module's and the program's,
 * then checks the lookups built on the program's copy. Both copies are turned into text lines of
 * one format and order, so a single string comparison covers modes, tags, rules, epoch and option.
 * The other tests need no Perl: they go over the row order, the range of dates a field can store
 * and the mode word for a set of fields.
 */
#include "metadata/dates/EmbeddedDateField.h"

#include "platform/Resources.h"

#include <QDateTime>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <map>

using namespace varnelle;

namespace {

// What the writer scripts' table says, one line per tag: "<mode> <photo|movie> <tag> <rule>", then
// "epoch <seconds>" and "option <name> <value>" for each ExifTool option of QuickTime header dates.
QStringList scriptTableLines()
{
    const QString module = resourcePath(QStringLiteral("scripts/EmbeddedDates.pm"));
    if (module.isEmpty())
        return {};
    // Perl's hash order changes from run to run, so the modes and options are sorted; photo comes
    // before movie, and tags keep the order of their list.
    const char *dump = R"(
        for my $mode (sort keys %EmbeddedDates::modes) {
            for my $kind (qw(photo movie)) {
                print "$mode $kind $_->[0] $_->[1]\n" for @{$EmbeddedDates::modes{$mode}{$kind}};
            }
        }
        print "epoch $EmbeddedDates::quickTimeEpoch\n";
        print "option $_ $EmbeddedDates::exifToolOptions{$_}\n" for sort keys %EmbeddedDates::exifToolOptions;
    )";
    QProcess perl;
    // The dump is passed as one argument without a shell, so its quotes and dollar signs reach
    // Perl unchanged. The -I folder is what lets -M find the module.
    perl.start(QStandardPaths::findExecutable(QStringLiteral("perl")),
               {QStringLiteral("-I") + QFileInfo(module).absolutePath(), QStringLiteral("-MEmbeddedDates"),
                QStringLiteral("-e"), QString::fromLatin1(dump)});
    // The wait also fails when Perl could not be started or runs past a minute; the caller gets
    // the same empty list for each of these.
    if (!perl.waitForFinished(60000) || perl.exitCode() != 0)
        return {};
    // The last line ends in a newline too; without SkipEmptyParts the list would end in an empty
    // entry that the program's lines don't have.
    return QString::fromUtf8(perl.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString ruleWord(EmbeddedDateTag::Rule rule)
{
    // These words must be spelled as in the second column of the Perl table, since they are
    // compared as text.
    switch (rule) {
    case EmbeddedDateTag::Rule::always: return QStringLiteral("always");
    case EmbeddedDateTag::Rule::wherePresent: return QStringLiteral("wherePresent");
    case EmbeddedDateTag::Rule::offset: return QStringLiteral("offset");
    }
    return {};
}

// The same lines from the program's table; "both" writes DateTimeOriginal's tags, then DateTimeDigitized's.
QStringList programTableLines()
{
    // The map holds pointers into the table, not copies, so they are good only while its rows stay
    // in place.
    std::map<QString, std::vector<const EmbeddedDateField *>> modes;
    for (const EmbeddedDateField &field : embeddedDateFields())
        modes[field.modeWord].push_back(&field);
    modes[embeddedDateBothModeWord()] = {&embeddedDateField(ExifToolWriteFlag::dateTimeOriginal),
                                         &embeddedDateField(ExifToolWriteFlag::dateTimeDigitized)};
    QStringList lines;
    // Perl sorts the mode words by code point, as QString's operator< does.
    for (const auto &[mode, fields] : modes) {
        // False comes first so that photo lines precede movie lines, as in the script's dump.
        for (const bool movie : {false, true})
            for (const EmbeddedDateField *field : fields)
                for (const EmbeddedDateTag &tag : movie ? field->movieTags : field->photoTags)
                    lines << QStringLiteral("%1 %2 %3 %4")
                                 .arg(mode, movie ? QStringLiteral("movie") : QStringLiteral("photo"), tag.tag,
                                      ruleWord(tag.rule));
    }
    // Without the cast the double would be printed with six significant digits, as -2.08284e+09
    // instead of -2082844800, and would not match.
    lines << QStringLiteral("epoch %1").arg(qint64(quickTimeFirstUnixSeconds()));
    // Written out by hand: an option added to the script's table makes the comparison fail until
    // it is added here too.
    lines << QStringLiteral("option QuickTimeUTC 1");
    return lines;
}

} // namespace

TEST(EmbeddedDateField, TheWriterScriptsTableAgreesWithTheProgramsTable)
{
    const QStringList script = scriptTableLines();
    // Stops here when Perl or the module is unavailable, so that this isn't reported as a
    // difference in every line.
    ASSERT_FALSE(script.isEmpty()) << "the scripts' table could not be read";
    EXPECT_EQ(script.join(QLatin1Char('\n')).toStdString(), programTableLines().join(QLatin1Char('\n')).toStdString());
}

// (That every flag a mode reads or writes has its row: EmbeddedDateModes' test, which sees the modes.)
TEST(EmbeddedDateField, EveryFieldHasItsOwnModeWordAndRowInFlagOrder)
{
    QStringList words;
    for (std::size_t i = 0; i < embeddedDateFields().size(); ++i) {
        const EmbeddedDateField &field = embeddedDateFields()[i];
        EXPECT_EQ(std::size_t(field.flag), i) << "the rows of EmbeddedDateField.cpp follow ExifToolWriteFlag's order";
        EXPECT_FALSE(field.modeWord.isEmpty());
        // Two rows with one mode word would also run together in the map that programTableLines()
        // builds.
        EXPECT_FALSE(words.contains(field.modeWord)) << field.modeWord.toStdString();
        words << field.modeWord;
    }
}

TEST(EmbeddedDateField, StorableRangeAtItsEdges)
{
    using F = ExifToolWriteFlag;
    const auto at = [](double seconds) { return Date::fromUnixSeconds(seconds); };
    // Noon local time in June falls in the same year in every time zone, so the year rows hold
    // wherever the test runs.
    const auto local = [](int year, int month, int day) {
        return Date::fromUnixSeconds(double(QDateTime(QDate(year, month, day), QTime(12, 0)).toSecsSinceEpoch()));
    };
    const double first = quickTimeFirstUnixSeconds();
    // The rows below take their edges from this same function, so it is first checked against the
    // calendar.
    EXPECT_EQ(QDateTime::fromSecsSinceEpoch(qint64(first), QTimeZone::utc()),
              QDateTime(QDate(1904, 1, 1), QTime(0, 0), QTimeZone::utc()));
    // From 1904, 2^32 seconds run out in February 2040. The 2041 rows therefore fit only if
    // user-data and Keys dates are not held to the header dates' limit. EXIF text has four digits
    // for the year, hence the edge between 9999 and 10000.
    const struct {
        const char *name;
        F field;
        Date date;
        bool fits;
    } rows[] = {
        {"the QuickTime epoch", F::quickTimeCreateDate, at(first), true},
        {"a second before it", F::quickTimeCreateDate, at(first - 1), false},
        {"the last second of 32 bits", F::mediaCreateDate, at(quickTimeLastUnixSeconds()), true},
        {"a second after it", F::bruteForceQuickTime, at(quickTimeLastUnixSeconds() + 1), false},
        {"2041 in a user-data date", F::contentCreationDate, local(2041, 1, 1), true},
        {"2041 in the Keys date", F::quickTimeCreationDate, local(2041, 1, 1), true},
        {"1900 in EXIF", F::dateTimeOriginal, local(1900, 6, 1), true},
        {"year 9999 in EXIF", F::dateTimeDigitized, local(9999, 6, 1), true},
        {"year 10000 in EXIF", F::dateTimeDigitized, local(10000, 6, 1), false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(embeddedDateFits(row.field, row.date), row.fits);
    }
}

TEST(EmbeddedDateField, ModeWordOfASetOfFields)
{
    using F = ExifToolWriteFlag;
    // The third row lists its fields against flag order, which shows that the order of listing has
    // no influence. For the empty set a null QString would pass as well, as it compares equal to
    // an empty one.
    const struct {
        const char *name;
        EmbeddedDateFields fields;
        const char *word;
    } rows[] = {
        {"none", {}, ""},
        {"DateTimeOriginal with DateTimeDigitized", {F::dateTimeOriginal, F::dateTimeDigitized}, "both"},
        {"the first in flag order decides", {F::quickTimeCreationDate, F::contentCreationDate}, "contentCreation"},
        {"the brute-force change alone", {F::bruteForceQuickTime}, "QuickTimeBruteForce"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(embeddedDateModeWord(row.fields), QString::fromLatin1(row.word));
    }
}
