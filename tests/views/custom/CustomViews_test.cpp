/*
 * Tests the drawing of panels, gradient and icon buttons, a gradient background, image tinting,
 * and a window dragged by its background. Where the appearance matters, an Appearance object
 * switches the application palette and restores it at the end of the test; the drawing is then
 * rendered or grabbed into an image and its pixels are compared. The panel drawing functions are
 * checked on a sentinel-coloured image, and the panel views are compared with those same
 * functions. The last test saves screenshots and checks only that saving worked.
 */
#include "views/custom/GradientButtonCell.h"
#include "views/custom/GradientDrawingHelper.h"
#include "views/custom/PanelViews.h"
#include "views/style/VRNAVersion6StyleKit.h"

#include "support/QtTestHelpers.h"
#include "support/UiTestHelpers.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace varnelle;
using namespace varnelle::test;

namespace {

// The appearance follows the main window's palette, as it does in the program.
class Appearance {
public:
    Appearance() : m_light(QApplication::palette()) { m_window.show(); }
    // The palette belongs to the whole application, so it is put back for the tests that follow,
    // also when an assertion leaves a test early.
    ~Appearance() { QApplication::setPalette(m_light); }
    void setDark(bool dark)
    {
        // The dark palette is derived from the saved light one and not from the current one, so
        // repeated switches do not add up.
        QApplication::setPalette(dark ? darkPalette(m_light) : m_light);
        // Delivers the pending palette events, so that windows and widgets have taken over the
        // switch before anything is drawn or grabbed.
        QCoreApplication::processEvents();
    }
    QMainWindow &window() { return m_window; }

private:
    QPalette m_light;
    QMainWindow m_window;
};

// Allows 3 steps of 255 in each channel, alpha included, for the rounding of blended and
// fractional colours.
bool near(const QColor &a, const QColor &b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

bool containsColour(const QImage &image, const QColor &colour)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (near(image.pixelColor(x, y), colour, 2))
                return true;
    return false;
}

// The light fills below are white or grey, so a pixel still in this colour was not painted.
const QColor sentinel(255, 0, 255);

QImage drawnBy(void (*drawing)(QPainter &, const QRectF &), QSize size = QSize(120, 40))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(sentinel);
    QPainter painter(&image);
    drawing(painter, QRectF(QPointF(0, 0), size));
    return image;
}

QColor grey(double white)
{
    return QColor::fromRgbF(float(white), float(white), float(white));
}

using Drawing = void (*)(QPainter &, const QRectF &);

struct PanelRow {
    const char *name;
    Drawing drawing;
    QColor lightFill;                    // the panel's inside in light appearance
    std::optional<QColor> darkBorder;    // a line drawn in dark appearance; none: nothing is drawn
};

// The border colours are read once, when this table is initialised, and so stay the same whatever
// appearance a test sets later.
const PanelRow panelRows[] = {
    {"preview table", GradientDrawingHelper::drawPreviewTableBackground, Qt::white, std::nullopt},
    {"preview pane", GradientDrawingHelper::drawPreviewPaneRect, grey(0.968), std::nullopt},
    {"category and action", GradientDrawingHelper::drawCategoryAndActionRect, grey(0.92),
     VRNAVersion6StyleKit::darkModeBorderColor()},
    {"gear", GradientDrawingHelper::drawGearRect, grey(0.92), VRNAVersion6StyleKit::darkModeBorderColor()},
    {"bottom", GradientDrawingHelper::drawBottomRect, grey(0.912), VRNAVersion6StyleKit::darkModeDarkerBorderColor()},
    {"stacked (parameters)", GradientDrawingHelper::drawStackedView, grey(0.968),
     VRNAVersion6StyleKit::darkModeBorderColor()},
    {"process", GradientDrawingHelper::drawProcessRect, grey(0.92), VRNAVersion6StyleKit::darkModeBorderColor()},
};

