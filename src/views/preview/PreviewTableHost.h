#pragma once

#include <QStringList>

namespace varnelle {

// What the preview table asks of the main window around it: its Remove and Clear buttons, whether the
// path column is wanted, and where dropped files go. The main controller implements it.
class PreviewTableHost {
public:
    virtual ~PreviewTableHost() = default;
    virtual void setRemoveButtonEnabled(bool enabled) = 0;
    virtual void setClearButtonEnabled(bool enabled) = 0;
    virtual bool shouldShowPath() const = 0;
    // Always true: refusals are told to the user, never returned.
    virtual bool addFilePaths(const QStringList &paths, bool interactive) = 0;
};

} // namespace varnelle
