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

bool refuses(const MountEntry *entry)
{
    return entry && entry->mountPoint != u"/" && entry->readOnly;
}

// Whether a mount point lies below the folder: only then can an item's own name change which mount holds
// it.
bool hasMountBelow(const std::vector<MountEntry> &table, const QString &folder)
{
    for (const MountEntry &entry : table) {
        QStringView point = entry.mountPoint;
        if (point.endsWith(u'/'))
            point.chop(1);
        if (point.size() > folder.size() && point.startsWith(folder)
            && (folder.endsWith(u'/') || point.at(folder.size()) == u'/'))
            return true;
    }
    return false;
}

bool isOnReadOnlyVolume(const QString &path, const std::vector<MountEntry> &table, ResolvedPathCache &resolved,
                        VolumeChecker::Batch::FolderVerdict *last = nullptr)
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
        const QStringView folderText = slash == 0 ? QStringView(u"/") : QStringView(cleaned).left(slash);
        if (last && last->readOnly && last->folder == folderText)
            return *last->readOnly;
        const QString folder = resolved.resolved(folderText.toString());
        if (!folder.isEmpty())
            probe = (folder == u"/" ? QString() : folder) + cleaned.mid(slash);
        if (last) {
            // The items of a folder with no mount below it all lie on the mount that holds the folder.
            const QString holder = folder.isEmpty() ? folderText.toString() : folder;
            last->folder = folderText.toString();
            last->readOnly.reset();
            if (!hasMountBelow(table, holder))
                last->readOnly = refuses(mountEntryForPath(table, holder));
        }
    }
    return refuses(mountEntryForPath(table, probe));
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
    return isOnReadOnlyVolume(path, m_table, m_resolved, &m_lastFolder);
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
