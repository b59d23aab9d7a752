/*
 * Answers metadata keys for one scanned item and tells waiting observers when a source's data
 * arrives. Keys derived from the name or path come from the node's own strings; any other key goes
 * through the catalogue to its source, then to the coordinator for availability, then to the store
 * for the value. Display reads start a retrieval and return at once, while the Sync reads may
 * fetch on the calling thread first. Fetching and telling need a node owned by a shared_ptr.
 */
#include "core/model/Node.h"

#include "core/preview/PreviewTableItemFormatter.h"
#include "metadata/catalogue/TagManager.h"
#include "metadata/coordinator/DataCoordinator.h"
#include "platform/Log.h"
#include "platform/files/PathChecks.h"
#include "platform/queues/Queues.h"
#include "shell/text/StringUtilities.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace varnelle {

namespace {

std::atomic<int> g_previewPassesInFlight{0};

// Guards the observer lists of the nodes. Registrations are few and brief, so a small set of locks
// shared by address serves every node. Nothing is called while one is held, so sharing cannot
// deadlock.
constexpr std::size_t observerLockCount = 64;
std::mutex g_observerLocks[observerLockCount];

} // namespace

void Node::setPreviewPassesInFlight(int delta)
{
    // Despite the name this adds: +1 and -1 have to pair up, since a leftover +1 keeps missing
    // preview values showing as waiting.
    g_previewPassesInFlight.fetch_add(delta);
}

// The context is kept by address, so it must not be a temporary. A given isWritable is stored as 1
// or 0 and spares the file system query; nullopt becomes -1, which makes isWritable() ask.
Node::Node(const QString &name, const QString &absolutePath, const QString &relativePath, bool isRoot,
           std::optional<bool> isWritable, const NodeContext &context)
    : m_name(name),
      m_absolutePath(absolutePath),
      m_relativePath(relativePath),
      m_context(&context),
      m_isRoot(isRoot),
      m_isWritable(isWritable ? (*isWritable ? 1 : 0) : -1)
{
}

bool Node::isWritable() const
{
    // Relaxed order is enough because the flag publishes no other data; two threads that both read
    // -1 may both ask. The answer then stays, so a later permission change is not seen.
    signed char known = m_isWritable.load(std::memory_order_relaxed);
    if (known < 0) {
        known = isWritablePath(m_absolutePath) ? 1 : 0;
        m_isWritable.store(known, std::memory_order_relaxed);
    }
    return known == 1;
}

Node::~Node() = default;

std::mutex &Node::observerLock() const
{
    const auto address = reinterpret_cast<std::uintptr_t>(this);
    // A node's address is fixed, so it keeps one lock for life. At 0x1230 the shifts give 0x123
    // and 0x4, their XOR is 295, and 295 % 64 picks lock 39. Never hold the locks of two nodes at
    // once: they may be the same mutex, which is not recursive.
    return g_observerLocks[((address >> 4) ^ (address >> 10)) % observerLockCount];
}

QString Node::smartName() const
{
    return stringByExpandingAllNumberGroups(m_name);
}

QString Node::smartAbsolutePath() const
{
    return stringByExpandingAllNumberGroups(m_absolutePath);
}

QString Node::fileName() const
{
    // The name without its last extension, as the path rules remove one ("a.tar.gz" -> "a.tar");
    // a leading dot starts no extension.
    const qsizetype dot = m_name.lastIndexOf(QLatin1Char('.'));
    // Both -1 (no dot) and 0 (".profile") return the whole name; "a." gives "a".
    return dot <= 0 ? m_name : m_name.left(dot);
}

QString Node::fileNameUpToFirstPeriod() const
{
    const qsizetype dot = m_name.indexOf(QLatin1Char('.'));
    // Unlike in fileName(), a leading dot counts here: ".profile" gives an empty string, and
    // "a.tar.gz" gives "a".
    return dot < 0 ? m_name : m_name.left(dot);
}

QString Node::parent() const
{
    // The component before the last one: "/Users/a/x.jpg" gives "a", "/x.jpg" gives "/", "/" gives "".
    QStringList components = m_absolutePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // The split drops the empty part before the first slash, so the root is put back; otherwise
    // "/x.jpg" would have no parent.
    if (m_absolutePath.startsWith(QLatin1Char('/')))
        components.prepend(QStringLiteral("/"));
    if (components.size() < 2)
        return {};
    return components.at(components.size() - 2);
}

QString Node::absoluteParentPath() const
{
    return deletingLastPathComponent(m_absolutePath);
}

