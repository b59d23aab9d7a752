/*
 * Checks the shared TagLibrary: its ordered tag list, the display names and placeholders kept by
 * tag, and the lookups between them. The first test guards the sizes and consistency of the
 * tables, on which the name lookups in the second rely. Name lookups fall back to their input,
 * while a missing placeholder gives an empty optional.
 */
#include "metadata/tags/TagLibrary.h"

#include <gtest/gtest.h>

using namespace varnelle;

TEST(TagLibrary, listAndMaps)
{
    const TagLibrary &library = TagLibrary::sharedInstance();
    // Stops the test on a wrong size, because first() and last() need a list that is not empty.
    ASSERT_EQ(library.tagList().size(), 53);
    EXPECT_EQ(library.tagList().first(), QStringLiteral("ApertureValue"));
    EXPECT_EQ(library.tagList().last(), QStringLiteral("Writer-Editor"));
    // The order is case-sensitive: the capital S in ISO sorts before the small m in
    // ImageDescription.
    EXPECT_LT(library.tagList().indexOf(QStringLiteral("ISO")), library.tagList().indexOf(QStringLiteral("ImageDescription")));
    EXPECT_LT(library.tagList().indexOf(QStringLiteral("By-line")), library.tagList().indexOf(QStringLiteral("By-lineTitle")));
    EXPECT_EQ(library.displayNameForTagName().size(), 26);
    // One more than the 53 listed tags, so a placeholder can exist for a tag outside the list, as
    // GPS shows in the lookups below.
    EXPECT_EQ(library.placeholderForTagName().size(), 54);
    for (const QString &tag : library.tagList())
        EXPECT_TRUE(library.placeholder(tag)) << tag.toStdString();
    // Display names map back to exactly one tag.
    QSet<QString> displayNames;
    for (const QString &name : library.displayNameForTagName())
        displayNames.insert(name);
    // As many distinct names as map entries: a shared name would make the way back to a tag
    // ambiguous.
    EXPECT_EQ(displayNames.size(), 26);
}

TEST(TagLibrary, lookups)
{
    const TagLibrary &library = TagLibrary::sharedInstance();
    struct Row {
        const char *name;
        QString actual;
        QString expected;
    };
    // The placeholder rows dereference an optional, so they may only name tags that have one.
    // MakerNote has one that is empty, which is not the same as having none.
    const Row table[] = {
        {"display name to tag", library.tagName(QStringLiteral("IPTC Title")), QStringLiteral("ObjectName")},
        {"tag without display name maps to itself", library.tagName(QStringLiteral("Make")), QStringLiteral("Make")},
        {"display names compare exactly", library.tagName(QStringLiteral("iptc title")), QStringLiteral("iptc title")},
        {"display name of an unlisted tag", library.displayName(QStringLiteral("ExifVersion")), QStringLiteral("EXIF Version")},
        {"display name defaults to the tag", library.displayName(QStringLiteral("Make")), QStringLiteral("Make")},
        {"empty placeholder", *library.placeholder(QStringLiteral("MakerNote")), QString()},
        {"placeholder outside the list", *library.placeholder(QStringLiteral("GPS")), QStringLiteral("East")},
        {"coordinates placeholder", *library.placeholder(QStringLiteral("GPSCoordinates")),
         QStringLiteral("42 deg 29' 11.88\" N, 10 deg 4' 49.89\" W")},
    };
    for (const Row &row : table) {
        // Adds the row's name to a failure message, since all rows share one expectation.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.actual, row.expected);
    }
    EXPECT_FALSE(library.placeholder(QStringLiteral("GPSAltitude")));
    EXPECT_TRUE(TagLibrary::isLocationTag(QStringLiteral("GPSLatitudeRef")));
    // Location tags are matched with their exact case.
    EXPECT_FALSE(TagLibrary::isLocationTag(QStringLiteral("gpslatitude")));
    EXPECT_FALSE(TagLibrary::isLocationTag(QStringLiteral("GPSAltitude")));
}
