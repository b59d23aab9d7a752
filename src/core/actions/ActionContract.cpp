#include "core/actions/ActionContract.h"

namespace varnelle {

namespace {
thread_local ParameterSnapshotScope *t_innermostScope = nullptr;
}

void Action::collectParameterSnapshot(ParameterSnapshot &snapshot) const
{
    snapshot.entries.emplace_back(this, parameterList());
}

ParameterSnapshot Action::takeParameterSnapshot() const
{
    ParameterSnapshot snapshot;
    collectParameterSnapshot(snapshot);
    return snapshot;
}

ParameterSnapshotScope::ParameterSnapshotScope(ParameterSnapshot snapshot)
    : m_snapshot(std::move(snapshot)), m_outer(t_innermostScope)
{
    t_innermostScope = this;
}

ParameterSnapshotScope::~ParameterSnapshotScope()
{
    t_innermostScope = m_outer;
}

QVariantMap *ParameterSnapshotScope::lookup(const Action *action)
{
    for (ParameterSnapshotScope *scope = t_innermostScope; scope; scope = scope->m_outer)
        for (auto &entry : scope->m_snapshot.entries)
            if (entry.first == action)
                return &entry.second;
    return nullptr;
}

} // namespace varnelle
