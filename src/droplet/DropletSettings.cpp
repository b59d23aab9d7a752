/*
 * Turns droplet settings into files and back: a settings property list, a desktop launcher that
 * starts the droplet program on it, and the map handed to the host application. The settings have
 * two halves, one for the droplet itself and one for the host, laid out by makeDropletSettings and
 * looked up again by key when read. buildDroplet checks the target, composes the launcher, fills a
 * temporary folder beside the target and renames it into place. In the other direction,
 * handOverFromSettingsFile reads the host half, checks it and adds files, settings path and time.
 * Nothing is kept between calls.
 */
#include "droplet/DropletSettings.h"

#include "droplet/core/DropletKeys.h"
#include "droplet/core/DropletSettingsFile.h"
#include "platform/AppText.h"
#include "platform/BuildSettings.h"
#include "platform/FilePath.h"
#include "platform/defaults/PropertyList.h"
#include "platform/files/LockedFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>

namespace varnelle::droplet {

namespace {
// A desktop entry's string value: backslash and control characters escaped.
QString escapedValue(const QString &text)
{
    // One pass over the input, so a backslash added for one character is not escaped again by the
    // next step.
    QString out;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        default: out += c;
        }
    }
    return out;
}

// One argument of an Exec line: quoted, with the characters that quoting reserves escaped, and "%"
// doubled so that no part of a name reads as a field code.
QString quotedArgument(const QString &argument)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        // Outside the escape test above because "%" is doubled, not given a backslash: "50%.txt"
        // becomes "50%%.txt" inside the quotes.
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    return quoted + QLatin1Char('"');
}

QString errorText(int error)
{
    return errnoText(error);
}

// A file of the new droplet, given exactly `mode`: the umask may have taken bits away, and the launcher must
// be executable for file managers to run it.
bool writeDropletFile(const QString &path, const QByteArray &bytes, mode_t mode, QString *error)
{
    int failed = writeNewFile(path, bytes, mode);
    if (failed == 0)
        failed = setItemMode(path, mode);
    // The text is touched only on failure; buildDroplet ignores the returned bool and relies on an
    // empty text meaning success.
    if (failed != 0)
        *error = QStringLiteral("\"%1\" could not be written: %2").arg(path, errorText(failed));
    return failed == 0;
}

// Best effort: the outcome is dropped, so the caller's earlier error remains the one reported.
void removeTree(const QString &path)
{
    QDir(path).removeRecursively();
}
} // namespace

QVariantMap makeDropletSettings(const QVariantMap &compositeAction, const QVariantMap &globalSettings,
                                const QString &defaultLocation, const QString &locationKey)
{
    // The hand-over key is fixed here, not a parameter, because openHostAndSendData refuses a
    // settings file that names any other.
    const QVariantMap own{{key(defaultLocationKey), defaultLocation},
                          {key(locationKeyKey), locationKey},
                          {key(temporarySettingsKeyKey), key(handOverDefaultsKey)}};
    const QVariantMap host{{key(compositeActionKey), compositeAction}, {key(globalSettingsKey), globalSettings}};
    return {{key(dropletSettingsKey), own}, {key(hostApplicationSettingsKey), host}};
}

QString settingsFilePathInDroplet(const QString &dropletPath)
{
    const QString flat = dropletPath + QLatin1Char('/') + key(settingsFileName);
    if (QFileInfo::exists(flat))
        return flat;
    const QString bundle = dropletPath + QStringLiteral("/Contents/Resources/") + key(settingsFileName);
    // The flat layout wins when both exist. When neither does, the flat path is returned, so the
    // result need not name an existing file.
    return QFileInfo::exists(bundle) ? bundle : flat;
}

ReadSettings readDropletSettings(const QString &path)
{
    const SettingsFileRead read = readSettingsFile(nativePath(path).toStdString());
    if (!read.settings.root)
        return {std::nullopt, pathFromNative(read.error)};
    // A root that is not a dictionary comes out as an empty map. Settings can therefore be present
    // and still lack every key, which is why callers check the type of each part they need.
    return {propertyListValue(read.settings)->toMap(), QString()};
}

QString writeDropletSettings(const QVariantMap &settings, const QString &path)
{
    // Serialised before the file is touched, so a value that cannot be stored leaves an existing
    // settings file as it was.
    const QByteArray bytes = xmlPropertyListData(settings);
    if (bytes.isEmpty())
        return QStringLiteral("The settings hold a value that a property list cannot store.");
    if (const int error = replaceFileAtomically(path, bytes, 0644))
        return QStringLiteral("The settings file \"%1\" could not be written: %2").arg(path, errorText(error));
    return QString();
}

