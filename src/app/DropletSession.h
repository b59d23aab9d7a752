#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

class QWidget;

namespace varnelle {

class ControllerHost;

// The main controller's droplet side: how this start came about (a droplet's hand-over or none), the
// operation mode it decides, the edit-mode presentation, and the droplet commands of the window (create,
// migrate, a droplet's run handed over by a running instance). Owned by the controller and reached
// through its members of the same names.
class DropletSession {
public:
    // Asks the user where to save a droplet; empty when cancelled. Tests put their own in place; nullptr puts
    // the save panel back.
    using LocationChooser = std::function<QString(QWidget *parent)>;
    static void setLocationChooser(LocationChooser chooser);

    // Where this start's droplet hand-over comes from: none (a hand-over found in the settings is still
    // looked at, as one left behind), the settings (a droplet started this program for it), or this
    // process's command line (a running instance started it for a droplet; built from the settings file).
    enum class Launch { none, handOverInDefaults, direct };

    explicit DropletSession(ControllerHost &controller) : m_controller(controller) {}

    void setLaunch(Launch launch, std::optional<QVariantMap> handOver, const QString &handOverError);
    // 0 normal use, 1 droplet run, 2 droplet editing; set only by readHandOver().
    int operationMode() const { return m_operationMode; }
    const QString &settingsPath() const { return m_settingsPath; }

    // Reads the droplet hand-over, when there is one, and decides the operation mode. False when this
    // start was for a droplet whose hand-over cannot be used: the program then quits (after the alert).
    bool readHandOver();
    // Droplet editing: the information, the window's title and its buttons.
    void presentEditing();
    bool showEditModeInfo();
    // Apply while a droplet is edited: its settings file is written and the program ends; on failure the
    // window stays, with the reason.
    void saveEditedSettings();
    // Ends a droplet run that cannot process anything: it quits instead of staying invisible.
    void quitRun();

    bool createDroplet();
    QVariantMap createPropertyList() const;
    QString saveSettingsToPath(const QString &path) const;
    void migrateDroplet();
    bool migrateDroplets(const QStringList &paths);
    std::optional<qint64> runFromRunningInstance(const QString &settingsPath, const QStringList &files);

    static QString dropletProgramPath();
    static QString mainProgramPath();
    // Ends the event loop once the current event is handled. A droplet session ends this way: a plain
    // quit first asks every window to close, and the progress sheet, which refuses to close while it is
    // up, would cancel it and leave an invisible program behind.
    static void quitWithoutClosingWindows();

private:
    // The droplet hand-over waiting in the settings, taken out of them before anything uses it.
    std::optional<QVariant> takeHandOverFromDefaults();

    ControllerHost &m_controller;
    int m_operationMode = 0;
    Launch m_launch = Launch::none;
    std::optional<QVariantMap> m_directHandOver;
    QString m_directHandOverError;
    QString m_settingsPath;
};

} // namespace varnelle
