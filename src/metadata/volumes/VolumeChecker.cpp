#include "metadata/volumes/VolumeChecker.h"

#include "platform/Log.h"
#include "platform/files/PathChecks.h"

#include <QDir>
#include <QStringList>

namespace varnelle {

VolumeChecker &VolumeChecker::sharedInstance()
{
    static VolumeChecker *instance = new VolumeChecker;
    return *instance;
}

VolumeChecker::VolumeChecker(MountTableProvider provider) : m_provider(std::move(provider))
{
    if (!m_provider)
        m_provider = currentMountTable;
}

namespace {

bool isOnReadOnlyVolume(const QString &path, const std::vector<MountEntry> &table, ResolvedPathCache &resolved)
{
    if (path.isEmpty())
        return false;
    // The mount table lists real paths. The folder holding the item is resolved (where it exists) so that
    // a link to a folder on another volume is followed; the item itself is not, because a link is changed
    // where it lies, not where it points.
    // A path that is clean already (most are: a drop's) is its own clean form.
    const QString cleaned =
        isCleanAbsolutePath(path) ? path : QDir::cleanPath(QDir(QStringLiteral("/")).absoluteFilePath(path));
    QString probe = cleaned;
    if (cleaned != u"/") {
        const qsizetype slash = cleaned.lastIndexOf(u'/');
        const QString folder = resolved.resolved(slash == 0 ? QStringLiteral("/") : cleaned.left(slash));
        if (!folder.isEmpty())
            probe = (folder == u"/" ? QString() : folder) + cleaned.mid(slash);
    }
    const MountEntry *entry = mountEntryForPath(table, probe);
    if (!entry || entry->mountPoint == u"/")
        return false;
    return entry->readOnly;
}

} // namespace

bool VolumeChecker::isPathOnReadOnlyVolume(const QString &path) const
{
    if (path.isEmpty())
        return false;
    ResolvedPathCache resolved;
    return isOnReadOnlyVolume(path, m_provider(), resolved);
}

VolumeChecker::Batch::Batch(const VolumeChecker &checker) : m_table(checker.m_provider())
{
}

bool VolumeChecker::Batch::isPathOnReadOnlyVolume(const QString &path)
{
    return isOnReadOnlyVolume(path, m_table, m_resolved);
}

void VolumeChecker::initializeCache()
{
    if (!loggerIsOn())
        return;
    QStringList lines;
    for (const MountEntry &entry : m_provider())
        lines << entry.mountPoint + (entry.readOnly ? QStringLiteral(" (read-only)") : QString());
    ov_log("volumeURLs: %s", qUtf8Printable(lines.join(QStringLiteral(", "))));
}

void VolumeChecker::resetCache()
{
    initializeCache();
}

} // namespace varnelle
