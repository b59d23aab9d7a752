/*
 * Pins down the fixed lookup tables of the shared TagManager: their sizes, the metadata source of
 * chosen keys and the tag space of chosen columns. The tables are separate and do not cover the
 * same keys, so a key may have a source without a tag space or the reverse. Adding or removing an
 * entry means changing the counts here too.
 */
#include "metadata/catalogue/TagManager.h"

#include <gtest/gtest.h>

#include <map>

using namespace varnelle;
using Space = TagManager::DescriptiveTagSpace;

TEST(TagManager, TablesHaveTheirSizes)
{
    const TagManager &tags = TagManager::shared();
    EXPECT_EQ(tags.localizedTagCategories.size(), 15);
    // An assertion that stops the test, because the loop below indexes categories 0 to 10 and
    // would run past the end of a shorter table.
    ASSERT_EQ(tags.columnIDsByCategory.size(), 11u);
    const int entries[] = {11, 4, 60, 6, 56, 42, 27, 10, 27, 27, 93};
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(tags.columnIDsByCategory[i].size(), entries[i]) << "category " << i;
    EXPECT_EQ(tags.columnIDsToDescriptiveTagSpaceMapping.size(), 316);
    EXPECT_EQ(tags.metaDataKeysToSourceMapping.size(), 334);
    EXPECT_EQ(tags.columnIDs.size(), 321);
    // The list of column IDs holds repeated entries, so its size is not the number of distinct
    // columns.
    EXPECT_EQ(tags.columnIDs.count(QStringLiteral("-")), 4);
    EXPECT_TRUE(tags.columnNameTranslations.isEmpty());

    std::map<MetadataSource, int> perSource;
    for (const MetadataSource source : tags.metaDataKeysToSourceMapping)
        ++perSource[source];
    // The five counts add up to 334, the size of the whole source table, so a key moved from one
    // source to another changes two of them.
    EXPECT_EQ(perSource[MetadataSource::fileSystem], 11);
    EXPECT_EQ(perSource[MetadataSource::spotlight], 55);
    EXPECT_EQ(perSource[MetadataSource::imageIO], 143);
    EXPECT_EQ(perSource[MetadataSource::avKit], 106);
    EXPECT_EQ(perSource[MetadataSource::preview], 19);
    // count is used here because operator[] would insert the missing source with a zero.
    EXPECT_EQ(perSource.count(MetadataSource::exifTool), 0u);
    EXPECT_EQ(perSource.count(MetadataSource::none), 0u);
}

TEST(TagManager, KeysHaveTheirSources)
{
    const TagManager &tags = TagManager::shared();
    // nullopt means the key is not in the table. The last row differs from the first by its
    // capital E alone, so the lookup is case-sensitive.
    const struct {
        const char *key;
        std::optional<MetadataSource> source;
    } rows[] = {
        {"exif_date_time_original", MetadataSource::imageIO},
        {"contentcreationdate", MetadataSource::spotlight},
        {"id3_year", MetadataSource::avKit},
        {"size_in_kb", MetadataSource::fileSystem},
        {"size", MetadataSource::fileSystem},
        {"new_creation", MetadataSource::preview},
        {"spotlightDownloads", MetadataSource::preview},
        {"name", MetadataSource::preview},
        {"layernames", MetadataSource::spotlight},
        {"iptc_star_rating", MetadataSource::imageIO},
        {"absolute_path", std::nullopt},
        {"absolute_parent_path", std::nullopt},
        {"image_has_alpha", std::nullopt},
        {"ExifIFD:DateTimeOriginal#", std::nullopt},
        {"Exif_date_time_original", std::nullopt},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(tags.sourceFor(QString::fromLatin1(row.key)), row.source);
    }
}

TEST(TagManager, TagFamiliesAndOddOnes)
{
    const TagManager &tags = TagManager::shared();
    // This column has a tag space although sourceFor knows no source for it. The two names checked
    // with contains below are the opposite case.
    EXPECT_EQ(tags.columnIDsToDescriptiveTagSpaceMapping.value(QStringLiteral("image_has_alpha")), Space::BasicImage);
    EXPECT_EQ(tags.columnIDsToDescriptiveTagSpaceMapping.value(QStringLiteral("iptc_contact")), Space::IPTCContactInfo);
    EXPECT_EQ(tags.columnIDsToDescriptiveTagSpaceMapping.value(QStringLiteral("av_make")), Space::AudioVisualCommon);
    // contains is used because value would return a default tag space for a missing key and hide
    // its absence.
    EXPECT_FALSE(tags.columnIDsToDescriptiveTagSpaceMapping.contains(QStringLiteral("layernames")));
    EXPECT_FALSE(tags.columnIDsToDescriptiveTagSpaceMapping.contains(QStringLiteral("iptc_star_rating")));
    for (const Space space : tags.columnIDsToDescriptiveTagSpaceMapping)
        EXPECT_NE(space, Space::IPTCExt);
    // The translation table is empty, so the name comes back unchanged.
    EXPECT_EQ(tags.translateColumnName(QStringLiteral("exif_f_number")), QStringLiteral("exif_f_number"));
    EXPECT_EQ(tags.localizedTagCategories.at(5), QStringLiteral("Image"));
    // Raw values run from 0 to 11, which makes the 12 spaces counted below, and 12 is the first
    // one refused.
    EXPECT_FALSE(TagManager::descriptiveTagSpaceFromRaw(12));
    EXPECT_EQ(TagManager::descriptiveTagSpaceFromRaw(11), Space::ID3);
    EXPECT_EQ(TagManager::allDescriptiveTagSpaces().size(), 12u);
}
