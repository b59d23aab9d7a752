/*
 * Converts news triggers to their text names and back.
 */
#include "shell/app/NewsTrigger.h"

namespace varnelle {

QString rawValue(NewsTrigger trigger)
{
    switch (trigger) {
    case NewsTrigger::launch:
        return QStringLiteral("launch");
    case NewsTrigger::postUpdate:
        return QStringLiteral("post_update");
    case NewsTrigger::finishedProcessing:
        return QStringLiteral("finished_processing");
    }
    // Reached only by a value without a case above.
    return {};
}

std::optional<NewsTrigger> newsTriggerFromRawValue(const QString &text)
{
    // Searches through rawValue(), so each name is written once; the match is exact, and
    // "postUpdate" finds nothing.
    for (NewsTrigger trigger : allNewsTriggers)
        if (rawValue(trigger) == text)
            return trigger;
    return std::nullopt;
}

} // namespace varnelle
