#pragma once

#include <QStringList>

namespace varnelle {

class InfoPaneView;

// What the preview table asks of the main window around it: its Remove and Clear buttons, whether the
// path column is wanted, where dropped files go, and the info pane. The main controller implements it.
class PreviewTableHost {
public:
    virtual ~PreviewTableHost() = default;
    virtual void setRemoveButtonEnabled(bool enabled) = 0;
    virtual void setClearButtonEnabled(bool enabled) = 0;
    virtual bool shouldShowPath() const = 0;
    // Always true: refusals are told to the user, never returned.
    virtual bool addFilePaths(const QStringList &paths, bool interactive) = 0;
    // Shows the current list's rows (after a drop).
    virtual void showPreview() {}
    // The pane that shows the selected row; none where the window has no pane.
    virtual InfoPaneView *infoPaneView() const { return nullptr; }
};

} // namespace varnelle
