/*
 * Checks how reported version numbers become named releases, how the locale answers questions
 * about regions, and how the window colour of the palette decides between light and dark. The
 * tests share one MacOSVersion singleton, and locale and palette are state that lasts beyond a
 * test, so each test that changes them puts them back. Dark mode listeners cannot be taken back
 * and stay registered. Palette changes may reach listeners only through the event loop, so the
 * tests spin it while they wait.
 */
#include "shell/system/MacOSVersion.h"

#include "support/QtTestHelpers.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QPalette>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace varnelle;
using varnelle::test::spinUntil;

namespace {
// Starts from the application's current palette, so the window colour is the only thing that
// differs.
QPalette paletteWithWindow(const QColor &window)
{
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, window);
    return palette;
}

// Puts the application's palette back after a test that changes it.
class PaletteScope {
public:
    PaletteScope() : m_saved(QApplication::palette()) {}
    ~PaletteScope() { QApplication::setPalette(m_saved); }

private:
    QPalette m_saved;
};
} // namespace

TEST(MacOSVersionType, FromReportedVersions)
{
    struct Row {
        int major, minor;
        MacOSVersionType expected;
    };
    // 10.8 and 10.16 have no release of their own here and count as catalina. Other major numbers
    // without a name become the unknown later version, even a low one such as 6.
    const Row rows[] = {
        {10, 8, MacOSVersionType::catalina},  {10, 9, MacOSVersionType::mavericks}, {10, 12, MacOSVersionType::sierra},
        {10, 14, MacOSVersionType::mojave},   {10, 15, MacOSVersionType::catalina}, {10, 16, MacOSVersionType::catalina},
        {11, 2, MacOSVersionType::bigSur},    {13, 0, MacOSVersionType::ventura},   {14, 4, MacOSVersionType::sonoma},
        {15, 1, MacOSVersionType::sequoia},   {16, 0, MacOSVersionType::tahoe},
        {17, 0, MacOSVersionType::asYetUnknownLaterVersion}, {26, 0, MacOSVersionType::asYetUnknownLaterVersion},
        {6, 1, MacOSVersionType::asYetUnknownLaterVersion},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << row.major << "." << row.minor);
        EXPECT_EQ(macOSVersionType(row.major, row.minor, 0), row.expected);
    }
    // The raw values run from 9 for mavericks to 22 for the unknown later version; the neighbours
    // on both sides, 8 and 23, must give nothing.
    EXPECT_FALSE(macOSVersionTypeFromRawValue(8));
    EXPECT_EQ(macOSVersionTypeFromRawValue(9), MacOSVersionType::mavericks);
    EXPECT_EQ(macOSVersionTypeFromRawValue(22), MacOSVersionType::asYetUnknownLaterVersion);
    EXPECT_FALSE(macOSVersionTypeFromRawValue(23));
}

TEST(MacOSVersion, LinuxIsAnUnknownLaterSystem)
{
    EXPECT_FALSE(MacOSVersion::isMacOS());
    EXPECT_EQ(MacOSVersion::singleton().currentVersion(), MacOSVersionType::asYetUnknownLaterVersion);
    struct Row {
        MacOSVersionType release;
        bool laterOrEqual, exactly, earlier;
    };
    // The current version here is the unknown later one, which ranks above the named releases. So
    // it is later than or equal to each row, equal only to itself and earlier than none.
    const Row rows[] = {
        {MacOSVersionType::ventura, true, false, false},
        {MacOSVersionType::sequoia, true, false, false},
        {MacOSVersionType::tahoe, true, false, false},
        {MacOSVersionType::asYetUnknownLaterVersion, true, true, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(int(row.release));
        EXPECT_EQ(MacOSVersion::isLaterOrEqualThan(row.release), row.laterOrEqual);
        EXPECT_EQ(MacOSVersion::isVersion(row.release), row.exactly);
        EXPECT_EQ(MacOSVersion::isEarlierThan(row.release), row.earlier);
    }
}

TEST(MacOSVersion, RegionPredicates)
{
    // The locale belongs to the singleton and would carry over into other tests, so it is kept
    // here and set again at the end.
    const QLocale saved = MacOSVersion::locale();
    struct Row {
        const char *locale;
        bool german, uk, eu, us, canada, oceania, northAmerica, others;
    };
    // The territory decides, not the language: fr_CH counts as German-speaking world, and fr_CA as
    // Canada and North America. The "C" locale names no territory, so it belongs to no region, not
    // even to the other countries.
    const Row rows[] = {
        {"pl_PL", false, false, false, false, false, false, false, false},
        {"de_AT", true, false, false, false, false, false, false, false},
        {"de_DE", true, false, true, false, false, false, false, false},
        {"fr_CH", true, false, false, false, false, false, false, false},
        {"en_GB", false, true, false, false, false, false, false, false},
        {"en_US", false, false, false, true, false, false, true, false},
        {"fr_CA", false, false, false, false, true, false, true, false},
        {"en_AU", false, false, false, false, false, true, false, false},
        {"ja_JP", false, false, false, false, false, false, false, true},
        {"ar_PS", false, false, false, false, false, false, false, true},
        {"nb_NO", false, false, true, false, false, false, false, false},
        {"C", false, false, false, false, false, false, false, false},
    };
    MacOSVersion &version = MacOSVersion::singleton();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.locale);
        MacOSVersion::changeLocaleForTesting(QLocale(QString::fromUtf8(row.locale)));
        EXPECT_EQ(version.inGermanSpeakingWorld(), row.german);
        EXPECT_EQ(version.inUK(), row.uk);
        EXPECT_EQ(version.inEuropeanUnion(), row.eu);
        EXPECT_EQ(version.inUS(), row.us);
        // The static form must agree with the member function for the same locale.
        EXPECT_EQ(MacOSVersion::isInUS(), row.us);
        EXPECT_EQ(version.inCanada(), row.canada);
        EXPECT_EQ(version.inOceania(), row.oceania);
        EXPECT_EQ(version.inNorthAmerica(), row.northAmerica);
        EXPECT_EQ(version.inAllOtherCountries(), row.others);
        EXPECT_FALSE(version.inEurope());
    }
    MacOSVersion::changeLocaleForTesting(saved);
}

