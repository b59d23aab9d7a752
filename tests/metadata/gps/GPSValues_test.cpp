/*
 * Checks the way typed GPS text becomes tag values, from the parser up to a real JPEG. The parser
 * tests feed text to parseSingle and parsePair and compare signed degrees and the typed direction.
 * The helper tests build on the same parsing: warning explains what is wrong with a value beside
 * its neighbouring rows, normalizedValue rewrites one value, and normalizedRows also adds missing
 * reference rows. The last test hands normalized rows to exiftool and reads the file back, so it
 * needs the convert and exiftool programs.
 */
#include "metadata/gps/GPSCoordinateParser.h"
#include "metadata/gps/GPSTagValueHelper.h"

#include "support/QtTestHelpers.h"
#include "support/TestSupport.h"

#include <QVariantMap>

#include <gtest/gtest.h>

#include <cmath>

using namespace varnelle;
using namespace varnelle::GPSCoordinateParser;

using varnelle::test::labelledRows;

// Degrees, minutes and seconds add up as 46 + 49/60 + 14.56/3600 = 46.820711. Minutes and seconds
// must stay below 60, and a fraction is accepted just in the last part given: "46 30.5" is
// 46.508333, while "46.5 30" and "46 30.5 10" are rejected.
TEST(GPSCoordinateParser, parsesSingleCoordinates)
{
    struct Row {
        const char *name;
        const char *text;
        // Signed result, negative for south and west; nullopt means that the text must be
        // rejected.
        std::optional<double> degrees;
        // Set when the text holds a letter or word for the direction. A sign alone leaves it
        // empty, so "-46.820711" expects negative degrees and no direction.
        std::optional<Reference> direction;
    };
    // A direction overrides a sign instead of combining with it: "-46.8 N" gives +46.8. Marks,
    // words and plain blanks are interchangeable as separators, and two apostrophes count as the
    // seconds mark. The long run of digits ends in a letter, so it must be refused even though it
    // begins like a number.
    const Row table[] = {
        {"symbols", "46°49′14.56″N", 46.820711, Reference::north},
        {"ExifTool words", "46 deg 49′ 14.56 sec N", 46.820711, Reference::north},
        {"blanks only", "46 49 14.56 n", 46.820711, Reference::north},
        {"plus sign", "+46.820711", 46.820711, std::nullopt},
        {"south word", "46.820711 S", -46.820711, Reference::south},
        {"minus sign", "-46.820711", -46.820711, std::nullopt},
        {"direction beats sign", "-46.8 N", 46.8, Reference::north},
        {"decimal minutes", "46 30.5", 46.508333, std::nullopt},
        {"apostrophes as seconds mark", "46°49'14.56''N", 46.820711, Reference::north},
        {"west in capitals", "6 DEG 21' 38.21\" WEST", -6.360614, Reference::west},
        {"decimal degrees with minutes", "46.5 30", std::nullopt, std::nullopt},
        {"minutes of 60", "46 60", std::nullopt, std::nullopt},
        {"decimal minutes with seconds", "46 30.5 10", std::nullopt, std::nullopt},
        {"seconds of 60", "46 30 60", std::nullopt, std::nullopt},
        {"not a number", "north", std::nullopt, std::nullopt},
        {"empty", "", std::nullopt, std::nullopt},
        {"comma decimal", "46,8", std::nullopt, std::nullopt},
        {"long run of digits", "1111111111111111111111111111111111111111111111111111111111111111111111111111111"
                               "1111111111111111111111111111111111111111111111111111111111111111111111111x",
         std::nullopt, std::nullopt},
    };
    for (const Row &row : table) {
        SCOPED_TRACE(row.name);
        const std::optional<Coordinate> parsed = parseSingle(QString::fromUtf8(row.text));
        // This has to stop the test on a mismatch, because the lines below dereference both
        // optionals.
        ASSERT_EQ(parsed.has_value(), row.degrees.has_value());
        if (!parsed)
            continue;
        // The expected numbers are rounded to six decimals, so half a unit of the sixth decimal is
        // the largest error rounding can cause: 46 30.5 is 46.5083333..., which is 3.3e-7 away
        // from 46.508333.
        EXPECT_NEAR(parsed->degrees, *row.degrees, 5e-7);
        EXPECT_EQ(parsed->typedDirection, row.direction);
    }
}

