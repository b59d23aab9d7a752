#pragma once

// The fixed lists behind the advanced date and time panel's menus: the sources, the file-name pattern
// presets, the month-name lists and the dates that can be lifted from a file. Titles are the English texts
// that are also the translation keys.

#include "actions/advanced/AdvancedDateTimeTypes.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace varnelle {

// One entry of the source pop-up: an item for a source given directly, an item for the source that reads
// one of the item's own timestamps (looked up in the timestamp table), or a separator.
struct SourcePopupMenuEntry {
    enum class Kind { item, existingTimestamp, separator };
    Kind kind = Kind::separator;
    const char *title = nullptr;
    SourceModeType sourceMode = SourceModeType::specificDate;
    TimestampKind timestampKind = TimestampKind::creationDate;
};
const std::vector<SourcePopupMenuEntry> &sourcePopupMenuEntries();

// A ready-made file-name pattern, or a separator (no pattern).
struct PatternPreset {
    std::optional<EmbeddedDatePatternMode> mode;
    const char *pattern = nullptr;
    bool isSeparator() const { return !mode; }
};
const std::vector<PatternPreset> &patternPresets();

enum class MonthNameLanguage { english, french, german };
const QStringList &monthNames(MonthNameLanguage language);
// Each name cut to its first `length` characters (shorter names stay whole), joined by ", ".
QString monthNameString(const QStringList &list, int length);

// An item of the month-name pull-down: a separator, or the names of a list, whole (letters absent) or cut.
struct MonthNamePreset {
    const char *title = nullptr;
    MonthNameLanguage language = MonthNameLanguage::english;
    std::optional<int> letters;
    bool isSeparator() const { return !title; }
    // What choosing the item puts into the month list (the whole list, never appended).
    QString monthList() const;
};
const std::vector<MonthNamePreset> &monthNamePresets();

// An item of a menu of lifted dates: a separator (no mode) or a title with the date it lifts.
struct LiftMenuEntry {
    const char *title = nullptr;
    std::optional<TimestampLiftingMode> mode;
};
// The specific-date fragment's "Browse…" menu: every date a file can give.
const std::vector<LiftMenuEntry> &liftFromFileMenuEntries();
// The other-tree fragment's "Lift:" pop-up (no QuickTime dates).
const std::vector<LiftMenuEntry> &liftFromOtherTreeMenuEntries();

} // namespace varnelle
