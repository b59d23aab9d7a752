/*
 * Checks the drawn icons and the rule that fits them into a rectangle, then the small helpers
 * around the views: version and dark mode queries, name and date texts, debug output, value
 * transformers and the fitting of window frames. Most tests run a table of inputs through one
 * function and compare exact results. Some work on state that the whole process shares, such as
 * the application palette, the logger switch and the transformer registry, so the order of the
 * steps inside them matters.
 */
#include "platform/Log.h"
#include "shell/system/MacOSVersion.h"
#include "views/style/VRNAVersion6StyleKit.h"
#include "views/support/MacOSXVersion.h"
#include "views/support/ScreenFit.h"
#include "views/support/ValueTransformers.h"

#include "support/QtTestHelpers.h"
#include "support/ScriptedAlerts.h"
#include "support/TestSupport.h"
#include "support/UiTestHelpers.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <limits>

using namespace varnelle;
using namespace varnelle::test;

TEST(StyleKit, ResizingRule)
{
    using B = VRNAVersion6StyleKitResizingBehavior;
    const QRectF icon(0, 0, 13, 12);
    // The target is 2 times the icon's width (26 / 13) and 4 times its height (48 / 12). Fitting
    // uses 2 and gives 26 by 24, centred at y = (48 - 24) / 2 = 12. Filling uses 4 and gives 52 by
    // 48, at x = (26 - 52) / 2 = -13, so it reaches beyond the target on both sides. Centring
    // keeps 13 by 12 and places it at 6.5 and 18.
    const struct Row {
        const char *name;
        B behavior;
        QRectF target;
        QRectF expected;
    } rows[] = {
        {"fit scales by the smaller factor and centres", B::aspectFit, QRectF(0, 0, 26, 48), QRectF(0, 12, 26, 24)},
        {"fill scales by the larger factor", B::aspectFill, QRectF(0, 0, 26, 48), QRectF(-13, 0, 52, 48)},
        {"stretch scales each axis", B::stretch, QRectF(0, 0, 26, 48), QRectF(0, 0, 26, 48)},
        {"centre keeps the design size", B::center, QRectF(0, 0, 26, 48), QRectF(6.5, 18, 13, 12)},
        {"own rectangle: unchanged", B::aspectFill, icon, icon},
        {"zero rectangle: unchanged", B::stretch, QRectF(), icon},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(VRNAVersion6StyleKitResizingBehaviorApply(row.behavior, icon, row.target), row.expected);
    }
}

TEST(StyleKit, ImagesAndColours)
{
    // Compares addresses: the icon is kept and handed out by reference, so two calls give the very
    // same object.
    EXPECT_EQ(&VRNAVersion6StyleKit::imageOfOKImage(), &VRNAVersion6StyleKit::imageOfOKImage()) << "made once";
    EXPECT_NE(&VRNAVersion6StyleKit::imageOfOKImage(), &VRNAVersion6StyleKit::imageOfNotOKImage());
    EXPECT_EQ(VRNAVersion6StyleKit::imageOfFileIcon().deviceIndependentSize(), QSizeF(13, 12));
    EXPECT_EQ(VRNAVersion6StyleKit::imageOfOKImage().deviceIndependentSize(), QSizeF(14, 14));
    // The OK mark is green at its centre, the error mark red: icons are drawn, not blank.
    const QImage ok = VRNAVersion6StyleKit::imageOfOKImage();
    // pixelColor counts device pixels, so the sample point is a share of the image's size and
    // stays in the same spot of the icon at any scale.
    const QColor okCentre = ok.pixelColor(ok.width() / 4, ok.height() / 4);
    EXPECT_GT(okCentre.green(), okCentre.red());
    const QImage error = VRNAVersion6StyleKit::imageOfError();
    const QColor errorEdge = error.pixelColor(error.width() / 2, error.height() / 8 + 2);
    EXPECT_GT(errorEdge.red(), errorEdge.green());

    const QImage a = VRNAVersion6StyleKit::imageOfAddSymbolWithButtonSymbol(Qt::black);
    const QImage b = VRNAVersion6StyleKit::imageOfAddSymbolWithButtonSymbol(Qt::black);
    // Copies of one cached image would share their pixel data. Both images are alive here, so
    // different addresses mean two separate drawings.
    EXPECT_NE(a.constBits(), b.constBits()) << "symbols are made anew";
    // The size is in points. The samples that follow are in pixels, and pixel (20, 20) is the
    // centre because the symbol is drawn with two pixels to a point.
    EXPECT_EQ(a.deviceIndependentSize(), QSizeF(20, 20));
    // The plus sign: its centre is filled, a corner is not.
    EXPECT_EQ(a.pixelColor(20, 20).alpha(), 255);
    EXPECT_EQ(a.pixelColor(2, 2).alpha(), 0);

    EXPECT_EQ(VRNAVersion6StyleKit::clearGradientEnd(), VRNAVersion6StyleKit::blend(VRNAVersion6StyleKit::clearGradientStart(), Qt::black, 0.02));
    QImage canvas(20, 20, QImage::Format_ARGB32);
    // A new QImage has undefined content, so it is cleared before a test for "nothing drawn" can
    // mean anything.
    canvas.fill(Qt::transparent);
    {
        // The inner block destroys the painter, which ends the painting before the canvas is read.
        QPainter painter(&canvas);
        VRNAVersion6StyleKit::drawActionTableRowWithFrame(painter, QRectF(0, 0, 20, 20), false);
    }
    EXPECT_EQ(canvas.pixelColor(10, 10).alpha(), 0) << "an unhighlighted row draws nothing";
}