TEST(GradientDrawingHelperTest, EachPanelDrawsItsLightOrDarkVariantAsThePaletteIsAtDrawingTime)
{
    Appearance appearance;
    for (const PanelRow &row : panelRows) {
        SCOPED_TRACE(row.name);
        appearance.setDark(false);
        const QImage light = drawnBy(row.drawing);
        EXPECT_TRUE(near(light.pixelColor(60, 20), row.lightFill)) << light.pixelColor(60, 20).name().toStdString();

        // The same call after the switch draws the other variant: only lines, or nothing at all.
        appearance.setDark(true);
        const QImage dark = drawnBy(row.drawing);
        EXPECT_EQ(dark.pixelColor(60, 20), sentinel);
        if (row.darkBorder) {
            EXPECT_TRUE(containsColour(dark, *row.darkBorder));
        }
        else
            EXPECT_EQ(dark, drawnBy([](QPainter &, const QRectF &) {}));
    }
}

// The blue is worked out channel by channel: red is 0.464 + 0.4 * (1 - 0.464) = 0.6784. In dark
// appearance the border colours must equal the style kit's exactly, while the light ones allow a
// step of rounding.
TEST(GradientDrawingHelperTest, BorderAndBlueColoursFollowTheAppearance)
{
    Appearance appearance;
    appearance.setDark(false);
    EXPECT_TRUE(near(GradientDrawingHelper::lightBorderColor(), grey(0.65), 1));
    EXPECT_TRUE(near(GradientDrawingHelper::darkBorderColor(), grey(0.6), 1));
    // (0.464, 0.568, 0.76) blended 40 % towards white.
    EXPECT_TRUE(near(GradientDrawingHelper::blueColor(), QColor::fromRgbF(0.6784f, 0.7408f, 0.856f), 1));
    appearance.setDark(true);
    EXPECT_EQ(GradientDrawingHelper::lightBorderColor(), VRNAVersion6StyleKit::darkModeBorderColor());
    EXPECT_EQ(GradientDrawingHelper::darkBorderColor(), VRNAVersion6StyleKit::darkModeDarkerBorderColor());
}

TEST(GradientDrawingHelperTest, PlainPanelLightensItsColourAndDrawsOnlyTheEdgesGiven)
{
    Appearance appearance;
    appearance.setDark(false);
    QImage image(100, 40, QImage::Format_ARGB32);
    image.fill(sentinel);
    {
        // The inner block ends the painter before the pixels are read and before the image is
        // filled and painted again.
        QPainter painter(&image);
        // Red comes to lie on top and green at the bottom; an absent colour leaves that edge to
        // the fill. Lightening by 35 % gives 0 + 0.35 * 255 = 89 for red and green and 200 + 0.35
        // * 55 = 219 for blue.
        GradientDrawingHelper::drawRect(painter, QRectF(0, 0, 100, 40), QColor(0, 0, 200), QColor(Qt::red), std::nullopt,
                                        QColor(Qt::green), std::nullopt);
    }
    // Blue lightened 35 % towards white.
    EXPECT_TRUE(near(image.pixelColor(50, 20), QColor(89, 89, 219)));
    EXPECT_EQ(image.pixelColor(50, 0), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(50, 38), QColor(Qt::green));
    // No right or left line was asked for.
    EXPECT_TRUE(near(image.pixelColor(99, 20), QColor(89, 89, 219)));
    EXPECT_TRUE(near(image.pixelColor(0, 20), QColor(89, 89, 219)));

    appearance.setDark(true);
    image.fill(sentinel);
    {
        QPainter painter(&image);
        // All four edges are given here, so what keeps the top edge and the middle unpainted is
        // the appearance alone.
        GradientDrawingHelper::drawRect(painter, QRectF(0, 0, 100, 40), QColor(0, 0, 200), QColor(Qt::red),
                                        QColor(Qt::red), QColor(Qt::red), QColor(Qt::red));
    }
    EXPECT_EQ(image.pixelColor(50, 0), sentinel);
    EXPECT_EQ(image.pixelColor(50, 20), sentinel);
}

