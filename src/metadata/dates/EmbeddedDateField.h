#pragma once

#include "platform/Date.h"

#include <QString>
#include <QStringList>

#include <set>
#include <utility>
#include <vector>

namespace varnelle {

// The embedded dates one call of the embedded-metadata writer can change, in the order in which the
// writer's seven Boolean arguments name them.
enum class ExifToolWriteFlag {
    dateTimeOriginal,
    dateTimeDigitized,
    contentCreationDate,
    mediaCreateDate,
    quickTimeCreateDate,
    quickTimeCreationDate,
    bruteForceQuickTime,
};

// The fields one write changes. Each write stores one value under one mode word of the writer script,
// chosen by embeddedDateModeWord.
using EmbeddedDateFields = std::set<ExifToolWriteFlag>;

// One tag the writer script changes for a field: always, only where the file already has it, or (for an
// EXIF offset tag) the UTC offset of a value that carries one.
struct EmbeddedDateTag {
    enum class Rule { always, wherePresent, offset };
    EmbeddedDateTag(QString name, Rule how = Rule::always) : tag(std::move(name)), rule(how) {}
    QString tag; // "Group:Tag" or a bare tag name, as ExifTool takes it
    Rule rule;
};

// Everything the program knows about one embedded date field, in one place. The writer script
// (resources/scripts/EmbeddedDates.pm) holds the same mode words and tags; EmbeddedDateField_test checks
// that the two agree. A new field is a flag at the end of ExifToolWriteFlag, a row here and a mode there, and
// what else the recipe in docs/ARCHITECTURE.md names.
struct EmbeddedDateField {
    ExifToolWriteFlag flag = ExifToolWriteFlag::dateTimeOriginal;
    // The script's word for writing this field alone.
    QString modeWord{};
    // What that mode changes in a photo and in a movie.
    std::vector<EmbeddedDateTag> photoTags{};
    std::vector<EmbeddedDateTag> movieTags{};
    // Where its current value is read: the tag in the extracted metadata, its groups in order of
    // preference, and whether any other group counts after them. Empty for the fields read by a rule of
    // their own (DateTimeDigitized) or not read at all (the brute-force change).
    QString readTag{};
    QStringList readGroups{};
    bool readAnyGroup = false;
    // Read only from movies.
    bool moviesOnly = false;
    // QuickTime writes its zero date where a date was never set; a value in that year is no date.
    bool zeroIsNoDate = false;
    // A QuickTime movie, track or media header date: 32-bit seconds from the Mac epoch, stored in UTC
    // (the scripts read and write it through ExifTool's QuickTimeUTC option).
    bool quickTimeHeader = false;
    // Row keys of the preview (current and new value) and the info pane's label (English; the key of its
    // translation). Empty (null) where the field has none.
    QString previewKey{};
    QString newPreviewKey{};
    const char *infoPaneLabel = nullptr;

    // Whether the writer can store `date` in this field: EXIF and XMP texts hold the years 1 to 9999 in
    // local time, QuickTime headers the seconds from the Mac epoch to 2^32 - 1 after it (2040-02-06).
    bool fits(Date date) const;
    // The field's own tag: the first its mode changes in a movie.
    const QString &tag() const { return movieTags.front().tag; }
};

// The table, one row per flag in declaration order.
const std::vector<EmbeddedDateField> &embeddedDateFields();
const EmbeddedDateField &embeddedDateField(ExifToolWriteFlag flag);

// The mode word for writing `fields` in one call: DateTimeOriginal and DateTimeDigitized together are
// "both"; otherwise the first field in flag order decides. Empty for no field.
QString embeddedDateModeWord(const EmbeddedDateFields &fields);
// The mode word for writing DateTimeOriginal and DateTimeDigitized together.
QString embeddedDateBothModeWord();

// Whether the field `flag` can hold `date` (EmbeddedDateField::fits).
bool embeddedDateFits(ExifToolWriteFlag flag, Date date);

// QuickTime header dates: the first and last instants they can hold, as Unix seconds.
double quickTimeFirstUnixSeconds();
double quickTimeLastUnixSeconds();

} // namespace varnelle
