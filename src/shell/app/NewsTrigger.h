#pragma once

#include <QHashFunctions>
#include <QSet>
#include <QString>

#include <array>
#include <optional>

namespace varnelle {

// Moments at which news may be presented without being asked. The texts are those of the news feed.
enum class NewsTrigger { launch, postUpdate, finishedProcessing };

inline constexpr std::array<NewsTrigger, 3> allNewsTriggers{NewsTrigger::launch, NewsTrigger::postUpdate,
                                                            NewsTrigger::finishedProcessing};

QString rawValue(NewsTrigger trigger);
// The trigger whose text is exactly `text` (case matters); none for any other text.
std::optional<NewsTrigger> newsTriggerFromRawValue(const QString &text);

inline size_t qHash(NewsTrigger trigger, size_t seed = 0)
{
    return ::qHash(rawValue(trigger), seed);
}

using NewsTriggerSet = QSet<NewsTrigger>;

} // namespace varnelle
