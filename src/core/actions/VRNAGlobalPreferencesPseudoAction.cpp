#include "core/actions/VRNAGlobalPreferencesPseudoAction.h"

#include <QDir>

namespace varnelle {

QString VRNAGlobalPreferencesPseudoAction::actionName() const
{
    return QString::fromLatin1(globalSettingsName);
}

QVariantMap VRNAGlobalPreferencesPseudoAction::defaultParameters() const
{
    QVariantMap parameters = BaseAction::defaultParameters();
    parameters.insert(QStringLiteral("quitAfterProcessing"), qint64(0));
    parameters.insert(QStringLiteral("emptyFileListAfterProcessing"), qint64(0));
    parameters.insert(QStringLiteral("processFiles"), qint64(1));
    parameters.insert(QStringLiteral("processFolders"), qint64(1));
    parameters.insert(QStringLiteral("processSubfolders"), qint64(0));
    parameters.insert(QStringLiteral("discloseAdvancedOptions"), qint64(0));
    parameters.insert(QStringLiteral("showCurrentName"), qint64(1));
    parameters.insert(QStringLiteral("showPath"), qint64(0));
    parameters.insert(QStringLiteral("interactiveMode"), qint64(1));
    parameters.insert(QStringLiteral("showSummary"), qint64(1));
    parameters.insert(QStringLiteral("forceFinderUpdate"), qint64(1));
    parameters.insert(QStringLiteral("quickLookThumbnail"), true);
    parameters.insert(QStringLiteral("lastHomeDirectory"), QDir::homePath());
    return parameters;
}

void VRNAGlobalPreferencesPseudoAction::perform(const QString &) {}
void VRNAGlobalPreferencesPseudoAction::addPreviewDataFor(const QString &, QVariantMap &) {}

void VRNAGlobalPreferencesPseudoAction::setLastHomeDirectory(const QString &path)
{
    storeWithoutNotification(path, QStringLiteral("lastHomeDirectory"));
}

QString VRNAGlobalPreferencesPseudoAction::lastHomeDirectory() const
{
    return getParamString(QStringLiteral("lastHomeDirectory"));
}

bool VRNAGlobalPreferencesPseudoAction::shouldShowQuickLookThumbnail() const
{
    const QVariant value = parameterValueForKey(QStringLiteral("quickLookThumbnail"));
    return value.isValid() && value.toBool();
}

qint64 VRNAGlobalPreferencesPseudoAction::getInteractionMode() const
{
    return getParamInt(QStringLiteral("interactiveMode"), 0);
}

qint64 VRNAGlobalPreferencesPseudoAction::getShowSummary() const
{
    return getParamInt(QStringLiteral("showSummary"), 0);
}

qint64 VRNAGlobalPreferencesPseudoAction::shouldForceFinderUpdate() const
{
    return getParamInt(QStringLiteral("forceFinderUpdate"), 0);
}

qint64 VRNAGlobalPreferencesPseudoAction::shouldShowPath() const
{
    return getParamInt(QStringLiteral("showPath"), 0);
}

qint64 VRNAGlobalPreferencesPseudoAction::shouldShowCurrentName() const
{
    return getParamInt(QStringLiteral("showCurrentName"), 1);
}

void VRNAGlobalPreferencesPseudoAction::setShouldProcessFiles(qint64 value)
{
    setValue(value, QStringLiteral("processFiles"));
}

void VRNAGlobalPreferencesPseudoAction::setShouldProcessFolders(qint64 value)
{
    setValue(value, QStringLiteral("processFolders"));
}

void VRNAGlobalPreferencesPseudoAction::setShouldProcessSubfolders(qint64 value)
{
    setValue(value, QStringLiteral("processSubfolders"));
}

qint64 VRNAGlobalPreferencesPseudoAction::shouldProcessFiles() const
{
    return getParamInt(QStringLiteral("processFiles"), 1);
}

qint64 VRNAGlobalPreferencesPseudoAction::shouldProcessFolders() const
{
    return getParamInt(QStringLiteral("processFolders"), 1);
}

qint64 VRNAGlobalPreferencesPseudoAction::shouldProcessSubfolders() const
{
    return getParamInt(QStringLiteral("processSubfolders"), 0);
}

qint64 VRNAGlobalPreferencesPseudoAction::shouldQuitAfterProcessing() const
{
    return getParamInt(QStringLiteral("quitAfterProcessing"), 0);
}

bool VRNAGlobalPreferencesPseudoAction::shouldClearListAfterProcessing() const
{
    return getParamInt(QStringLiteral("emptyFileListAfterProcessing"), 0) == 1;
}

} // namespace varnelle