// An empty text still counts as an answer: parent() of "/" is "", and callers return that. Only
// nullopt sends them on to the catalogue.
std::optional<QString> Node::builtInValue(const QString &key) const
{
    if (key == QLatin1String(nameKey))
        return m_name;
    if (key == QLatin1String(absolutePathKey))
        return m_absolutePath;
    if (key == QLatin1String(fileNameKey))
        return fileName();
    if (key == QLatin1String(fileNameWithoutAnyExtensionsKey))
        return fileNameUpToFirstPeriod();
    if (key == QLatin1String(parentKey))
        return parent();
    if (key == QLatin1String(absoluteParentPathKey))
        return absoluteParentPath();
    if (key == QLatin1String(relativePathKey))
        return m_relativePath;
    return std::nullopt;
}

void Node::addDataObserver(const std::shared_ptr<DataIsReadyObserver> &observer, const QString &metaDataKey)
{
    const std::optional<MetadataSource> source = m_context->catalogue.sourceFor(metaDataKey);
    if (!source || !observer)
        return;
    {
        // Registering comes before the availability check, so data arriving in between finds the
        // observer instead of being missed. The lock ends with this block because
        // signalDataIsNowReady takes it again.
        std::lock_guard lock(observerLock());
        if (!m_dataReadyObservers)
            m_dataReadyObservers = std::make_unique<ObserverList>();
        m_dataReadyObservers->emplace_back(*source, WeakDataIsReadyObserverReference(observer));
    }
    // An observer that comes after the data is told too.
    if (m_context->coordinator.isDataAvailable(*source, m_absolutePath))
        signalDataIsNowReady(*source);
}

void Node::remove(const DataIsReadyObserver *observer, MetadataSource source)
{
    // The removed registrations are let go after the lock: an observer's end may reach other nodes.
    ObserverList removed;
    std::lock_guard lock(observerLock());
    if (!m_dataReadyObservers)
        return;
    ObserverList &list = *m_dataReadyObservers;
    // Both source and observer must match, so the same observer registered for another source
    // stays. The survivors keep their order, which is the order they are told in.
    const auto kept = std::stable_partition(list.begin(), list.end(), [&](const auto &entry) {
        return !(entry.first == source && entry.second.observer.get() == observer);
    });
    removed.assign(std::make_move_iterator(kept), std::make_move_iterator(list.end()));
    list.erase(kept, list.end());
}

void Node::signalDataIsNowReady(MetadataSource source)
{
    {
        // Nobody waiting: nothing to queue (an observer that registers later checks for itself).
        std::lock_guard lock(observerLock());
        if (!m_dataReadyObservers ||
            std::none_of(m_dataReadyObservers->cbegin(), m_dataReadyObservers->cend(),
                         [source](const auto &entry) { return entry.first == source && entry.second.observer; }))
            return;
    }
    // The queued task does not keep the node alive: if the node ends first, the task does nothing.
    // The pointer is also empty for a node no shared_ptr owns, and then nobody is told.
    std::weak_ptr<Node> weakSelf = weak_from_this();
    runOnMainThreadAsync([weakSelf, source] {
        const NodePtr self = weakSelf.lock();
        if (!self)
            return;
        std::vector<std::shared_ptr<DataIsReadyObserver>> toTell;
        {
            // The list is read afresh, since it can change while the task is queued. If two
            // signals for one source are queued, the first empties the references and the second
            // finds nobody.
            std::lock_guard lock(self->observerLock());
            if (!self->m_dataReadyObservers)
                return;
            for (auto &entry : *self->m_dataReadyObservers) {
                if (entry.first == source && entry.second.observer)
                    toTell.push_back(std::move(entry.second.observer)); // each registration is told once
            }
        }
        // The lock is released by now, so an observer may add or remove registrations without
        // deadlock.
        for (const auto &observer : toTell)
            observer->dataIsNowReady(source);
    });
}

void Node::makeAvailableSync(MetadataSource source)
{
    DataCoordinator &coordinator = m_context->coordinator;
    if (!coordinator.isFetchedOnDemand(source) || coordinator.isDataAvailable(source, m_absolutePath))
        return;
    // The coordinator tells the node when it is done, so it needs the node shared.
    if (const NodePtr self = weak_from_this().lock())
        coordinator.retrieveDataSynchronously(self, source);
}