TEST(GPSCoordinateParser, pairsReferencesAndFormats)
{
    // The comma splits the halves and each half carries its own direction: S turns 33.8 into
    // -33.8, E leaves 151.2 positive. The formatted pair therefore needs no letters.
    const auto pair = parsePair(QStringLiteral("33.8 S, 151.2 E"));
    ASSERT_TRUE(pair);
    EXPECT_EQ(signedPairString(pair->latitude, pair->longitude), QStringLiteral("-33.800000, 151.200000"));
    // A pair has exactly two halves, and both must parse; a third number or an empty half rejects
    // the whole text.
    EXPECT_FALSE(parsePair(QStringLiteral("1, 2, 3")));
    EXPECT_FALSE(parsePair(QStringLiteral("1,")));
    // The empty part after a trailing comma is kept, so "1," counts as a pair with a missing half
    // and not as a single value. A null QString compares equal to an empty one.
    EXPECT_EQ(components(QStringLiteral("a,")), (QStringList{QStringLiteral("a"), QString()}));
    // The sign is dropped and the number rounded to six decimals, -46.8207114 becoming 46.820711.
    // The hemisphere has to travel separately, in the reference tag.
    EXPECT_EQ(unsignedDecimalString(Coordinate{-46.8207114, Reference::south}), QStringLiteral("46.820711"));
    EXPECT_EQ(parseReference(QStringLiteral("  NoRtH\t")), Reference::north);
    EXPECT_EQ(parseReference(QStringLiteral("w")), Reference::west);
    EXPECT_FALSE(parseReference(QStringLiteral("nord")));
    // A comma with a digit right behind it reads as a decimal comma; a blank after the comma makes
    // it a separator between two numbers. Outer blanks, a minus sign and a direction letter do not
    // change the answer.
    EXPECT_TRUE(looksLikeDecimalComma(QStringLiteral(" -46,8207 s ")));
    EXPECT_FALSE(looksLikeDecimalComma(QStringLiteral("46, 8207")));
}

TEST(GPSTagValueHelper, warnings)
{
    struct Row {
        const char *name;
        const char *tag;
        const char *value;
        // The other rows being edited alongside the value. The answer can depend on them, for
        // example on whether a GPSLatitudeRef row exists.
        QVariantList rows;
        const char *expectedStart; // nullptr: no warning
    };
    // Several rows fit more than one complaint, and the expected text fixes which one is given.
    // "46,8207" in GPSCoordinates could be split into 46 and 8207, yet the decimal comma is
    // reported. For a reference, the neighbouring value matters: "s" beside "46.5" is fine because
    // 46.5 names no hemisphere, while "s" beside "46.5 N" is a contradiction. Blank text and tags
    // that are not about GPS give no warning.
    const Row table[] = {
        {"decimal comma latitude", "GPSLatitude", "46,8207", {}, "Use a point as the decimal separator"},
        {"decimal comma pair", "GPSCoordinates", "46,8207", {}, "Use a point as the decimal separator"},
        {"pair in a single field", "GPSLongitude", "1, 2", {}, "This is a coordinate pair, but GPSLongitude takes"},
        {"unrecognized", "GPSLatitude", "abc", {}, "This is not a recognized coordinate."},
        {"latitude out of range", "GPSLatitude", "91", {}, "Latitude must be between -90 and 90."},
        {"longitude out of range", "GPSLongitude", "-180.5", labelledRows({{"GPSLongitudeRef", "W"}}),
         "Longitude must be between -180 and 180."},
        {"east for a latitude", "GPSLatitude", "46 E", {}, "East is not a latitude direction. Use N or S."},
        {"south without reference row", "GPSLatitude", "-33.85", {},
         "This latitude lies in the southern hemisphere and there is no GPSLatitudeRef row, so GPSLatitudeRef "
         "will be written as South."},
        {"south with reference row", "GPSLatitude", "-33.85", labelledRows({{"GPSLatitudeRef", "South"}}), nullptr},
        {"west without reference row", "GPSLongitude", "6.3 W", {}, "This longitude lies west of Greenwich"},
        {"altitude in a pair", "GPSCoordinates", "1, 2, 3", {}, "GPSCoordinates takes exactly a latitude"},
        {"half a pair", "GPSCoordinates", "1,", {}, "One half of this pair is not a recognized coordinate."},
        {"single value as pair", "GPSCoordinates", "1", {}, "GPSCoordinates takes a latitude and a longitude"},
        {"pair with swapped halves", "GPSCoordinates", "6 E, 46 N", {}, "The first half is the latitude"},
        {"pair longitude direction", "GPSCoordinates", "46 N, 6 S", {}, "The second half is the longitude"},
        {"reference of the other axis", "GPSLatitudeRef", "E", {}, "GPSLatitudeRef must be North or South (N or S)."},
        {"reference next to an unsigned value", "GPSLatitudeRef", "s", labelledRows({{"GPSLatitude", "46.5"}}), nullptr},
        {"reference contradicting the value", "GPSLatitudeRef", "s", labelledRows({{"GPSLatitude", "46.5 N"}}),
         "The GPSLatitude row says North, but this reference says South."},
        {"blank value", "GPSLatitude", "  \n", {}, nullptr},
        {"other tag", "Make", "46,8", {}, nullptr},
    };
    for (const Row &row : table) {
        SCOPED_TRACE(row.name);
        const std::optional<QString> warning = GPSTagValueHelper::warning(
            QString::fromUtf8(row.value), QString::fromUtf8(row.tag), row.rows);
        if (!row.expectedStart) {
            // The streamed text is evaluated just when the expectation fails, which is when the
            // optional holds a value, so the dereference is valid.
            EXPECT_FALSE(warning) << warning->toStdString();
            continue;
        }
        ASSERT_TRUE(warning);
        // Comparing the beginning leaves the rest of the advice free to change without touching
        // the table.
        EXPECT_TRUE(warning->startsWith(QString::fromUtf8(row.expectedStart))) << warning->toStdString();
    }
}

