#include "metadata/store/MetadataStorage.h"

#include "metadata/store/HashedPath.h"

#include <QHash>

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <vector>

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

// No early exit: the compiler checks many code units at a time this way.
bool isAscii(QStringView text)
{
    char16_t bits = 0;
    for (const QChar c : text)
        bits |= c.unicode();
    return bits < 0x80;
}

// Keys that are the same text in different Unicode spellings (a decomposed "é" from one reader, a
// composed one from another) find the same entry. Paths are never brought into such a form: on Linux a
// composed and a decomposed name are two files side by side, each with its own values, so a path is
// filed by its exact text (and thus its exact bytes). ASCII text is its own canonical form, and text
// already composed comes back shared, not copied.
QString canonicalKey(const QString &text)
{
    return isAscii(text) ? text : text.normalized(QString::NormalizationForm_C);
}

} // namespace

// Named rather than anonymous: MetadataStorage::Tables, a class with linkage, holds these.
namespace storagetables {

// One stored value. A path holds few of them as a rule (a preview row, a reader's handful), so
// they sit in one short array per path, ordered by key, source and kind for lookups by halving.
// A key is filed by its number in the key table: each key's text is kept once for the whole store.
struct Entry {
    QString string; // StringValue
    union {
        double seconds; // DateValue
        std::int64_t integer; // NSInteger
        bool flag; // BoolValue
    };
    std::uint32_t keyId;
    std::uint8_t source;
    std::uint8_t kind;

    std::uint64_t order() const { return orderOf(keyId, source, kind); }
    static std::uint64_t orderOf(std::uint32_t keyId, std::uint8_t source, std::uint8_t kind)
    {
        return (std::uint64_t(keyId) << 16) | (std::uint64_t(source) << 8) | kind;
    }
};

using Record = std::vector<Entry>;

} // namespace storagetables

namespace {

using storagetables::Entry;
using storagetables::Record;
using Kind = WrappedMetaDataValue::Kind;

std::uint8_t sourceIndex(MetadataSource source)
{
    return static_cast<std::uint8_t>(source);
}

} // namespace

struct MetadataStorage::Tables {
    // Key text -> number, and back. Grows with the keys ever stored until the next clear.
    QHash<QString, std::uint32_t> keyIds;
    std::vector<QString> keyNames;
    QHash<HashedPath, Record> recordForPath;
    // Counts the clears: key numbers handed out under one count mean nothing under another.
    std::uint64_t generation = 0;
    // Stores and clears hold it exclusively, reads shared: readers (a sort reads one value per node,
    // several threads read while a preview pass files its rows) never wait for each other, nor for a
    // queue, and a thread always reads back what it has stored.
    mutable std::shared_mutex lock;

    // The rest runs with the lock held (reads shared, the others exclusively).
    std::uint32_t intern(const QString &key)
    {
        const auto found = keyIds.constFind(key);
        if (found != keyIds.cend())
            return *found;
        const auto id = std::uint32_t(keyNames.size());
        keyIds.insert(key, id);
        keyNames.push_back(key);
        return id;
    }

    std::optional<std::uint32_t> keyId(const QString &key) const
    {
        const auto found = keyIds.constFind(key);
        if (found == keyIds.cend())
            return std::nullopt;
        return *found;
    }

    const Record *record(const QString &path) const
    {
        const auto found = recordForPath.constFind(HashedPath(path));
        return found == recordForPath.cend() ? nullptr : &*found;
    }

    static const Entry *find(const Record *record, std::uint32_t keyId, MetadataSource source, Kind kind)
    {
        if (!record)
            return nullptr;
        const std::uint64_t wanted = Entry::orderOf(keyId, sourceIndex(source), std::uint8_t(kind));
        const auto at = std::lower_bound(record->cbegin(), record->cend(), wanted,
                                         [](const Entry &entry, std::uint64_t order) { return entry.order() < order; });
        return at != record->cend() && at->order() == wanted ? &*at : nullptr;
    }

    // Replaces the value of the same key, source and kind, or adds it; other entries stay.
    static void put(Record &record, std::uint32_t keyId, MetadataSource source, const WrappedMetaDataValue &value)
    {
        const auto kind = std::uint8_t(value.kind());
        const std::uint64_t wanted = Entry::orderOf(keyId, sourceIndex(source), kind);
        auto at = std::lower_bound(record.begin(), record.end(), wanted,
                                   [](const Entry &entry, std::uint64_t order) { return entry.order() < order; });
        if (at == record.end() || at->order() != wanted) {
            at = record.insert(at, Entry{});
            at->keyId = keyId;
            at->source = sourceIndex(source);
            at->kind = kind;
        }
        at->integer = 0;
        switch (value.kind()) {
        case Kind::StringValue:
            at->string = *value.string();
            break;
        case Kind::DateValue:
            at->seconds = value.date()->secondsSinceReferenceDate;
            break;
        case Kind::BoolValue:
            at->flag = *value.boolean();
            break;
        case Kind::NSInteger:
            at->integer = *value.integer();
            break;
        case Kind::None:
            break;
        }
    }

