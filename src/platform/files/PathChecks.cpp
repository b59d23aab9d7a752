#include "platform/files/PathChecks.h"

#include "platform/FilePath.h"
#include "platform/files/ItemPlace.h"

#include <QByteArray>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnelle {

namespace {

// The current folder with every byte of its names; "" when it cannot be had (removed, or no permission
// on a folder above it).
QString currentFolder()
{
    QByteArray buffer(4096, '\0');
    for (;;) {
        if (::getcwd(buffer.data(), size_t(buffer.size())))
            return pathFromNative(QByteArrayView(buffer.constData()));
        if (errno != ERANGE || buffer.size() > (1 << 20))
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace

QString absoluteCleanPath(const QString &path)
{
    if (path.isEmpty())
        return path;
    QString absolute = path;
    if (!path.startsWith(QLatin1Char('/'))) {
        const QString base = currentFolder();
        if (!base.isEmpty())
            absolute = base + QLatin1Char('/') + path;
    }
    const bool isAbsolute = absolute.startsWith(QLatin1Char('/'));
    QStringList kept;
    for (const QString &component : absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (component == QLatin1String("."))
            continue;
        if (component == QLatin1String("..")) {
            // Without a current folder the path stays relative, and a ".." with nothing before it is kept.
            if (!kept.isEmpty() && kept.last() != QLatin1String(".."))
                kept.removeLast();
            else if (!isAbsolute)
                kept.append(component);
            continue;
        }
        kept.append(component);
    }
    if (isAbsolute)
        return QLatin1Char('/') + kept.join(QLatin1Char('/'));
    return kept.isEmpty() ? QStringLiteral(".") : kept.join(QLatin1Char('/'));
}

bool isWritablePath(const QString &path)
{
    if (path.isEmpty())
        return false;
    return ::faccessat(AT_FDCWD, nativePath(path).constData(), W_OK, AT_EACCESS) == 0;
}

bool itemExists(const QString &path)
{
    const QByteArray name = nativePath(path);
    struct stat status {};
    return !name.isEmpty() && ::stat(name.constData(), &status) == 0;
}

bool itemIsGone(const QString &path)
{
    if (path.isEmpty())
        return false;
    // Looked at where the item is reached (see ItemPlace.h): a folder on the way that is gone makes it gone.
    const ItemPlace place = placeOf(path);
    struct stat status {};
    if (!place.reached())
        return !place.folderReplaced && (place.error == ENOENT || place.error == ENOTDIR);
    if (::fstatat(place.folderFd(), place.name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0)
        return false;
    return errno == ENOENT || errno == ENOTDIR;
}

bool isRegularFile(const QString &path)
{
    const QByteArray name = nativePath(path);
    struct stat status {};
    return !name.isEmpty() && ::stat(name.constData(), &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace varnelle