DisplayStringWrapper Node::getDisplayString(const QString &metaDataKey)
{
    if (std::optional<QString> own = builtInValue(metaDataKey))
        return DisplayStringWrapper::present(*own);
    const std::optional<MetadataSource> source = m_context->catalogue.sourceFor(metaDataKey);
    if (!source)
        return DisplayStringWrapper::notPresent();
    if (!m_context->coordinator.isDataAvailable(*source, m_absolutePath)) {
        const NodePtr self = weak_from_this().lock();
        if (m_context->coordinator.isFetchedOnDemand(*source) && self) {
            ov_log("node %s data for source was not available.. triggering retrieval", qUtf8Printable(m_name));
            m_context->coordinator.retrieveDataAsynchronously(self, *source);
            return DisplayStringWrapper::waiting();
        }
        // Computed values arrive with the preview pass; without one on its way nothing will come.
        if (*source == MetadataSource::preview && g_previewPassesInFlight.load() > 0)
            return DisplayStringWrapper::waiting();
        return DisplayStringWrapper::notPresent();
    }
    // Availability is per source and path, not per key, so a key without display text can still
    // end as not present.
    const WrappedMetaDataValue value = m_context->storage().getWrappedValue(m_absolutePath, metaDataKey, *source);
    if (const std::optional<QString> text =
            previewValueText(value, metaDataKey, PreviewValueUse::nodeCell, defaultItemFormatter()))
        return DisplayStringWrapper::present(*text);
    return DisplayStringWrapper::notPresent();
}

WrappedMetaDataValue Node::valueSync(const QString &metaDataKey, bool alone)
{
    if (std::optional<QString> own = builtInValue(metaDataKey))
        return WrappedMetaDataValue::stringValue(*own);
    const std::optional<MetadataSource> source = m_context->catalogue.sourceFor(metaDataKey);
    if (!source)
        return {};
    // A normal read makes the whole source available and then reads the store. An alone read
    // returns the coordinator's answer directly, and reaches the store read below only when the
    // node is not shared.
    if (!alone) {
        makeAvailableSync(*source);
    } else if (const NodePtr self = weak_from_this().lock()) {
        // The coordinator tells the node when it fetches, so it needs the node shared.
        return m_context->coordinator.valueAlone(self, *source, metaDataKey);
    }
    return m_context->storage().getWrappedValue(m_absolutePath, metaDataKey, *source);
}

WrappedMetaDataValue Node::getWrappedValueSync(const QString &metaDataKey)
{
    return valueSync(metaDataKey, false);
}

WrappedMetaDataValue Node::getValueAloneSync(const QString &metaDataKey)
{
    return valueSync(metaDataKey, true);
}

QString Node::getStringValueSync(const QString &metaDataKey)
{
    return previewValueText(getWrappedValueSync(metaDataKey), metaDataKey, PreviewValueUse::nodeString,
                            defaultItemFormatter())
        .value_or(QString());
}

Date Node::getDateValueSync(const QString &metaDataKey)
{
    // Built-in keys are not consulted here. An unknown key, a missing value and one that is not a
    // date all give distantPast, so a caller cannot tell them apart.
    const std::optional<MetadataSource> source = m_context->catalogue.sourceFor(metaDataKey);
    if (!source)
        return Date::distantPast();
    makeAvailableSync(*source);
    const WrappedMetaDataValue value = m_context->storage().getWrappedValue(m_absolutePath, metaDataKey, *source);
    return value.date().value_or(Date::distantPast());
}

std::int64_t Node::getIntValueSync(const QString &metaDataKey)
{
    const std::optional<MetadataSource> source = m_context->catalogue.sourceFor(metaDataKey);
    if (!source)
        return 0;
    makeAvailableSync(*source);
    const WrappedMetaDataValue value = m_context->storage().getWrappedValue(m_absolutePath, metaDataKey, *source);
    return value.integer().value_or(0);
}

const PreviewTableItemFormatter &Node::defaultItemFormatter()
{
    // Made once, on first use, and never deleted, so values can still be formatted during program
    // exit.
    static const PreviewTableItemFormatter *formatter = new PreviewTableItemFormatter();
    return *formatter;
}

NodeComparisonResult Node::caseInsensitiveStringCompare(const QString &a, const QString &b)
{
    // The answer places b relative to a: for "apple" and "Banana" the order is negative, so b
    // comes after. "A" and "a" are the same.
    const int order = QString::compare(a, b, Qt::CaseInsensitive);
    if (order < 0)
        return NodeComparisonResult::after;
    if (order > 0)
        return NodeComparisonResult::before;
    return NodeComparisonResult::same;
}

} // namespace varnelle
