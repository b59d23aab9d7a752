/*
 * Checks the texts that stand for preview columns and new-value keys, converting each key to its
 * text and back. Some texts differ from the enumerator's name, so these are spelled out one by
 * one.
 */
#include "core/preview/PreviewColumnKeys.h"

#include <algorithm>

#include <gtest/gtest.h>

using namespace varnelle;

TEST(PreviewColumnId, RawValuesAndOrder)
{
    EXPECT_EQ(allPreviewColumnIds.size(), 24u);
    EXPECT_EQ(rawValue(PreviewColumnId::currentName), QStringLiteral("name"));
    EXPECT_EQ(rawValue(PreviewColumnId::path), QStringLiteral("absolute_path"));
    EXPECT_EQ(rawValue(PreviewColumnId::spotlightDownload), QStringLiteral("spotlightDownloads"));
    EXPECT_EQ(rawValue(PreviewColumnId::showExtension), QStringLiteral("ext"));
    // The enumerator's own name is not accepted; this column is written "creation".
    EXPECT_FALSE(previewColumnIdFromRawValue(QStringLiteral("creationDate")).has_value());
    EXPECT_EQ(previewColumnIdFromRawValue(QStringLiteral("creation")), PreviewColumnId::creationDate);
    for (PreviewColumnId column : allPreviewColumnIds)
        EXPECT_EQ(previewColumnIdFromRawValue(rawValue(column)), column);

    // Listed from last to first, so both checks below fail if the sort does nothing.
    std::vector<PreviewColumnId> shuffled = {PreviewColumnId::supported, PreviewColumnId::lock, PreviewColumnId::currentName};
    std::sort(shuffled.begin(), shuffled.end());
    EXPECT_EQ(shuffled.front(), PreviewColumnId::currentName);
    EXPECT_EQ(shuffled.back(), PreviewColumnId::supported);
}

TEST(PreviewNewValueKey, RawValues)
{
    EXPECT_EQ(allPreviewNewValueKeys.size(), 19u);
    EXPECT_EQ(previewNewValueKeyFromRawValue(QStringLiteral("new_spotlightDownloads")), PreviewNewValueKey::newSpotlightDownload);
    // The whole text has to match: one missing letter at the end finds no key.
    EXPECT_FALSE(previewNewValueKeyFromRawValue(QStringLiteral("new_spotlightDownload")).has_value());
    // Apart from "new_exif", each new-value key is "new_" and the key of its column.
    for (PreviewNewValueKey key : allPreviewNewValueKeys) {
        SCOPED_TRACE(rawValue(key).toStdString());
        EXPECT_EQ(previewNewValueKeyFromRawValue(rawValue(key)), key);
        if (key == PreviewNewValueKey::newExifDate)
            continue;
        // mid(4) drops "new_", so "new_spotlightDownloads" is looked up as the column text
        // "spotlightDownloads".
        EXPECT_TRUE(previewColumnIdFromRawValue(rawValue(key).mid(4)).has_value());
    }
}
