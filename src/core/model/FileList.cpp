#include "core/model/FileList.h"

#include "shell/text/StringUtilities.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <numeric>
#include <system_error>
#include <thread>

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

// The text a text mode compares, before case folding, and whether its number groups are expanded.
const QString &textKeySource(const Node &node, qint64 mode)
{
    return mode == 0 || mode == 1 || mode == 12 || mode == 13 ? node.name() : node.absolutePathRef();
}

bool expandsNumberGroups(qint64 mode)
{
    return mode <= 3;
}

bool isAscii(QStringView text)
{
    return std::all_of(text.utf16(), text.utf16() + text.size(), [](char16_t unit) { return unit < 0x80; });
}

// Case folding an ASCII text comes down to A-Z as a-z, which spares most keys QString::toCaseFolded()
// and lets them be written straight into a buffer: their length is known beforehand.
qsizetype asciiTextKeyLength(QStringView source, qint64 mode)
{
    if (!isAscii(source))
        return -1;
    return expandsNumberGroups(mode) ? quickExpansionLength(source) : source.size();
}

void writeAsciiTextKey(QStringView source, qint64 mode, char16_t *out)
{
    if (expandsNumberGroups(mode))
        writeQuickExpansion(source, out, true);
    else
        writeAsciiCapitalsLowered(source, out);
}

// The key of a text mode the long way, for any text.
QString foldedTextKey(const QString &source, qint64 mode)
{
    return (expandsNumberGroups(mode) ? stringByExpandingAllNumberGroups(source) : source).toCaseFolded();
}

QString textSortKey(const Node &node, qint64 mode)
{
    const QString &source = textKeySource(node, mode);
    const qsizetype length = asciiTextKeyLength(source, mode);
    if (length < 0)
        return foldedTextKey(source, mode);
    QString key(length, Qt::Uninitialized);
    writeAsciiTextKey(source, mode, reinterpret_cast<char16_t *>(key.data()));
    return key;
}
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
        key.text = textSortKey(node, mode);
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

namespace {

// Lists shorter than this are sorted on the calling thread alone: threads would cost more than they save.
constexpr std::size_t parallelSortMinimum = 4096;
// The sort is one step of a start or a change of mode, with the interface waiting for it; a few threads
// take most of the gain and leave the rest of the machine to the other work in flight.
constexpr unsigned sortThreadLimit = 4;
// Nodes per task when keys are computed: the calling thread looks for a cancel between its tasks.
constexpr std::size_t keysPerTask = 256;

unsigned sortThreadCount(std::size_t count)
{
    if (count < parallelSortMinimum)
        return 1;
    return std::clamp(std::thread::hardware_concurrency(), 1u, sortThreadLimit);
}

// Runs task(i) for each i below `count` on up to `threads` threads, the calling thread among them; each
// takes the next task nobody has taken. Only the calling thread asks `isCancelled` (first, then between
// its tasks): when it answers true, no further task starts and false is returned. The other threads
// have ended when it returns, and the sort keys they computed are added to the calling thread's count,
// which so stays the count of the keys its sorts computed.
bool runSortTasks(std::size_t count, unsigned threads, const std::function<bool()> &isCancelled,
                  const std::function<void(std::size_t)> &task)
{
    if (isCancelled && isCancelled())
        return false; // before any thread is started
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> keysOnOtherThreads{0};
    const auto takeTasks = [&] {
        const std::uint64_t before = t_sortKeysComputed;
        for (std::size_t i = 0; !stop.load(std::memory_order_relaxed) && (i = next.fetch_add(1)) < count;)
            task(i);
        keysOnOtherThreads.fetch_add(t_sortKeysComputed - before);
    };
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < std::min<std::size_t>(threads, count); ++t) {
        try {
            helpers.emplace_back(takeTasks);
        } catch (const std::system_error &) {
            break; // the threads there are share the tasks
        }
    }
    for (std::size_t i = 0; (i = next.fetch_add(1)) < count;) {
        if (isCancelled && isCancelled()) {
            stop.store(true);
            break;
        }
        task(i);
    }
    for (std::thread &helper : helpers)
        helper.join();
    t_sortKeysComputed += keysOnOtherThreads.load();
    return !stop.load();
}

