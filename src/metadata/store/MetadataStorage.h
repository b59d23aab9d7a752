#pragma once

#include "metadata/MetadataSource.h"
#include "platform/Date.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace varnelle {

// The text that stands for no value: a date a file lacks, a where-from an item lacks, a removed creator
// or type code. A computed value holding it shows as "not present" in the preview.
inline constexpr char noValueText[] = "----";

// One stored value of any kind, as handed out of the store.
class WrappedMetaDataValue {
public:
    enum class Kind { StringValue, DateValue, BoolValue, NSInteger, None };

    WrappedMetaDataValue() = default; // None
    static WrappedMetaDataValue stringValue(QString value) { return WrappedMetaDataValue(Storage(std::move(value))); }
    static WrappedMetaDataValue dateValue(Date value) { return WrappedMetaDataValue(Storage(value)); }
    static WrappedMetaDataValue boolValue(bool value) { return WrappedMetaDataValue(Storage(value)); }
    static WrappedMetaDataValue nsInteger(std::int64_t value) { return WrappedMetaDataValue(Storage(value)); }

    Kind kind() const { return static_cast<Kind>(m_value.index()); }
    bool isNone() const { return kind() == Kind::None; }
    // Each accessor answers only for its own kind.
    std::optional<QString> string() const;
    std::optional<Date> date() const;
    std::optional<bool> boolean() const;
    std::optional<std::int64_t> integer() const;

    bool operator==(const WrappedMetaDataValue &other) const = default;

private:
    // Alternatives in the order of Kind.
    using Storage = std::variant<QString, Date, bool, std::int64_t, std::monostate>;
    explicit WrappedMetaDataValue(Storage value) : m_value(std::move(value)) {}
    Storage m_value{std::monostate{}};
};

// Every metadata value any reader produced for any file of the run, filed by path, key and source.
// Safe from any thread. Stores and clear() take the store for themselves for the moment they need;
// reads share it, hop to no queue and wait only for a store in progress, so a thread always reads
// back what it stored itself and a reader never sees half of a batch.
class MetadataStorage {
public:
    // Boolean key that says a source has been fetched for a path.
    static constexpr const char *retrievedKey = "retrieved";

    static MetadataStorage &shared();

    MetadataStorage();
    ~MetadataStorage();
    MetadataStorage(const MetadataStorage &) = delete;
    MetadataStorage &operator=(const MetadataStorage &) = delete;

    void store(const QString &fullPath, MetadataSource source, const QString &key, const QString &string);
    void store(const QString &fullPath, MetadataSource source, const QString &key, bool boolValue);
    void store(const QString &fullPath, MetadataSource source, const QString &key, Date date);
    void store(const QString &fullPath, MetadataSource source, const QString &key, std::int64_t value);
    // Guard against a literal or an int silently picking the bool or integer overload.
    void store(const QString &, MetadataSource, const QString &, const char *) = delete;
    void store(const QString &, MetadataSource, const QString &, int) = delete;

    // One value of a batch: the key and what to file under it.
    using KeyedValue = std::pair<QString, WrappedMetaDataValue>;
    // The values of one path and source in a batch.
    struct PathValues {
        PathValues() = default;
        PathValues(QString path, MetadataSource source, std::vector<KeyedValue> values,
                   std::optional<std::size_t> pathHash = std::nullopt)
            : fullPath(std::move(path)), source(source), values(std::move(values)), pathHash(pathHash)
        {
        }
        QString fullPath;
        MetadataSource source = MetadataSource::none;
        std::vector<KeyedValue> values;
        // HashedPath::hashOf(fullPath), when the caller has worked it out already.
        std::optional<std::size_t> pathHash;
    };
    // File many values at once, in order, as that many single stores would (a
    // value of kind None is skipped); itemCounter grows by the number of values filed. For producers
    // that make many values at once, such as the rows of a preview pass.
    void storeAll(const QString &fullPath, MetadataSource source, std::vector<KeyedValue> values);
    void storeAll(std::vector<PathValues> batch);

    // Values made ready for filing: what storeAll does before it takes the store for itself.
    class PreparedValues {
    public:
        PreparedValues();
        ~PreparedValues();
        PreparedValues(PreparedValues &&) noexcept;
        PreparedValues &operator=(PreparedValues &&) noexcept;

    private:
        friend class MetadataStorage;
        struct Data;
        std::unique_ptr<Data> m_data;
    };
    // storeAll in two steps, for a producer on another thread than the one that files: prepare (any
    // thread) makes each path's entries, and storePrepared files them, with not much more than one
    // lookup per path. A clear in between is no harm: the values are filed after it. Values are filed
    // once (a second call files nothing); what is left of them goes with `values`, so a producer that
    // takes it back frees it on its own thread.
    PreparedValues prepare(std::vector<PathValues> batch);
    void storePrepared(PreparedValues &values);

    // Room for this many paths, made at once rather than step by step as a long list's paths are filed.
    void reserve(qsizetype pathCount);

    // Empties the store (the "retrieved" flags with it) and resets itemCounter.
    void clear();

    std::optional<QString> getStringValue(const QString &fullPath, const QString &key, MetadataSource source);
    std::optional<std::int64_t> getNSIntegerValue(const QString &fullPath, const QString &key, MetadataSource source);
    // Seconds since the reference date; Date::distantPastSeconds when nothing is stored.
    double getTimeIntervalValue(const QString &fullPath, const QString &key, MetadataSource source);
    bool boolValueExistsAndIsTrue(const QString &fullPath, const QString &key, MetadataSource source);
    // The value of that kind; None when there is none.
    WrappedMetaDataValue getValueOfKind(const QString &fullPath, const QString &key, MetadataSource source,
                                        WrappedMetaDataValue::Kind kind);
    // First hit among strings, Booleans, dates, integers; None otherwise.
    WrappedMetaDataValue getWrappedValue(const QString &fullPath, const QString &key, MetadataSource source);
    // The string of the first source of preferredSourceOrder() that holds one.
    std::optional<QString> getPreferredStringValue(const QString &fullPath, const QString &key);
    // Every key holding a string of that source for the path, each once, in no defined order.
    QStringList getKeysForAllAvailableStringValues(const QString &fullPath, MetadataSource source);

    // Number of store calls since creation or the last clear (a status figure).
    std::int64_t itemCounter() const { return m_itemCounter.load(std::memory_order_relaxed); }
    const std::vector<MetadataSource> &preferredSourceOrder() const { return m_preferredSourceOrder; }

private:
    void storeOne(const QString &fullPath, MetadataSource source, const QString &key, WrappedMetaDataValue value);

    struct Tables;
    std::unique_ptr<Tables> m_tables;
    std::atomic<std::int64_t> m_itemCounter{0};
    const std::vector<MetadataSource> m_preferredSourceOrder;
};

} // namespace varnelle
