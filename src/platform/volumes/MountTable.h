#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <vector>

namespace varnelle {

// One line of the kernel's mount table.
struct MountEntry {
    QString mountPoint;     // as the kernel lists it, escapes decoded, bytes kept (see FilePath.h)
    QString fileSystemType;
    bool readOnly = false;  // the mount or its file system is read-only
};

// The mounts of this process, read afresh from /proc/self/mountinfo on every call, in the kernel's order
// (a mount listed later at the same point lies on top). Empty when the table cannot be read.
std::vector<MountEntry> currentMountTable();

// Parses the text of a mountinfo file; lines that do not have its shape are skipped.
std::vector<MountEntry> parseMountInfo(const QByteArray &text);

// The mount entry a path lies on: the longest mount point that is the path or one of its ancestors
// (compared component-wise, so /media/disk2 is not under /media/disk), the later entry winning a tie.
// The path is taken as given (callers clean or resolve it first). Null when nothing matches.
const MountEntry *mountEntryForPath(const std::vector<MountEntry> &table, const QString &absolutePath);

// The path with every symbolic link, "." and ".." resolved, as the mount table lists paths, whatever the
// bytes of its names. Empty when the path does not exist or cannot be resolved.
QString resolvedPath(const QString &path);

// resolvedPath() remembered for the life of the object: the items of one drop mostly share a few folders,
// and each folder is resolved once. Keep one only for a short batch of work; links may change later.
class ResolvedPathCache {
public:
    QString resolved(const QString &path);

private:
    QHash<QString, QString> m_resolved;
};

} // namespace varnelle
