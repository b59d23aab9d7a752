#pragma once

#include <QStringList>

class QEvent;

namespace varnelle {

class ControllerHost;

// The main controller's file intake: every way of adding files to the list (the Add panel, a drop on the
// window, files opened by the desktop, a droplet's hand-over) ends in add(), which leaves out what the
// list refuses and tells why; and the list's Remove and Clear. Owned by the controller and reached
// through its members addFilePaths, openFiles, showFileDialog, removeFile and clearList.
class FileIntake {
public:
    explicit FileIntake(ControllerHost &controller) : m_controller(controller) {}

    // Alerts (interactive) or beeps for what was refused. Always true.
    bool add(const QStringList &paths, bool interactive);
    // Files opened by the desktop: one batch, one alert per kind; the window comes to the front. During a
    // run they wait, and join the list once it has ended (openHeld), so the list is not read again mid-run.
    bool open(const QStringList &paths);
    void openHeld();
    void showFileDialog();
    void removeSelected();
    void clear();
    // Files dragged onto the window: a drag that carries files is accepted as a copy, and its drop adds
    // them. True when the event was taken.
    bool takeDrag(QEvent *event);

private:
    ControllerHost &m_controller;
    QStringList m_heldDuringRun;
};

} // namespace varnelle
