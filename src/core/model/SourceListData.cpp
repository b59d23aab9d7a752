#include "core/model/SourceListData.h"

#include "platform/files/FileAttributes.h"
#include "platform/files/PathChecks.h"
#include "platform/volumes/MountTable.h"

namespace varnelle {

namespace {

// Every question below is asked of the path's own bytes, so a name that is not UTF-8 is compared as
// itself and never as a look-alike with U+FFFD in its place.

// The path with the symbolic links of its longest existing leading part resolved.
QString resolveExistingPart(const QString &cleanAbsolute)
{
    QString existing = cleanAbsolute;
    QStringList rest;
    while (!existing.isEmpty()) {
        const QString canonical = resolvedPath(existing);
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

} // namespace

QString SourceListData::identityOf(const QString &path)
{
    const QString clean = absoluteCleanPath(path);
    if (clean.isEmpty() || clean == QLatin1String("/"))
        return clean;
    if (FileAttributes::isDirectory(clean))
        return resolveExistingPart(clean);
    const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash == 0 ? QStringLiteral("/") : clean.left(slash);
    const QString resolvedFolder = resolveExistingPart(folder);
    return withTrailingSlash(resolvedFolder) + clean.mid(slash + 1);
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
    QStringList listed;
    listed.reserve(m_list.size());
    for (const QString &entry : m_list)
        listed << identityOf(entry);

    const QString candidate = identityOf(path);
    // The item itself, then each folder above it up to "/".
    QString q = candidate;
    for (;;) {
        if (listed.contains(q))
            return false;
        if (q.isEmpty() || q == QLatin1String("/"))
            break;
        const qsizetype slash = q.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            break;
        q = slash == 0 ? QStringLiteral("/") : q.left(slash);
    }
    if (!FileAttributes::isDirectory(absoluteCleanPath(path)))
        return true;
    const QString folderPrefix = withTrailingSlash(candidate);
    for (const QString &entry : listed)
        if (entry.startsWith(folderPrefix))
            return false;
    return true;
}

void SourceListData::add(const QString &path)
{
    m_list.append(absoluteCleanPath(path));
    notify();
}

void SourceListData::deletePath(const QString &path)
{
    const QString wanted = absoluteCleanPath(path).normalized(QString::NormalizationForm_C);
    m_list.removeIf([&wanted](const QString &entry) {
        return entry.normalized(QString::NormalizationForm_C) == wanted;
    });
    notify();
}

void SourceListData::clear()
{
    m_list.clear();
    notify();
}

void SourceListData::notify()
{
    m_changeListeners.notify(m_list);
}

} // namespace varnelle
