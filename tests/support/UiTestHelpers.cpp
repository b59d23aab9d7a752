/*
 * Lets tests of windows check what a user would see or open: links handed to the desktop, menu and
 * tool tip texts, and the contrast of colours. A UrlRecorder takes over the link schemes for as
 * long as it lives. The contrast helpers build on each other, from one colour's luminance to the
 * ratio of two and the highest ratio in a picture.
 */
#include "support/UiTestHelpers.h"

#include "platform/BuildSettings.h"

#include <QDesktopServices>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QPalette>
#include <QPixmap>
#include <QTextDocument>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace varnelle::test {

namespace {
const char *const recordedSchemes[] = {"https", "http", "mailto"};
}

UrlRecorder::UrlRecorder()
{
    // Qt calls the handler by its name, so openUrl has to stay a slot of that name.
    for (const char *scheme : recordedSchemes)
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "openUrl");
}

UrlRecorder::~UrlRecorder()
{
    // Qt must not keep a handler that points to a destroyed object.
    for (const char *scheme : recordedSchemes)
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

void UrlRecorder::openUrl(const QUrl &url)
{
    opened << url;
}

QStringList menuTitles(const QMenu *menu)
{
    QStringList result;
    // Submenus appear by their own title only, and texts keep their "&" shortcut marks.
    for (QAction *action : menu->actions())
        result << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return result;
}

QPalette darkPalette(const QPalette &light)
{
    // Roles not set below keep their light colours.
    QPalette dark = light;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QColor text = group == QPalette::Disabled ? QColor(120, 120, 120) : QColor(230, 230, 230);
        dark.setColor(group, QPalette::Window, QColor(45, 45, 45));
        dark.setColor(group, QPalette::WindowText, text);
        dark.setColor(group, QPalette::Base, QColor(30, 30, 30));
        dark.setColor(group, QPalette::Text, text);
        dark.setColor(group, QPalette::Button, QColor(55, 55, 55));
        dark.setColor(group, QPalette::ButtonText, text);
    }
    return dark;
}

namespace {
double relativeLuminance(const QColor &colour)
{
    // Undoes the sRGB curve, because luminance is a weighted sum of linear light; black gives 0
    // and white 1.
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}
} // namespace

double contrastRatio(const QColor &a, const QColor &b)
{
    const double first = relativeLuminance(a);
    const double second = relativeLuminance(b);
    // The lighter colour goes on top, so the order of arguments does not matter. Black and white
    // give 1.05 / 0.05 = 21.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

double strongestContrast(const QImage &picture, const QColor &background)
{
    const QImage opaque = picture.convertToFormat(QImage::Format_RGB32);
    // 1 is the lowest possible ratio, and also the answer for an empty picture.
    double strongest = 1;
    for (int y = 0; y < opaque.height(); ++y)
        for (int x = 0; x < opaque.width(); ++x)
            strongest = std::max(strongest, contrastRatio(QColor(opaque.pixel(x, y)), background));
    return strongest;
}

QString screenshotFolder()
{
    const QString folder = QString::fromUtf8(build::buildDir) + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    return folder;
}

bool saveScreenshot(QWidget *widget, const QString &name)
{
    return widget->grab().toImage().save(screenshotFolder() + QLatin1Char('/') + name + QStringLiteral(".png"));
}

QString toolTipAsShown(const QString &toolTip)
{
    // Plain text is returned untouched, as reading it as HTML would collapse its line breaks and
    // spaces.
    if (!Qt::mightBeRichText(toolTip))
        return toolTip;
    QTextDocument document;
    document.setHtml(toolTip);
    return document.toPlainText();
}

} // namespace varnelle::test
