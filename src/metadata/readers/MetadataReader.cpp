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
    return WrappedMetaDataValue::nsInteger(std::get<std::int64_t>(value.value));
}

} // namespace

void MetadataReader::retrieveAndStoreAllTagsFor(const QString &path, MetadataStorage &storage) const
{
    const std::vector<ReaderValue> values = valuesFor(path);
    if (values.empty())
        return;
    std::vector<MetadataStorage::KeyedValue> filed;
    filed.reserve(values.size());
    for (const ReaderValue &value : values)
        filed.emplace_back(value.key, wrapped(value));
    storage.storeAll(path, source(), std::move(filed));
}

void MetadataReader::retrieveAndStoreAllTagsFor(const QString &path) const
{
    retrieveAndStoreAllTagsFor(path, MetadataStorage::shared());
}

} // namespace varnelle
