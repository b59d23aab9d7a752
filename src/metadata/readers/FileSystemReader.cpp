/*
 * Reports an item's dates and size as reader values. valuesFor() reads the attributes once and
 * derives all its values from that one set, so the size texts agree with each other, while
 * valueAloneFor() answers two of the keys from a status read alone.
 */
#include "metadata/readers/FileSystemReader.h"

#include "platform/files/FileAttributes.h"

#include <QLocale>

namespace varnelle {

namespace {

// Adds one whenever a remainder is left: with a divisor of 1024, 1 and 1024 bytes both give "1",
// 1025 gives "2" and 0 gives "0".
QString roundedUpQuotient(std::int64_t n, std::int64_t divisor)
{
    return QString::number(n / divisor + (n % divisor != 0 ? 1 : 0));
}

} // namespace

FileSystemReader &FileSystemReader::shared()
{
    static FileSystemReader *instance = new FileSystemReader;
    return *instance;
}

std::vector<ReaderValue> FileSystemReader::valuesFor(const QString &path) const
{
    const std::optional<FileAttributeSet> attributes = FileAttributes::read(path);
    if (!attributes)
        return {};
    std::vector<ReaderValue> values;
    if (const std::optional<Date> creation = attributes->creationDateValue())
        values.push_back({QStringLiteral("creation_date"), *creation});
    values.push_back({QString::fromLatin1(modificationDateKey), attributes->modificationDateValue()});
    const std::int64_t n = attributes->size;
    values.push_back({QString::fromLatin1(sizeKey), n});
    values.push_back({QStringLiteral("size_in_bytes"), QString::number(n)});
    values.push_back({QStringLiteral("human_readable_size"), QLocale().formattedDataSize(n, 1, QLocale::DataSizeSIFormat)});
    values.push_back({QStringLiteral("size_in_kb"), roundedUpQuotient(n, 1024)});
    values.push_back({QStringLiteral("size_in_mb"), roundedUpQuotient(n, 1048576)});
    return values;
}

std::optional<WrappedMetaDataValue> FileSystemReader::valueAloneFor(const QString &path, const QString &key) const
{
    const bool date = key == QLatin1String(modificationDateKey);
    // The two kinds of empty answer differ. nullopt says that this shortcut does not serve the
    // key, while the empty value below says that it does but the item's status could not be read.
    if (!date && key != QLatin1String(sizeKey))
        return std::nullopt;
    const std::optional<FileStatus> status = FileAttributes::readStatus(path);
    if (!status)
        return WrappedMetaDataValue();
    return date ? WrappedMetaDataValue::dateValue(status->modificationDate.toDate())
                : WrappedMetaDataValue::nsInteger(status->size);
}

} // namespace varnelle