TEST(LegacyUtilities, ReleaseIndex)
{
    // Within the known releases the index is the minor number less 4: 10.4 gives 0, 10.7 gives 3
    // and 10.14 gives 10. Versions that fit nowhere, such as 10.0 or 9.5, give 6, the same as
    // 10.10.
    const struct Row {
        int major, minor, index;
    } rows[] = {{10, 4, 0}, {10, 7, 3}, {10, 10, 6}, {10, 14, 10}, {10, 15, MacOSXVersion::laterThanEveryKnownRelease},
                {15, 4, MacOSXVersion::laterThanEveryKnownRelease}, {26, 1, MacOSXVersion::laterThanEveryKnownRelease},
                {10, 0, 6}, {0, 0, 6}, {9, 5, 6}};
    for (const Row &row : rows) {
        SCOPED_TRACE(QStringLiteral("%1.%2").arg(row.major).arg(row.minor).toStdString());
        EXPECT_EQ(MacOSXVersion::releaseIndexFor(row.major, row.minor), row.index);
    }
    // Linux reports no macOS version: the neutral index.
    EXPECT_EQ(MacOSXVersion::releaseIndex(), MacOSXVersion::unknownRelease);
    // The neutral index lies between Lion's 3 and Mojave's 10, so the first question is answered
    // with yes and the second with no.
    EXPECT_TRUE(MacOSXVersion::isLionOrLater());
    EXPECT_FALSE(MacOSXVersion::isMojaveOrLater());
}

TEST(LegacyUtilities, DarkModeNeedsAMainWindowAndFollowsTheApplication)
{
    const QPalette light = QApplication::palette();
    QApplication::setPalette(darkPalette(light));
    // This query answers from the application alone, while the one after it also needs a main
    // window to exist.
    EXPECT_TRUE(MacOSVersion::singleton().isDarkMode());
    EXPECT_FALSE(MacOSXVersion::isInDarkMode()) << "no main window, no appearance";
    {
        // The window only has to exist; it is not shown. The palette changes while it is open, so
        // the answer has to be worked out at each call.
        QMainWindow window;
        EXPECT_TRUE(MacOSXVersion::isInDarkMode());
        QApplication::setPalette(light);
        EXPECT_FALSE(MacOSXVersion::isInDarkMode());
    }
    // The palette is shared by the whole process, so the test leaves the one it found.
    QApplication::setPalette(light);
}

