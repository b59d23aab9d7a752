#pragma once

#include "core/model/Node.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace varnelle {

// The eighteen sort modes of the file list; the raw values are stored (data model, settings).
enum class SortingOrderType : qint64 {
    byNameAndSequenceNumberAscending = 0,
    byNameAndSequenceNumberDescending = 1,
    byFullPathAndSequenceNumberAscending = 2,
    byFullPathAndSequenceNumberDescending = 3,
    byCreationDateAscending = 4,
    byCreationDateDescending = 5,
    byModificationDateAscending = 6,
    byModificationDateDescending = 7,
    byContentCreationDateAscending = 8,
    byContentCreationDateDescending = 9,
    bySizeAscending = 10,
    bySizeDescending = 11,
    byNameAscending = 12,
    byNameDescending = 13,
    byFullPathAscending = 14,
    byFullPathDescending = 15,
    byMediaCreateDateAscending = 16,
    byMediaCreateDateDescending = 17,
};

std::optional<SortingOrderType> sortingOrderTypeFromRaw(qint64 raw);
QString sortingOrderTitle(SortingOrderType mode);
QString sortingOrderSubtitle(SortingOrderType mode);
// The order in which choices of a sort mode are offered: 0 to 9, 16, 17, 10 to 15.
const std::vector<SortingOrderType> &sortingOrderChoices();

// The compared value of one node in one mode, read once before a sort.
struct NodeSortKey {
    QString text;     // string modes: case-folded
    double date = 0;  // date modes: seconds since the reference date
    qint64 size = 0;  // size modes
};

NodeSortKey sortKeyFor(Node &node, qint64 mode);
namespace detail {
// How many sort keys the calling thread has computed so far, those its sorts had other threads compute
// among them; tests use it to see that a sort reads each node's values once.
std::uint64_t sortKeysComputedOnThisThread();
} // namespace detail
NodeComparisonResult compareSortKeys(const NodeSortKey &a, const NodeSortKey &b, qint64 mode);

// The scanned items in sort order. Replaced, not edited, by the engine.
class FileList {
public:
    // The context is the one of the list's nodes.
    explicit FileList(const NodeContext &context = NodeContext::standard()) : m_context(&context) {}
    explicit FileList(std::vector<NodePtr> files, const NodeContext &context = NodeContext::standard())
        : m_files(std::move(files)), m_context(&context)
    {
    }

    const NodeContext &context() const { return *m_context; }
    const std::vector<NodePtr> &files() const { return m_files; }
    void setFiles(std::vector<NodePtr> files) { m_files = std::move(files); }
    std::vector<NodePtr> &mutableFiles() { return m_files; }

    // Stable sort by the first mode, the second deciding ties. Each node's values are read once
    // before they are compared, so the order never depends on metadata changing meanwhile; the
    // second mode's only for nodes the first one leaves equal. A mode outside
    // 0 to 17 tells nothing apart. `isCancelled`, when given, may stop the sort early (the list is
    // then left as it was); it is asked on the calling thread only. A long list's keys are computed and
    // sorted on a few threads at once (at most four, the calling one among them), none of which
    // outlives the call; the order is that of one stable sort all the same.
    void sort(qint64 firstSortMode, qint64 secondSortMode, const std::function<bool()> &isCancelled = {});

private:
    std::vector<NodePtr> m_files;
    const NodeContext *m_context;
};

} // namespace varnelle
