/*
 * Keeps a list of source paths and tests whether a new one overlaps those already there. Overlap
 * is judged on identities, the paths with symbolic links resolved, while listeners receive the
 * cleaned path text. A caller asks isLegal() before add(), which does no test of its own;
 * addPaths() tests each path itself. The list, the identities and the folder kinds stay parallel
 * by index, and the ordered identities serve the lookups.
 */
#include "core/model/SourceListData.h"

#include "platform/files/FileAttributes.h"
#include "platform/files/PathChecks.h"
#include "metadata/volumes/VolumeChecker.h"
#include "platform/volumes/MountTable.h"

#include <algorithm>

namespace varnelle {

namespace {

// Every question below is asked of the path's own bytes, so a name that is not UTF-8 is compared as
// itself and never as a look-alike with U+FFFD in its place.

// The path with the symbolic links of its longest existing leading part resolved.
QString resolveExistingPart(const QString &cleanAbsolute, ResolvedPathCache *resolved)
{
    QString existing = cleanAbsolute;
    QStringList rest;
    // Goes up one component at a time until the rest resolves. If "/link" leads to "/data" and
    // "new" does not exist there, "/link/new/x" sets aside "x", then "new", and returns
    // "/data/new/x". If not even "/" resolves, the path comes back unchanged.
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

// The slash keeps neighbours apart: "/ab" starts with "/a" but not with "/a/".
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

std::pair<QString, bool> SourceListData::identityAndKindOf(const QString &path, ResolvedPathCache *resolved,
                                                           FolderKinds *kinds)
{
    ++t_identitiesResolved;
    const QString clean = absoluteCleanPath(path);
    if (clean.isEmpty())
        return {clean, false};
    const bool folder = kinds ? kinds->isDirectory(clean) : FileAttributes::isDirectory(clean);
    if (clean == QLatin1String("/"))
        return {clean, folder};
    if (folder)
        return {resolveExistingPart(clean, resolved), true};
    // For anything but a folder only the parent is resolved, so a link listed as a file keeps its
    // own name instead of its target's. With "/link" leading to "/data", "/link/a.jpg" becomes
    // "/data/a.jpg".
    const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
    const QString parent = slash == 0 ? QStringLiteral("/") : clean.left(slash);
    const QString resolvedParent = resolveExistingPart(parent, resolved);
    return {withTrailingSlash(resolvedParent).append(QStringView(clean).mid(slash + 1)), false};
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
    if (m_list.isEmpty())
        return true;
    const auto [candidate, isFolder] = identityAndKindOf(path);
    // Kept so that add() with the same text straight after need not resolve the path again.
    m_lastCandidate = path;
    m_lastCandidateIdentity = candidate;
    m_lastCandidateIsFolder = isFolder;
    return isLegalIdentity(candidate, isFolder);
}

bool SourceListData::isLegalIdentity(const QString &candidate, bool isFolder) const
{
    // The item itself, then each folder above it up to "/".
    if (m_orderedIdentities.find(candidate) != m_orderedIdentities.end())
        return false;
    const qsizetype slash = candidate.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0 && candidate != QLatin1String("/")) {
        const QString folder = slash == 0 ? QStringLiteral("/") : candidate.left(slash);
        // m_folderFreeOfEntries is a folder known to have no entry at or above it, so files tested
        // in a row from one folder walk up only once. For "/a/b/c.jpg" the walk tries "/a/b", "/a"
        // and "/".
        if (folder != m_folderFreeOfEntries) {
            QString q = folder;
            for (;;) {
                if (m_orderedIdentities.find(q) != m_orderedIdentities.end())
                    return false;
                if (q == QLatin1String("/"))
                    break;
                const qsizetype above = q.lastIndexOf(QLatin1Char('/'));
                if (above < 0)
                    break;
                q = above == 0 ? QStringLiteral("/") : q.left(above);
            }
            m_folderFreeOfEntries = folder;
        }
    }
    if (!isFolder)
        return true;
    // Entries below the folder sort right after its prefix, as one run.
    const QString folderPrefix = withTrailingSlash(candidate);
    // With the prefix "/a/", "/a-b" sorts before it and "/ab" after everything that starts with
    // it, so the first entry found here settles the question.
    const auto below = m_orderedIdentities.lower_bound(folderPrefix);
    return below == m_orderedIdentities.end() || !below->startsWith(folderPrefix);
}

void SourceListData::add(const QString &path)
{
    const QString clean = absoluteCleanPath(path);
    if (!m_lastCandidate.isNull() && path == m_lastCandidate) {
        append(clean, m_lastCandidateIdentity, m_lastCandidateIsFolder);
    } else {
        const auto [identity, isFolder] = identityAndKindOf(clean);
        append(clean, identity, isFolder);
    }
    notify();
}

void SourceListData::append(const QString &clean, const QString &identity, bool isFolder)
{
    // Clears only the text: identity may refer to m_lastCandidateIdentity, which is still read
    // below.
    m_lastCandidate = QString();
    m_list.append(clean);
    m_identities.append(identity);
    m_orderedIdentities.insert(identity);
    m_kindsFoundOnJoining.push_back(isFolder);
    // A new entry "/p" ends what was known about "/p/q", while "/p/q/a.jpg" lies below that folder
    // and leaves it valid.
    if (!m_folderFreeOfEntries.isNull()
        && (m_folderFreeOfEntries == identity || m_folderFreeOfEntries.startsWith(withTrailingSlash(identity))))
        m_folderFreeOfEntries = QString();
}

SourceListData::Intake SourceListData::addPaths(const QStringList &paths, const VolumeChecker &volumes)
{
    Intake intake;
    VolumeChecker::Batch batch(volumes);
    FolderKinds kinds(paths);
    m_lastCandidate = QString();
    m_list.reserve(m_list.size() + paths.size());
    m_identities.reserve(m_identities.size() + paths.size());
    m_kindsFoundOnJoining.reserve(m_kindsFoundOnJoining.size() + size_t(paths.size()));
    for (const QString &path : paths) {
        // Made clean and resolved once, for the test and for the entry.
        const QString clean = absoluteCleanPath(path);
        const auto [identity, isFolder] = identityAndKindOf(clean, &batch.resolvedPaths(), &kinds);
        // Entries added earlier in this call count too, so of two overlapping paths the first
        // wins. A path that would fail the volume test as well is counted only as overlapping.
        if (!m_list.isEmpty() && !isLegalIdentity(identity, isFolder)) {
            ++intake.overlapping;
            continue;
        }
        if (batch.isPathOnReadOnlyVolume(path)) {
            ++intake.onReadOnlyVolume;
            continue;
        }
        append(clean, identity, isFolder);
        ++intake.added;
    }
    if (intake.added > 0)
        notify();
    return intake;
}

std::vector<std::optional<bool>> SourceListData::takeKindsFoundOnJoining()
{
    std::vector<std::optional<bool>> kinds = m_kindsFoundOnJoining;
    // Each kind is handed out once; the slots stay, as nullopt, so that indexes still match the
    // list.
    std::fill(m_kindsFoundOnJoining.begin(), m_kindsFoundOnJoining.end(), std::nullopt);
    return kinds;
}

void SourceListData::deletePath(const QString &path)
{
    // By exact text: a composed and a decomposed spelling of a name are two files here.
    const QString wanted = absoluteCleanPath(path);
    QStringList kept;
    QStringList keptIdentities;
    std::vector<std::optional<bool>> keptKinds;
    for (qsizetype i = 0; i < m_list.size(); ++i) {
        if (m_list.at(i) == wanted) {
            // The stored identity is used because resolving the path now could give another one if
            // a link changed or the item is gone. m_folderFreeOfEntries needs no reset, as a
            // removal cannot put an entry above it.
            m_orderedIdentities.erase(m_orderedIdentities.find(m_identities.at(i)));
            continue;
        }
        kept.append(m_list.at(i));
        keptIdentities.append(m_identities.at(i));
        keptKinds.push_back(m_kindsFoundOnJoining.at(size_t(i)));
    }
    m_list = std::move(kept);
    m_identities = std::move(keptIdentities);
    m_kindsFoundOnJoining = std::move(keptKinds);
    notify();
}

void SourceListData::clear()
{
    m_list.clear();
    m_identities.clear();
    m_orderedIdentities.clear();
    m_kindsFoundOnJoining.clear();
    m_folderFreeOfEntries = QString();
    notify();
}

void SourceListData::notify()
{
    // Each change calls this last, so a listener that reads the list back finds all its members in
    // step.
    m_changeListeners.notify(m_list);
}

} // namespace varnelle
