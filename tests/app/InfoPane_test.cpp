#include "ApplyTestSupport.h"
#include "AppTestSupport.h"

#include "../views/infopane/InfoPaneFixtures.h"

#include "core/actions/CompositeAction.h"
#include "core/engine/ProcessingEngine.h"
#include "platform/BuildSettings.h"
#include "support/UiTestHelpers.h"
#include "views/infopane/FilePreview.h"
#include "views/infopane/InfoPaneToggleAccessory.h"
#include "views/infopane/InfoPaneView.h"
#include "views/infopane/PopOverPreviewViewController.h"
#include "views/main/MainWindowViews.h"
#include "views/preview/DragAndDropTableView.h"
#include "views/preview/PreviewTableDataSource.h"
#include "views/preview/PreviewTableViewController.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QSplitterHandle>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {

// Stands for the embedded-date action: records the date and the narrowing it was handed.
class EmbeddedDateTestAction : public WindowTestAction {
    Q_OBJECT
public:
    EmbeddedDateTestAction() : WindowTestAction(QStringLiteral("EXIF date"), QStringLiteral("creation")) {}
    // Dates are kept as ISO text so that both kinds of call land in one list, where their order
    // can be compared as well as their values.
    Q_INVOKABLE void setCombinedDate(const QDateTime &date) { received << date.toString(Qt::ISODate); }
    Q_INVOKABLE void switchToDateTimeOriginalOnly() { received << QStringLiteral("DateTimeOriginal only"); }
    // Static because the factory creates the instances and the test holds no pointer to them. What
    // one test leaves here stays until it is cleared.
    static inline QStringList received;
};

// Gives the first cell whose label matches exactly, or null when there is none. Null also serves
// as "not filled yet" while waiting for tags.
TagTableCellView *cellLabelled(InfoPaneView &pane, const QString &label)
{
    for (TagTableCellView *cell : pane.cells())
        if (cell->labelTextField()->text() == label)
            return cell;
    return nullptr;
}

// Must return void, since ASSERT_TRUE leaves the function with a plain return. A folder that
// cannot be made therefore ends only this helper, and the calling test goes on.
void saveScreenshots(QWidget *pane)
{
    const QString shots = screenshotFolder();
    ASSERT_TRUE(QDir().mkpath(shots));
    const QPalette light = QApplication::palette();
    const QPalette dark = darkPalette(light);
    for (const auto &[name, palette] : {std::pair{"light", light}, std::pair{"dark", dark}}) {
        QApplication::setPalette(palette);
        // The condition is never true, so this handles events for the full 100 ms, giving the
        // palette change time to reach the widgets before the grab.
        spinUntil([] { return false; }, 100);
        const QImage image = pane->grab().toImage();
        EXPECT_TRUE(image.save(shots + QStringLiteral("/info-pane-jpeg-%1.png").arg(QString::fromLatin1(name))));
        // Samples the background near the bottom right corner. Lightness runs from 0 to 255, so a
        // value of 40 counts as dark and passes only in the dark round, while 240 passes only in
        // the light one.
        EXPECT_EQ(image.pixelColor(image.width() - 3, image.height() - 3).lightness() < 128,
                  QString::fromLatin1(name) == QLatin1String("dark"));
    }
    // The palette belongs to the whole application, so later tests would inherit the dark one.
    QApplication::setPalette(light);
}

