/*
 * Names the stored keys of the general settings and gives typed access to them, adding no data
 * members to BaseAction. Callers use the getters and setters, while code that deals with a whole
 * settings map, such as the droplet hand-over check, goes through defaultParameters().
 */
#pragma once

#include "core/actions/BaseAction.h"

namespace varnelle {

// The global settings (what to process, what to show, what to do after a run), held as the
// parameters of a pseudo-action so that they bind, notify and persist like any action's.
class VRNAGlobalPreferencesPseudoAction : public BaseAction {
    Q_OBJECT
public:
    static constexpr const char *globalSettingsName = "KOLT global settings";
    // The parameter keys, stored in droplets and preferences.
    static constexpr const char *processFilesKey = "processFiles";
    // Renaming a key cuts off values already stored under the old one: the hand-over check skips a
    // key that has no default, so the setting would be lost without a message.
    static constexpr const char *processFoldersKey = "processFolders";
    static constexpr const char *processSubfoldersKey = "processSubfolders";
    static constexpr const char *discloseAdvancedOptionsKey = "discloseAdvancedOptions";
    static constexpr const char *showSummaryKey = "showSummary";
    static constexpr const char *quitAfterProcessingKey = "quitAfterProcessing";
    static constexpr const char *emptyFileListAfterProcessingKey = "emptyFileListAfterProcessing";
    static constexpr const char *showPathKey = "showPath";
    static constexpr const char *quickLookThumbnailKey = "quickLookThumbnail";
    static constexpr const char *forceFinderUpdateKey = "forceFinderUpdate";
    static constexpr const char *showCurrentNameKey = "showCurrentName";
    static constexpr const char *interactiveModeKey = "interactiveMode";
    static constexpr const char *lastHomeDirectoryKey = "lastHomeDirectory";

    QString actionName() const override;
    QVariantMap defaultParameters() const override;
    void perform(const QString &path) override;
    // Declaring this override would hide the base class's other overloads of the same name, such
    // as the one with a context map that the preview pass calls; the using line below keeps them
    // visible.
    void addPreviewDataFor(const QString &path, QVariantMap &row) override;
    using BaseAction::addPreviewDataFor;

    void setLastHomeDirectory(const QString &path);
    QString lastHomeDirectory() const;
    // Switches come back as bool in some getters and as the stored qint64 in others, so compare
    // the latter as numbers.
    bool shouldShowQuickLookThumbnail() const;
    qint64 getInteractionMode() const;
    qint64 getShowSummary() const;
    qint64 shouldForceFinderUpdate() const;
    qint64 shouldShowPath() const;
    qint64 shouldShowCurrentName() const;
    void setShouldProcessFiles(qint64 value);
    void setShouldProcessFolders(qint64 value);
    void setShouldProcessSubfolders(qint64 value);
    qint64 shouldProcessFiles() const;
    qint64 shouldProcessFolders() const;
    qint64 shouldProcessSubfolders() const;
    qint64 shouldQuitAfterProcessing() const;
    bool shouldClearListAfterProcessing() const;
};

} // namespace varnelle
