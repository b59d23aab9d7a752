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

namespace varnelle::test {

namespace {
const char *const recordedSchemes[] = {"https", "http", "mailto"};
}

UrlRecorder::UrlRecorder()
{
    for (const char *scheme : recordedSchemes)
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "openUrl");
}

UrlRecorder::~UrlRecorder()
{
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
    for (QAction *action : menu->actions())
        result << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return result;
}

QPalette darkPalette(const QPalette &light)
{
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
    if (!Qt::mightBeRichText(toolTip))
        return toolTip;
    QTextDocument document;
    document.setHtml(toolTip);
    return document.toPlainText();
}

} // namespace varnelle::test
