// The main window's own colours in a dark palette, and as the palette switches while the program runs.
#include "views/main/MainWindowViews.h"
#include "views/preview/DragAndDropTableView.h"
#include "views/preview/PreviewCellDelegate.h"

#include "support/UiTestHelpers.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QWidget>

#include <gtest/gtest.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {

// The dark palette with a mid tone of its own, as a dark theme has.
QPalette darkWithMid(const QPalette &light)
{
    QPalette dark = darkPalette(light);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        dark.setColor(group, QPalette::Mid, QColor(80, 80, 80));
    return dark;
}

} // namespace

// The waiting screen's status line keeps its grey on a light window; on a dark one it is readable, whether
// the program started dark or the palette changed under it, and it goes back to its grey.
TEST(DarkPaletteTest, WaitingStatusLineIsReadableOnEitherPalette)
{
    const QPalette light = QApplication::palette();
    const auto restore = qScopeGuard([&] { QApplication::setPalette(light); });
    const QColor grey(0x55, 0x55, 0x55);
    struct Case {
        const char *name;
        bool startsDark;
        bool endsDark;
    } cases[] = {{"light", false, false}, {"dark", true, true}, {"light, then dark", false, true},
                 {"dark, then light", true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QApplication::setPalette(c.startsDark ? darkPalette(light) : light);
        QWidget container;
        const WaitingViewParts parts = installWaitingView(&container);
        parts.statusLine->setText(QStringLiteral("Reading the items in Pictures…"));
        container.resize(480, 160);
        container.show();
        QApplication::setPalette(c.endsDark ? darkPalette(light) : light);
        QApplication::processEvents();
        const QColor window = container.palette().color(QPalette::Window);
        const double contrast = strongestContrast(container.grab(parts.statusLine->geometry()).toImage(), window);
        if (c.endsDark) {
            EXPECT_GE(contrast, 4.5) << "the status line is hard to read on the dark window";
            if (c.startsDark) {
                EXPECT_TRUE(saveScreenshot(&container, QStringLiteral("waiting-view-dark")));
            }
        } else {
            EXPECT_NEAR(contrast, contrastRatio(grey, window), 0.1) << "the grey on a light window changed";
        }
    }
}

// Until the program chooses a grid colour, the grid takes the mid tone of the palette the table has now:
// the light palette's mid tone would glare on a dark table.
TEST(DarkPaletteTest, PreviewGridFollowsAPaletteChangeUnlessAColourWasChosen)
{
    const QPalette light = QApplication::palette();
    const auto restore = qScopeGuard([&] { QApplication::setPalette(light); });
    const QPalette dark = darkWithMid(light);
    QWidget window;
    auto *table = new DragAndDropTableView(&window);
    auto *chosen = new DragAndDropTableView(&window);
    chosen->setGridColor(Qt::red);
    // Rows, so that no empty state hides the grid.
    QStandardItemModel rows(1, 2);
    table->setModel(&rows);
    chosen->setModel(&rows);
    window.show();
    EXPECT_EQ(table->gridColor(), light.color(QPalette::Mid));
    QApplication::setPalette(dark);
    QApplication::processEvents();
    EXPECT_EQ(table->gridColor(), dark.color(QPalette::Mid));
    EXPECT_EQ(chosen->gridColor(), QColor(Qt::red));
    QApplication::setPalette(light);
    QApplication::processEvents();
    EXPECT_EQ(table->gridColor(), light.color(QPalette::Mid));
}

// A new value that differs is drawn in the system blue: the light appearance's blue as it was, its dark
// variant on a dark base, where the light one falls short of a readable contrast.
TEST(DarkPaletteTest, ChangedValuesBlueReadsOnEitherBase)
{
    const QPalette light = QApplication::palette();
    EXPECT_EQ(PreviewCellDelegate::colourFor(TextTone::blue, light), QColor::fromRgbF(0, 0.467f, 1.0f));
    const QPalette dark = darkPalette(light);
    EXPECT_GE(contrastRatio(PreviewCellDelegate::colourFor(TextTone::blue, dark), dark.color(QPalette::Base)), 4.5);
}
