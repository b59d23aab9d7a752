#include "platform/volumes/MountTable.h"

#include "platform/FilePath.h"

#include <QFile>
#include <QList>

#include <cstdlib>

namespace varnelle {

namespace {

// The kernel writes space, tab, line feed and backslash in mount points as a backslash and three octal
// digits.
QString decodeMountField(const QByteArray &field)
{
    QByteArray decoded;
    decoded.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool allOctal = digits.size() == 3;
            for (char d : digits)
                allOctal = allOctal && d >= '0' && d <= '7';
            if (allOctal) {
                decoded.append(char(((digits[0] - '0') << 6) | ((digits[1] - '0') << 3) | (digits[2] - '0')));
                i += 3;
                continue;
            }
        }
        decoded.append(c);
    }
    return pathFromNative(decoded);
}

bool optionsSayReadOnly(const QByteArray &options)
{
    const QList<QByteArray> list = options.split(',');
    return list.contains(QByteArrayLiteral("ro"));
}

} // namespace

std::vector<MountEntry> parseMountInfo(const QByteArray &text)
{
    std::vector<MountEntry> entries;
    for (const QByteArray &line : text.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // id parent major:minor root mount-point options [optional fields...] - type source super-options
        if (fields.size() < 10)
            continue;
        const qsizetype separator = fields.indexOf(QByteArrayLiteral("-"), 6);
        if (separator < 0 || separator + 3 >= fields.size())
            continue;
        MountEntry entry;
        entry.mountPoint = decodeMountField(fields[4]);
        if (!entry.mountPoint.startsWith(u'/'))
            continue;
        entry.fileSystemType = decodeMountField(fields[separator + 1]);
        entry.readOnly = optionsSayReadOnly(fields[5]) || optionsSayReadOnly(fields[separator + 3]);
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<MountEntry> currentMountTable()
{
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A proc file reports no size; read until the end.
    return parseMountInfo(file.readAll());
}

const MountEntry *mountEntryForPath(const std::vector<MountEntry> &table, const QString &absolutePath)
{
    // Compared as the path and the mount point each followed by one "/" would be, without writing either:
    // this runs for every item of a drop, against every mount.
    const MountEntry *best = nullptr;
    qsizetype bestLength = -1;
    for (const MountEntry &entry : table) {
        QStringView point = entry.mountPoint;
        if (point.endsWith(u'/'))
            point.chop(1);
        if (!absolutePath.startsWith(point))
            continue;
        if (absolutePath.size() != point.size() && absolutePath.at(point.size()) != u'/')
            continue;
        if (point.size() >= bestLength) {
            best = &entry;
            bestLength = point.size();
        }
    }
    return best;
}

QString resolvedPath(const QString &path)
{
    if (path.isEmpty())
        return {};
    char *const resolved = ::realpath(nativePath(path).constData(), nullptr);
    if (!resolved)
        return {};
    const QString result = pathFromNative(resolved);
    std::free(resolved);
    return result;
}

QString ResolvedPathCache::resolved(const QString &path)
{
    const auto found = m_resolved.constFind(path);
    if (found != m_resolved.constEnd())
        return *found;
    const QString result = resolvedPath(path);
    m_resolved.insert(path, result);
    return result;
}

} // namespace varnelle
