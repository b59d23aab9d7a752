#pragma once

// Helpers for tests of windows and menus: they need the widgets library.

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

class QMenu;

namespace varnelle::test {

// Receives the https addresses the program asks the desktop to open, while it lives.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    UrlRecorder();
    ~UrlRecorder() override;
    QList<QUrl> opened;

public slots:
    void openUrl(const QUrl &url);
};

// A menu's item titles in order, "-" for a separator.
QStringList menuTitles(const QMenu *menu);

} // namespace varnelle::test
