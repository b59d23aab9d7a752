/*
 * Gathers small helpers for the views: a release index for the running system, a product-name
 * replacement, date formatting by patterns from resource files, and debugging aids. The release
 * index and the two shared instances are function-local statics, made at first use and then kept.
 * Making the date formatter reads both pattern lists, and a list that is missing or is no property
 * list ends the program there.
 */
#include "views/support/MacOSXVersion.h"

#include "core/MainControllerInterface.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/defaults/PropertyList.h"
#include "shell/controls/AlertPresenter.h"
#include "shell/system/MacOSVersion.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QWidget>

#include <cstdio>

namespace varnelle {

int MacOSXVersion::releaseIndexFor(int major, int minor)
{
    // Minor 4 gives 0 and minor 14 gives 10; 10.15 gives 11 and 10.3 gives 6.
    if (major == 10)
        return minor >= 4 && minor <= 14 ? minor - 4 : (minor > 14 ? laterThanEveryKnownRelease : unknownRelease);
    // Releases after the 10.x line (11, 12, ..., 26) are later than every release the checks name.
    return major > 10 ? laterThanEveryKnownRelease : unknownRelease;
}

int MacOSXVersion::releaseIndex()
{
    // The lambda runs once, so the version line is printed on the first call only. Major 0 leads
    // to index 6, with which isYosemiteOrLater() is true and isMojaveOrLater() false.
    static const int index = [] {
        // Linux is not macOS: no macOS version is reported.
        const int major = 0, minor = 0, patch = 0;
        std::printf("OS X Version: %d.%d.%d\n", major, minor, patch);
        std::fflush(stdout);
        return releaseIndexFor(major, minor);
    }();
    return index;
}

// Hidden main windows count too, since only the class of each top-level widget is tested.
bool MacOSXVersion::isInDarkMode()
{
    // Without a main window there is no appearance to show; with one, the application's appearance
    // decides, by the one rule MacOSVersion keeps.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->inherits("QMainWindow"))
            return MacOSVersion::singleton().isDarkMode();
    return false;
}

ApplicationNameSubstitutionManager &ApplicationNameSubstitutionManager::sharedInstance()
{
    static ApplicationNameSubstitutionManager instance;
    return instance;
}

QString ApplicationNameSubstitutionManager::substitute(const QString &text)
{
    QString result = text;
    result.replace(QStringLiteral("Varnelle 4"), QStringLiteral("Varnelle 7"));
    return result;
}

void ApplicationNameSubstitutionManager::substituteApplicationNameInMenuItem(QAction *item) const
{
    if (item)
        item->setText(substitute(item->text()));
}

std::optional<QString> ApplicationNameSubstitutionStringFormatter::stringForObjectValue(const std::optional<QString> &value)
{
    // Nothing stays nothing, so a caller can still tell an absent value from an empty text.
    if (!value)
        return std::nullopt;
    return ApplicationNameSubstitutionManager::substitute(*value);
}

namespace {
QStringList readPatterns(const QString &name)
{
    QFile file(resourcePath(QStringLiteral("plists/") + name + QStringLiteral(".plist")));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("the resource plists/%s.plist is missing", qPrintable(name));
    const std::optional<QVariant> list = propertyListFromData(file.readAll());
    if (!list)
        qFatal("the resource plists/%s.plist is not a property list", qPrintable(name));
    // A property list that does not convert to strings gives an empty list here rather than ending
    // the program.
    return list->toStringList();
}
} // namespace

DateFormatter &DateFormatter::instance()
{
    static DateFormatter formatter;
    return formatter;
}

DateFormatter::DateFormatter() : m_timePatterns(readPatterns(QStringLiteral("timePatterns"))),
                                 m_datePatterns(readPatterns(QStringLiteral("datePatterns")))
{
}

QString DateFormatter::formatDate(const QDateTime &date, int dateIndex, int timeIndex, bool uppercase) const
{
    // The locale is fixed, so the names of days and months stay English whatever the system's
    // language.
    const QLocale english(QStringLiteral("en_US"));
    // value() answers an empty string for an index outside the list, so the indexes need no range
    // check first.
    const QString datePattern = m_datePatterns.value(dateIndex);
    QString time = english.toString(date, m_timePatterns.value(timeIndex));
    // Only the time is lowered, "3:05 PM" to "3:05 pm" for instance; the day keeps its capitals.
    if (!uppercase)
        time = time.toLower();
    // Index 0 drops its part: (0, 0) gives an empty text, (0, 2) the time alone, (2, 0) the day
    // alone, and (2, 2) both with a space between.
    if (dateIndex == 0 && timeIndex == 0)
        return QString();
    if (dateIndex == 0)
        return time;
    const QString day = english.toString(date, datePattern);
    if (timeIndex == 0)
        return day;
    return day + QLatin1Char(' ') + time;
}

void DebugUtilities::identifyIncorrectPathComponent(const QString &path)
{
    QString built;
    const QStringList parts = path.split(QLatin1Char('/'));
    for (int i = 0; i < parts.size(); ++i) {
        // "/a//b" splits into "", "a", "", "b": the leading empty part stands for the root, and
        // later empty parts, from doubled or trailing slashes, are skipped.
        if (i == 0 && parts[i].isEmpty()) {
            built = QStringLiteral("/");
            continue;
        }
        if (parts[i].isEmpty())
            continue;
        built = built.isEmpty() || built.endsWith(QLatin1Char('/')) ? built + parts[i] : built + QLatin1Char('/') + parts[i];
        // Prefixes are tried from the shortest on, so the first one absent is the component to
        // blame and the search can stop.
        if (!QFileInfo::exists(built)) {
            ov_log("*****************************************************");
            ov_log("Checking path: %s", qUtf8Printable(path));
            ov_log("ERROR on last path component: %s", qUtf8Printable(built));
            break;
        }
    }
    ov_log(" ");
}

void DebugUtilities::log(const QString &message)
{
    AlertPresenter::Alert alert;
    alert.title = QCoreApplication::translate("App", "Debug Log");
    alert.text = message;
    alert.buttons = {QCoreApplication::translate("App", "OK")};
    AlertPresenter::current().show(alert, nullptr);
}

} // namespace varnelle
