#pragma once

#include <QString>
#include <QVariant>

namespace varnelle {

class ControllerHost;

// The main controller's side of the info pane: which rows are links, and what a pressed link does (switch
// to the action that changes the value and hand it the value). Owned by the controller and reached
// through its members infoPaneCanChangeLabel and selectLabel.
class InfoPaneLinks {
public:
    explicit InfoPaneLinks(ControllerHost &controller) : m_controller(controller) {}

    bool canChangeLabel(const QString &label, const QString &path) const;
    void select(const QString &label, const QVariant &value);

private:
    ControllerHost &m_controller;
};

} // namespace varnelle
