/*
 * Answers which macOS release is running, whether the application looks dark, and which region the
 * user's locale names. Release and locale are read when the singleton is made, and the release
 * comparisons and region predicates work on these stored values. The singleton also filters the
 * application's events: a palette change schedules a delayed notice, which reads the appearance
 * and hands it to the stored listeners. It can be made before or after the application object, and
 * each case attaches the filter in its own way.
 */
#include "shell/system/MacOSVersion.h"

#include "platform/queues/Queues.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QOperatingSystemVersion>
#include <QPalette>

#include <initializer_list>

namespace varnelle {

std::optional<MacOSVersionType> macOSVersionTypeFromRawValue(std::uint32_t rawValue)
{
    // The bounds are the first and last enumerators, so the cast yields a named release: 8 and 23
    // give nullopt. An enumerator added past 22 needs a new bound.
    if (rawValue < 9 || rawValue > 22)
        return std::nullopt;
    return static_cast<MacOSVersionType>(rawValue);
}

MacOSVersionType macOSVersionType(int major, int minor, int)
{
    if (major == 10) {
        // For 10.9 to 10.14 the enumerator's value equals the minor number, so 10.13 becomes
        // highSierra (13); other minors of 10 yield catalina.
        if (minor >= 9 && minor <= 14)
            return static_cast<MacOSVersionType>(minor);
        return MacOSVersionType::catalina;
    }
    switch (major) {
    case 11:
        return MacOSVersionType::bigSur;
    case 12:
        return MacOSVersionType::monterey;
    case 13:
        return MacOSVersionType::ventura;
    case 14:
        return MacOSVersionType::sonoma;
    case 15:
        return MacOSVersionType::sequoia;
    case 16:
        return MacOSVersionType::tahoe;
    default:
        return MacOSVersionType::asYetUnknownLaterVersion;
    }
}

namespace {
MacOSVersionType runningRelease()
{
    const QOperatingSystemVersion os = QOperatingSystemVersion::current();
    if (os.type() != QOperatingSystemVersion::MacOS)
        return MacOSVersionType::asYetUnknownLaterVersion; // not macOS: a system the table does not know
    return macOSVersionType(os.majorVersion(), os.minorVersion(), os.microVersion());
}

bool regionIn(const QString &code, std::initializer_list<const char *> codes)
{
    // A locale without a region gives an empty code, which matches no list.
    if (code.isEmpty())
        return false;
    for (const char *c : codes)
        if (code == QLatin1String(c))
            return true;
    return false;
}
} // namespace

MacOSVersion &MacOSVersion::singleton()
{
    // Allocated and never deleted, so the `this` captured by queued calls stays valid.
    static MacOSVersion *instance = new MacOSVersion;
    return *instance;
}

MacOSVersion::MacOSVersion() : m_currentVersion(runningRelease()), m_internalCurrentLocale(QLocale::system())
{
    // Appearance changes arrive as palette changes of the application, on the main thread.
    if (QCoreApplication *app = QCoreApplication::instance()) {
        if (isMainThread()) {
            app->installEventFilter(this);
        } else {
            // Qt does not install an event filter that lives in another thread than the watched
            // object, so the move must come before the installation, which is queued to the main
            // thread.
            moveToThread(app->thread());
            runOnMainThreadAsync([this, app] { app->installEventFilter(this); });
        }
        return;
    }
    // Made before the application: watch it from its creation on. Without a thread until then, so
    // that the application's thread can take the object whichever thread made it.
    moveToThread(nullptr);
    qAddPreRoutine(&MacOSVersion::watchNewApplication);
}

void MacOSVersion::watchNewApplication()
{
    // Runs inside the constructor of every application object, on its thread.
    QCoreApplication *app = QCoreApplication::instance();
    MacOSVersion &self = singleton();
    if (self.thread() != app->thread())
        self.moveToThread(app->thread());
    app->installEventFilter(&self);
}

bool MacOSVersion::isMacOS()
{
    return QOperatingSystemVersion::current().type() == QOperatingSystemVersion::MacOS;
}

QLocale MacOSVersion::locale()
{
    return singleton().m_internalCurrentLocale;
}

void MacOSVersion::changeLocaleForTesting(const QLocale &testingLocale)
{
    // Stays in force for all region predicates until it is set again.
    singleton().m_internalCurrentLocale = testingLocale;
}

bool MacOSVersion::isDarkMode() const
{
    bool dark = false;
    // The lambda writes to a local variable by reference, so this call must not return before the
    // lambda has run.
    runOnMainThreadSync([&dark] {
        const QColor window = QGuiApplication::palette().color(QPalette::Window);
        // Lightness runs from 0 to 255 and the limit is its middle: a grey of 30 is dark, one of
        // 236 is light.
        dark = window.lightness() < 128;
    });
    return dark;
}

bool MacOSVersion::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
        internalDarkModeHasChanged();
    // The base class returns false, so the event goes on to its normal handling.
    return QObject::eventFilter(watched, event);
}

void MacOSVersion::internalDarkModeHasChanged()
{
    // The appearance is read after the delay, so listeners get the state of that moment, not of
    // the event. Two changes within 500 ms still give two notices.
    runOnMainThreadAfter(500, [this] {
        const bool dark = isDarkMode();
        // Listeners may add listeners; those wait for the next change.
        const auto listeners = m_darkModeChangeListeners;
        // Empty listeners can be stored, and calling an empty std::function throws.
        for (const auto &entry : listeners)
            if (entry->reference)
                entry->reference(dark);
    });
}

