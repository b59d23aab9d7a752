/*
 * Translates topics to page names and back. rawValue() is the single table of names, and the
 * reverse lookup walks allHelpTopics comparing against it, so both directions agree for each topic
 * in that array.
 */
#include "shell/help/HelpTopic.h"

namespace varnelle {

QString rawValue(HelpTopic topic)
{
    // There is no default label, so compilers that warn about unhandled enumerators can point out
    // a new topic without a name.
    switch (topic) {
    case HelpTopic::ContentCreationDateDestinations:
        return QStringLiteral("ContentCreationDateDestinations");
    case HelpTopic::ContentCreationDateSources:
        return QStringLiteral("ContentCreationDateSources");
    case HelpTopic::InconsistentFileDates:
        return QStringLiteral("InconsistentFileDates");
    case HelpTopic::EmbeddedDateFormats:
        return QStringLiteral("EmbeddedDateFormats");
    case HelpTopic::LiftFileDatesFromDifferentHierarchy:
        return QStringLiteral("LiftFileDatesFromDifferentHierarchy");
    case HelpTopic::supported:
        return QStringLiteral("supported");
    case HelpTopic::NotWritable:
        return QStringLiteral("NotWritable");
    case HelpTopic::EditingDroplets:
        return QStringLiteral("EditingDroplets");
    case HelpTopic::FileSelection:
        return QStringLiteral("FileSelection");
    case HelpTopic::CreatingDroplets:
        return QStringLiteral("CreatingDroplets");
    case HelpTopic::Main:
        // The page name differs from the enumerator: helpTopicFromRawValue("index") gives Main,
        // while "Main" gives none.
        return QStringLiteral("index");
    case HelpTopic::Installation:
        return QStringLiteral("Installation");
    case HelpTopic::ForceUpdateSetting:
        return QStringLiteral("ForceUpdateSetting");
    case HelpTopic::RemoveInvisibleFiles:
        return QStringLiteral("RemoveInvisibleFiles");
    case HelpTopic::sequoiaDroplet:
        return QStringLiteral("DropletsInSequoia");
    case HelpTopic::removeContentDateAction:
        return QStringLiteral("RemoveContentDateAction");
    case HelpTopic::standardizeTimeZoneAction:
        return QStringLiteral("StandardizeTimeZoneAction");
    case HelpTopic::folderDatesFromFiles:
        return QStringLiteral("FolderDatesFromFiles");
    }
    // Reached only by a value that is no enumerator, such as one cast from an integer.
    return {};
}

std::optional<HelpTopic> helpTopicFromRawValue(const QString &pageName)
{
    // The comparison is case-sensitive and the first match wins, so page names must stay distinct.
    for (HelpTopic topic : allHelpTopics)
        if (rawValue(topic) == pageName)
            return topic;
    return std::nullopt;
}

} // namespace varnelle
