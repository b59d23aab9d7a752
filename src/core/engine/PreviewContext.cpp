#include "core/engine/PreviewContext.h"

#include "core/actions/ActionContract.h"
#include "metadata/attributes/CustomFileManager.h"

#include <algorithm>
#include <array>

Q_DECLARE_METATYPE(varnelle::CustomFileManager *)

namespace varnelle::previewcontext {

NodePtr node(const QVariantMap &context)
{
    return context.value(QString::fromLatin1(contextkeys::node)).value<NodePtr>();
}

CustomFileManager *fileManager(const QVariantMap &context)
{
    return context.value(QString::fromLatin1(contextkeys::fileManager)).value<CustomFileManager *>();
}

namespace {
// The six keys, made once: a map's keys are shared texts, not new ones per item.
enum ContextEntry { inputPathEntry, fileManagerEntry, rootEntry, nameEntry, counterEntry, nodeEntry, entryCount };

const std::array<QString, entryCount> &contextKeyTexts()
{
    static const std::array<QString, entryCount> keys{
        QString::fromLatin1(contextkeys::inputPath), QString::fromLatin1(contextkeys::fileManager),
        QString::fromLatin1(contextkeys::root),      QString::fromLatin1(contextkeys::name),
        QString::fromLatin1(contextkeys::counter),   QString::fromLatin1(contextkeys::node)};
    return keys;
}

// The entries in the map's own (key) order, so a map of exactly these keys is walked once in step.
const std::array<ContextEntry, entryCount> &entriesInKeyOrder()
{
    static const std::array<ContextEntry, entryCount> order = [] {
        std::array<ContextEntry, entryCount> entries{};
        for (int i = 0; i < entryCount; ++i)
            entries[std::size_t(i)] = ContextEntry(i);
        const auto &keys = contextKeyTexts();
        std::sort(entries.begin(), entries.end(), [&keys](ContextEntry a, ContextEntry b) {
            return keys[std::size_t(a)] < keys[std::size_t(b)];
        });
        return entries;
    }();
    return order;
}

QString displayName(const NodePtr &item)
{
    QString name = item->fileName();
    if (name.contains(QLatin1Char(':')))
        name.replace(QLatin1Char(':'), QLatin1Char('/'));
    return name;
}

// setValue keeps a value's storage when the type is the same, so the node's shared pointer is not
// allocated anew per item.
void setEntry(QVariant &value, ContextEntry entry, const NodePtr &item, qint64 counter)
{
    switch (entry) {
    case inputPathEntry: value.setValue(item->absolutePathRef()); break;
    case fileManagerEntry: value.setValue(&CustomFileManager::instance()); break;
    case rootEntry: value.setValue(item->isRoot()); break;
    case nameEntry: value.setValue(displayName(item)); break;
    case counterEntry: value.setValue(counter); break;
    case nodeEntry: value.setValue(item); break;
    case entryCount: break;
    }
}

// True when `context` holds the six keys and nothing else.
bool holdsJustTheEntries(const QVariantMap &context)
{
    if (context.size() != entryCount)
        return false;
    const auto &keys = contextKeyTexts();
    const auto &order = entriesInKeyOrder();
    std::size_t i = 0;
    for (auto key = context.keyBegin(); key != context.keyEnd(); ++key, ++i)
        if (*key != keys[std::size_t(order[i])])
            return false;
    return true;
}
} // namespace

void reset(QVariantMap &context, const NodePtr &item, qint64 counter)
{
    if (holdsJustTheEntries(context)) {
        // The same six nodes take the new values: no map is built per item. A copy an action kept of
        // the last item's context keeps its values, since the first write here detaches from it.
        const auto &order = entriesInKeyOrder();
        std::size_t i = 0;
        for (auto it = context.begin(); it != context.end(); ++it, ++i)
            setEntry(it.value(), order[i], item, counter);
        return;
    }
    // Empty, or an action added, removed or renamed keys for the last item: start afresh, so nothing
    // it left behind reaches this item.
    context.clear();
    const auto &keys = contextKeyTexts();
    for (int i = 0; i < entryCount; ++i)
        setEntry(context[keys[std::size_t(i)]], ContextEntry(i), item, counter);
}

} // namespace varnelle::previewcontext