// Every occurrence is replaced, but only the name together with its old number: the bare name and
// the name with the new number stay as they are.
TEST(LegacyUtilities, NameSubstitution)
{
    QAction item(QStringLiteral("About Varnelle 4 and Varnelle 4"));
    ApplicationNameSubstitutionManager::sharedInstance().substituteApplicationNameInMenuItem(&item);
    EXPECT_EQ(item.text(), QStringLiteral("About Varnelle 7 and Varnelle 7"));
    for (const char *unchanged : {"Quit Varnelle", "Varnelle 7 Help", "Hide Others"})
        EXPECT_EQ(ApplicationNameSubstitutionManager::substitute(QString::fromUtf8(unchanged)), QString::fromUtf8(unchanged));
    EXPECT_EQ(ApplicationNameSubstitutionStringFormatter::stringForObjectValue(std::nullopt), std::nullopt);
}

TEST(LegacyUtilities, DateFormats)
{
    // A one-digit day and an afternoon hour, so that padding and the 12-hour clock show in the
    // results.
    const QDateTime date(QDate(2024, 3, 5), QTime(14, 7, 9), QTimeZone::utc());
    DateFormatter &formatter = DateFormatter::instance();
    // The first number picks the date's style and the second the time's, and 0 leaves that part
    // out. With both at 0 the text is empty; with both set, the parts are joined by a space.
    EXPECT_EQ(formatter.formatDate(date, 0, 0), QString());
    EXPECT_EQ(formatter.formatDate(date, 1, 0), QStringLiteral("2024-03-05"));
    EXPECT_EQ(formatter.formatDate(date, 0, 3), QStringLiteral("2:07 pm"));
    EXPECT_EQ(formatter.formatDate(date, 0, 3, true), QStringLiteral("2:07 PM"));
    EXPECT_EQ(formatter.formatDate(date, 4, 2), QStringLiteral("Mar 5, 2024 14:07:09"));
}

TEST(LegacyUtilities, MissingPathComponent)
{
    TempDir dir;
    // Switched on before the checks run, because their result can be seen only in the log.
    setLoggerIsOn(true);
    LogCapture log;
    DebugUtilities::identifyIncorrectPathComponent(dir.path());
    DebugUtilities::identifyIncorrectPathComponent(dir.filePath(QStringLiteral("gone/deeper")));
    const QStringList lines = log.lines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().trimmed().isEmpty()) << "every check ends with a line holding one space";
    EXPECT_EQ(lines.filter(QStringLiteral("ERROR on last path component")).size(), 1) << "only the missing path is reported";
    // Two components are missing, "gone" and "deeper" inside it. The report names the first one
    // that does not exist, counted from the root.
    EXPECT_TRUE(log.lines().join(QLatin1Char('\n')).contains(QStringLiteral("ERROR on last path component: ") + dir.filePath(QStringLiteral("gone"))));
}

TEST(LegacyUtilities, DebugLogAlert)
{
    // Set up before the call, so that it receives the alert and the test does not depend on anyone
    // closing it.
    ScriptedAlerts alerts;
    DebugUtilities::log(QStringLiteral("cache: 3 & <b>4</b>"));
    ASSERT_EQ(alerts.count(), 1);
    EXPECT_EQ(alerts.alerts[0].title, QStringLiteral("Debug Log"));
    // The ampersand and the tags arrive as written; the text is neither escaped nor stripped on
    // the way to the alert.
    EXPECT_EQ(alerts.alerts[0].text, QStringLiteral("cache: 3 & <b>4</b>"));
    EXPECT_EQ(alerts.alerts[0].buttons, QStringList{QStringLiteral("OK")});
}