void MacOSVersion::addDarkModeListenerCold(DarkModeListener listener)
{
    // The entry owns the listener and the class offers no removal, so whatever the listener refers
    // to must stay valid until the process ends.
    m_darkModeChangeListeners.push_back(std::make_shared<WeakDarkModeListenerFuncReference>(WeakDarkModeListenerFuncReference{std::move(listener)}));
}

void MacOSVersion::addDarkModeListenerHot(DarkModeListener listener)
{
    // Must come before the move below, which hands the listener over to the list.
    if (listener)
        listener(isDarkMode());
    addDarkModeListenerCold(std::move(listener));
}

bool MacOSVersion::isLaterOrEqualThan(MacOSVersionType release)
{
    // Off macOS the stored value is the highest enumerator, so this is true for every release;
    // callers that mean macOS alone must also ask isMacOS().
    return singleton().m_currentVersion >= release;
}

bool MacOSVersion::isVersion(MacOSVersionType release)
{
    return singleton().m_currentVersion == release;
}

bool MacOSVersion::isEarlierThan(MacOSVersionType release)
{
    return singleton().m_currentVersion < release;
}

QString MacOSVersion::regionCode() const
{
    if (m_internalCurrentLocale.territory() == QLocale::AnyTerritory)
        return {};
    return QLocale::territoryToCode(m_internalCurrentLocale.territory());
}

bool MacOSVersion::isInUS()
{
    return singleton().inUS();
}

bool MacOSVersion::inGermanSpeakingWorld() const
{
    // DE also stands in the list of inEuropeanUnion(), so both predicates are true for it.
    return regionIn(regionCode(), {"DE", "AT", "CH"});
}

bool MacOSVersion::inUK() const
{
    return regionIn(regionCode(), {"IO", "KY", "FK", "TT", "BS", "GG", "JE", "GB"});
}

bool MacOSVersion::inEuropeanUnion() const
{
    return regionIn(regionCode(), {"DE", "AX", "AL", "AD", "FR", "HU", "LV", "RU", "SI", "UA", "SE", "ES", "IS", "GE", "BE",
                                   "DK", "LT", "IT", "IM", "SM", "BA", "RO", "SK", "BY", "RS", "PT", "BG", "IE", "MC", "NO",
                                   "HR", "CY", "CZ", "LU", "ME", "NL", "MD", "MT", "EE", "FI", "GI", "GR", "MK", "VA", "GL"});
}

bool MacOSVersion::inUS() const
{
    return regionCode() == QLatin1String("US");
}

bool MacOSVersion::inCanada() const
{
    return regionCode() == QLatin1String("CA");
}

bool MacOSVersion::inOceania() const
{
    return regionIn(regionCode(), {"NZ", "AU"});
}

bool MacOSVersion::inNorthAmerica() const
{
    return inUS() || inCanada();
}

bool MacOSVersion::inAllOtherCountries() const
{
    // A written-out list, not the negation of the others: a code found in no list makes every
    // region predicate false.
    return regionIn(regionCode(),
                    {"PS", "SY", "BH", "EG", "IR", "IQ", "IL", "JO", "KW", "LB", "LY", "OM", "QA", "SA", "SS", "SD", "AE", "AW",
                     "GY", "NI", "PA", "PY", "PE", "DZ", "AR", "BB", "BZ", "BO", "BR", "CL", "CO", "CR", "CU", "DM", "DO", "EC",
                     "SV", "GD", "GP", "GT", "HT", "HN", "JM", "MQ", "MX", "MS", "PR", "VC", "SL", "TC", "UY", "VE", "AG", "AS",
                     "BT", "BN", "CX", "CC", "KM", "GU", "HM", "YT", "NP", "SG", "LK", "TW", "TH", "VN", "PH", "BD", "KH", "CN",
                     "HK", "IN", "ID", "JP", "KP", "KR", "KG", "LA", "LI", "MO", "MY", "MV", "MH", "BJ", "BQ", "BV", "BF", "BI",
                     "CK", "CW", "DJ", "FO", "FJ", "GF", "PF", "TF", "GN", "GW", "KI", "LS", "MR", "MU", "FM", "MN", "NR", "NC",
                     "NU", "MA", "MZ", "MM", "NA", "NF", "MP", "NE", "NG", "PW", "PG", "PN", "RE", "BL", "SH", "KN", "LC", "MF",
                     "RW", "PM", "WS", "ST", "SC", "SX", "SB", "GS", "SR", "SN", "SJ", "SZ", "TJ", "SO", "ZA", "TL", "TG", "TK",
                     "TO", "TZ", "TV", "VU", "VG", "VI", "WF", "TN", "AZ", "TM", "CV", "UG", "KZ", "PK", "TR", "UZ", "EH", "YE",
                     "ZM", "ZW", "AF", "AO", "AI", "BW", "CM", "CF", "TD", "CG", "CD", "CI", "GQ", "ER", "ET", "GA", "GM", "GH",
                     "KE", "LR", "MG", "MW", "ML"});
}

} // namespace varnelle
