#pragma once

#include <QLocale>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace varnelle {

// macOS releases in release order. A system that is not one of them (Linux among others) counts as
// asYetUnknownLaterVersion.
enum class MacOSVersionType : std::uint32_t {
    mavericks = 9,
    yosemite = 10,
    elCapitan = 11,
    sierra = 12,
    highSierra = 13,
    mojave = 14,
    catalina = 15,
    bigSur = 16,
    monterey = 17,
    ventura = 18,
    sonoma = 19,
    sequoia = 20,
    tahoe = 21,
    asYetUnknownLaterVersion = 22,
};

std::optional<MacOSVersionType> macOSVersionTypeFromRawValue(std::uint32_t rawValue);
// The release of a reported macOS version number.
MacOSVersionType macOSVersionType(int major, int minor, int patch);

// The running system's release, the application's light or dark appearance, and the user's region.
// One per process, made on first use.
class MacOSVersion : public QObject {
    Q_OBJECT
public:
    using DarkModeListener = std::function<void(bool dark)>;
    struct WeakDarkModeListenerFuncReference {
        DarkModeListener reference;
    };

    static MacOSVersion &singleton();

    MacOSVersionType currentVersion() const { return m_currentVersion; }
    // Whether this process runs on macOS at all. Notices about a macOS release are only for macOS.
    static bool isMacOS();

    static QLocale locale();
    static void changeLocaleForTesting(const QLocale &testingLocale);

    // Dark when the palette's window colour is dark. Evaluated on the main thread; other threads wait.
    virtual bool isDarkMode() const;
    // Calls every listener, on the main thread half a second after an appearance change.
    virtual void internalDarkModeHasChanged();
    // First called at the next change.
    virtual void addDarkModeListenerCold(DarkModeListener listener);
    // Called at once with the current appearance, then at every change.
    virtual void addDarkModeListenerHot(DarkModeListener listener);

    static bool isLaterOrEqualThan(MacOSVersionType release);
    static bool isVersion(MacOSVersionType release);
    static bool isEarlierThan(MacOSVersionType release);

    // Region predicates on the stored locale's region; all false without a region.
    static bool isInUS();
    virtual bool inEurope() const { return false; }
    virtual bool inGermanSpeakingWorld() const;
    virtual bool inUK() const;
    virtual bool inEuropeanUnion() const;
    virtual bool inUS() const;
    virtual bool inCanada() const;
    virtual bool inOceania() const;
    virtual bool inNorthAmerica() const;
    virtual bool inAllOtherCountries() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    MacOSVersion();
    static void watchNewApplication();
    QString regionCode() const;

    const MacOSVersionType m_currentVersion;
    QLocale m_internalCurrentLocale;
    std::vector<std::shared_ptr<WeakDarkModeListenerFuncReference>> m_darkModeChangeListeners;
};

} // namespace varnelle
