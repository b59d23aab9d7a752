#include "core/model/SourceListData.h"

#include "platform/files/FileAttributes.h"
#include "platform/files/PathChecks.h"
#include "metadata/volumes/VolumeChecker.h"
#include "platform/volumes/MountTable.h"

namespace varnelle {

namespace {

// Every question below is asked of the path's own bytes, so a name that is not UTF-8 is compared as
// itself and never as a look-alike with U+FFFD in its place.

// The path with the symbolic links of its longest existing leading part resolved.
QString resolveExistingPart(const QString &cleanAbsolute, ResolvedPathCache *resolved)
{
    QString existing = cleanAbsolute;
    QStringList rest;
    while (!existing.isEmpty()) {
        const QString canonical = resolved ? resolved->resolved(existing) : resolvedPath(existing);
        if (!canonical.isEmpty()) {
            if (rest.isEmpty())
                return canonical;
            return (canonical == QLatin1String("/") ? QString() : canonical) + QLatin1Char('/') + rest.join(QLatin1Char('/'));
        }
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            break;
        rest.prepend(existing.mid(slash + 1));
        existing = slash == 0 ? (existing.size() > 1 ? QStringLiteral("/") : QString()) : existing.left(slash);
    }
    return cleanAbsolute;
}

QString withTrailingSlash(const QString &path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

thread_local std::uint64_t t_identitiesResolved = 0;

} // namespace

std::uint64_t detail::identitiesResolvedOnThisThread()
{
    return t_identitiesResolved;
}

QString SourceListData::identityOf(const QString &path)
{
    return identityAndKindOf(path).first;
}

std::pair<QString, bool> SourceListData::identityAndKindOf(const QString &path, ResolvedPathCache *resolved)
{
    ++t_identitiesResolved;
    const QString clean = absoluteCleanPath(path);
    if (clean.isEmpty())
        return {clean, false};
    const bool folder = FileAttributes::isDirectory(clean);
    if (clean == QLatin1String("/"))
        return {clean, folder};
    if (folder)
        return {resolveExistingPart(clean, resolved), true};
    const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
    const QString parent = slash == 0 ? QStringLiteral("/") : clean.left(slash);
    const QString resolvedParent = resolveExistingPart(parent, resolved);
    return {withTrailingSlash(resolvedParent) + clean.mid(slash + 1), false};
}

void SourceListData::addHotListener(Listener<QStringList> listener)
{
    m_changeListeners.append(listener);
    listener(m_list);
}

void SourceListData::addColdListener(Listener<QStringList> listener)
{
    m_changeListeners.append(std::move(listener));
}

bool SourceListData::isLegal(const QString &path) const
{
    return isLegal(path, nullptr);
}

bool SourceListData::isLegal(const QString &path, ResolvedPathCache *resolved) const
{
    if (m_list.isEmpty())
        return true;
    const auto [candidate, isFolder] = identityAndKindOf(path, resolved);
    m_lastCandidate = path;
    m_lastCandidateIdentity = candidate;
    // The item itself, then each folder above it up to "/".
    QString q = candidate;
    for (;;) {
        if (m_orderedIdentities.count(q) != 0)
            return false;
        if (q.isEmpty() || q == QLatin1String("/"))
            break;
        const qsizetype slash = q.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            break;
        q = slash == 0 ? QStringLiteral("/") : q.left(slash);
    }
    if (!isFolder)
        return true;
    // Entries below the folder sort right after its prefix, as one run.
    const QString folderPrefix = withTrailingSlash(candidate);
    const auto below = m_orderedIdentities.lower_bound(folderPrefix);
    return below == m_orderedIdentities.end() || !below->startsWith(folderPrefix);
}

void SourceListData::add(const QString &path)
{
    append(path, nullptr);
    notify();
}

void SourceListData::append(const QString &path, ResolvedPathCache *resolved)
{
    const QString clean = absoluteCleanPath(path);
    const QString identity = !m_lastCandidate.isNull() && path == m_lastCandidate ? m_lastCandidateIdentity
                                                                                  : identityAndKindOf(clean, resolved).first;
    m_lastCandidate = QString();
    m_list.append(clean);
    m_identities.append(identity);
    m_orderedIdentities.insert(identity);
}

SourceListData::Intake SourceListData::addPaths(const QStringList &paths, const VolumeChecker &volumes)
{
    Intake intake;
    VolumeChecker::Batch batch(volumes);
    for (const QString &path : paths) {
        if (!isLegal(path, &batch.resolvedPaths())) {
            ++intake.overlapping;
            continue;
        }
        if (batch.isPathOnReadOnlyVolume(path)) {
            ++intake.onReadOnlyVolume;
            m_lastCandidate = QString();
            continue;
        }
        append(path, &batch.resolvedPaths());
        ++intake.added;
    }
    if (intake.added > 0)
        notify();
    return intake;
}

void SourceListData::deletePath(const QString &path)
{
    // By exact text: a composed and a decomposed spelling of a name are two files here.
    const QString wanted = absoluteCleanPath(path);
    QStringList kept;
    QStringList keptIdentities;
    for (qsizetype i = 0; i < m_list.size(); ++i) {
        if (m_list.at(i) == wanted) {
            m_orderedIdentities.erase(m_orderedIdentities.find(m_identities.at(i)));
            continue;
        }
        kept.append(m_list.at(i));
        keptIdentities.append(m_identities.at(i));
    }
    m_list = std::move(kept);
    m_identities = std::move(keptIdentities);
    notify();
}

void SourceListData::clear()
{
    m_list.clear();
    m_identities.clear();
    m_orderedIdentities.clear();
    notify();
}

void SourceListData::notify()
{
    m_changeListeners.notify(m_list);
}

} // namespace varnelle