TEST(GPSTagValueHelper, normalizedValuesAndToolTips)
{
    // The S does not survive in the value of a single coordinate tag; normalizedRows is what turns
    // it into a reference row.
    EXPECT_EQ(GPSTagValueHelper::normalizedValue(QStringLiteral("GPSLatitude"), QStringLiteral("46°49'14.56\"S")),
              QStringLiteral("46.820711"));
    // Text that does not parse comes back unchanged, so nothing the user typed is lost.
    EXPECT_EQ(GPSTagValueHelper::normalizedValue(QStringLiteral("GPSLatitude"), QStringLiteral("nonsense")),
              QStringLiteral("nonsense"));
    // Unlike the single tags, a pair keeps the hemisphere as a sign inside the value.
    EXPECT_EQ(GPSTagValueHelper::normalizedValue(QStringLiteral("GPSCoordinates"), QStringLiteral("33.8 S, 151.2 E")),
              QStringLiteral("-33.800000, 151.200000"));
    EXPECT_EQ(GPSTagValueHelper::normalizedValue(QStringLiteral("GPSLatitudeRef"), QStringLiteral("n")), QStringLiteral("North"));
    // The word is expanded without regard to the axis, so a longitude reference can still come out
    // as North. Judging whether the axis fits is the task of warning.
    EXPECT_EQ(GPSTagValueHelper::normalizedValue(QStringLiteral("GPSLongitudeRef"), QStringLiteral("north")),
              QStringLiteral("North"));
    // Other tags pass through exactly, outer blanks included.
    EXPECT_EQ(GPSTagValueHelper::normalizedValue(QStringLiteral("Make"), QStringLiteral(" x ")), QStringLiteral(" x "));
    EXPECT_TRUE(GPSTagValueHelper::toolTip(QStringLiteral("GPSLongitudeRef")));
    EXPECT_FALSE(GPSTagValueHelper::toolTip(QStringLiteral("GPSAltitude")));
    EXPECT_TRUE(GPSTagValueHelper::isCoordinateTag(QStringLiteral("GPSCoordinates")));
    // Tag names are matched with their case, so the lower-case spelling is not a coordinate tag.
    EXPECT_FALSE(GPSTagValueHelper::isCoordinateTag(QStringLiteral("gpslatitude")));
}

// The values written into files read and write "." as their decimal point in every locale the program may
// run in (it takes its own from the environment, where the separator may be a comma).
TEST(GPSTagValueHelper, normalizedValuesAreTheSameInEveryLocale)
{
    // The C locale is the baseline and the German one writes a decimal comma. A number formatted
    // by locale would give "-33,800000, 151,250000", in which decimal commas and the separator can
    // no longer be told apart.
    for (const char *locale : {"C", "de_DE.UTF-8"}) {
        SCOPED_TRACE(locale);
        const test::LocaleScope scope(locale);
        // Without this check, a machine that lacks the locale could run both passes under the same
        // one and prove nothing.
        ASSERT_TRUE(scope.isActive());
        EXPECT_EQ(GPSTagValueHelper::normalizedValue(QStringLiteral("GPSCoordinates"), QStringLiteral("33.8 S, 151.25 E")),
                  QStringLiteral("-33.800000, 151.250000"));
        EXPECT_EQ(GPSTagValueHelper::normalizedValue(QStringLiteral("GPSLatitude"), QStringLiteral("46°49'14.56\"S")),
                  QStringLiteral("46.820711"));
    }
}

