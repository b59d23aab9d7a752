#include "ApplyTestSupport.h"
#include "AppTestSupport.h"

#include "actions/advanced/AdvancedActions.h"
#include "actions/classic/ClassicActions.h"
#include "actions/declarative/DeclarativeActions.h"
#include "bricks/variables/UserDefaultsVariable.h"
#include "core/actions/CompositeAction.h"
#include "core/actions/VRNAGlobalPreferencesPseudoAction.h"
#include "core/model/DataModel.h"
#include "views/main/GlobalSettingsView.h"
#include "views/main/MainWindowViews.h"
#include "views/main/ParameterArea.h"
#include "views/preview/DragAndDropTableView.h"
#include "views/preview/PreviewTableViewController.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QMainWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitterHandle>
#include <QStackedWidget>
#include <QTest>
#include <QHeaderView>
#include <QTableView>
#include <QToolButton>

using namespace varnelle;
using namespace varnelle::test;

namespace {

QRect rectInWindow(const QWidget *widget, const QWidget *window)
{
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

// Delivers the pending layout requests until the window's parts stop moving: the layouts have settled
// when two rounds in a row leave every geometry as it was.
void settleLayout(QWidget *window)
{
    QList<QRect> last;
    for (int round = 0; round < 20; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        QList<QRect> now;
        for (const QWidget *child : window->findChildren<QWidget *>())
            if (child->isVisible())
                now << rectInWindow(child, window);
        if (now == last)
            return;
        last = now;
    }
}

// The lowest bottom edge, in the view's coordinates, of the view's visible parts, and the part; what a
// scroll area inside holds is its own to show. The geotagging card of "change tag" is parked below the
// edge until a location tag is chosen, by design.
std::pair<int, QString> lowestContentBottom(const QWidget *view, const QWidget *widget)
{
    std::pair<int, QString> lowest{0, QString()};
    for (const QWidget *child : widget->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow() || !child->isVisibleTo(view) || child->inherits("varnelle::GeovantInvitationCard"))
            continue;
        const int bottom = child->mapTo(view, QPoint(0, child->height())).y();
        if (bottom > lowest.first)
            lowest = {bottom, QString::fromLatin1(child->metaObject()->className()) + QLatin1Char(' ') + child->objectName()};
        if (!qobject_cast<const QAbstractScrollArea *>(child)) {
            const std::pair<int, QString> inner = lowestContentBottom(view, child);
            if (inner.first > lowest.first)
                lowest = inner;
        }
    }
    return lowest;
}

struct PopUpAction {
    int index;
    QString name;
};

std::vector<PopUpAction> availableActions()
{
    ActionList &registry = ActionList::sharedActionList();
    std::vector<PopUpAction> actions;
    const QStringList titles = registry.popUpMenuItems();
    for (int i = 0; i < titles.size(); ++i)
        if (!titles[i].isEmpty() && registry.isActionAvailable(registry.nameForPopUpIndex(i)))
            actions.push_back({i, registry.nameForPopUpIndex(i)});
    return actions;
}

} // namespace

// Every name the registry's table lists is registered by the action libraries the program starts with; a
// name there without its class would be a menu entry that gives no action. (A class registered under a
// name the table lacks stops the program as it registers: ActionList_test.)
TEST(ActionLibraries, RegisterAnActionForEveryNameTheTableLists)
{
    registerClassicActions();
    registerAdvancedActions();
    registerDeclarativeActions();
    ActionList &registry = ActionList::sharedActionList();
    for (const QString &name : ActionList::allActionNames())
        EXPECT_TRUE(registry.isActionAvailable(name))
            << "no library registers the action '" << name.toStdString() << "' (class "
            << ActionList::classNameForActionName(name).toStdString()
            << "): add addActionFactory for it to its folder's ClassicActions.cpp, DeclarativeActions.cpp or "
               "AdvancedActions.cpp";
}