QVariant handOverPathValue(const QString &path)
{
    const QByteArray bytes = nativePath(path);
    // A path stays a string only if it is valid UTF-8 without control bytes, since XML text cannot
    // carry most of those. "/tmp/a" plus a newline holds byte 0x0a and is stored as raw bytes;
    // "/tmp/é" holds 0xc3 0xa9 and stays a string. The cast matters where char is signed: 0xc3
    // would otherwise be negative and count as below 0x20.
    const bool plainText = isValidUtf8Path(path) && std::none_of(bytes.cbegin(), bytes.cend(), [](char c) {
                               return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
                           });
    return plainText ? QVariant(path) : QVariant(bytes);
}

// The inverse of handOverPathValue: both stored forms lead back to a path, and any other type
// gives none.
std::optional<QString> pathFromHandOverValue(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    if (value.typeId() == QMetaType::QByteArray)
        return pathFromNative(value.toByteArray());
    return std::nullopt;
}

QString handOverSettingsProblem(const QVariantMap &hostSettings)
{
    // Measures the host settings in their XML form, before files are added. An empty serialisation
    // means they cannot be stored, and is passed on as no size instead of a size of 0. An empty
    // result means there is no problem.
    const QByteArray stored = xmlPropertyListData(hostSettings);
    return QString::fromStdString(handOverSettingsSizeProblem(
        stored.isEmpty() ? std::nullopt : std::optional<std::size_t>(std::size_t(stored.size()))));
}

QVariantMap makeHandOver(const QVariantMap &hostSettings, const QString &settingsPath, const QStringList &files,
                         const QDateTime &now)
{
    // Works on a copy, and insert replaces an existing key, so entries of the same names in the
    // host settings cannot stand in for the real path, files or time.
    QVariantMap handOver = hostSettings;
    handOver.insert(key(settingsPlistPathKey), handOverPathValue(settingsPath));
    QVariantList fileValues;
    fileValues.reserve(files.size());
    for (const QString &file : files)
        fileValues.append(handOverPathValue(file));
    handOver.insert(key(fileListKey), fileValues);
    handOver.insert(key(handOverDateKey), now.toUTC());
    return handOver;
}

std::optional<QVariantMap> handOverFromSettingsFile(const QString &settingsPath, const QStringList &files,
                                                   QString *error)
{
    // On every failure `error` is written without a null check, so callers must pass a valid
    // pointer; on success it is left alone.
    const ReadSettings read = readDropletSettings(settingsPath);
    if (!read.settings) {
        *error = read.error;
        return std::nullopt;
    }
    const QVariant host = read.settings->value(key(hostApplicationSettingsKey));
    if (host.typeId() != QMetaType::QVariantMap || !host.toMap().contains(key(compositeActionKey))) {
        *error = QStringLiteral("The settings file \"%1\" holds no action to run.").arg(settingsPath);
        return std::nullopt;
    }
    if (const QString problem = handOverSettingsProblem(host.toMap()); !problem.isEmpty()) {
        *error = QStringLiteral("The settings file \"%1\" cannot be used: %2").arg(settingsPath, problem);
        return std::nullopt;
    }
    return makeHandOver(host.toMap(), settingsPath, files, QDateTime::currentDateTimeUtc());
}

QString launcherText(const QString &dropletName, const QString &dropletProgram, const QString &settingsPath)
{
    // buildDroplet writes the launcher as UTF-8, so a path that is not valid UTF-8 would come out
    // naming something else. An empty result signals this.
    if (!isValidUtf8Path(dropletProgram) || !isValidUtf8Path(settingsPath) || !isValidUtf8Path(dropletName))
        return QString();
    QString text = QStringLiteral("[Desktop Entry]\n");
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Version=1.0\n");
    text += QStringLiteral("Name=%1\n").arg(escapedValue(dropletName));
    text += QStringLiteral("Comment=Varnelle droplet: drop files here to process them, open it to change its settings\n");
    // Two layers, in this order: quoting for the command line, then escaping for the entry's
    // string value, which a reader undoes first. A "$" in a path becomes "\$" and then "\\$"; a
    // single backslash ends as four. "%F" stays outside the quotes with a single "%", so it is
    // still read as the field code for the dropped files.
    text += QStringLiteral("Exec=%1\n").arg(escapedValue(quotedArgument(dropletProgram) + QStringLiteral(" --settings ")
                                                         + quotedArgument(settingsPath) + QStringLiteral(" %F")));
    text += QStringLiteral("Icon=%1\n").arg(escapedValue(launcherIcon(dropletProgram)));
    text += QStringLiteral("Terminal=false\n");
    text += QStringLiteral("NoDisplay=true\n");
    text += QStringLiteral("MimeType=application/octet-stream;inode/directory;\n");
    return text;
}

