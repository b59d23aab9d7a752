#pragma once

#include "actions/advanced/AdvancedDateTimeTypes.h"
#include "core/preview/PreviewColumnKeys.h"
#include "platform/Date.h"

#include <QString>

#include <functional>
#include <map>
#include <optional>

namespace varnelle {

// What a reader is given for one item.
struct TimestampReadContext {
    QString path;     // the item whose timestamp is read
    QString fileName; // the name as the name-based sources see it (a file's without its extension)
    bool isFolder = false;
    std::function<Date()> currentDate;
    // A value of the metadata index stand-in; none when it has no date for the key.
    std::function<std::optional<Date>(const QString &key)> spotlightDate;
};

// One row of the timestamp table: the source choice that reads the kind from the item itself, the preview
// column of its current value, the preview key of its new value, whether it applies to a file, its reader.
struct TimestampDefinition {
    using PathTest = std::function<bool(const QString &path)>;

    TimestampKind kind = TimestampKind::creationDate;
    std::optional<SourceModeType> sourceMode;
    std::optional<PreviewColumnId> previewColumnId;
    std::optional<PreviewNewValueKey> previewNewValueKey;
    PathTest currentPreviewSupported;
    PathTest newPreviewSupported;
    std::function<std::optional<Date>(const TimestampReadContext &)> read;

    // An empty `newSupported` takes the current test; an empty `currentSupported` applies always.
    TimestampDefinition(TimestampKind kind, std::optional<SourceModeType> sourceMode,
                        std::optional<PreviewColumnId> previewColumnId,
                        std::optional<PreviewNewValueKey> previewNewValueKey, PathTest currentSupported,
                        std::function<std::optional<Date>(const TimestampReadContext &)> read,
                        PathTest newSupported = {});
};

using TimestampDefinitions = std::map<TimestampKind, TimestampDefinition>;

// The sixteen rows, reading through the shared file-attribute reader and the context's index look-up.
TimestampDefinitions makeTimestampDefinitions();
// The source choice of every row that has one.
std::map<SourceModeType, TimestampKind> makeTimestampKindBySourceMode(const TimestampDefinitions &definitions);

// Reads a file-attribute date; none for no date or the distant past.
std::optional<Date> presentDate(std::optional<Date> date);
std::optional<Date> presentDate(Date date);

// Reads each kind of one item at most once, remembering also that nothing was found. One per item and plan.
class TimestampValueCache {
public:
    TimestampValueCache(const TimestampDefinitions &definitions, TimestampReadContext context);

    std::optional<Date> value(TimestampKind kind);
    const TimestampReadContext &context() const { return m_context; }

private:
    const TimestampDefinitions &m_definitions;
    TimestampReadContext m_context;
    std::map<TimestampKind, std::optional<Date>> m_cache;
};

} // namespace varnelle
