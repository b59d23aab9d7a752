#pragma once

// Helpers for tests of windows and menus: they need the widgets library.

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

class QColor;
class QImage;
class QMenu;
class QPalette;
class QWidget;

namespace varnelle::test {

// Receives the web (https, http) and mail addresses the program asks the desktop to open, while it lives.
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

// The palette with dark window, base and button colours and light texts, as a dark desktop theme has.
QPalette darkPalette(const QPalette &light);
// The contrast ratio of two opaque colours as the web's accessibility guidelines define it: 1 for the same
// luminance, 21 for black on white; text wants 4.5 or more.
double contrastRatio(const QColor &a, const QColor &b);
// The strongest contrast any pixel of the picture has with the background colour: what its text or symbol
// is drawn with, as far as it stands out (a picture of background alone gives 1).
double strongestContrast(const QImage &picture, const QColor &background);
// <build>/screenshots, made when missing: where tests leave pictures for a person to look at.
QString screenshotFolder();
// Saves the widget's picture as <build>/screenshots/<name>.png for a person to look at; false when it
// could not be written.
bool saveScreenshot(QWidget *widget, const QString &name);
// What a tool tip shows of its text: rich text laid out, anything else as it is.
QString toolTipAsShown(const QString &toolTip);

} // namespace varnelle::test
