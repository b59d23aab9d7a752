#include "core/model/FileList.h"

#include <QCoreApplication>

#include <algorithm>
#include <numeric>

namespace varnelle {

namespace {

enum class KeyKind { none, text, date, size };

struct ModeInfo {
    KeyKind kind;
    const char *metaDataKey; // date and size modes
    const char *title;
    const char *subtitle;
};

const ModeInfo modeTable[18] = {
    {KeyKind::text, nullptr, QT_TRANSLATE_NOOP("SortingOrderType", "By name and sequence number"), QT_TRANSLATE_NOOP("SortingOrderType", "(from A to Z)")},
    {KeyKind::text, nullptr, QT_TRANSLATE_NOOP("SortingOrderType", "By name and sequence number"), QT_TRANSLATE_NOOP("SortingOrderType", "(from Z to A)")},
    {KeyKind::text, nullptr, QT_TRANSLATE_NOOP("SortingOrderType", "By full path and sequence number"), QT_TRANSLATE_NOOP("SortingOrderType", "(from A to Z)")},
    {KeyKind::text, nullptr, QT_TRANSLATE_NOOP("SortingOrderType", "By full path and sequence number"), QT_TRANSLATE_NOOP("SortingOrderType", "(from Z to A)")},
    {KeyKind::date, "creation_date", QT_TRANSLATE_NOOP("SortingOrderType", "By creation date"), QT_TRANSLATE_NOOP("SortingOrderType", "(from newest to oldest)")},
    {KeyKind::date, "creation_date", QT_TRANSLATE_NOOP("SortingOrderType", "By creation date"), QT_TRANSLATE_NOOP("SortingOrderType", "(from oldest to newest)")},
    {KeyKind::date, "modification_date", QT_TRANSLATE_NOOP("SortingOrderType", "By modification date"), QT_TRANSLATE_NOOP("SortingOrderType", "(from newest to oldest)")},
    {KeyKind::date, "modification_date", QT_TRANSLATE_NOOP("SortingOrderType", "By modification date"), QT_TRANSLATE_NOOP("SortingOrderType", "(from oldest to newest)")},
    {KeyKind::date, "contentcreationdate", QT_TRANSLATE_NOOP("SortingOrderType", "By content creation date"), QT_TRANSLATE_NOOP("SortingOrderType", "(from newest to oldest)")},
    {KeyKind::date, "contentcreationdate", QT_TRANSLATE_NOOP("SortingOrderType", "By content creation date"), QT_TRANSLATE_NOOP("SortingOrderType", "(from oldest to newest)")},
    {KeyKind::size, "size", QT_TRANSLATE_NOOP("SortingOrderType", "By size"), QT_TRANSLATE_NOOP("SortingOrderType", "(from smallest to largest, files only)")},
    {KeyKind::size, "size", QT_TRANSLATE_NOOP("SortingOrderType", "By size"), QT_TRANSLATE_NOOP("SortingOrderType", "(from largest to smallest, files only)")},
    {KeyKind::text, nullptr, QT_TRANSLATE_NOOP("SortingOrderType", "By name"), QT_TRANSLATE_NOOP("SortingOrderType", "(from A to Z)")},
    {KeyKind::text, nullptr, QT_TRANSLATE_NOOP("SortingOrderType", "By name"), QT_TRANSLATE_NOOP("SortingOrderType", "(from Z to A)")},
    {KeyKind::text, nullptr, QT_TRANSLATE_NOOP("SortingOrderType", "By full path"), QT_TRANSLATE_NOOP("SortingOrderType", "(from A to Z)")},
    {KeyKind::text, nullptr, QT_TRANSLATE_NOOP("SortingOrderType", "By full path"), QT_TRANSLATE_NOOP("SortingOrderType", "(from Z to A)")},
    {KeyKind::date, "contentcreationdate", QT_TRANSLATE_NOOP("SortingOrderType", "By Media Create Date"), QT_TRANSLATE_NOOP("SortingOrderType", "(from newest to oldest)")},
    {KeyKind::date, "contentcreationdate", QT_TRANSLATE_NOOP("SortingOrderType", "By Media Create Date"), QT_TRANSLATE_NOOP("SortingOrderType", "(from oldest to newest)")},
};

KeyKind kindOf(qint64 mode)
{
    return (mode < 0 || mode > 17) ? KeyKind::none : modeTable[mode].kind;
}

NodeComparisonResult reversed(NodeComparisonResult r)
{
    switch (r) {
    case NodeComparisonResult::after:
        return NodeComparisonResult::before;
    case NodeComparisonResult::before:
        return NodeComparisonResult::after;
    default:
        return NodeComparisonResult::same;
    }
}

} // namespace

std::optional<SortingOrderType> sortingOrderTypeFromRaw(qint64 raw)
{
    if (raw < 0 || raw > 17)
        return std::nullopt;
    return static_cast<SortingOrderType>(raw);
}

QString sortingOrderTitle(SortingOrderType mode)
{
    return QCoreApplication::translate("SortingOrderType", modeTable[qint64(mode)].title);
}

QString sortingOrderSubtitle(SortingOrderType mode)
{
    return QCoreApplication::translate("SortingOrderType", modeTable[qint64(mode)].subtitle);
}

const std::vector<SortingOrderType> &sortingOrderChoices()
{
    static const std::vector<SortingOrderType> choices = [] {
        std::vector<SortingOrderType> list;
        for (qint64 raw : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 17, 10, 11, 12, 13, 14, 15})
            list.push_back(static_cast<SortingOrderType>(raw));
        return list;
    }();
    return choices;
}

