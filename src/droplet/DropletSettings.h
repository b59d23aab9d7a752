#pragma once

#include "droplet/core/DropletKeys.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace varnelle::droplet {

// The settings file's dictionary.
QVariantMap makeDropletSettings(const QVariantMap &compositeAction, const QVariantMap &globalSettings,
                                const QString &defaultLocation, const QString &locationKey);

// The settings file of a droplet folder (also the older layout <Name>.app/Contents/Resources/Settings.plist).
QString settingsFilePathInDroplet(const QString &dropletPath);

struct ReadSettings {
    std::optional<QVariantMap> settings; // absent: see error
    QString error;
};
// Reads a settings file: absent with a reason when it is missing, unreadable or not a dictionary.
ReadSettings readDropletSettings(const QString &path);
// Writes the dictionary as an XML property list, atomically: a failed write keeps the old file. Empty on
// success, else the reason.
QString writeDropletSettings(const QVariantMap &settings, const QString &path);

// A path as the hand-over stores it. A name whose bytes are valid UTF-8 without control characters is
// text, as it always was; any other name (bytes that are not UTF-8, a line break) is property-list data
// holding its exact bytes, since a property list's text cannot carry them unchanged.
QVariant handOverPathValue(const QString &path);
// The path a hand-over value names: text, or data holding the path's bytes. Absent for anything else.
std::optional<QString> pathFromHandOverValue(const QVariant &value);
// Why the host settings cannot be handed over (they cannot be stored, or are too large); empty when they can.
QString handOverSettingsProblem(const QVariantMap &hostSettings);

// The hand-over for the main program: the host settings, the settings file's path, the files and the time.
QVariantMap makeHandOver(const QVariantMap &hostSettings, const QString &settingsPath, const QStringList &files,
                         const QDateTime &now);
// The hand-over built straight from a settings file (a run that does not go through the defaults). Absent,
// with the reason, when the file cannot be read or holds no host settings.
std::optional<QVariantMap> handOverFromSettingsFile(const QString &settingsPath, const QStringList &files,
                                                   QString *error);

// The launcher's text. Every path is quoted as desktop entries want, so any name survives (a newline
// included); an empty result means the paths cannot be written into a desktop entry (not UTF-8).
QString launcherText(const QString &dropletName, const QString &dropletProgram, const QString &settingsPath);
// The launcher's icon: the application's icon installed beside the droplet program (<prefix>/share/icons),
// by its path, so that it shows whatever folders the desktop looks in for icons; else the icon's name.
QString launcherIcon(const QString &dropletProgram);
QString launcherPathInDroplet(const QString &dropletPath);

// A folder that this program made as a droplet: its settings file reads as a dictionary holding the
// droplet's own settings. Anything else at a save path is the user's and is never removed.
bool isDropletFolder(const QString &path);

// The droplet's folder for a name chosen in the save panel: "Photos", "Photos.app" and "Photos.desktop"
// all give <folder>/Photos.
QString dropletPathForChosenName(const QString &chosenPath);

// Builds a complete droplet (folder, settings file, executable launcher) at `dropletPath`. It is made under
// a temporary name beside it and renamed into place, so a failure leaves nothing half-made. Something
// already at the path is replaced only when `replaceDroplet` is set and it is a droplet; it goes to the
// trash, never deleted. Empty on success, else the reason (what was there is then still there).
QString buildDroplet(const QString &dropletPath, const QVariantMap &settings, const QString &dropletProgram,
                     bool replaceDroplet = false);

} // namespace varnelle::droplet
