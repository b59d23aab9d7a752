#pragma once

#include "platform/defaults/KeyValueObservable.h"
#include "views/custom/PanelViews.h"

#include <QHash>

#include <memory>
#include <vector>

class QCheckBox;
class QToolButton;

namespace varnelle {

class VRNAGlobalPreferencesPseudoAction;
template <typename T> class UserDefaultsVariable;

// The global settings under the preview: what a scan lists (files, folders, the contents of subfolders)
// and, behind a disclosure, what a run does and what the window shows. Each box is bound both ways to
// its key of the global settings (the before-1972 box to its defaults key), so that a change made
// elsewhere (Apply's repair of "Inconsistent Settings.", a droplet's hand-over) shows at once, and
// droplets saved from the window carry what the boxes show.
class GlobalSettingsView : public ProcessBoxView {
    Q_OBJECT
public:
    GlobalSettingsView(std::shared_ptr<VRNAGlobalPreferencesPseudoAction> settings,
                       UserDefaultsVariable<qint64> &before1972Mode, QWidget *parent = nullptr);
    ~GlobalSettingsView() override;

    // The box of a global settings key (its object name is the key); null for another key.
    QCheckBox *checkBox(const QString &key) const { return m_boxes.value(key); }
    QCheckBox *before1972CheckBox() const { return m_before1972; }
    QToolButton *disclosureButton() const { return m_disclosure; }
    QWidget *optionsPanel() const { return m_options; }
    // Shows the stored values (after the settings were loaded without notifications).
    void refresh();

private:
    QCheckBox *addBox(const char *key, const QString &title, const QString &toolTip);
    void store(const QString &key, bool on);

    std::shared_ptr<VRNAGlobalPreferencesPseudoAction> m_settings;
    UserDefaultsVariable<qint64> &m_before1972Mode;
    QHash<QString, QCheckBox *> m_boxes;
    QCheckBox *m_before1972 = nullptr;
    QToolButton *m_disclosure = nullptr;
    GearBackgroundView *m_options = nullptr;
    std::vector<KeyValueObservation> m_observations;
    bool m_refreshing = false;
};

} // namespace varnelle