    // Files an entry as put() files a value: it replaces the entry of the same key, source and kind.
    static void put(Record &record, Entry &&entry)
    {
        const std::uint64_t wanted = entry.order();
        const auto at = std::lower_bound(record.begin(), record.end(), wanted,
                                         [](const Entry &e, std::uint64_t order) { return e.order() < order; });
        if (at != record.end() && at->order() == wanted)
            *at = std::move(entry);
        else
            record.insert(at, std::move(entry));
    }

    // The path's record, made (empty) on first use. A path filed again (its item scanned anew) keeps
    // the newer copy of its text, so that the old item's copy goes with the old item.
    Record &recordFor(const HashedPath &key, bool *made = nullptr)
    {
        // One lookup for a path filed the first time, as nearly every path of a preview pass is.
        const qsizetype before = recordForPath.size();
        Record &record = recordForPath[key];
        const bool isNew = recordForPath.size() != before;
        if (!isNew)
            recordForPath.find(key).key().path = key.path;
        if (made)
            *made = isNew;
        return record;
    }

    void put(const QString &path, const QString &key, MetadataSource source, const WrappedMetaDataValue &value)
    {
        put(recordFor(HashedPath(path)), intern(key), source, value);
    }
};

struct MetadataStorage::PreparedValues::Data {
    // The count of clears the key numbers below were handed out under, and each number with its text.
    std::uint64_t generation = 0;
    std::vector<std::pair<std::uint32_t, QString>> keys;
    struct Item {
        HashedPath path;
        Record record;
    };
    std::vector<Item> items;
    std::int64_t count = 0; // values filed, as single stores count them
    bool filed = false;
};

MetadataStorage::PreparedValues::PreparedValues() = default;
MetadataStorage::PreparedValues::~PreparedValues() = default;
MetadataStorage::PreparedValues::PreparedValues(PreparedValues &&) noexcept = default;
MetadataStorage::PreparedValues &MetadataStorage::PreparedValues::operator=(PreparedValues &&) noexcept = default;

MetadataStorage &MetadataStorage::shared()
{
    // Never destroyed: other threads may still store while the program ends.
    static MetadataStorage *const instance = new MetadataStorage;
    return *instance;
}

MetadataStorage::MetadataStorage()
    : m_tables(std::make_unique<Tables>()),
      m_preferredSourceOrder{MetadataSource::imageIO, MetadataSource::avKit, MetadataSource::exifTool,
                             MetadataSource::spotlight}
{
}

MetadataStorage::~MetadataStorage() = default;

void MetadataStorage::storeOne(const QString &fullPath, MetadataSource source, const QString &key,
                               WrappedMetaDataValue value)
{
    const QString k = canonicalKey(key);
    {
        const std::unique_lock exclusive(m_tables->lock);
        m_tables->put(fullPath, k, source, value);
    }
    m_itemCounter.fetch_add(1, std::memory_order_relaxed);
}

void MetadataStorage::store(const QString &fullPath, MetadataSource source, const QString &key, const QString &string)
{
    storeOne(fullPath, source, key, WrappedMetaDataValue::stringValue(string));
}

void MetadataStorage::store(const QString &fullPath, MetadataSource source, const QString &key, bool boolValue)
{
    storeOne(fullPath, source, key, WrappedMetaDataValue::boolValue(boolValue));
}

void MetadataStorage::store(const QString &fullPath, MetadataSource source, const QString &key, Date date)
{
    storeOne(fullPath, source, key, WrappedMetaDataValue::dateValue(date));
}

void MetadataStorage::store(const QString &fullPath, MetadataSource source, const QString &key, std::int64_t value)
{
    storeOne(fullPath, source, key, WrappedMetaDataValue::nsInteger(value));
}

void MetadataStorage::storeAll(const QString &fullPath, MetadataSource source, std::vector<KeyedValue> values)
{
    std::vector<PathValues> batch;
    batch.push_back({fullPath, source, std::move(values)});
    storeAll(std::move(batch));
}

void MetadataStorage::storeAll(std::vector<PathValues> batch)
{
    PreparedValues values = prepare(std::move(batch));
    storePrepared(values);
}