// A southern or western value without a reference row gets the reference its sign or direction implies,
// instead of landing in the northern or eastern hemisphere.
TEST(GPSTagValueHelper, normalizedRowsDeriveMissingReferences)
{
    struct Row {
        const char *name;
        QVariantList input;
        QVariantList expected;
    };
    // The lists are compared with their order: derived references come after all the input rows,
    // latitude before longitude. An existing reference wins over the sign, so -33.85 beside "n"
    // becomes 33.850000 and North. For "46 E" as a latitude the number is still normalized, but no
    // reference is added, because East says nothing about north or south.
    const Row table[] = {
        {"negative latitude", labelledRows({{"GPSLatitude", "-33.85"}}),
         labelledRows({{"GPSLatitude", "33.850000"}, {"GPSLatitudeRef", "South"}})},
        {"west letter", labelledRows({{"GPSLongitude", "6.36 W"}}),
         labelledRows({{"GPSLongitude", "6.360000"}, {"GPSLongitudeRef", "West"}})},
        {"positive values get north and east", labelledRows({{"GPSLatitude", "46.5"}, {"GPSLongitude", "6.5"}}),
         labelledRows({{"GPSLatitude", "46.500000"}, {"GPSLongitude", "6.500000"}, {"GPSLatitudeRef", "North"},
               {"GPSLongitudeRef", "East"}})},
        {"existing reference row wins", labelledRows({{"GPSLatitude", "-33.85"}, {"GPSLatitudeRef", "n"}}),
         labelledRows({{"GPSLatitude", "33.850000"}, {"GPSLatitudeRef", "North"}})},
        {"unparsed value left alone", labelledRows({{"GPSLatitude", "abc"}}), labelledRows({{"GPSLatitude", "abc"}})},
        {"direction of the other axis guesses nothing", labelledRows({{"GPSLatitude", "46 E"}}),
         labelledRows({{"GPSLatitude", "46.000000"}})},
        {"other tags untouched", labelledRows({{"Make", "Apple"}}), labelledRows({{"Make", "Apple"}})},
    };
    for (const Row &row : table) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(GPSTagValueHelper::normalizedRows(row.input), row.expected);
    }
}

// What the writer receives for a southern-western photo is what exiftool reads back as signed decimals.
TEST(GPSTagValueHelper, derivedReferencesReachTheFileThroughExifTool)
{
    test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("gps.jpg"));
    ASSERT_EQ(test::runProgram(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("8x8"),
                                                           QStringLiteral("xc:red"), path}),
              0);
    // A file that already says North/East: a writer that left the references alone would keep them.
    ASSERT_EQ(test::runProgram(QStringLiteral("exiftool"),
                               {QStringLiteral("-overwrite_original"), QStringLiteral("-GPSLatitude=1"),
                                QStringLiteral("-GPSLatitudeRef=N"), QStringLiteral("-GPSLongitude=1"),
                                QStringLiteral("-GPSLongitudeRef=E"), QStringLiteral("--"), path}),
              0);
    // One hemisphere comes from a minus sign and the other from a letter, so both ways of deriving
    // a reference reach the file.
    const QVariantList normalized =
        GPSTagValueHelper::normalizedRows(labelledRows({{"GPSLatitude", "-33.856783"}, {"GPSLongitude", "151.215256 W"}}));
    QStringList arguments{QStringLiteral("-overwrite_original")};
    // Each row is a map with a single entry from tag name to value, which is why the first key and
    // the first value are enough.
    for (const QVariant &row : normalized) {
        const QVariantMap map = row.toMap();
        // The two-argument form of arg replaces both places in one pass, so a percent sign inside
        // a value would not be taken for a placeholder.
        arguments << QStringLiteral("-%1=%2").arg(map.firstKey(), map.first().toString());
    }
    arguments << QStringLiteral("--") << path;
    ASSERT_EQ(test::runProgram(QStringLiteral("exiftool"), arguments), 0);
    // EXIF keeps the latitude without a sign; the hemisphere is in the reference tag checked next.
    EXPECT_NEAR(test::exiftoolValue(path, QStringLiteral("-EXIF:GPSLatitude")).toDouble(), 33.856783, 1e-6);
    EXPECT_EQ(test::exiftoolValue(path, QStringLiteral("-GPSLatitudeRef")), QStringLiteral("S"));
    EXPECT_EQ(test::exiftoolValue(path, QStringLiteral("-GPSLongitudeRef")), QStringLiteral("W"));
    // The composite tags join number and reference, 33.856783 and S giving -33.856783. Had the
    // references not been written, the N and E already in the file would make both results
    // positive.
    EXPECT_NEAR(test::exiftoolValue(path, QStringLiteral("-Composite:GPSLatitude")).toDouble(), -33.856783, 1e-6);
    EXPECT_NEAR(test::exiftoolValue(path, QStringLiteral("-Composite:GPSLongitude")).toDouble(), -151.215256, 1e-6);
}
