/*
 * Turns the user's choice of dates into a list of write targets, and later turns the filled-in
 * writes into calls of the embedded-metadata writer. Both halves work on plain values and keep no
 * state between calls. A target pairs the timestamp shown to the user with the action that writes
 * it, so several actions may share one timestamp. The preview runs the same selection as the real
 * plan, which keeps its columns in step with what can be written.
 */
#include "actions/advanced/AdvancedDateTimeTargetPlanner.h"

#include <algorithm>

namespace varnelle {

TimestampKind timestampKind(ExifToolWriteFlag flag)
{
    switch (flag) {
    case ExifToolWriteFlag::dateTimeOriginal: return TimestampKind::dateTimeOriginal;
    case ExifToolWriteFlag::dateTimeDigitized: return TimestampKind::dateTimeDigitized;
    case ExifToolWriteFlag::contentCreationDate: return TimestampKind::contentCreationDate;
    case ExifToolWriteFlag::mediaCreateDate: return TimestampKind::mediaCreateDate;
    case ExifToolWriteFlag::quickTimeCreateDate: return TimestampKind::quickTimeCreateDate;
    case ExifToolWriteFlag::quickTimeCreationDate: return TimestampKind::quickTimeCreationDate;
    // Two flags lead to this kind, so the mapping can't be reversed: a target has to carry its
    // flag in the action as well as its kind.
    case ExifToolWriteFlag::bruteForceQuickTime: return TimestampKind::quickTimeCreateDate;
    }
    return TimestampKind::dateTimeOriginal;
}

std::vector<PlannedWriteTarget> AdvancedDateTimeTargetPlanner::selectedWriteTargets(
    AdvancedDateTimePathTraits pathTraits, bool overwriteCreationDate, bool overwriteModificationDate,
    ImageDestinationDateMode imageMode, MovieDestinationDateMode movieMode)
{
    std::vector<PlannedWriteTarget> targets;
    // Compares kind and action together. Two flags of the same kind both stay, while an exact
    // repeat, such as a flag found in both the image and the movie mode, is added once. The first
    // position is kept.
    const auto add = [&targets](PlannedWriteTarget target) {
        if (std::find(targets.begin(), targets.end(), target) == targets.end())
            targets.push_back(target);
    };
    if (overwriteCreationDate)
        add({TimestampKind::creationDate, TimestampWriteAction::fileCreationDate()});
    if (overwriteModificationDate)
        add({TimestampKind::modificationDate, TimestampWriteAction::fileModificationDate()});
    // The two checks are independent: a path with both traits gets the image targets first and
    // then the movie targets, and one with neither gets file dates at most.
    if (pathTraits.exifTimestampWritingCompatible)
        for (const ExifToolWriteFlag flag : writes(imageMode))
            add({timestampKind(flag), TimestampWriteAction::exifTool(flag)});
    if (pathTraits.movieTimestampWritingCompatible)
        for (const ExifToolWriteFlag flag : writes(movieMode))
            add({timestampKind(flag), TimestampWriteAction::exifTool(flag)});
    return targets;
}

std::vector<TimestampKind> AdvancedDateTimeTargetPlanner::previewKinds(bool overwriteCreationDate,
                                                                       bool overwriteModificationDate,
                                                                       ImageDestinationDateMode imageMode,
                                                                       MovieDestinationDateMode movieMode)
{
    std::vector<TimestampKind> kinds;
    // Both traits are set to true, so the result depends on the switches and modes alone and not
    // on an item. Targets that differ only in their flag collapse into one kind here.
    for (const PlannedWriteTarget &target :
         selectedWriteTargets({true, true}, overwriteCreationDate, overwriteModificationDate, imageMode, movieMode))
        if (std::find(kinds.begin(), kinds.end(), target.kind) == kinds.end())
            kinds.push_back(target.kind);
    return kinds;
}

std::vector<ExifToolWriteRequest> ExifToolWritePlanner::requests(const std::vector<PlannedWrite> &writes)
{
    // Dates in the order first seen, each with its flags in the order first seen.
    std::vector<std::pair<double, std::vector<ExifToolWriteFlag>>> byDate;
    for (const PlannedWrite &write : writes) {
        if (write.action.kind != TimestampWriteAction::Kind::exifTool || !write.newValue)
            continue;
        // Dates are grouped by exact equality of the seconds, so values that differ by a fraction
        // of a second end up in separate calls.
        const double key = write.newValue->secondsSinceReferenceDate;
        auto entry = std::find_if(byDate.begin(), byDate.end(), [key](const auto &e) { return e.first == key; });
        if (entry == byDate.end())
            entry = byDate.insert(byDate.end(), {key, {}});
        if (std::find(entry->second.begin(), entry->second.end(), write.action.flag) == entry->second.end())
            entry->second.push_back(write.action.flag);
    }
    std::vector<ExifToolWriteRequest> requests;
    for (const auto &[key, flags] : byDate) {
        std::set<ExifToolWriteFlag> remaining(flags.begin(), flags.end());
        // The pair is joined only within one date. With both flags and mediaCreateDate at 100 and
        // dateTimeOriginal at 200, the result is three requests: the pair at 100, mediaCreateDate
        // at 100, and dateTimeOriginal alone at 200.
        if (remaining.contains(ExifToolWriteFlag::dateTimeOriginal) && remaining.contains(ExifToolWriteFlag::dateTimeDigitized)) {
            requests.push_back({key, {ExifToolWriteFlag::dateTimeOriginal, ExifToolWriteFlag::dateTimeDigitized}});
            remaining.erase(ExifToolWriteFlag::dateTimeOriginal);
            remaining.erase(ExifToolWriteFlag::dateTimeDigitized);
        }
        // A std::set of the flags iterates in declaration order.
        for (const ExifToolWriteFlag flag : remaining)
            requests.push_back({key, {flag}});
    }
    return requests;
}

} // namespace varnelle
