/*
 * Turns values into preview text in three steps: a QVariant becomes a typed stored value, that
 * becomes optional text under the rules of its use, and the text is wrapped as a cell's display
 * value. previewRowValue runs the whole chain for a value written by an action, while
 * previewValueText can also be called directly for a node's own value. No state is kept here;
 * wording comes from the formatter passed in.
 */
#include "core/preview/PreviewValues.h"

#include "core/preview/PreviewTableItemFormatter.h"
#include "shell/text/StringUtilities.h"

#include <QDateTime>

namespace varnelle {

// The match is on the exact type held, with no conversion attempted: the string "5" stays a
// string, and a double ends up as None.
WrappedMetaDataValue previewStoredValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return WrappedMetaDataValue::dateValue(Date::fromQDateTime(value.toDateTime()));
    case QMetaType::QString:
        return WrappedMetaDataValue::stringValue(value.toString());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return WrappedMetaDataValue::nsInteger(value.toLongLong());
    case QMetaType::Bool:
        return WrappedMetaDataValue::boolValue(value.toBool());
    default:
        return {};
    }
}

std::optional<QString> previewValueText(const WrappedMetaDataValue &value, const QString &key, PreviewValueUse use,
                                        const MetadataItemFormatterType &formatter)
{
    switch (value.kind()) {
    case WrappedMetaDataValue::Kind::StringValue: {
        const QString text = *value.string(); // a copy: string() answers a temporary
        if (use == PreviewValueUse::nodeCell)
            return withEncodedLineBreaksAndTabs(text);
        if (use == PreviewValueUse::computedCell && text == QLatin1String(noValueText))
            return std::nullopt;
        return text;
    }
    case WrappedMetaDataValue::Kind::DateValue:
        // As a string, a node's distant past is still formatted; both cell uses answer no text for
        // it.
        if (use != PreviewValueUse::nodeString && value.date()->isDistantPast())
            return std::nullopt;
        return formatter.formatDate(*value.date(), key);
    case WrappedMetaDataValue::Kind::BoolValue:
        return formatter.formatBoolValue(*value.boolean(), key);
    case WrappedMetaDataValue::Kind::NSInteger:
        // Only a size is a byte count; other integers (counts, offsets, ratings) are plain numbers.
        if (key == QLatin1String("size"))
            return formatter.formatSize(*value.integer(), key);
        return formatter.formatNumber(*value.integer(), key);
    case WrappedMetaDataValue::Kind::None:
        break;
    }
    // Only None gets here, since the other kinds return above.
    if (use == PreviewValueUse::nodeString)
        return formatter.formatNullValue(key);
    return std::nullopt;
}

PreviewDisplayStringWrapper computedValueDisplay(const WrappedMetaDataValue &stored, const QString &key,
                                                 const MetadataItemFormatterType &formatter)
{
    const std::optional<QString> text = previewValueText(stored, key, PreviewValueUse::computedCell, formatter);
    // Only missing text means "not present"; an empty string still counts as Present.
    return text ? PreviewDisplayStringWrapper::present(*text) : PreviewDisplayStringWrapper::notPresent();
}

PreviewRowValue previewRowValue(const QString &key, const QVariant &value, const MetadataItemFormatterType &formatter)
{
    // A ready display value skips formatting and leaves stored at None, so it is shown but not
    // filed.
    if (value.typeId() == qMetaTypeId<PreviewDisplayStringWrapper>())
        return {{}, value.value<PreviewDisplayStringWrapper>()};
    // A kind that cannot be stored leaves display at nullopt, which differs from a filed "----",
    // whose display is NotPresent.
    PreviewRowValue result{previewStoredValue(value), std::nullopt};
    if (!result.stored.isNone())
        result.display = computedValueDisplay(result.stored, key, formatter);
    return result;
}

} // namespace varnelle