TEST(MacOSVersion, DarkModeFollowsThePalette)
{
    // Restores the palette on any way out, including an early return from a failed ASSERT.
    PaletteScope restore;
    MacOSVersion &version = MacOSVersion::singleton();
    // Sets a light window colour, so that the starting point does not depend on the desktop's
    // theme.
    QApplication::setPalette(paletteWithWindow(QColor(240, 240, 240)));
    // Lets notices still queued from this change go out before the listeners are added; one
    // arriving later could reach the cold listener, which must still be empty below.
    QCoreApplication::processEvents();
    EXPECT_FALSE(version.isDarkMode());

    // The listeners outlive the test (none is ever removed), so they own what they record.
    auto hot = std::make_shared<std::vector<bool>>();
    auto cold = std::make_shared<std::vector<bool>>();
    auto twice = std::make_shared<std::vector<bool>>();
    version.addDarkModeListenerHot([hot](bool dark) { hot->push_back(dark); });
    version.addDarkModeListenerCold([cold](bool dark) { cold->push_back(dark); });
    auto both = [twice](bool dark) { twice->push_back(dark); };
    version.addDarkModeListenerCold(both);
    version.addDarkModeListenerCold(both);
    EXPECT_EQ(*hot, std::vector<bool>{false}) << "a hot listener hears the current appearance at once";
    EXPECT_TRUE(cold->empty());

    QApplication::setPalette(paletteWithWindow(QColor(30, 30, 30)));
    // The question is answered from the palette right away, while the listeners may hear of the
    // change only once events are processed, hence the waiting below.
    EXPECT_TRUE(version.isDarkMode());
    ASSERT_TRUE(spinUntil([&] { return !cold->empty(); }));
    EXPECT_EQ(cold->back(), true);
    EXPECT_EQ(hot->back(), true);
    // Only an even count is asked for, so the test does not depend on how many times one change of
    // palette is reported.
    ASSERT_TRUE(spinUntil([&] { return twice->size() >= 2; }));
    EXPECT_EQ(twice->size() % 2, 0u) << "a listener registered twice is called twice per change";

    // Asked from another thread, the answer is still computed on the main thread.
    bool fromWorker = false;
    // The flag is atomic because both threads use it while the worker runs. The plain bool beside
    // it is read only after the join.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        fromWorker = version.isDarkMode();
        done = true;
    });
    // The main thread has to keep processing events here, since the worker's question is answered
    // on it. Joining at once would leave each thread waiting for the other.
    spinUntil([&] { return done.load(); });
    worker.join();
    EXPECT_TRUE(fromWorker);
}

TEST(MacOSVersion, MadeBeforeTheApplicationStillFollowsTheAppearance)
{
    QByteArray out;
    QByteArray err;
    // Needs a process of its own, because this one already has its application object. The probe
    // registers a listener, then makes the application and darkens the palette; it exits with 0
    // only if the listener heard of it and was last told dark.
    const int status = varnelle::test::runProgram(QString::fromUtf8(APPEARANCE_BEFORE_APPLICATION), {}, &out, &err, 60000);
    EXPECT_EQ(status, 0) << out.toStdString() << err.toStdString();
    EXPECT_TRUE(out.contains("dark 1")) << out.toStdString();
}
