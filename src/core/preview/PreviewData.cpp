#include "core/preview/PreviewData.h"

#include "platform/queues/Queues.h"

#include <algorithm>

namespace varnelle {

PreviewDisplayRow::PreviewDisplayRow(std::initializer_list<std::pair<QString, PreviewDisplayStringWrapper>> entries)
{
    for (const auto &entry : entries)
        insert(entry.first, entry.second);
}

const PreviewDisplayRow::LayoutEntry *PreviewDisplayRow::find(const QString &key) const
{
    if (!m_layout)
        return nullptr;
    const auto at = std::lower_bound(m_layout->cbegin(), m_layout->cend(), key,
                                     [](const LayoutEntry &entry, const QString &k) { return entry.key < k; });
    return at != m_layout->cend() && at->key == key ? &*at : nullptr;
}

PreviewDisplayRow::LayoutEntry &PreviewDisplayRow::entryFor(const QString &key)
{
    if (!m_layout)
        m_layout = std::make_shared<Layout>();
    else if (m_layout.use_count() > 1)
        m_layout = std::make_shared<Layout>(*m_layout);
    const auto at = std::lower_bound(m_layout->begin(), m_layout->end(), key,
                                     [](const LayoutEntry &entry, const QString &k) { return entry.key < k; });
    if (at != m_layout->end() && at->key == key)
        return *at;
    return *m_layout->insert(at, LayoutEntry{key, notFiled, -1});
}

void PreviewDisplayRow::insert(const QString &key, const PreviewDisplayStringWrapper &value)
{
    LayoutEntry &entry = entryFor(key);
    entry.filedKind = notFiled;
    if (entry.valueIndex < 0) {
        entry.valueIndex = std::int32_t(m_values.size());
        m_values.append(value);
    } else {
        m_values[entry.valueIndex] = value;
    }
}

void PreviewDisplayRow::insertFiled(const QString &key, WrappedMetaDataValue::Kind kind, MetadataStorage &store)
{
    LayoutEntry &entry = entryFor(key);
    entry.filedKind = std::int8_t(kind);
    if (entry.valueIndex >= 0)
        m_values[entry.valueIndex] = {}; // its place stays, its text goes
    m_store = &store;
}

PreviewDisplayStringWrapper PreviewDisplayRow::value(const QString &path, const QString &key,
                                                     const MetadataItemFormatterType &formatter) const
{
    const LayoutEntry *entry = find(key);
    if (!entry)
        return PreviewDisplayStringWrapper::notPresent();
    if (entry->filedKind == notFiled)
        return m_values.at(entry->valueIndex);
    const WrappedMetaDataValue stored =
        m_store->getValueOfKind(path, key, MetadataSource::preview, WrappedMetaDataValue::Kind(entry->filedKind));
    if (stored.isNone())
        return PreviewDisplayStringWrapper::waiting();
    return computedValueDisplay(stored, key, formatter);
}

bool PreviewDisplayRow::contains(const QString &key) const
{
    return find(key) != nullptr;
}

QString previewTooltipKey(const QString &key)
{
    return key + QStringLiteral("_tooltip");
}

PreviewData &PreviewData::shared()
{
    static PreviewData *instance = new PreviewData();
    return *instance;
}

PreviewData::PreviewData() = default;

void PreviewData::clear()
{
    m_dataByPath.clear();
    m_layouts.clear();
    m_arrivedLayout.reset();
    m_arrivedLayoutIsKnownAs.reset();
}

void PreviewData::reserve(qsizetype rowCount)
{
    if (m_dataByPath.capacity() < rowCount)
        m_dataByPath.reserve(rowCount);
}

void PreviewData::shareLayout(PreviewDisplayRow &row)
{
    // A pass makes rows of very few layouts; past this many, rows keep their own.
    constexpr std::size_t maximumLayouts = 64;
    if (!row.m_layout)
        return;
    if (row.m_layout == m_arrivedLayout) {
        row.m_layout = m_arrivedLayoutIsKnownAs;
        return;
    }
    // Rows made together share their layout: it is likely to come again with the next row.
    std::shared_ptr<const PreviewDisplayRow::Layout> arrived = row.m_layout;
    const auto remember = [&] {
        m_arrivedLayout = std::move(arrived);
        m_arrivedLayoutIsKnownAs = row.m_layout;
    };
    for (auto known = m_layouts.begin(); known != m_layouts.end(); ++known) {
        if (*known != row.m_layout && **known != *row.m_layout)
            continue;
        row.m_layout = *known;
        std::rotate(m_layouts.begin(), known, known + 1);
        remember();
        return;
    }
    if (m_layouts.size() >= maximumLayouts)
        return;
    // A copy of its own, for its key texts are changed below: the rows that share the layout, perhaps on
    // another thread, keep theirs as it is.
    row.m_layout = std::make_shared<PreviewDisplayRow::Layout>(*row.m_layout);
    for (PreviewDisplayRow::LayoutEntry &entry : *row.m_layout) {
        const auto known = m_keys.constFind(entry.key);
        if (known == m_keys.cend())
            m_keys.insert(entry.key);
        else
            entry.key = *known;
    }
    m_layouts.insert(m_layouts.begin(), row.m_layout);
    remember();
}

void PreviewData::utilityAddNotApplicable(const QString &key, QVariantMap &dict)
{
    dict.insert(key, QVariant::fromValue(PreviewDisplayStringWrapper::notApplicable()));
}

void PreviewData::addData(const QString &path, PreviewDisplayRow displayWrapperList)
{
    addData(HashedPath(path), std::move(displayWrapperList));
}

void PreviewData::addData(const HashedPath &path, PreviewDisplayRow displayWrapperList)
{
    shareLayout(displayWrapperList);
    const auto row = m_dataByPath.emplace(path, std::move(displayWrapperList));
    // The same path again, from an item scanned anew: keep its text, not the old item's copy,
    // which would otherwise stay alive here after its list is gone.
    row.key().path = path.path;
    signalDataIsNowReady(path.path);
}

PreviewDisplayRow PreviewRowBuilder::build(const QString &path, const QVariantMap &row,
                                           MetadataStorage::PathValues &filed)
{
    static const QString retrieved = QString::fromLatin1(MetadataStorage::retrievedKey);
    filed.fullPath = path;
    filed.pathHash = HashedPath::hashOf(path);
    filed.source = MetadataSource::preview;
    filed.values.reserve(filed.values.size() + std::size_t(row.size()) + 1);
    const auto firstFiled = std::ptrdiff_t(filed.values.size());
    PreviewDisplayRow display;
    // Most rows have the keys and kinds of the row before: they take its layout and keep only their
    // ready display values, in the order of their keys, where a row built key by key has them.
    bool sameLayout = m_layout != nullptr;
    std::size_t at = 0;
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        std::int8_t kind = PreviewDisplayRow::notFiled;
        if (it.value().typeId() == qMetaTypeId<PreviewDisplayStringWrapper>()) {
            display.m_values.append(it.value().value<PreviewDisplayStringWrapper>());
        } else {
            WrappedMetaDataValue value = previewStoredValue(it.value());
            if (value.isNone())
                continue; // other kinds are neither stored nor shown
            kind = std::int8_t(value.kind());
            filed.values.emplace_back(it.key(), std::move(value));
        }
        if (sameLayout) {
            sameLayout = at < m_layout->size() && (*m_layout)[at].filedKind == kind && (*m_layout)[at].key == it.key();
            ++at;
        }
    }
    const bool anyFiled = std::ptrdiff_t(filed.values.size()) > firstFiled;
    if (sameLayout && at == m_layout->size()) {
        display.m_layout = m_layout;
        if (anyFiled)
            display.m_store = &m_store;
    } else {
        // Built key by key; the values filed above are found again in the order of their keys.
        display = {};
        auto next = filed.values.cbegin() + firstFiled;
        for (auto it = row.cbegin(); it != row.cend(); ++it) {
            if (it.value().typeId() == qMetaTypeId<PreviewDisplayStringWrapper>()) {
                display.insert(it.key(), it.value().value<PreviewDisplayStringWrapper>());
            } else if (next != filed.values.cend() && next->first == it.key()) {
                display.insertFiled(it.key(), next->second.kind(), m_store);
                ++next;
            }
        }
        m_layout = display.m_layout;
    }
    filed.values.emplace_back(retrieved, WrappedMetaDataValue::boolValue(true));
    return display;
}

