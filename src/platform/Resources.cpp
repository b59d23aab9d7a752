/*
 * Looks for shipped files under a list of candidate roots, built anew on each call in order of
 * preference. resourcePath() tests each root for the wanted file, so one absent from the first
 * root can still come from a later one, while resourceRoot() takes the first root that is a
 * folder.
 */
#include "platform/Resources.h"

#include "platform/BuildSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace varnelle {

namespace {
QStringList candidateRoots()
{
    QStringList roots;
    const QString fromEnv = qEnvironmentVariable("VARNELLE_RESOURCES_DIR");
    if (!fromEnv.isEmpty())
        roots << fromEnv;
    // applicationDirPath() needs an application object, so without one this root is left out.
    if (QCoreApplication::instance()) {
        const QString appDir = QCoreApplication::applicationDirPath();
        roots << QDir(appDir).absoluteFilePath(QStringLiteral("../share/varnelle"));
    }
    roots << QString::fromUtf8(build::sourceResourcesDir);
    return roots;
}
} // namespace

QString resourcePath(const QString &relativePath)
{
    for (const QString &root : candidateRoots()) {
        const QString candidate = QDir(root).absoluteFilePath(relativePath);
        if (QFileInfo::exists(candidate))
            return QDir::cleanPath(candidate);
    }
    return {};
}

QString resourceRoot()
{
    for (const QString &root : candidateRoots())
        if (QFileInfo(root).isDir())
            return QDir::cleanPath(root);
    return {};
}

} // namespace varnelle