TEST(InfoPaneInTheWindow, SelectionFillsThePaneLinksSwitchTheActionTheToggleFollowsTheSplitter)
{
    TempDir home;
    RecordingAlerts alerts;
    const QString jpeg = makeExifJpeg(home);
    ASSERT_FALSE(jpeg.isEmpty());
    // Registered before start-up and removed after the application is gone, so the name can be
    // resolved for the window's whole life.
    ActionList::sharedActionList().registerActionFactory(QStringLiteral("EXIF date"),
                                                         [] { return std::make_shared<EmbeddedDateTestAction>(); });
    std::unique_ptr<RunningApplication> app = startForTest({jpeg});
    ASSERT_TRUE(app->controller && app->controller->hasFinishedInitializing());
    MainController &controller = *app->controller;
    InfoPaneView *pane = controller.infoPaneView();
    PreviewSplitView *split = controller.previewTableAndPreviewPaneSplitView();
    InfoPaneToggleAccessory *toggle = controller.infoPaneToggle();
    ASSERT_TRUE(pane && split && toggle);
    controller.window()->resize(1000, 640);

    // The toggle: outlined while the pane is collapsed, filled once it shows; never takes the focus.
    EXPECT_STREQ(toggle->symbolName(), InfoPaneToggleAccessory::hiddenSymbol);
    EXPECT_EQ(toggle->button()->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(toggle->button()->toolTip().isEmpty());
    toggle->button()->click();
    ASSERT_TRUE(spinUntil([&] { return pane->height() >= PreviewSplitView::minimumPaneHeight; }));
    EXPECT_STREQ(toggle->symbolName(), InfoPaneToggleAccessory::shownSymbol);
    // Dragging the divider down to the bottom collapses the pane: the symbol follows without a click.
    QSplitterHandle *handle = split->handle(1);
    // Positions are relative to the handle. With the handle at 400 in a split 600 high, moving to
    // 600 means 1000 in the split, past its bottom wherever the divider started.
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(10, 0));
    QTest::mouseMove(handle, QPoint(10, split->height()));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(10, split->height()));
    ASSERT_TRUE(spinUntil([&] { return split->isPaneCollapsed(); }));
    EXPECT_STREQ(toggle->symbolName(), InfoPaneToggleAccessory::hiddenSymbol);
    toggle->button()->click();
    EXPECT_STREQ(toggle->symbolName(), InfoPaneToggleAccessory::shownSymbol);

    // Selecting the row fills the pane; nothing selected, the blank rows.
    ASSERT_TRUE(spinUntil([&] { return table().previewTableViewDataSource()->rowCount(QModelIndex()) == 1; }, 60000));
    // Selecting row 0 of a table still empty would select nothing, hence the wait for the row
    // above.
    table().tableView()->selectRow(0);
    EXPECT_EQ(pane->currentPath(), jpeg);
    // The path is set at once by the selection, but the tags come later, so the rows are polled
    // for one that only the extracted data brings.
    ASSERT_TRUE(spinUntil([&] { return cellLabelled(*pane, QStringLiteral("EXIF Version")) != nullptr; }, 60000));
    TagTableCellView *original = cellLabelled(*pane, QStringLiteral("DateTimeOriginal"));
    ASSERT_TRUE(original);
    // isVisibleTo leaves out whether the pane itself is on screen, so this tests only whether the
    // row offers its link.
    EXPECT_FALSE(cellLabelled(*pane, QStringLiteral("Name"))->button()->isVisibleTo(pane));
    EXPECT_FALSE(cellLabelled(*pane, QStringLiteral("Composite Create Date"))->button()->isVisibleTo(pane));
    ASSERT_TRUE(original->button()->isVisibleTo(pane));

    // The pictures of the pane, light and dark, for a person to look at.
    spinUntil([&] { return pane->imagePreview()->shows() == FilePreviewView::Shows::thumbnail; });
    saveScreenshots(pane);

    // A click on the pane's picture opens the large preview against it.
    QTest::mouseClick(pane->imagePreview(), Qt::LeftButton);
    // With no popup open this is null, and the cast also gives null for a popup of another type,
    // so one assertion covers both.
    auto *popover = qobject_cast<PopOverPreviewViewController *>(QApplication::activePopupWidget());
    ASSERT_TRUE(popover);
    EXPECT_EQ(popover->imagePreview()->path(), jpeg);
    EXPECT_GE(popover->imagePreview()->width(), 640);
    popover->close();

    // The link: the embedded-date action, the row's date, then only DateTimeOriginal.
    EmbeddedDateTestAction::received.clear();
    original->button()->click();
    EXPECT_EQ(controller.compositeAction()->getCurrentAction()->actionName(), QStringLiteral("EXIF date"));
    EXPECT_EQ(controller.actionPopUpButton()->currentIndex(),
              ActionList::sharedActionList().popUpMenuIndexForName(QStringLiteral("EXIF date")));
    // The time is taken as local and turned into UTC, so the test holds in any time zone: at
    // UTC+1, 05:06:07 becomes 2021-03-04T04:06:07Z.
    const QString expected = QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7)).toUTC().toString(Qt::ISODate);
    // Comparing whole lists also fails on swapped, repeated or additional calls.
    EXPECT_EQ(EmbeddedDateTestAction::received, (QStringList{expected, QStringLiteral("DateTimeOriginal only")}));

    // An empty value changes nothing; labels that are never links.
    controller.selectLabel(QStringLiteral("Creation Date"), QString());
    EXPECT_EQ(controller.compositeAction()->getCurrentAction()->actionName(), QStringLiteral("EXIF date"));
    // The value passed is not empty, so a refusal can only come from the label.
    for (const char *label : {"Name", "Path", "EXIF Version", "Composite Create Date", "QT Modify Date/ EXIF DateTime"})
        EXPECT_FALSE(controller.infoPaneCanChangeLabel(QString::fromLatin1(label), jpeg)) << label;
    // The same label with and without a value: here the value alone decides.
    EXPECT_FALSE(controller.infoPaneCanChangeLabel(QStringLiteral("Creation Date"), QString()));
    EXPECT_TRUE(controller.infoPaneCanChangeLabel(QStringLiteral("Creation Date"), jpeg));

    table().tableView()->clearSelection();
    EXPECT_TRUE(pane->currentPath().isEmpty());
    EXPECT_EQ(pane->cells().size(), 5u);
    // Ends the window before its factory is removed. The controller, pane, split and toggle taken
    // from it must not be used after this.
    app.reset();
    ActionList::sharedActionList().unregisterActionFactory(QStringLiteral("EXIF date"));
}

} // namespace

#include "InfoPane_test.moc"