QString launcherIcon(const QString &dropletProgram)
{
    const QString name = QString::fromUtf8(build::appId);
    // Looks relative to the program's folder: for "/opt/v/bin/prog" the icon is sought under
    // "/opt/v/share/icons". If there is no such file, the bare name is left for the icon theme to
    // resolve.
    const QString installed = QFileInfo(dropletProgram).absolutePath()
                              + QStringLiteral("/../share/icons/hicolor/scalable/apps/") + name + QStringLiteral(".svg");
    if (QFileInfo(installed).isFile())
        return QDir::cleanPath(installed);
    return name;
}

QString launcherPathInDroplet(const QString &dropletPath)
{
    // "/tmp/Resize" gives "/tmp/Resize/Resize.desktop", the same name buildDroplet writes.
    return dropletPath + QLatin1Char('/') + QFileInfo(dropletPath).fileName() + QStringLiteral(".desktop");
}

bool isDropletFolder(const QString &path)
{
    const QFileInfo info(path);
    // isDir follows links, so a link to a folder has to be ruled out separately.
    if (!info.isDir() || info.isSymLink())
        return false;
    const ReadSettings read = readDropletSettings(settingsFilePathInDroplet(path));
    return read.settings && read.settings->value(key(dropletSettingsKey)).typeId() == QMetaType::QVariantMap;
}

QString dropletPathForChosenName(const QString &chosenPath)
{
    const QFileInfo info(chosenPath);
    QString name = info.fileName();
    // Each suffix is tried once, in this order: "Foo.desktop.app" becomes "Foo", but
    // "Foo.app.desktop" becomes "Foo.app". The size test keeps a name that is only a suffix, such
    // as ".app", from becoming empty.
    for (const QString &suffix : {QStringLiteral(".app"), QStringLiteral(".desktop")})
        if (name.size() > suffix.size() && name.endsWith(suffix, Qt::CaseInsensitive))
            name.chop(suffix.size());
    return info.path() + QLatin1Char('/') + name;
}

QString buildDroplet(const QString &dropletPath, const QVariantMap &settings, const QString &dropletProgram,
                     bool replaceDroplet)
{
    const QFileInfo target(dropletPath);
    const QString name = target.fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("\"%1\" is no name for a droplet.").arg(dropletPath);
    // exists() follows links and is false for a dangling one; the second test makes that count as
    // taken too.
    const bool exists = target.exists() || target.isSymLink();
    if (exists && !(replaceDroplet && isDropletFolder(dropletPath)))
        return QStringLiteral("\"%1\" already exists and is not a droplet that may be replaced.").arg(dropletPath);

    // The launcher names the settings file at its final place.
    const QString finalSettings = dropletPath + QLatin1Char('/') + key(settingsFileName);
    // Composed before anything is created, so an unusable path fails without leaving a trace on
    // disk.
    const QString launcher = launcherText(name, dropletProgram, finalSettings);
    if (launcher.isEmpty())
        return QStringLiteral("A launcher cannot name \"%1\": the path is not valid UTF-8.").arg(dropletPath);

    // A fresh, uniquely named folder: nothing of the user's is ever written over or removed.
    QTemporaryDir made(target.path() + QStringLiteral("/.%1.droplet-XXXXXX").arg(name));
    if (!made.isValid())
        return QStringLiteral("No droplet can be made in \"%1\": %2").arg(target.path(), made.errorString());
    // The folder is to become the droplet itself, so its lifetime must not end with this object.
    // From here on, failures run through to the removal at the end.
    made.setAutoRemove(false);
    const QString temporary = made.path();
    QString error;
    // QTemporaryDir creates the folder for its owner only; 0755 lets other users enter and read
    // it. Each later step runs only while `error` is empty, so the first failure is the one
    // returned.
    if (const int failed = setItemMode(temporary, 0755))
        error = QStringLiteral("The folder \"%1\" could not be made readable: %2").arg(temporary, errorText(failed));
    if (error.isEmpty())
        error = writeDropletSettings(settings, temporary + QLatin1Char('/') + key(settingsFileName));
    if (error.isEmpty())
        writeDropletFile(temporary + QLatin1Char('/') + name + QStringLiteral(".desktop"), launcher.toUtf8(), 0755, &error);
    if (error.isEmpty() && exists) {
        // The old droplet goes to the trash only once its replacement is complete.
        if (!QFile::moveToTrash(dropletPath))
            error = QStringLiteral("The existing droplet \"%1\" could not be moved to the trash.").arg(dropletPath);
    }
    if (error.isEmpty()) {
        // Temporary folder and target share a parent directory, so this is a rename in place and
        // the droplet appears under its final name already complete.
        if (const int failed = renameItem(temporary, dropletPath, ExistingTarget::replace))
            error = QStringLiteral("The droplet could not be moved to \"%1\": %2").arg(dropletPath, errorText(failed));
    }
    if (!error.isEmpty())
        removeTree(temporary);
    return error;
}

} // namespace varnelle::droplet
