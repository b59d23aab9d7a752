/*
 * Wraps the values a concrete reader returns from valuesFor and files them in the metadata store.
 * storedValuesFor does the wrapping in the reader's order, and retrieveAndStoreAllTagsFor passes
 * the result on in one storeAll call, to the shared store unless the caller names one.
 */
#include "metadata/readers/MetadataReader.h"

#include "metadata/store/MetadataStorage.h"

namespace varnelle {

namespace {

WrappedMetaDataValue wrapped(const ReaderValue &value)
{
    if (const QString *text = std::get_if<QString>(&value.value))
        return WrappedMetaDataValue::stringValue(*text);
    if (const Date *date = std::get_if<Date>(&value.value))
        return WrappedMetaDataValue::dateValue(*date);
    // The integer is the one alternative left, so std::get does not throw.
    return WrappedMetaDataValue::nsInteger(std::get<std::int64_t>(value.value));
}

} // namespace

std::optional<WrappedMetaDataValue> MetadataReader::valueAloneFor(const QString &, const QString &) const
{
    return std::nullopt;
}

std::vector<MetadataStorage::KeyedValue> MetadataReader::storedValuesFor(const QString &path) const
{
    const std::vector<ReaderValue> values = valuesFor(path);
    std::vector<MetadataStorage::KeyedValue> filed;
    filed.reserve(values.size() + 1); // room for a flag the caller may add
    for (const ReaderValue &value : values)
        filed.emplace_back(value.key, wrapped(value));
    return filed;
}

void MetadataReader::retrieveAndStoreAllTagsFor(const QString &path, MetadataStorage &storage) const
{
    std::vector<MetadataStorage::KeyedValue> values = storedValuesFor(path);
    // With no values storeAll is not called, and this method leaves the store as it was.
    if (values.empty())
        return;
    storage.storeAll(path, source(), std::move(values));
}

void MetadataReader::retrieveAndStoreAllTagsFor(const QString &path) const
{
    retrieveAndStoreAllTagsFor(path, MetadataStorage::shared());
}

} // namespace varnelle