// The real window with the real actions, at its default size and at 900×600: every action's settings lie
// inside the window, above the preview, and as tall as they ask (at 900×600 the tallest may scroll); the
// window may be made that small whatever the action.
// A screenshot of each action at 900×600 goes to build/screenshots/window-actions/.
TEST(WindowActions, EveryActionsSettingsAreVisible)
{
    TempDir home;
    EnvironmentScope homeScope("HOME", QFile::encodeName(home.path()).constData());
    RecordingAlerts alerts;
    std::unique_ptr<RunningApplication> app = startApplication(QStringList());
    ASSERT_TRUE(spinUntil([&] { return app->controller && app->controller->hasFinishedInitializing(); }, 30000));
    MainController &controller = *app->controller;
    QMainWindow *window = controller.window();
    const std::vector<PopUpAction> actions = availableActions();
    // Every action the program knows is registered and has its place in the menu.
    ASSERT_EQ(actions.size(), size_t(ActionList::allActionNames().size()));
    const QString folder = screenshotFolder() + QStringLiteral("/window-actions");
    QDir().mkpath(folder);

    settleLayout(window);
    const QSize defaultSize = window->size();
    for (const QSize size : {defaultSize, QSize(900, 600)}) {
        SCOPED_TRACE(QStringLiteral("%1×%2").arg(size.width()).arg(size.height()).toStdString());
        window->resize(size);
        for (const PopUpAction &entry : actions) {
            SCOPED_TRACE(entry.name.toStdString());
            QComboBox *popUp = controller.actionPopUpButton();
            popUp->setCurrentIndex(entry.index);
            emit popUp->activated(entry.index);
            settleLayout(window);
            const ActionPtr action = controller.compositeAction()->getCurrentAction();
            ASSERT_TRUE(action && action->actionName() == entry.name);
            ParameterArea *area = controller.parameterView();
            QWidget *view = area->actionView();
            ASSERT_TRUE(view) << "every action has settings to show";
            ASSERT_EQ(view, action->parameterView());
            EXPECT_EQ(window->size(), size);
            // The window may be made as small as 900×600 whatever the action.
            const QSize smallest = window->minimumSizeHint().expandedTo(window->minimumSize());
            EXPECT_LE(smallest.width(), 900);
            EXPECT_LE(smallest.height(), 600);

            const QRect areaRect = rectInWindow(area, window);
            const QRect previewRect = rectInWindow(controller.previewAndWaitingTabView(), window);
            EXPECT_TRUE(window->rect().contains(areaRect));
            EXPECT_FALSE(areaRect.intersects(previewRect)) << "the preview covers the settings";
            EXPECT_GE(previewRect.height(), MainController::previewMinimumHeight);
            EXPECT_TRUE(view->isVisible());
            const auto [bottom, lowestPart] = lowestContentBottom(view, view);
            if (size == defaultSize) {
                EXPECT_FALSE(area->isScrolling()) << "at the default size every action's settings show whole";
            }
            if (area->isScrolling()) {
                EXPECT_GE(area->height(), std::min(area->wantedHeight(), ParameterArea::leastVisibleHeight));
            } else {
                EXPECT_GE(view->height(), view->minimumSizeHint().height());
                EXPECT_GE(view->height(), area->wantedHeight());
                EXPECT_LE(bottom, view->height()) << "a part of the settings hangs below the view: " << lowestPart.toStdString();
                // The whole view shows inside the area.
                EXPECT_TRUE(area->scrollArea()->viewport()->rect().contains(
                    QRect(view->mapTo(area->scrollArea()->viewport(), QPoint(0, 0)), view->size())));
            }
            EXPECT_GT(bottom, 0) << "the settings show something";
            if (size == QSize(900, 600) && area->scrollArea()->verticalScrollBar()->maximum() > 0) {
                EXPECT_EQ(area->scrollArea()->verticalScrollBar()->value(), 0) << "a new action's settings show from the top";
            }
            if (size == QSize(900, 600)) {
                QString file = entry.name;
                file.replace(QLatin1Char('/'), QLatin1Char('-'));
                EXPECT_TRUE(window->grab().save(folder + QLatin1Char('/') + file + QStringLiteral(".png")));
            }
        }
    }
    EXPECT_EQ(alerts.titles, QStringList());
}

// The global settings show under the preview; the options open behind their disclosure, whose state is
// kept; a double click on the divider collapses the info pane and opens it again.
TEST(WindowActions, GlobalSettingsAndTheDivider)
{
    TempDir home;
    EnvironmentScope homeScope("HOME", QFile::encodeName(home.path()).constData());
    RecordingAlerts alerts;
    std::unique_ptr<RunningApplication> app = startForTest({});
    MainController &controller = *app->controller;
    QMainWindow *window = controller.window();
    GlobalSettingsView *settings = controller.globalSettingsView();
    ASSERT_TRUE(settings);
    settleLayout(window);
    EXPECT_GE(rectInWindow(settings, window).top(), rectInWindow(controller.previewAndWaitingTabView(), window).bottom());
    EXPECT_TRUE(settings->checkBox(QStringLiteral("processFiles"))->isChecked());
    EXPECT_TRUE(settings->checkBox(QStringLiteral("processFolders"))->isChecked());
    EXPECT_FALSE(settings->checkBox(QStringLiteral("processSubfolders"))->isChecked());
    EXPECT_FALSE(settings->optionsPanel()->isVisible());

    settings->disclosureButton()->click();
    settleLayout(window);
    EXPECT_TRUE(settings->optionsPanel()->isVisible());
    EXPECT_EQ(controller.globalSettings()->parameterValueForKey(QStringLiteral("discloseAdvancedOptions")).toLongLong(), 1);
    EXPECT_TRUE(window->rect().contains(rectInWindow(settings->optionsPanel(), window)));
    // Each box is the setting: ticked as stored, and a click stores it with its type.
    for (const char *key : {"showSummary", "quitAfterProcessing", "emptyFileListAfterProcessing", "showPath",
                            "quickLookThumbnail", "forceFinderUpdate"}) {
        SCOPED_TRACE(key);
        QCheckBox *box = settings->checkBox(QString::fromLatin1(key));
        ASSERT_TRUE(box && box->isVisible());
        const QVariant before = controller.globalSettings()->parameterValueForKey(QString::fromLatin1(key));
        EXPECT_EQ(box->isChecked(), before.toBool());
        box->click();
        const QVariant after = controller.globalSettings()->parameterValueForKey(QString::fromLatin1(key));
        EXPECT_EQ(after.toBool(), !before.toBool());
        EXPECT_EQ(after.typeId(), before.typeId());
        controller.globalSettings()->setParameterValue(before, QString::fromLatin1(key));
        EXPECT_EQ(box->isChecked(), before.toBool()) << "a change made elsewhere shows";
    }
    QCheckBox *before1972 = settings->before1972CheckBox();
    ASSERT_TRUE(before1972->isVisible());
    EXPECT_FALSE(before1972->isChecked());
    before1972->click();
    EXPECT_EQ(DataModel::shared().ninteenSeventyTwoMode().value(), 1);
    before1972->click();
    EXPECT_EQ(DataModel::shared().ninteenSeventyTwoMode().value(), 0);
    window->grab().save(screenshotFolder() + QStringLiteral("/window-global-settings.png"));
    settings->disclosureButton()->click();
    EXPECT_FALSE(settings->optionsPanel()->isVisible());

    PreviewSplitView *split = controller.previewTableAndPreviewPaneSplitView();
    ASSERT_TRUE(split->isPaneCollapsed());
    QSplitterHandle *divider = split->handle(1);
    QTest::mouseDClick(divider, Qt::LeftButton, {}, divider->rect().center());
    EXPECT_FALSE(split->isPaneCollapsed());
    EXPECT_EQ(split->sizes().value(1), PreviewSplitView::minimumPaneHeight);
    QTest::mouseDClick(divider, Qt::LeftButton, {}, divider->rect().center());
    EXPECT_TRUE(split->isPaneCollapsed());
}