TEST(ValueTransformers, Table)
{
    // The lookups below go by name and use the result without a null test, so the registration
    // comes first.
    registerValueTransformers();
    EXPECT_EQ(registeredValueTransformerNames(),
              (QStringList{"FileIconTransformer", "MoreThanOneObjectInTableTransformer", "ExactlyOneItemTransformer",
                           "IntToIndexSetTransformer", "ArrayIsEmptyTransformer", "ArrayIsNotEmptyTransformer",
                           "DateForPreviewTransformer", "CreatorCodePreviewTransformer"}));
    const auto run = [](const char *name, const QVariant &value) {
        return valueTransformerForName(QString::fromLatin1(name))->transformedValue(value);
    };
    const QVariantList empty, two{1, 2};
    // A null value is not treated like an empty list everywhere: the two emptiness transformers
    // answer true and false as for an empty list, while the two counting ones pass the null on.
    const struct Row {
        const char *transformer;
        QVariant value;
        QVariant expected;
    } rows[] = {
        {"ArrayIsEmptyTransformer", empty, true},          {"ArrayIsNotEmptyTransformer", empty, false},
        {"MoreThanOneObjectInTableTransformer", empty, false}, {"ExactlyOneItemTransformer", empty, false},
        {"ArrayIsEmptyTransformer", QVariant(), true},     {"ArrayIsNotEmptyTransformer", QVariant(), false},
        {"MoreThanOneObjectInTableTransformer", QVariant(), QVariant()}, {"ExactlyOneItemTransformer", QVariant(), QVariant()},
        {"MoreThanOneObjectInTableTransformer", two, true}, {"ExactlyOneItemTransformer", two, false},
        {"ExactlyOneItemTransformer", QVariantList{7}, true},
        {"CreatorCodePreviewTransformer", QStringLiteral("<none>"), QStringLiteral("<none>")},
        {"CreatorCodePreviewTransformer", QStringLiteral("8BIM"), QStringLiteral("8BIM")},
        {"DateForPreviewTransformer", QVariant(), QVariant()},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.transformer);
        EXPECT_EQ(run(row.transformer, row.value), row.expected);
    }
    const ValueTransformer *indexes = valueTransformerForName(QStringLiteral("IntToIndexSetTransformer"));
    ASSERT_TRUE(indexes->allowsReverseTransformation());
    EXPECT_EQ(indexes->transformedValue(qint64(3)).value<QList<qint64>>(), QList<qint64>{3});
    EXPECT_EQ(indexes->reverseTransformedValue(QVariant::fromValue(QList<qint64>{3})), QVariant(qint64(3)));
    // Several indexes or none cannot be turned back into one number, so the reverse direction
    // gives the largest qint64 for both.
    for (const QList<qint64> &set : {QList<qint64>{1, 4}, QList<qint64>{}})
        EXPECT_EQ(indexes->reverseTransformedValue(QVariant::fromValue(set)), QVariant(std::numeric_limits<qint64>::max()));
    EXPECT_FALSE(valueTransformerForName(QStringLiteral("ArrayIsEmptyTransformer"))->allowsReverseTransformation());
    // Checks only that there is some text, so the test does not depend on the form of the date.
    EXPECT_FALSE(run("DateForPreviewTransformer", QDateTime(QDate(2020, 1, 2), QTime(3, 4), QTimeZone::utc())).toString().isEmpty());
    EXPECT_EQ(run("FileIconTransformer", QStringLiteral("/")).value<QImage>().size(), QSize(128, 128));
}

// A frame is moved inside the area and, where larger, cut to its size; one that fits stays as it is.
TEST(ScreenFit, FittedFrame)
{
    // In the second case the right edge would be 600 + 400 = 1000, so x moves back to 800 - 400 =
    // 400, and y likewise to 500 - 300 = 200. Position alone changes there; the last frame exceeds
    // the area both ways, so it is cut to 800 by 500 and can only start at 0, 0.
    const QRect area(0, 0, 800, 500);
    const struct {
        QRect frame;
        QRect fitted;
    } cases[] = {
        {QRect(10, 20, 400, 300), QRect(10, 20, 400, 300)},
        {QRect(600, 400, 400, 300), QRect(400, 200, 400, 300)},   // saved on a larger screen
        {QRect(-50, -30, 400, 300), QRect(0, 0, 400, 300)},
        {QRect(300, 100, 1000, 720), QRect(0, 0, 800, 500)},       // the default size at twice the scale
    };
    for (const auto &c : cases)
        EXPECT_EQ(fittedFrame(c.frame, area), c.fitted) << c.frame.x() << "," << c.frame.y();
}
