#include "metadata/store/MetadataStorage.h"

#include "platform/queues/Queues.h"

#include <QHash>

#include <array>

namespace varnelle {

std::optional<QString> WrappedMetaDataValue::string() const
{
    if (const auto *value = std::get_if<QString>(&m_value))
        return *value;
    return std::nullopt;
}

std::optional<Date> WrappedMetaDataValue::date() const
{
    if (const auto *value = std::get_if<Date>(&m_value))
        return *value;
    return std::nullopt;
}

std::optional<bool> WrappedMetaDataValue::boolean() const
{
    if (const auto *value = std::get_if<bool>(&m_value))
        return *value;
    return std::nullopt;
}

std::optional<std::int64_t> WrappedMetaDataValue::integer() const
{
    if (const auto *value = std::get_if<std::int64_t>(&m_value))
        return *value;
    return std::nullopt;
}

namespace {

// Paths and keys that are the same text in different Unicode spellings (a decomposed "é" from one
// file system, a composed one from another) must find the same entry.
QString canonical(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return text.normalized(QString::NormalizationForm_C);
    }
    return text;
}

template <typename T> using PerSource = std::array<std::optional<T>, 7>;
template <typename T> using Table = QHash<QString, QHash<QString, PerSource<T>>>;

template <typename T> void put(Table<T> &table, const QString &path, const QString &key, MetadataSource source, T value)
{
    table[path][key][static_cast<std::size_t>(source)] = std::move(value);
}

template <typename T> const std::optional<T> *find(const Table<T> &table, const QString &path, const QString &key, MetadataSource source)
{
    const auto byPath = table.constFind(path);
    if (byPath == table.cend())
        return nullptr;
    const auto byKey = byPath->constFind(key);
    if (byKey == byPath->cend())
        return nullptr;
    const auto index = static_cast<std::size_t>(source);
    if (index >= byKey->size() || !(*byKey)[index])
        return nullptr;
    return &(*byKey)[index];
}

} // namespace

struct MetadataStorage::Tables {
    Table<Date> dateDicForPath;
    Table<QString> stringDicForPath;
    Table<bool> boolDicForPath;
    Table<std::int64_t> nsIntegerDicForPath;
    // Last, so that it drains its blocks before the tables go.
    SerialQueue serialQueue{QStringLiteral("metadatastorage")};
};

MetadataStorage &MetadataStorage::shared()
{
    // Never destroyed: stores may still be queued from other threads while the program ends.
    static MetadataStorage *const instance = new MetadataStorage;
    return *instance;
}

MetadataStorage::MetadataStorage()
    : m_tables(std::make_unique<Tables>()),
      m_preferredSourceOrder{MetadataSource::imageIO, MetadataSource::avKit, MetadataSource::exifTool,
                             MetadataSource::spotlight}
{
}

MetadataStorage::~MetadataStorage()
{
    // Drain the queue while the counter that clear() resets is still alive.
    m_tables.reset();
}

void MetadataStorage::store(const QString &fullPath, MetadataSource source, const QString &key, const QString &string)
{
    Tables *tables = m_tables.get();
    tables->serialQueue.async([tables, path = canonical(fullPath), key = canonical(key), source, string] {
        put(tables->stringDicForPath, path, key, source, string);
    });
    m_itemCounter.fetch_add(1, std::memory_order_relaxed);
}

void MetadataStorage::store(const QString &fullPath, MetadataSource source, const QString &key, bool boolValue)
{
    Tables *tables = m_tables.get();
    tables->serialQueue.async([tables, path = canonical(fullPath), key = canonical(key), source, boolValue] {
        put(tables->boolDicForPath, path, key, source, boolValue);
    });
    m_itemCounter.fetch_add(1, std::memory_order_relaxed);
}

void MetadataStorage::store(const QString &fullPath, MetadataSource source, const QString &key, Date date)
{
    Tables *tables = m_tables.get();
    tables->serialQueue.async([tables, path = canonical(fullPath), key = canonical(key), source, date] {
        put(tables->dateDicForPath, path, key, source, date);
    });
    m_itemCounter.fetch_add(1, std::memory_order_relaxed);
}