// With the info pane open, the preview still shows its header and at least two whole rows of every
// action, at the default size and when the window is made as small as it goes: the settings scroll
// first (standardize time zone showed one row of its double-height rows under the open pane). The
// pane keeps its height, and collapsing it again gives the window back its least height.
TEST(WindowActions, WithTheInfoPaneOpenThePreviewShowsRowsOfEveryAction)
{
    TempDir home;
    EnvironmentScope homeScope("HOME", QFile::encodeName(home.path()).constData());
    TempDir files;
    RecordingAlerts alerts;
    PreviewEnds ends;
    std::unique_ptr<RunningApplication> app = startForTest(makeFiles(files.path(), QStringLiteral("item"), 6));
    ASSERT_TRUE(app->controller);
    MainController &controller = *app->controller;
    QMainWindow *window = controller.window();
    settleLayout(window);
    const QSize defaultSize = window->size();
    const int closedLeastHeight = window->minimumSizeHint().height();
    PreviewSplitView *split = controller.previewTableAndPreviewPaneSplitView();
    ASSERT_TRUE(split->isPaneCollapsed());
    split->togglePane();
    settleLayout(window);
    ASSERT_FALSE(split->isPaneCollapsed());
    QTableView *tableView = table().tableView();
    const QString folder = screenshotFolder() + QStringLiteral("/window-actions-info-pane");
    QDir().mkpath(folder);

    for (const bool smallest : {false, true}) {
        for (const PopUpAction &entry : availableActions()) {
            SCOPED_TRACE(entry.name.toStdString() + (smallest ? " (smallest window)" : " (default size)"));
            window->resize(smallest ? QSize(900, 400) : defaultSize);
            // The rows take the new action's height when its preview pass ends.
            const ActionPtr shown = controller.compositeAction()->getCurrentAction();
            const int mark = ends.count;
            selectAction(controller, entry.name.toLatin1().constData());
            if (shown && shown->actionName() == entry.name)
                ASSERT_TRUE(spinUntil([] { return PreviewEnds::quiet(); }, 60000));
            else
                ASSERT_TRUE(ends.settleAfter(mark));
            ASSERT_EQ(tableView->model()->rowCount(), 6);
            settleLayout(window);
            EXPECT_EQ(split->sizes().value(1), PreviewSplitView::minimumPaneHeight) << "the pane keeps its height";
            const int rowHeight = tableView->rowHeight(0);
            const int shownRows = tableView->viewport()->height() / rowHeight;
            EXPECT_GE(shownRows, DragAndDropTableView::leastVisibleRows)
                << "rows of " << rowHeight << " in " << tableView->viewport()->height();
            EXPECT_TRUE(window->rect().contains(rectInWindow(controller.parameterView(), window)));
            if (!smallest) {
                EXPECT_EQ(window->size(), defaultSize) << "the default size leaves room for the pane";
                if (entry.name == QLatin1String("standardize time zone")) {
                    EXPECT_TRUE(window->grab().save(folder + QStringLiteral("/standardize time zone.png")));
                }
            }
        }
    }
    split->togglePane();
    settleLayout(window);
    EXPECT_TRUE(split->isPaneCollapsed());
    selectAction(controller, "creation date");
    settleLayout(window);
    EXPECT_EQ(window->minimumSizeHint().height(), closedLeastHeight);
    EXPECT_EQ(alerts.titles, QStringList());
}
