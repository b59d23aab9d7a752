#include "core/preview/PreviewData.h"

#include "platform/queues/Queues.h"

#include <algorithm>

namespace varnelle {

PreviewDisplayRow::PreviewDisplayRow(std::initializer_list<std::pair<QString, PreviewDisplayStringWrapper>> entries)
{
    for (const auto &entry : entries)
        insert(entry.first, entry.second);
}

PreviewDisplayRow::Entry &PreviewDisplayRow::entryFor(const QString &key)
{
    const auto at = std::lower_bound(m_entries.begin(), m_entries.end(), key,
                                     [](const Entry &entry, const QString &k) { return entry.key < k; });
    if (at != m_entries.end() && at->key == key)
        return *at;
    return *m_entries.insert(at, Entry{key, {}, notFiled});
}

void PreviewDisplayRow::insert(const QString &key, const PreviewDisplayStringWrapper &value)
{
    Entry &entry = entryFor(key);
    entry.value = value;
    entry.filedKind = notFiled;
}

void PreviewDisplayRow::insertFiled(const QString &key, WrappedMetaDataValue::Kind kind, MetadataStorage &store)
{
    Entry &entry = entryFor(key);
    entry.value = {};
    entry.filedKind = std::int8_t(kind);
    m_store = &store;
}

PreviewDisplayStringWrapper PreviewDisplayRow::value(const QString &path, const QString &key,
                                                     const MetadataItemFormatterType &formatter) const
{
    const auto at = std::lower_bound(m_entries.cbegin(), m_entries.cend(), key,
                                     [](const Entry &entry, const QString &k) { return entry.key < k; });
    if (at == m_entries.cend() || at->key != key)
        return PreviewDisplayStringWrapper::notPresent();
    if (at->filedKind == notFiled)
        return at->value;
    const WrappedMetaDataValue stored =
        m_store->getValueOfKind(path, key, MetadataSource::preview, WrappedMetaDataValue::Kind(at->filedKind));
    if (stored.isNone())
        return PreviewDisplayStringWrapper::waiting();
    return computedValueDisplay(stored, key, formatter);
}

bool PreviewDisplayRow::contains(const QString &key) const
{
    const auto at = std::lower_bound(m_entries.cbegin(), m_entries.cend(), key,
                                     [](const Entry &entry, const QString &k) { return entry.key < k; });
    return at != m_entries.cend() && at->key == key;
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
}

void PreviewData::utilityAddNotApplicable(const QString &key, QVariantMap &dict)
{
    dict.insert(key, QVariant::fromValue(PreviewDisplayStringWrapper::notApplicable()));
}

void PreviewData::addData(const QString &path, PreviewDisplayRow displayWrapperList)
{
    for (PreviewDisplayRow::Entry &entry : displayWrapperList.m_entries) {
        const auto known = m_keys.constFind(entry.key);
        if (known == m_keys.cend())
            m_keys.insert(entry.key);
        else
            entry.key = *known;
    }
    const HashedPreviewPath key(path);
    const auto row = m_dataByPath.find(key);
    if (row == m_dataByPath.end()) {
        m_dataByPath.insert(key, std::move(displayWrapperList));
    } else {
        *row = std::move(displayWrapperList);
        // The same path again, from an item scanned anew: keep its text, not the old item's copy,
        // which would otherwise stay alive here after its list is gone.
        row.key().path = path;
    }
    signalDataIsNowReady(path);
}

PreviewDisplayStringWrapper PreviewData::getCurrentData(const QString &path, const QString &key) const
{
    const auto row = m_dataByPath.constFind(HashedPreviewPath(path));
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
        if (m_dataByPath.contains(HashedPreviewPath(path)))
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
