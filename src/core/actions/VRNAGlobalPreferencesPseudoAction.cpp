/*
 * Keeps the general settings as plain action parameters: one map of defaults supplies the keys and
 * starting values, and thin getters and setters reach single entries through BaseAction's
 * parameter functions. No setting is cached in a field, so a getter asks BaseAction again on each
 * call. The droplet hand-over check also builds one of these objects just to read its defaults,
 * whose value types decide which stored settings it accepts.
 */
#include "core/actions/VRNAGlobalPreferencesPseudoAction.h"

#include <QDir>

namespace varnelle {

QString VRNAGlobalPreferencesPseudoAction::actionName() const
{
    return QString::fromLatin1(globalSettingsName);
}

// The base map comes first and the inserts follow, because QVariantMap::insert replaces the value
// of an equal key: where both set a key, the value here wins.
QVariantMap VRNAGlobalPreferencesPseudoAction::defaultParameters() const
{
    QVariantMap parameters = BaseAction::defaultParameters();
    // The kind of each default matters as well as its value: the hand-over check counts qint64 and
    // bool as numbers, so a droplet may store 1 or true here, but the text "1" is refused.
    parameters.insert(QString::fromLatin1(quitAfterProcessingKey), qint64(0));
    parameters.insert(QString::fromLatin1(emptyFileListAfterProcessingKey), qint64(0));
    parameters.insert(QString::fromLatin1(processFilesKey), qint64(1));
    parameters.insert(QString::fromLatin1(processFoldersKey), qint64(1));
    parameters.insert(QString::fromLatin1(processSubfoldersKey), qint64(0));
    parameters.insert(QString::fromLatin1(discloseAdvancedOptionsKey), qint64(0));
    parameters.insert(QString::fromLatin1(showCurrentNameKey), qint64(1));
    parameters.insert(QString::fromLatin1(showPathKey), qint64(0));
    parameters.insert(QString::fromLatin1(interactiveModeKey), qint64(1));
    parameters.insert(QString::fromLatin1(showSummaryKey), qint64(1));
    parameters.insert(QString::fromLatin1(forceFinderUpdateKey), qint64(1));
    parameters.insert(QString::fromLatin1(quickLookThumbnailKey), true);
    // Worked out on each call, so the default follows the home directory of whoever runs the
    // program.
    parameters.insert(QString::fromLatin1(lastHomeDirectoryKey), QDir::homePath());
    return parameters;
}

// Settings do nothing to a file and add no keys to a preview row; both overrides are deliberately
// empty.
void VRNAGlobalPreferencesPseudoAction::perform(const QString &) {}
void VRNAGlobalPreferencesPseudoAction::addPreviewDataFor(const QString &, QVariantMap &) {}

void VRNAGlobalPreferencesPseudoAction::setLastHomeDirectory(const QString &path)
{
    // Goes through storeWithoutNotification, whereas the three setShouldProcess setters go through
    // setValue.
    storeWithoutNotification(path, QString::fromLatin1(lastHomeDirectoryKey));
}

QString VRNAGlobalPreferencesPseudoAction::lastHomeDirectory() const
{
    return getParamString(QString::fromLatin1(lastHomeDirectoryKey));
}

bool VRNAGlobalPreferencesPseudoAction::shouldShowQuickLookThumbnail() const
{
    const QVariant value = parameterValueForKey(QString::fromLatin1(quickLookThumbnailKey));
    // A stored number works as well as a switch, since toBool() turns any non-zero number into
    // true. With no value at all the answer is false, although the default is true.
    return value.isValid() && value.toBool();
}

qint64 VRNAGlobalPreferencesPseudoAction::getInteractionMode() const
{
    return getParamInt(QString::fromLatin1(interactiveModeKey), 0);
}

qint64 VRNAGlobalPreferencesPseudoAction::getShowSummary() const
{
    return getParamInt(QString::fromLatin1(showSummaryKey), 0);
}

qint64 VRNAGlobalPreferencesPseudoAction::shouldForceFinderUpdate() const
{
    return getParamInt(QString::fromLatin1(forceFinderUpdateKey), 0);
}

qint64 VRNAGlobalPreferencesPseudoAction::shouldShowPath() const
{
    return getParamInt(QString::fromLatin1(showPathKey), 0);
}

qint64 VRNAGlobalPreferencesPseudoAction::shouldShowCurrentName() const
{
    return getParamInt(QString::fromLatin1(showCurrentNameKey), 1);
}

void VRNAGlobalPreferencesPseudoAction::setShouldProcessFiles(qint64 value)
{
    setValue(value, QString::fromLatin1(processFilesKey));
}

void VRNAGlobalPreferencesPseudoAction::setShouldProcessFolders(qint64 value)
{
    setValue(value, QString::fromLatin1(processFoldersKey));
}

void VRNAGlobalPreferencesPseudoAction::setShouldProcessSubfolders(qint64 value)
{
    setValue(value, QString::fromLatin1(processSubfoldersKey));
}

qint64 VRNAGlobalPreferencesPseudoAction::shouldProcessFiles() const
{
    return getParamInt(QString::fromLatin1(processFilesKey), 1);
}

qint64 VRNAGlobalPreferencesPseudoAction::shouldProcessFolders() const
{
    return getParamInt(QString::fromLatin1(processFoldersKey), 1);
}

qint64 VRNAGlobalPreferencesPseudoAction::shouldProcessSubfolders() const
{
    return getParamInt(QString::fromLatin1(processSubfoldersKey), 0);
}

qint64 VRNAGlobalPreferencesPseudoAction::shouldQuitAfterProcessing() const
{
    return getParamInt(QString::fromLatin1(quitAfterProcessingKey), 0);
}

bool VRNAGlobalPreferencesPseudoAction::shouldClearListAfterProcessing() const
{
    // Just the value 1 means yes: a stored 2 gives false here, while shouldQuitAfterProcessing()
    // returns its number as it is.
    return getParamInt(QString::fromLatin1(emptyFileListAfterProcessingKey), 0) == 1;
}

} // namespace varnelle
