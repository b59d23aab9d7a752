/*
 * Defines the manual's topics, an array of them for iteration, and a hash that lets a topic serve
 * as a key in QHash or QSet. Both the lookup by page name and the hash rest on rawValue().
 */
#pragma once

#include <QHashFunctions>
#include <QString>

#include <array>
#include <optional>

namespace varnelle {

// The pages of the online manual.
enum class HelpTopic {
    ContentCreationDateDestinations,
    ContentCreationDateSources,
    InconsistentFileDates,
    EmbeddedDateFormats,
    LiftFileDatesFromDifferentHierarchy,
    supported,
    NotWritable,
    EditingDroplets,
    FileSelection,
    CreatingDroplets,
    Main,
    Installation,
    ForceUpdateSetting,
    RemoveInvisibleFiles,
    // From here on the page names differ from the enumerators; this one's is "DropletsInSequoia".
    sequoiaDroplet,
    removeContentDateAction,
    standardizeTimeZoneAction,
    folderDatesFromFiles,
};

// Kept in step with the enum by hand: a topic left out here is not found by
// helpTopicFromRawValue(). Raising the size without adding an entry would repeat the first
// enumerator, whose value is 0.
inline constexpr std::array<HelpTopic, 18> allHelpTopics{
    HelpTopic::ContentCreationDateDestinations, HelpTopic::ContentCreationDateSources,
    HelpTopic::InconsistentFileDates,           HelpTopic::EmbeddedDateFormats,
    HelpTopic::LiftFileDatesFromDifferentHierarchy, HelpTopic::supported,
    HelpTopic::NotWritable,                     HelpTopic::EditingDroplets,
    HelpTopic::FileSelection,                   HelpTopic::CreatingDroplets,
    HelpTopic::Main,                            HelpTopic::Installation,
    HelpTopic::ForceUpdateSetting,              HelpTopic::RemoveInvisibleFiles,
    HelpTopic::sequoiaDroplet,                  HelpTopic::removeContentDateAction,
    HelpTopic::standardizeTimeZoneAction,       HelpTopic::folderDatesFromFiles,
};

// The page name of a topic.
QString rawValue(HelpTopic topic);
// The topic whose page name is exactly `pageName`; none otherwise.
std::optional<HelpTopic> helpTopicFromRawValue(const QString &pageName);

inline size_t qHash(HelpTopic topic, size_t seed = 0)
{
    return ::qHash(rawValue(topic), seed);
}

} // namespace varnelle