MetadataStorage::PreparedValues MetadataStorage::prepare(std::vector<PathValues> batch)
{
    PreparedValues prepared;
    auto data = std::make_unique<PreparedValues::Data>();
    std::size_t valueCount = 0;
    for (PathValues &item : batch) {
        std::erase_if(item.values, [](const KeyedValue &value) { return value.second.isNone(); });
        for (KeyedValue &value : item.values)
            value.first = canonicalKey(value.first);
        valueCount += item.values.size();
    }
    if (valueCount == 0)
        return prepared;
    data->count = std::int64_t(valueCount);
    // The keys get their numbers under the lock, shared unless a key is new to the store; the records
    // are made outside it.
    std::vector<std::uint32_t> keyIds;
    keyIds.reserve(valueCount);
    Tables *tables = m_tables.get();
    const auto numberKeys = [&](auto number) {
        keyIds.clear();
        for (const PathValues &item : batch)
            for (const KeyedValue &value : item.values) {
                const std::optional<std::uint32_t> id = number(value.first);
                if (!id)
                    return false;
                keyIds.push_back(*id);
            }
        return true;
    };
    bool numbered;
    {
        const std::shared_lock shared(tables->lock);
        data->generation = tables->generation;
        numbered = numberKeys([tables](const QString &key) { return tables->keyId(key); });
    }
    if (!numbered) {
        const std::unique_lock exclusive(tables->lock);
        data->generation = tables->generation;
        numberKeys([tables](const QString &key) { return std::optional<std::uint32_t>(tables->intern(key)); });
    }
    std::size_t next = 0;
    std::vector<bool> keyKept(std::size_t(*std::max_element(keyIds.cbegin(), keyIds.cend())) + 1);
    data->items.reserve(batch.size());
    for (PathValues &item : batch) {
        if (item.values.empty())
            continue;
        Record record;
        record.reserve(item.values.size());
        for (const KeyedValue &value : item.values) {
            const std::uint32_t id = keyIds[next++];
            Tables::put(record, id, item.source, value.second);
            if (!keyKept[id]) {
                keyKept[id] = true;
                data->keys.emplace_back(id, value.first);
            }
        }
        HashedPath path = item.pathHash ? HashedPath(item.fullPath, *item.pathHash) : HashedPath(item.fullPath);
        data->items.push_back({std::move(path), std::move(record)});
    }
    prepared.m_data = std::move(data);
    return prepared;
}

void MetadataStorage::storePrepared(PreparedValues &values)
{
    PreparedValues::Data *data = values.m_data.get();
    if (!data || data->filed)
        return;
    data->filed = true;
    {
        Tables *tables = m_tables.get();
        const std::unique_lock exclusive(tables->lock);
        if (data->generation != tables->generation) {
            // Emptied since the values were made ready: their keys get numbers anew, which may order
            // a record's entries differently.
            std::vector<std::pair<std::uint32_t, std::uint32_t>> renumbered;
            for (const auto &[id, key] : data->keys)
                renumbered.emplace_back(id, tables->intern(key));
            for (PreparedValues::Data::Item &item : data->items) {
                for (Entry &entry : item.record)
                    entry.keyId = std::find_if(renumbered.cbegin(), renumbered.cend(),
                                               [&entry](const auto &pair) { return pair.first == entry.keyId; })
                                      ->second;
                std::sort(item.record.begin(), item.record.end(),
                          [](const Entry &a, const Entry &b) { return a.order() < b.order(); });
            }
        }
        for (PreparedValues::Data::Item &item : data->items) {
            bool made = false;
            Record &record = tables->recordFor(item.path, &made);
            if (made) {
                record = std::move(item.record);
                continue;
            }
            // One allocation for the record's new size, not one per value that outgrows it (a fetch
            // often adds its values to a record the preview pass made); values filed again take
            // no room.
            std::size_t added = 0;
            for (const Entry &entry : item.record)
                if (!Tables::find(&record, entry.keyId, MetadataSource(entry.source), Kind(entry.kind)))
                    ++added;
            record.reserve(record.size() + added);
            for (Entry &entry : item.record)
                Tables::put(record, std::move(entry));
        }
    }
    m_itemCounter.fetch_add(data->count, std::memory_order_relaxed);
}

void MetadataStorage::reserve(qsizetype pathCount)
{
    const std::unique_lock exclusive(m_tables->lock);
    if (m_tables->recordForPath.capacity() < pathCount)
        m_tables->recordForPath.reserve(pathCount);
}