namespace {
thread_local std::uint64_t t_sortKeysComputed = 0;
} // namespace

std::uint64_t detail::sortKeysComputedOnThisThread()
{
    return t_sortKeysComputed;
}

NodeSortKey sortKeyFor(Node &node, qint64 mode)
{
    ++t_sortKeysComputed;
    NodeSortKey key;
    switch (kindOf(mode)) {
    case KeyKind::text:
        switch (mode) {
        case 0:
        case 1:
            key.text = node.smartName().toCaseFolded();
            break;
        case 2:
        case 3:
            key.text = node.smartAbsolutePath().toCaseFolded();
            break;
        case 12:
        case 13:
            key.text = node.name().toCaseFolded();
            break;
        default:
            key.text = node.absolutePathRef().toCaseFolded();
            break;
        }
        break;
    // A sort needs one key per node: where it can be read alone, the rest of its source (xattrs,
    // texts) is left to be fetched when a cell asks for it.
    case KeyKind::date:
        key.date = node.getValueAloneSync(QString::fromLatin1(modeTable[mode].metaDataKey))
                       .date()
                       .value_or(Date::distantPast())
                       .secondsSinceReferenceDate;
        break;
    case KeyKind::size:
        key.size = node.getValueAloneSync(QString::fromLatin1(modeTable[mode].metaDataKey)).integer().value_or(0);
        break;
    case KeyKind::none:
        break;
    }
    return key;
}

NodeComparisonResult compareSortKeys(const NodeSortKey &a, const NodeSortKey &b, qint64 mode)
{
    const bool even = mode % 2 == 0;
    switch (kindOf(mode)) {
    case KeyKind::text: {
        // Keys are case-folded already, so a plain comparison is the case-insensitive one.
        const int order = QString::compare(a.text, b.text, Qt::CaseSensitive);
        const NodeComparisonResult r = order < 0   ? NodeComparisonResult::after
                                       : order > 0 ? NodeComparisonResult::before
                                                   : NodeComparisonResult::same;
        return even ? r : reversed(r);
    }
    case KeyKind::date: {
        if (a.date == b.date)
            return NodeComparisonResult::same;
        // An even mode puts later dates in front.
        const NodeComparisonResult r = a.date < b.date ? NodeComparisonResult::before : NodeComparisonResult::after;
        return even ? r : reversed(r);
    }
    case KeyKind::size: {
        if (a.size == b.size)
            return NodeComparisonResult::same;
        // Mode 10 puts the smaller item in front.
        const NodeComparisonResult r = a.size < b.size ? NodeComparisonResult::after : NodeComparisonResult::before;
        return mode == 10 ? r : reversed(r);
    }
    case KeyKind::none:
        break;
    }
    return NodeComparisonResult::same;
}

NodeComparisonResult Node::compare(const Node &a, const Node &b, qint64 mode)
{
    return compareSortKeys(sortKeyFor(const_cast<Node &>(a), mode), sortKeyFor(const_cast<Node &>(b), mode), mode);
}

void FileList::sort(qint64 firstSortMode, qint64 secondSortMode, const std::function<bool()> &isCancelled)
{
    const std::size_t count = m_files.size();
    const auto cancelled = [&isCancelled](std::size_t i) { return isCancelled && (i % 256) == 0 && isCancelled(); };
    std::vector<NodeSortKey> first(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (cancelled(i))
            return;
        first[i] = sortKeyFor(*m_files[i], firstSortMode);
    }
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return compareSortKeys(first[a], first[b], firstSortMode) == NodeComparisonResult::after;
    });
    // The second mode decides only among nodes the first one leaves equal, so only they need its key
    // (most sorts by a date or a path have few ties); sorting each such run again, stably, gives the
    // order of one stable sort by both keys.
    if (kindOf(secondSortMode) != KeyKind::none) {
        std::vector<NodeSortKey> second;
        std::size_t computed = 0;
        for (std::size_t start = 0; start < count;) {
            std::size_t end = start + 1;
            while (end < count
                   && compareSortKeys(first[order[start]], first[order[end]], firstSortMode) == NodeComparisonResult::same)
                ++end;
            if (end - start > 1) {
                second.clear();
                for (std::size_t i = start; i < end; ++i, ++computed) {
                    if (cancelled(computed))
                        return;
                    second.push_back(sortKeyFor(*m_files[order[i]], secondSortMode));
                }
                std::vector<std::size_t> run(end - start);
                std::iota(run.begin(), run.end(), std::size_t(0));
                std::stable_sort(run.begin(), run.end(), [&](std::size_t a, std::size_t b) {
                    return compareSortKeys(second[a], second[b], secondSortMode) == NodeComparisonResult::after;
                });
                std::vector<std::size_t> sortedRun(run.size());
                for (std::size_t i = 0; i < run.size(); ++i)
                    sortedRun[i] = order[start + run[i]];
                std::copy(sortedRun.begin(), sortedRun.end(), order.begin() + std::ptrdiff_t(start));
            }
            start = end;
        }
    }
    std::vector<NodePtr> sorted;
    sorted.reserve(count);
    for (std::size_t index : order)
        sorted.push_back(m_files[index]);
    m_files = std::move(sorted);
}

} // namespace varnelle