// Each panel view paints exactly its panel's drawing over the window's background.
TEST(PanelViewsTest, EachViewPaintsItsPanelInBothAppearances)
{
    Appearance appearance;
    struct Row {
        const char *name;
        std::function<QWidget *()> make;
        Drawing drawing;
    } const rows[] = {
        {"BottomBoxView", [] { return new BottomBoxView; }, GradientDrawingHelper::drawBottomRect},
        {"CategoryActionBoxView", [] { return new CategoryActionBoxView; }, GradientDrawingHelper::drawCategoryAndActionRect},
        {"ProcessBoxView", [] { return new ProcessBoxView; }, GradientDrawingHelper::drawProcessRect},
        {"GearBackgroundView", [] { return new GearBackgroundView; }, GradientDrawingHelper::drawGearRect},
        {"ParameterView", [] { return new ParameterView; }, GradientDrawingHelper::drawStackedView},
    };
    for (bool dark : {false, true}) {
        appearance.setDark(dark);
        for (const Row &row : rows) {
            SCOPED_TRACE(std::string(row.name) + (dark ? " dark" : " light"));
            std::unique_ptr<QWidget> view(row.make());
            view->resize(120, 40);
            // Both images are in RGB32 because QImage equality needs the same format, and because
            // alpha does not count in it.
            const QImage grabbed = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
            QImage expected(120, 40, QImage::Format_RGB32);
            // The dark variants paint only lines, so the window colour has to lie underneath as it
            // does in the grabbed view.
            expected.fill(view->palette().color(QPalette::Window));
            {
                QPainter painter(&expected);
                row.drawing(painter, QRectF(0, 0, 120, 40));
            }
            EXPECT_EQ(grabbed, expected);
        }
    }
}

TEST(FancyBackgroundViewTest, AViewLowerThan800PointsShowsOnlyTheLowerPartOfTheGradient)
{
    // 45 degrees from the bottom-left corner; a 300-point view is painted as part of an 800-point one.
    EXPECT_EQ(FancyBackgroundView::gradientLine(QSizeF(300, 300)), QLineF(0, 300, 550, -250));
    // The line runs for half the sum of the width and the height, the height counting as at least
    // 800: (300 + 800) / 2 = 550 along both axes, from (0, 300) to (550, -250). At 900 points it
    // is (300 + 900) / 2 = 600, ending at (600, 300).
    EXPECT_EQ(FancyBackgroundView::gradientLine(QSizeF(300, 900)), QLineF(0, 900, 600, 300));

    FancyBackgroundView low;
    low.resize(300, 300);
    const QImage lowImage = low.grab().toImage();
    // Bottom left is the darker end (grey 0.85); the top right is only 300/550 of the way to white.
    EXPECT_NEAR(lowImage.pixelColor(0, 299).red(), 217, 2);
    // This corner lies 300 of 550 along the line: 0.85 + 0.15 * 300 / 550 = 0.932, or 238 of 255.
    EXPECT_NEAR(lowImage.pixelColor(299, 0).red(), 238, 2);

    FancyBackgroundView tall;
    tall.resize(300, 900);
    const QImage tallImage = tall.grab().toImage();
    // At full height the line ends level with this corner, which is therefore white.
    EXPECT_NEAR(tallImage.pixelColor(299, 0).red(), 255, 1);
}

