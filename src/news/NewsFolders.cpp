/*
 * Builds folder paths under the user's generic data location and creates folders on request. The
 * application group path is made only from a name that passes as one plain path component.
 */
#include "news/NewsFolders.h"

#include "news/NewsSettings.h"

#include <QDir>
#include <QStandardPaths>

namespace varnelle {

QString defaultSharedNewsFolder()
{
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(dataHome).filePath(QString::fromUtf8(news_settings::vendorFolderName) + QStringLiteral("/appnews"));
}

QString appGroupContainerFolder(const QString &appGroupIdentifier)
{
    if (!isUsableDomainName(appGroupIdentifier))
        return {};
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty())
        return {};
    return QDir(dataHome).filePath(appGroupIdentifier);
}

bool makeFolder(const QString &path)
{
    return !path.isEmpty() && QDir().mkpath(path);
}

bool isUsableDomainName(const QString &name)
{
    // A slash or a dot name would let the joined path leave the data folder: ".." would give its
    // parent.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".")
           && name != QLatin1String("..") && !name.contains(QChar(0));
}

} // namespace varnelle