PreviewDisplayStringWrapper PreviewData::getCurrentData(const QString &path, const QString &key) const
{
    const auto row = m_dataByPath.constFind(HashedPath(path));
    if (row == m_dataByPath.constEnd())
        return PreviewDisplayStringWrapper::waiting();
    return row->value(path, key, m_formatter);
}

void PreviewData::addPreviewDataObserver(QObject *observer, const QString &path)
{
    if (!dynamic_cast<PreviewDataIsReadyObserver *>(observer))
        qFatal("PreviewData: an observer must implement PreviewDataIsReadyObserver");
    {
        std::lock_guard lock(m_lock);
        m_observers[path].emplace_back(observer);
    }
    // A cell that registers after its row arrived is told as well.
    runOnMainThreadAsync([this, path] {
        if (m_dataByPath.contains(HashedPath(path)))
            signalDataIsNowReady(path);
    });
}

void PreviewData::remove(QObject *observer, const QString &path)
{
    std::lock_guard lock(m_lock);
    const auto list = m_observers.find(path);
    if (list == m_observers.end())
        return;
    std::erase_if(list.value(), [observer](const QPointer<QObject> &entry) {
        return !entry.isNull() && entry.data() == observer;
    });
}

void PreviewData::signalDataIsNowReady(const QString &path)
{
    {
        // Most rows have no cell waiting for them; a cell that registers later checks for itself.
        std::lock_guard lock(m_lock);
        if (!m_observers.contains(path))
            return;
    }
    runOnMainThreadAsync([this, path] {
        std::vector<QPointer<QObject>> observers;
        {
            std::lock_guard lock(m_lock);
            const auto list = m_observers.find(path);
            if (list == m_observers.end())
                return;
            observers = list.value();
        }
        for (const auto &entry : observers)
            if (auto *object = entry.data())
                dynamic_cast<PreviewDataIsReadyObserver *>(object)->update(path);
    });
}

} // namespace varnelle
