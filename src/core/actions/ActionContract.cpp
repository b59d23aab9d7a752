/*
 * Keeps two kinds of state for a processing run: the paths it removed, held in the session shared
 * through the input contexts, and a per-thread stack of parameter snapshots. Each scope links to
 * the one it was created inside, so scopes must be destroyed on their own thread in reverse order.
 * A lookup returns a pointer into a scope's snapshot, valid only while that scope lives.
 */
#include "core/actions/ActionContract.h"

#include <QStringList>

#include <algorithm>

namespace varnelle {

namespace {
thread_local ParameterSnapshotScope *t_innermostScope = nullptr;
}

void recordRemovedItems(const QVariantMap &input, const QStringList &paths)
{
    const ProcessingSession session = input.value(QString::fromLatin1(contextkeys::session)).value<ProcessingSession>();
    if (!session || paths.isEmpty())
        return;
    const QString key = QString::fromLatin1(sessionkeys::removedItems);
    session->insert(key, session->value(key).toStringList() + paths);
}

bool removedByThisRun(const QVariantMap &session, const QString &path)
{
    const QStringList removed = session.value(QString::fromLatin1(sessionkeys::removedItems)).toStringList();
    return std::any_of(removed.begin(), removed.end(), [&path](const QString &item) {
        // A path that starts with the item but differs from it is longer, so at() stays in range;
        // the slash stops /a/bc counting as inside /a/b.
        return path == item || (path.startsWith(item) && path.at(item.size()) == QLatin1Char('/'));
    });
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
