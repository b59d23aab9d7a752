#pragma once

// What the tests of the code-built actions share: one item run as the processing loop runs it, file
// dates set explicitly, and links made by their exact bytes.

#include "core/actions/BaseAction.h"
#include "platform/Date.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <QWidget>

namespace varnelle::test {

// The output context of one item: prepare's answer must be `expectedToken` ("proceed" when not given);
// execute runs only for "proceed".
QVariantMap runDeclarativeItem(BaseAction &action, const QString &path, const QString &expectedToken = QString());

// Sets the creation date (Mac attributes) and the modification date of a file or folder.
void setItemDates(const QString &path, Date creation, Date modification);

// A symbolic link at `link` pointing to `target`.
void makeSymlink(const QString &target, const QString &link);

// runUnprivilegedChild and giveToUnprivilegedUser: support/TestSupport.h.

// An action's view shown in a window of the main window's width and laid out; the view is deleted with it.
struct ViewWindow {
    ViewWindow(QWidget *shown, int height);
    ~ViewWindow();
    ViewWindow(const ViewWindow &) = delete;
    ViewWindow &operator=(const ViewWindow &) = delete;
    // Lets the events run and lays the view out again.
    void relayout();

    QWidget window;
    QWidget *view;
};

// A date given in Unix seconds.
inline Date unixDate(double seconds)
{
    return Date::fromUnixSeconds(seconds);
}

} // namespace varnelle::test