// One mode's keys of the nodes a sort looks at, by their positions in `which`, computed on several
// threads for a long list. Text keys are held in one buffer the calling thread allocates: keys made on
// other threads one by one would stay behind in those threads' malloc arenas once freed, where the
// rest of the program does not reuse the memory, and most would cost an allocation of their own.
class SortKeyTable {
public:
    bool compute(const std::vector<NodePtr> &files, const std::vector<std::uint32_t> &which, qint64 mode,
                 const std::function<bool()> &isCancelled);
    // Whether the node at `a` comes before the one at `b`, and whether the mode tells them apart.
    bool before(std::uint32_t a, std::uint32_t b) const
    {
        if (!m_isText)
            return compareSortKeys(m_keys[a], m_keys[b], m_mode) == NodeComparisonResult::after;
        const int order = text(a).compare(text(b), Qt::CaseSensitive);
        return m_mode % 2 == 0 ? order < 0 : order > 0;
    }
    bool same(std::uint32_t a, std::uint32_t b) const
    {
        if (!m_isText)
            return compareSortKeys(m_keys[a], m_keys[b], m_mode) == NodeComparisonResult::same;
        return text(a).compare(text(b), Qt::CaseSensitive) == 0;
    }

private:
    QStringView text(std::uint32_t i) const
    {
        return QStringView(m_text.get() + m_starts[i], qsizetype(m_starts[i + 1] - m_starts[i]));
    }

    qint64 m_mode = 0;
    bool m_isText = false;
    std::vector<NodeSortKey> m_keys;     // other modes
    std::unique_ptr<char16_t[]> m_text;  // text modes: the keys one after the other
    std::vector<std::size_t> m_starts;   // where each begins, and where the last ends
};

bool SortKeyTable::compute(const std::vector<NodePtr> &files, const std::vector<std::uint32_t> &which, qint64 mode,
                           const std::function<bool()> &isCancelled)
{
    m_mode = mode;
    m_isText = kindOf(mode) == KeyKind::text;
    const std::size_t count = which.size();
    const std::size_t tasks = (count + keysPerTask - 1) / keysPerTask;
    const unsigned threads = sortThreadCount(count);
    const auto forEachTask = [&](const std::function<void(std::size_t)> &perNode) {
        return runSortTasks(tasks, threads, isCancelled, [&](std::size_t task) {
            for (std::size_t i = task * keysPerTask, end = std::min(count, (task + 1) * keysPerTask); i < end; ++i)
                perNode(i);
        });
    };
    if (!m_isText) {
        m_keys.resize(count);
        return forEachTask([&](std::size_t i) { m_keys[i] = sortKeyFor(*files[which[i]], mode); });
    }
    // First each key's length (the few keys that are not ASCII are made whole meanwhile, and kept
    // aside), then the keys into the buffer.
    std::vector<QString> otherKeys(count);
    m_starts.assign(count + 1, 0);
    const bool measured = forEachTask([&](std::size_t i) {
        ++t_sortKeysComputed;
        const QString &source = textKeySource(*files[which[i]], mode);
        qsizetype length = asciiTextKeyLength(source, mode);
        if (length < 0) {
            otherKeys[i] = foldedTextKey(source, mode);
            length = otherKeys[i].size();
        }
        m_starts[i + 1] = std::size_t(length);
    });
    if (!measured)
        return false;
    std::partial_sum(m_starts.begin(), m_starts.end(), m_starts.begin());
    m_text.reset(new char16_t[std::max<std::size_t>(1, m_starts[count])]);
    return forEachTask([&](std::size_t i) {
        char16_t *const out = m_text.get() + m_starts[i];
        if (otherKeys[i].isNull()) {
            writeAsciiTextKey(textKeySource(*files[which[i]], mode), mode, out);
        } else {
            std::copy_n(reinterpret_cast<const char16_t *>(otherKeys[i].constData()), otherKeys[i].size(), out);
            otherKeys[i] = QString();
        }
    });
}