void MetadataStorage::store(const QString &fullPath, MetadataSource source, const QString &key, std::int64_t value)
{
    Tables *tables = m_tables.get();
    tables->serialQueue.async([tables, path = canonical(fullPath), key = canonical(key), source, value] {
        put(tables->nsIntegerDicForPath, path, key, source, value);
    });
    m_itemCounter.fetch_add(1, std::memory_order_relaxed);
}

void MetadataStorage::clear()
{
    Tables *tables = m_tables.get();
    tables->serialQueue.async([this, tables] {
        tables->dateDicForPath.clear();
        tables->stringDicForPath.clear();
        tables->boolDicForPath.clear();
        tables->nsIntegerDicForPath.clear();
        m_itemCounter.store(0, std::memory_order_relaxed);
    });
}

std::optional<QString> MetadataStorage::getStringValue(const QString &fullPath, const QString &key, MetadataSource source)
{
    const QString path = canonical(fullPath), k = canonical(key);
    std::optional<QString> result;
    m_tables->serialQueue.sync([&] {
        if (const auto *hit = find(m_tables->stringDicForPath, path, k, source))
            result = *hit;
    });
    return result;
}

std::optional<std::int64_t> MetadataStorage::getNSIntegerValue(const QString &fullPath, const QString &key, MetadataSource source)
{
    const QString path = canonical(fullPath), k = canonical(key);
    std::optional<std::int64_t> result;
    m_tables->serialQueue.sync([&] {
        if (const auto *hit = find(m_tables->nsIntegerDicForPath, path, k, source))
            result = *hit;
    });
    return result;
}

double MetadataStorage::getTimeIntervalValue(const QString &fullPath, const QString &key, MetadataSource source)
{
    const QString path = canonical(fullPath), k = canonical(key);
    double result = Date::distantPastSeconds;
    m_tables->serialQueue.sync([&] {
        if (const auto *hit = find(m_tables->dateDicForPath, path, k, source))
            result = (*hit)->secondsSinceReferenceDate;
    });
    return result;
}

bool MetadataStorage::boolValueExistsAndIsTrue(const QString &fullPath, const QString &key, MetadataSource source)
{
    const QString path = canonical(fullPath), k = canonical(key);
    bool result = false;
    m_tables->serialQueue.sync([&] {
        if (const auto *hit = find(m_tables->boolDicForPath, path, k, source))
            result = **hit;
    });
    return result;
}

WrappedMetaDataValue MetadataStorage::getWrappedValue(const QString &fullPath, const QString &key, MetadataSource source)
{
    const QString path = canonical(fullPath), k = canonical(key);
    WrappedMetaDataValue result;
    m_tables->serialQueue.sync([&] {
        if (const auto *s = find(m_tables->stringDicForPath, path, k, source))
            result = WrappedMetaDataValue::stringValue(**s);
        else if (const auto *b = find(m_tables->boolDicForPath, path, k, source))
            result = WrappedMetaDataValue::boolValue(**b);
        else if (const auto *d = find(m_tables->dateDicForPath, path, k, source))
            result = WrappedMetaDataValue::dateValue(**d);
        else if (const auto *i = find(m_tables->nsIntegerDicForPath, path, k, source))
            result = WrappedMetaDataValue::nsInteger(**i);
    });
    return result;
}

std::optional<QString> MetadataStorage::getPreferredStringValue(const QString &fullPath, const QString &key)
{
    const QString path = canonical(fullPath), k = canonical(key);
    std::optional<QString> result;
    m_tables->serialQueue.sync([&] {
        for (const MetadataSource source : m_preferredSourceOrder) {
            if (const auto *hit = find(m_tables->stringDicForPath, path, k, source)) {
                result = *hit;
                return;
            }
        }
    });
    return result;
}

QStringList MetadataStorage::getKeysForAllAvailableStringValues(const QString &fullPath, MetadataSource source)
{
    const QString path = canonical(fullPath);
    QStringList result;
    m_tables->serialQueue.sync([&] {
        const auto byPath = m_tables->stringDicForPath.constFind(path);
        if (byPath == m_tables->stringDicForPath.cend())
            return;
        const auto index = static_cast<std::size_t>(source);
        for (auto it = byPath->cbegin(); it != byPath->cend(); ++it) {
            if (index < it->size() && (*it)[index])
                result.append(it.key());
        }
    });
    return result;
}

} // namespace varnelle
