#pragma once

#include "metadata/MetadataSource.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace varnelle {

// The metadata keys the program knows, which source supplies each, and the metadata columns grouped
// into categories. Built once on first use and never changed: reads need no lock.
class TagManager {
public:
    enum class DescriptiveTagSpace : std::int64_t {
        Basic = 0,
        Size = 1,
        Spotlight = 2,
        BasicImage = 3,
        EXIF = 4,
        GPS = 5,
        IPTCCommonUsage = 6,
        IPTCExt = 7,
        IPTCIISLegacy = 8,
        IPTCContactInfo = 9,
        AudioVisualCommon = 10,
        ID3 = 11,
    };
    static const std::vector<DescriptiveTagSpace> &allDescriptiveTagSpaces();
    static std::optional<DescriptiveTagSpace> descriptiveTagSpaceFromRaw(std::int64_t raw);

    // Marks a separator in the category lists.
    static constexpr char separator[] = "-";

    static const TagManager &shared();

    // The category names (localized) with "-" entries between groups: 15 entries.
    const QStringList localizedTagCategories;
    // One list of column identifiers per category, "-" marking separators inside a category.
    const std::vector<QStringList> columnIDsByCategory;
    const QHash<QString, DescriptiveTagSpace> columnIDsToDescriptiveTagSpaceMapping;
    const QHash<QString, MetadataSource> metaDataKeysToSourceMapping;
    const QStringList columnIDs;
    const QHash<QString, QString> columnNameTranslations;

    // The source of a key, or no value for a key the catalogue does not list (keys are whole,
    // case-sensitive strings).
    std::optional<MetadataSource> sourceFor(const QString &key) const;
    // The display name of a column identifier: its translation, else the key itself.
    QString translateColumnName(const QString &key) const;

    TagManager();
};

} // namespace varnelle
