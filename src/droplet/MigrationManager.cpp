#include "droplet/MigrationManager.h"

#include "droplet/DropletSettings.h"
#include "platform/AppText.h"
#include "platform/BuildSettings.h"
#include "platform/Errors.h"
#include "platform/FilePath.h"
#include "platform/files/LockedFile.h"

#include <QFileInfo>

#include <cerrno>

namespace varnelle::droplet {

namespace {
// The program's name in a location: its last part, without a Mac bundle's ".app", in lower case.
QString programNameIn(QString location)
{
    while (location.size() > 1 && location.endsWith(QLatin1Char('/')))
        location.chop(1);
    QString name = location.mid(location.lastIndexOf(QLatin1Char('/')) + 1);
    if (name.endsWith(QLatin1String(".app"), Qt::CaseInsensitive))
        name.chop(4);
    return name.toLower();
}
} // namespace

bool MigrationManager::isLocationOfThisProgram(const QString &defaultLocation, const QString &currentLocation)
{
    // A location that holds the product's name anywhere, in any case (the program's file here is
    // "varnelle"; older versions' bundles were "Varnelle 6.app", "My Varnelle.app" and the like), or one
    // that names this program's own file wherever it was installed.
    if (defaultLocation.contains(QString::fromUtf8(build::appName), Qt::CaseInsensitive))
        return true;
    const QString name = programNameIn(defaultLocation);
    const QString current = programNameIn(currentLocation);
    return !name.isEmpty() && name == current;
}

bool MigrationManager::migrateDroplet(const QString &dropletPath, const Target &target, QString *error)
{
    QString path = dropletPath;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const ReadSettings read = readDropletSettings(settingsFilePathInDroplet(path));
    if (!read.settings)
        return failWith(error, read.error);
    QVariantMap settings = *read.settings;
    const QVariant own = settings.value(key(dropletSettingsKey));
    const QVariant defaultLocation = own.toMap().value(key(defaultLocationKey));
    if (own.typeId() != QMetaType::QVariantMap || defaultLocation.typeId() != QMetaType::QString)
        return failWith(error, QStringLiteral("\"%1\" holds no droplet settings.").arg(path));
    if (!isLocationOfThisProgram(defaultLocation.toString(), target.defaultLocation))
        return failWith(error, QStringLiteral("\"%1\" is a droplet of another application.").arg(path));

    QVariantMap ownSettings = own.toMap();
    ownSettings.insert(key(defaultLocationKey), target.defaultLocation);
    ownSettings.insert(key(locationKeyKey), target.locationKey);
    ownSettings.insert(key(temporarySettingsKeyKey), key(handOverDefaultsKey));
    settings.insert(key(dropletSettingsKey), ownSettings);

    // A droplet migrated before already left an "old" copy beside it: that one is kept, and this one
    // takes the next free "old" name, so migrating again never fails on, nor replaces, an earlier copy.
    const QFileInfo info(path);
    const QString oldStem = info.path() + QStringLiteral("/old ") + info.fileName();
    QString oldPath = oldStem;
    for (int number = 2;; ++number) {
        const int failed = renameItem(path, oldPath, ExistingTarget::keep);
        if (failed == 0)
            break;
        if (failed != EEXIST || number > 1000)
            return failWith(error, QStringLiteral("\"%1\" could not be renamed: %2").arg(path, errnoText(failed)));
        oldPath = oldStem + QLatin1Char(' ') + QString::number(number);
    }
    const QString built = buildDroplet(dropletPathForChosenName(path), settings, target.dropletProgram);
    if (!built.isEmpty())
        return failWith(error, built); // the old droplet stays under its "old" name, settings and all
    return true;
}

} // namespace varnelle::droplet