TEST(FancyWindowTest, TitledSeeThroughAndDraggedByItsBackground)
{
    FancyWindow window;
    window.resize(200, 120);
    window.move(100, 100);
    window.show();
    EXPECT_TRUE(window.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(window.windowFlags() & Qt::WindowTitleHint);
    EXPECT_FALSE(window.windowFlags() & Qt::FramelessWindowHint);

    // frameGeometry() includes the title bar, and start and end are both taken from it, so the
    // decoration's size does not enter the result.
    const QPoint start = window.frameGeometry().topLeft();
    const QPointF inside(50, 40);
    const QPointF global = window.mapToGlobal(inside);
    QMouseEvent press(QEvent::MouseButtonPress, inside, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &press);
    // Qt reports a move with NoButton as the button and the held one among the buttons. Local and
    // global positions shift alike because the window has not moved yet when the event is built.
    QMouseEvent move(QEvent::MouseMove, inside + QPointF(30, 20), global + QPointF(30, 20), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&window, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, inside + QPointF(30, 20), global + QPointF(30, 20), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &release);
    EXPECT_EQ(window.frameGeometry().topLeft(), start + QPoint(30, 20));
}

// Pixels of the 20 x 20 symbol canvas (top-left origin): the centre belongs to every symbol, (10, 7)
// only to the plus sign's upright bar, (9, 9) to the cross's middle.
struct Probe {
    QPoint point;
    bool onSymbol;
};

TEST(GradientButtonCellTest, SymbolAndColourFollowTheKindAndTheState)
{
    Appearance appearance;
    struct Kind {
        const char *name;
        std::function<GradientButtonCell *()> make;
        std::vector<Probe> probes;
    } const kinds[] = {
        {"add", [] { return new AddGradientButtonCell; }, {{{10, 10}, true}, {{10, 7}, true}, {{6, 6}, false}}},
        {"remove", [] { return new RemoveGradientButtonCell; }, {{{10, 10}, true}, {{10, 7}, false}}},
        {"clear all", [] { return new ClearAllGradientButtonCell; }, {{{9, 9}, true}, {{10, 7}, false}}},
    };
    struct State {
        const char *name;
        bool enabled, down, hovered, dark;
        QPalette::ColorGroup group;
        QPalette::ColorRole role;
    } const states[] = {
        {"enabled", true, false, false, false, QPalette::Active, QPalette::ButtonText},
        {"hovered (drawn as enabled)", true, false, true, false, QPalette::Active, QPalette::ButtonText},
        {"pressed", true, true, false, false, QPalette::Active, QPalette::HighlightedText},
        {"disabled", false, false, false, false, QPalette::Disabled, QPalette::ButtonText},
        {"enabled, dark", true, false, false, true, QPalette::Active, QPalette::ButtonText},
        {"pressed, dark", true, true, false, true, QPalette::Active, QPalette::HighlightedText},
        {"disabled, dark", false, false, false, true, QPalette::Disabled, QPalette::ButtonText},
    };
    for (const State &state : states) {
        appearance.setDark(state.dark);
        for (const Kind &kind : kinds) {
            SCOPED_TRACE(std::string(kind.name) + ", " + state.name);
            std::unique_ptr<GradientButtonCell> button(kind.make());
            button->setText(QStringLiteral("Title never drawn"));
            // The probe points are canvas coordinates, so the button gets the size it asks for and
            // not a stretched one.
            button->resize(button->sizeHint());
            button->setEnabled(state.enabled);
            button->setDown(state.down);
            // The attribute imitates the pointer being over the button without any mouse event;
            // the hovered row expects the same colour as the enabled one.
            button->setAttribute(Qt::WA_UnderMouse, state.hovered);
            const QColor expected = button->palette().color(state.group, state.role);
            EXPECT_EQ(button->symbolColour(), expected);
            const QImage image = button->grab().toImage();
            for (const Probe &probe : kind.probes) {
                const QColor seen = image.pixelColor(probe.point);
                // Works both ways: a pixel on the symbol must be close to the expected colour and
                // one beside it must not be.
                EXPECT_EQ(near(seen, expected, 8), probe.onSymbol)
                    << probe.point.x() << "," << probe.point.y() << " " << seen.name().toStdString();
            }
        }
    }
}

QIcon redSquareIcon()
{
    // A red square with a transparent margin, so that tinting must leave the margin clear.
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The square covers 4 to 11 in both directions, so (8, 8) is inside it and (1, 1) in the
    // margin.
    painter.fillRect(QRect(4, 4, 8, 8), Qt::red);
    return QIcon(QPixmap::fromImage(image));
}

TEST(SimpleIconButtonCellTest, IconIsShownAsIsWhitePressedAndGreyDisabledAndNothingWithoutIcon)
{
    Appearance appearance;
    appearance.setDark(false);
    QWidget holder;
    holder.resize(40, 40);
    holder.show();
    const QColor background = holder.palette().color(QPalette::Window);
    // Owned by the holder, which is what gets grabbed, so that the surface behind the button shows
    // where it paints nothing.
    auto *button = new SimpleIconButtonCell(&holder);
    button->setGeometry(0, 0, 16, 16);
    button->setIconSize(QSize(16, 16));
    button->show();

    // Without an icon not even a bezel is drawn, pressed or not.
    for (bool down : {false, true}) {
        button->setDown(down);
        const QImage bare = holder.grab(QRect(0, 0, 16, 16)).toImage();
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(bare.pixelColor(x, y), background) << x << "," << y;
    }

    button->setIcon(redSquareIcon());
    struct Row {
        const char *name;
        bool enabled, down, hovered;
        QColor inside;
    } const rows[] = {
        {"enabled", true, false, false, Qt::red},
        {"hovered", true, false, true, Qt::red},
        {"pressed", true, true, false, Qt::white},
        {"disabled", false, false, false, SimpleIconButtonCell::disabledTint()},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        button->setEnabled(row.enabled);
        button->setDown(row.down);
        button->setAttribute(Qt::WA_UnderMouse, row.hovered);
        const QImage image = holder.grab(QRect(0, 0, 16, 16)).toImage();
        EXPECT_TRUE(near(image.pixelColor(8, 8), row.inside)) << image.pixelColor(8, 8).name().toStdString();
        // The margin must stay clear in each state: white or grey may colour only the icon's
        // opaque pixels.
        EXPECT_EQ(image.pixelColor(1, 1), background);
    }
}

TEST(ImageWithTintTest, OpaquePixelsTakeTheTintKeepingTheirAlphaAndTheImageItsRatio)
{
    EXPECT_TRUE(imageWithTint(QImage(), Qt::red).isNull());

    QImage image(4, 2, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    image.setPixelColor(0, 0, QColor(0, 0, 255, 255));
    // Half-transparent: the colour has to become white while alpha stays 128. The tolerance on red
    // below leaves room for rounding at partial alpha.
    image.setPixelColor(1, 0, QColor(0, 255, 0, 128));
    // 4 by 2 pixels at ratio 2 show as 2 by 1 points; size() counts pixels, so the size and the
    // ratio have to survive separately.
    image.setDevicePixelRatio(2);
    const QImage tinted = imageWithTint(image, Qt::white);
    EXPECT_EQ(tinted.size(), image.size());
    EXPECT_EQ(tinted.devicePixelRatio(), 2);
    EXPECT_EQ(tinted.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(tinted.pixelColor(1, 0).alpha(), 128);
    EXPECT_NEAR(tinted.pixelColor(1, 0).red(), 255, 2);
    EXPECT_EQ(tinted.pixelColor(2, 1).alpha(), 0);
}

// The panels and buttons as a user sees them, light and dark, for a person to look at.
TEST(CustomViewsScreenshots, PanelsAndButtonsInBothAppearances)
{
    Appearance appearance;
    QWidget sheet;
    sheet.resize(360, 230);
    auto *layout = new QVBoxLayout(&sheet);
    layout->setSpacing(6);
    // Panels, layouts and labels end up owned by the sheet, so nothing is deleted by hand. The row
    // is returned so that the caller can add more to a panel, as the bottom one does with its
    // buttons.
    const auto addPanel = [&](QWidget *panel, const QString &title) {
        panel->setMinimumHeight(32);
        auto *row = new QHBoxLayout(panel);
        row->setContentsMargins(10, 4, 10, 4);
        row->addWidget(new QLabel(title));
        row->addStretch(1);
        layout->addWidget(panel);
        return row;
    };
    addPanel(new CategoryActionBoxView, QStringLiteral("Category and action panel"));
    addPanel(new ParameterView, QStringLiteral("Parameter panel"));
    addPanel(new ProcessBoxView, QStringLiteral("Process panel"));
    addPanel(new GearBackgroundView, QStringLiteral("Gear panel"));
    QHBoxLayout *bottom = addPanel(new BottomBoxView, QStringLiteral("Bottom panel"));
    auto *pressed = new AddGradientButtonCell;
    pressed->setDown(true);
    auto *disabled = new ClearAllGradientButtonCell;
    disabled->setEnabled(false);
    auto *icon = new SimpleIconButtonCell;
    icon->setIcon(redSquareIcon());
    icon->setIconSize(QSize(16, 16));
    for (QWidget *button : std::initializer_list<QWidget *>{new AddGradientButtonCell, new RemoveGradientButtonCell,
                                                             new ClearAllGradientButtonCell, pressed, disabled, icon})
        bottom->addWidget(button);
    sheet.show();
    for (bool dark : {false, true}) {
        // The same widgets are saved twice; the switch, not a new sheet, has to change their look.
        appearance.setDark(dark);
        EXPECT_TRUE(saveScreenshot(&sheet, dark ? QStringLiteral("custom-views-dark") : QStringLiteral("custom-views-light")));
    }
}

} // namespace
