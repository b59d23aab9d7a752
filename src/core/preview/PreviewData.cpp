#include "core/preview/PreviewData.h"

#include "platform/queues/Queues.h"

#include <algorithm>

namespace varnelle {

PreviewDisplayRow::PreviewDisplayRow(std::initializer_list<std::pair<QString, PreviewDisplayStringWrapper>> entries)
{
    for (const auto &entry : entries)
        insert(entry.first, entry.second);
}

void PreviewDisplayRow::insert(const QString &key, const PreviewDisplayStringWrapper &value)
{
    const auto at = std::lower_bound(m_entries.begin(), m_entries.end(), key,
                                     [](const auto &entry, const QString &k) { return entry.first < k; });
    if (at != m_entries.end() && at->first == key)
        at->second = value;
    else
        m_entries.insert(at, {key, value});
}

PreviewDisplayStringWrapper PreviewDisplayRow::value(const QString &key) const
{
    const auto at = std::lower_bound(m_entries.cbegin(), m_entries.cend(), key,
                                     [](const auto &entry, const QString &k) { return entry.first < k; });
    if (at != m_entries.cend() && at->first == key)
        return at->second;
    return PreviewDisplayStringWrapper::notPresent();
}

bool PreviewDisplayRow::contains(const QString &key) const
{
    const auto at = std::lower_bound(m_entries.cbegin(), m_entries.cend(), key,
                                     [](const auto &entry, const QString &k) { return entry.first < k; });
    return at != m_entries.cend() && at->first == key;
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

void PreviewData::addData(const QString &path, const PreviewDisplayRow &displayWrapperList)
{
    const HashedPreviewPath key(path);
    const auto row = m_dataByPath.find(key);
    if (row == m_dataByPath.end()) {
        m_dataByPath.insert(key, displayWrapperList);
    } else {
        *row = displayWrapperList;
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
    return row->value(key);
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