void MetadataStorage::clear()
{
    // Fresh tables, so that the memory of a large list goes back at once; the old ones are freed
    // after the lock, so that readers do not wait for that.
    QHash<HashedPath, Record> records;
    QHash<QString, std::uint32_t> keyIds;
    std::vector<QString> keyNames;
    {
        const std::unique_lock exclusive(m_tables->lock);
        records.swap(m_tables->recordForPath);
        keyIds.swap(m_tables->keyIds);
        keyNames.swap(m_tables->keyNames);
        ++m_tables->generation;
        m_itemCounter.store(0, std::memory_order_relaxed);
    }
}

// The value stored under exactly this path, key, source and kind; None when there is none.
WrappedMetaDataValue MetadataStorage::getValueOfKind(const QString &fullPath, const QString &key, MetadataSource source,
                                                  WrappedMetaDataValue::Kind kind)
{
    const QString k = canonicalKey(key);
    const std::shared_lock shared(m_tables->lock);
    const auto id = m_tables->keyId(k);
    const Entry *hit = id ? Tables::find(m_tables->record(fullPath), *id, source, kind) : nullptr;
    if (!hit)
        return {};
    switch (kind) {
    case Kind::StringValue:
        return WrappedMetaDataValue::stringValue(hit->string);
    case Kind::DateValue:
        return WrappedMetaDataValue::dateValue(Date(hit->seconds));
    case Kind::BoolValue:
        return WrappedMetaDataValue::boolValue(hit->flag);
    case Kind::NSInteger:
        return WrappedMetaDataValue::nsInteger(hit->integer);
    case Kind::None:
        break;
    }
    return {};
}

std::optional<QString> MetadataStorage::getStringValue(const QString &fullPath, const QString &key, MetadataSource source)
{
    return getValueOfKind(fullPath, key, source, Kind::StringValue).string();
}

std::optional<std::int64_t> MetadataStorage::getNSIntegerValue(const QString &fullPath, const QString &key, MetadataSource source)
{
    return getValueOfKind(fullPath, key, source, Kind::NSInteger).integer();
}

double MetadataStorage::getTimeIntervalValue(const QString &fullPath, const QString &key, MetadataSource source)
{
    return getValueOfKind(fullPath, key, source, Kind::DateValue).date().value_or(Date::distantPast()).secondsSinceReferenceDate;
}

bool MetadataStorage::boolValueExistsAndIsTrue(const QString &fullPath, const QString &key, MetadataSource source)
{
    return getValueOfKind(fullPath, key, source, Kind::BoolValue).boolean().value_or(false);
}

WrappedMetaDataValue MetadataStorage::getWrappedValue(const QString &fullPath, const QString &key, MetadataSource source)
{
    const QString k = canonicalKey(key);
    const std::shared_lock shared(m_tables->lock);
    const auto id = m_tables->keyId(k);
    const Record *record = m_tables->record(fullPath);
    if (!id || !record)
        return {};
    if (const Entry *s = Tables::find(record, *id, source, Kind::StringValue))
        return WrappedMetaDataValue::stringValue(s->string);
    if (const Entry *b = Tables::find(record, *id, source, Kind::BoolValue))
        return WrappedMetaDataValue::boolValue(b->flag);
    if (const Entry *d = Tables::find(record, *id, source, Kind::DateValue))
        return WrappedMetaDataValue::dateValue(Date(d->seconds));
    if (const Entry *i = Tables::find(record, *id, source, Kind::NSInteger))
        return WrappedMetaDataValue::nsInteger(i->integer);
    return {};
}

std::optional<QString> MetadataStorage::getPreferredStringValue(const QString &fullPath, const QString &key)
{
    const QString k = canonicalKey(key);
    const std::shared_lock shared(m_tables->lock);
    const auto id = m_tables->keyId(k);
    const Record *record = m_tables->record(fullPath);
    if (!id || !record)
        return std::nullopt;
    for (const MetadataSource source : m_preferredSourceOrder) {
        if (const Entry *hit = Tables::find(record, *id, source, Kind::StringValue))
            return hit->string;
    }
    return std::nullopt;
}

QStringList MetadataStorage::getKeysForAllAvailableStringValues(const QString &fullPath, MetadataSource source)
{
    QStringList result;
    const std::shared_lock shared(m_tables->lock);
    const Record *record = m_tables->record(fullPath);
    if (!record)
        return result;
    // Each key, source and kind is held at most once, so every key comes once.
    for (const Entry &entry : *record) {
        if (entry.kind == std::uint8_t(Kind::StringValue) && entry.source == sourceIndex(source))
            result.append(m_tables->keyNames[entry.keyId]);
    }
    return result;
}

} // namespace varnelle