// The order std::stable_sort gives: contiguous chunks are sorted on several threads, then merged in
// pairs, the earlier chunk's items first among equals, so that ties keep the order they came in.
template <typename Less>
bool stableSortOnThreads(std::vector<std::uint32_t> &order, const Less &less, const std::function<bool()> &isCancelled)
{
    const unsigned threads = sortThreadCount(order.size());
    if (threads == 1) {
        std::stable_sort(order.begin(), order.end(), less);
        return true;
    }
    const std::size_t chunks = threads;
    std::vector<std::size_t> bounds(chunks + 1);
    for (std::size_t c = 0; c <= chunks; ++c)
        bounds[c] = order.size() * c / chunks;
    const auto at = [&](std::size_t c) { return order.begin() + std::ptrdiff_t(bounds[std::min(c, chunks)]); };
    if (!runSortTasks(chunks, threads, isCancelled, [&](std::size_t c) { std::stable_sort(at(c), at(c + 1), less); }))
        return false;
    std::vector<std::uint32_t> merged(order.size());
    for (std::size_t width = 1; width < chunks; width *= 2) {
        const std::size_t pairs = (chunks + 2 * width - 1) / (2 * width);
        const bool done = runSortTasks(pairs, threads, isCancelled, [&](std::size_t pair) {
            const std::size_t c = pair * 2 * width;
            std::merge(at(c), at(c + width), at(c + width), at(c + 2 * width),
                       merged.begin() + std::ptrdiff_t(bounds[c]), less);
        });
        if (!done)
            return false;
        order.swap(merged);
    }
    return true;
}

} // namespace

void FileList::sort(qint64 firstSortMode, qint64 secondSortMode, const std::function<bool()> &isCancelled)
{
    const std::size_t count = m_files.size();
    std::vector<std::uint32_t> order(count);
    std::iota(order.begin(), order.end(), std::uint32_t(0));
    SortKeyTable first;
    if (!first.compute(m_files, order, firstSortMode, isCancelled))
        return;
    const bool sorted =
        stableSortOnThreads(order, [&](std::uint32_t a, std::uint32_t b) { return first.before(a, b); }, isCancelled);
    if (!sorted)
        return;
    // The second mode decides only among nodes the first one leaves equal, so only they need its key
    // (most sorts by a date or a path have few ties); sorting each such run again, stably, gives the
    // order of one stable sort by both keys.
    if (kindOf(secondSortMode) != KeyKind::none) {
        // The runs of ties, as [start, end) in `order`, and their nodes.
        std::vector<std::pair<std::size_t, std::size_t>> runs;
        std::vector<std::uint32_t> tied;
        for (std::size_t start = 0; start < count;) {
            std::size_t end = start + 1;
            while (end < count && first.same(order[start], order[end]))
                ++end;
            if (end - start > 1) {
                runs.emplace_back(start, end);
                tied.insert(tied.end(), order.begin() + std::ptrdiff_t(start), order.begin() + std::ptrdiff_t(end));
            }
            start = end;
        }
        SortKeyTable second;
        if (!second.compute(m_files, tied, secondSortMode, isCancelled))
            return;
        // Positions in `tied`, one run at a time, sorted by their second keys.
        std::size_t offset = 0;
        std::vector<std::uint32_t> run;
        for (const auto &[start, end] : runs) {
            run.resize(end - start);
            std::iota(run.begin(), run.end(), std::uint32_t(offset));
            const bool done = stableSortOnThreads(
                run, [&](std::uint32_t a, std::uint32_t b) { return second.before(a, b); }, isCancelled);
            if (!done)
                return;
            for (std::size_t i = 0; i < run.size(); ++i)
                order[start + i] = tied[run[i]];
            offset += run.size();
        }
    }
    std::vector<NodePtr> sortedFiles;
    sortedFiles.reserve(count);
    for (std::uint32_t index : order)
        sortedFiles.push_back(std::move(m_files[index])); // no count goes up and down again
    m_files = std::move(sortedFiles);
}

} // namespace varnelle
