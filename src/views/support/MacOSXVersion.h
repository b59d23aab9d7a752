#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QAction;
class QDateTime;

namespace varnelle {

// Release-family checks of the older views. The index counts releases of the 10.x line from 10.4
// (index 0) to 10.14 (index 10); a release after the 10.x line counts as later than all of them, and
// a system that is not macOS (Linux reports no macOS version) gets the neutral index 6.
class MacOSXVersion {
public:
    static constexpr int laterThanEveryKnownRelease = 11;
    static constexpr int unknownRelease = 6;

    // The index for a reported version (major, minor).
    static int releaseIndexFor(int major, int minor);
    // The running system's index, worked out once (writes "OS X Version: %d.%d.%d" to standard output).
    static int releaseIndex();

    static bool isTiger() { return releaseIndex() == 0; }
    static bool isLeopard() { return releaseIndex() == 1; }
    static bool isLeopardOrLater() { return releaseIndex() != 0; }
    static bool isSnowLeopard() { return releaseIndex() == 2; }
    static bool isSnowLeopardOrLater() { return releaseIndex() > 1; }
    static bool isLion() { return releaseIndex() == 3; }
    static bool isLionOrLater() { return releaseIndex() > 2; }
    static bool isMountainLion() { return releaseIndex() == 4; }
    static bool isMountainLionOrLater() { return releaseIndex() > 3; }
    static bool isYosemite() { return releaseIndex() == 6; }
    static bool isYosemiteOrLater() { return releaseIndex() > 5; }
    static bool isMojaveOrLater() { return releaseIndex() > 9; }
    // Whether the main window shows the dark appearance (false without a main window).
    static bool isInDarkMode();
};

// Replaces the old product name with the current one in menu titles and in texts shown through it.
class ApplicationNameSubstitutionManager {
public:
    static ApplicationNameSubstitutionManager &sharedInstance();
    // Every "Varnelle 4" becomes "Varnelle 7".
    static QString substitute(const QString &text);
    void substituteApplicationNameInMenuItem(QAction *item) const;
};

// The formatter form of the same substitution, for text fields.
class ApplicationNameSubstitutionStringFormatter {
public:
    static std::optional<QString> stringForObjectValue(const std::optional<QString> &value);
    static QString getObjectValue(const QString &string) { return string; }
};

// Dates as text by two pattern lists (index 0 means "none" in both).
class DateFormatter {
public:
    static DateFormatter &instance();
    QString formatDate(const QDateTime &date, int dateIndex, int timeIndex, bool uppercase = false) const;
    const QStringList &timePatternsArray() const { return m_timePatterns; }
    const QStringList &datePatternsArray() const { return m_datePatterns; }

private:
    DateFormatter();
    QStringList m_timePatterns;
    QStringList m_datePatterns;
};

class DebugUtilities {
public:
    // Logs the first component of the path that does not exist, then a line holding one space.
    static void identifyIncorrectPathComponent(const QString &path);
    // Shows the message in an alert titled "Debug Log" with one "OK" button.
    static void log(const QString &message);
};

} // namespace varnelle
