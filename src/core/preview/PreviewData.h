#pragma once

#include "core/preview/PreviewTableItemFormatter.h"
#include "core/preview/PreviewValues.h"
#include "metadata/store/HashedPath.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <mutex>
#include <vector>

namespace varnelle {

// One preview row: display values by key. Rows are many and small, so they are kept as a short
// list sorted by key rather than as a hash table. A value an action computed (a date, a text, a number,
// a flag) is filed in the metadata store, not here: the row only notes its key and kind, and the cell's
// text is made from the store's value when the cell is drawn. So a big list holds each value once and
// formats only the rows on screen.
//
// The keys and kinds (the row's layout) are the same for nearly every row of a pass, so rows stored in
// PreviewData share one layout; a row then holds only its ready display values, and none at all when
// every value is filed. A row changed after that gets a layout of its own.
class PreviewDisplayRow {
public:
    PreviewDisplayRow() = default;
    PreviewDisplayRow(std::initializer_list<std::pair<QString, PreviewDisplayStringWrapper>> entries);
    void insert(const QString &key, const PreviewDisplayStringWrapper &value);
    // A value of this kind filed for the row's path under the preview source in `store`.
    void insertFiled(const QString &key, WrappedMetaDataValue::Kind kind, MetadataStorage &store);
    // Not present when the row has no such key: the row has arrived, and an action leaves out a value the
    // item does not have (a photo without a shooting date), so nothing more will come for it. A filed
    // value is looked up in its store and shown as computed values are; one the store no longer holds
    // (the store was cleared for a new pass) is waiting.
    PreviewDisplayStringWrapper value(const QString &path, const QString &key,
                                      const MetadataItemFormatterType &formatter) const;
    bool contains(const QString &key) const;
    qsizetype size() const { return m_layout ? qsizetype(m_layout->size()) : 0; }

private:
    friend class PreviewData;
    friend class PreviewRowBuilder;
    static constexpr std::int8_t notFiled = -1;
    struct LayoutEntry {
        QString key;
        std::int8_t filedKind = notFiled; // a WrappedMetaDataValue::Kind
        std::int32_t valueIndex = -1;     // into m_values; used unless filed
        bool operator==(const LayoutEntry &) const = default;
    };
    using Layout = std::vector<LayoutEntry>;
    const LayoutEntry *find(const QString &key) const;
    // The entry of `key`, added when new, in a layout this row alone holds.
    LayoutEntry &entryFor(const QString &key);
    std::shared_ptr<Layout> m_layout;
    QList<PreviewDisplayStringWrapper> m_values;
    MetadataStorage *m_store = nullptr; // of the filed values
};

// Makes the preview rows of a pass, on the pass's thread, ready for the main thread to file: the values
// the metadata store files for each item and the row PreviewData keeps. A value an action computed is
// filed in `store` under the preview source and noted in the row, a ready display value is kept in the
// row, a kind a row cannot hold is neither, and every item's values get the "retrieved" mark. Rows of
// the same keys and kinds share one layout, as PreviewData would make them share it. One builder serves
// one thread at a time; what it makes may be handed to another thread.
class PreviewRowBuilder {
public:
    explicit PreviewRowBuilder(MetadataStorage &store) : m_store(store) {}
    // Adds the item's values to `filed` (its path and hash set here) and returns its row.
    PreviewDisplayRow build(const QString &path, const QVariantMap &row, MetadataStorage::PathValues &filed);

private:
    MetadataStorage &m_store;
    // The layout of the last row: a row of the same keys and kinds takes it as it is.
    std::shared_ptr<PreviewDisplayRow::Layout> m_layout;
};

// Told on the main thread that the preview row of a path has been stored.
class PreviewDataIsReadyObserver {
public:
    virtual ~PreviewDataIsReadyObserver() = default;
    virtual void update(const QString &path) = 0;
};

// The key under which a row carries the tool tip of the cell of `key`.
QString previewTooltipKey(const QString &key);

// Preview rows by item path, and the cells waiting for them. Rows are written and read on the main
// thread; observer registration may happen on any thread.
class PreviewData {
public:
    static PreviewData &shared();
    PreviewData();

    // Values an action computes: dates in the user-language style.
    const PreviewTableItemFormatter &computedValueFormatter() const { return m_formatter; }
    const PreviewDateFormatter &previewDateFormatter() const { return m_formatter.dateFormatter(); }

    void clear();
    static void utilityAddNotApplicable(const QString &key, QVariantMap &dict);
    void addData(const QString &path, PreviewDisplayRow displayWrapperList);
    void addData(const HashedPath &path, PreviewDisplayRow displayWrapperList);
    // Room for this many rows, made at once rather than step by step as a long list's rows arrive.
    void reserve(qsizetype rowCount);
    PreviewDisplayStringWrapper getCurrentData(const QString &path, const QString &key) const;
    // `observer` must implement PreviewDataIsReadyObserver; it is held weakly.
    void addPreviewDataObserver(QObject *observer, const QString &path);
    void remove(QObject *observer, const QString &path);
    void signalDataIsNowReady(const QString &path);

private:
    const PreviewTableItemFormatter m_formatter{PreviewDateStyle::userLanguage};
    mutable std::mutex m_lock; // guards m_observers
    QHash<QString, std::vector<QPointer<QObject>>> m_observers;
    QHash<HashedPath, PreviewDisplayRow> m_dataByPath;
    // Every row key once: a row's keys share these texts.
    QSet<QString> m_keys;
    // The row layouts met so far, the last one matched first; a row's layout is shared with an equal one.
    std::vector<std::shared_ptr<PreviewDisplayRow::Layout>> m_layouts;
    // The layout the last row arrived with, and the known one it took. The rows of a pass, made on its
    // thread, share one layout: the next of them takes the known one without a comparison.
    std::shared_ptr<const PreviewDisplayRow::Layout> m_arrivedLayout;
    std::shared_ptr<PreviewDisplayRow::Layout> m_arrivedLayoutIsKnownAs;
    void shareLayout(PreviewDisplayRow &row);
};

} // namespace varnelle
