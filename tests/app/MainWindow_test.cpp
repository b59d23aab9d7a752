/*
 * Plays one long user session against the real main window, then checks in a new process that it
 * is restored. The steps build on each other: the row count goes 20, 22, 24, 23, and the action
 * and offset chosen early are what the restart must report, so they cannot be reordered. A step
 * that causes a preview notes ends.count before acting and waits with settleAfter before reading
 * the table. Quitting writes the settings, and the test program is then run again with a child
 * entry that prints one line for the parent to compare.
 */
#include "ApplyTestSupport.h"
#include "AppTestSupport.h"

#include "app/InstanceHandOver.h"
#include "core/actions/CompositeAction.h"
#include "core/engine/ProcessingEngine.h"
#include "core/model/DataModel.h"
#include "core/model/FileList.h"
#include "core/preview/PreviewColumnKeys.h"
#include "platform/BuildSettings.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/queues/Queues.h"
#include "views/preview/DragAndDropTableView.h"
#include "views/preview/PreviewTableDataSource.h"
#include "views/preview/PreviewTableViewController.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <thread>

using namespace varnelle;
using namespace varnelle::test;

namespace {

// Reads the names from the nodes behind the table, in the order the data source holds them, not
// from the displayed cells.
QStringList rowNames()
{
    QStringList names;
    for (const NodePtr &node : table().previewTableViewDataSource()->nodes())
        names << node->name();
    return names;
}

// The count is cumulative, so callers note it before a step and compare the difference.
int passes(const char *action)
{
    return WindowTestAction::passes(QString::fromLatin1(action)).load();
}

// The enumerator's value is used directly as the model's column number, so the two have to stay in
// step.
QString cellText(int row, PreviewColumnId column)
{
    PreviewTableDataSource *source = table().previewTableViewDataSource();
    return source->index(row, int(column)).data().toString();
}

QString varnelleProgram()
{
    return QStringLiteral(VARNELLE_PROGRAM);
}

} // namespace

// The whole first session of a user: start with a folder, watch the preview, switch, edit, add files
// three ways, remove one, look at it, and quit; a second process then starts again from what was saved.
TEST(MainWindowEndToEnd, FirstSessionAndRestart)
{
    TempDir home;
    // Set before the application starts, so lookups of HOME in this process and in the processes
    // it starts later lead to the temporary folder.
    EnvironmentScope homeScope("HOME", QFile::encodeName(home.path()).constData());
    RecordingAlerts alerts;
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("photos"))));
    const QString folder = home.filePath(QStringLiteral("photos"));
    const QStringList files = makeFiles(folder, QStringLiteral("IMG_"), 20);

    // The user works with "Process Subfolders" on and folders themselves left out: the folder's files are the rows.
    UserDefaults::standard().setValue(
        QStringLiteral("actions"),
        QVariantMap{{QStringLiteral("KOLT global settings"),
                     QVariantMap{{QStringLiteral("processSubfolders"), qint64(1)}, {QStringLiteral("processFolders"), qint64(0)}}}});
    // Exists before the application does, so the pass started by the launch is counted too and can
    // be awaited from mark 0.
    PreviewEnds ends;
    std::unique_ptr<RunningApplication> app = startForTest({folder});
    ASSERT_TRUE(app->controller && app->controller->hasFinishedInitializing());
    MainController &controller = *app->controller;
    EXPECT_TRUE(controller.window()->isVisible());
    EXPECT_EQ(UserDefaults::standard().string(QStringLiteral("location")), QCoreApplication::applicationFilePath());

    // The preview: the 20 files of the folder, the action's columns, the status line.
    ASSERT_TRUE(ends.settleAfter(0, [&] { return rowNames().size() == 20; }))
        << rowNames().join(QLatin1Char(',')).toStdString() << " apply:" << controller.okButton()->isEnabled()
        << " queue:" << ProcessingEngine::shared().operationQueue().operationCount()
        << " sources:" << DataModel::shared().sourceList.value().join(QLatin1Char(',')).toStdString();
    QStringList expectedNames;
    for (const QString &file : files)
        expectedNames << QFileInfo(file).fileName();
    // Both lists are sorted because only the set of names matters here, not the order of the rows.
    QStringList shownNames = rowNames();
    shownNames.sort();
    expectedNames.sort();
    EXPECT_EQ(shownNames, expectedNames);
    EXPECT_EQ(controller.compositeAction()->getCurrentAction()->actionName(), QStringLiteral("creation date"));
    EXPECT_EQ(table().visibleColumnIdentifiers(), (QStringList{"name", "creation"}));
    // The rows appear before their dates are known; until then the cell holds a text with
    // "waiting".
    ASSERT_TRUE(spinUntil([&] { return !cellText(1, PreviewColumnId::creationDate).contains(QStringLiteral("waiting")); }));
    EXPECT_TRUE(cellText(1, PreviewColumnId::creationDate).contains(QStringLiteral("→ 3 Mar 2021")));
    EXPECT_EQ(controller.previewAndWaitingTabView()->currentWidget(), controller.previewTabItem());
    ASSERT_TRUE(spinUntil([&] { return controller.statusLine()->text() == QStringLiteral("Ready. (20 items). "); }))
        << controller.statusLine()->text().toStdString();
    EXPECT_TRUE(controller.clearButton()->isEnabled());
    EXPECT_EQ(alerts.titles, QStringList());

    // Switching the action previews at once, without the delay of a parameter change.
    const int modificationPasses = passes("modification date");
    // Taken before the action is switched: a mark taken afterwards could already include the pass
    // that the test wants to wait for.
    int mark = ends.count;
    selectAction(controller, "modification date");
    // Has to be asked before the event loop runs again, since a pending timer could fire during
    // the wait below and no longer show.
    EXPECT_FALSE(controller.isPreviewTimerPending()) << "the switch asks for its pass itself, not through the delay";
    ASSERT_TRUE(ends.settleAfter(mark));
    EXPECT_EQ(passes("modification date"), modificationPasses + 1);
    EXPECT_EQ(table().visibleColumnIdentifiers(), (QStringList{"name", "modification"}));
    ActionPtr current = controller.compositeAction()->getCurrentAction();
    ASSERT_EQ(current->actionName(), QStringLiteral("modification date"));
    ASSERT_TRUE(controller.parameterView()->isAncestorOf(current->parameterView()));

    // Three changes within a moment make one pass, with the last value.
    auto *action = dynamic_cast<BaseAction *>(current.get());
    const int before = passes("modification date");
    mark = ends.count;
    // The event loop does not run between the three calls, so no delayed pass can slip in between
    // the values 1, 3 and 5.
    for (qint64 days : {1, 3, 5})
        action->setParameterValue(days, QStringLiteral("offset"));
    EXPECT_TRUE(controller.isPreviewTimerPending());
    ASSERT_TRUE(ends.settleAfter(mark));
    // A condition that is never true turns spinUntil into a plain wait of 400 ms with events still
    // handled, long enough for a surplus pass to show up in the count.
    spinUntil([] { return false; }, 400); // nothing more follows
    EXPECT_EQ(passes("modification date"), before + 1);
    // With the last offset, 3 March plus 5 days gives 8 March; the earlier values 1 and 3 would
    // show 4 or 6 March.
    ASSERT_TRUE(spinUntil([&] { return cellText(1, PreviewColumnId::modificationDate).contains(QStringLiteral("→ 8 Mar 2021")); }))
        << cellText(1, PreviewColumnId::modificationDate).toStdString();

    // A change written on another thread, and a key the action did not have, both lead to a pass.
    for (const QString &key : {QStringLiteral("offset"), QStringLiteral("key added later")}) {
        SCOPED_TRACE(key.toStdString());
        const int count = passes("modification date");
        mark = ends.count;
        // The thread is joined at once, so nothing runs in parallel; what matters is that the call
        // comes from another thread. The first key is given the 5 it already holds, so writing an
        // equal value must lead to a pass as well.
        std::thread writer([&] { action->setParameterValue(qint64(5), key); });
        writer.join();
        ASSERT_TRUE(ends.settleAfter(mark));
        EXPECT_EQ(passes("modification date"), count + 1);
    }

    // A second launch hands its two files to this window and ends.
    TempDir other;
    const QStringList handed = makeFiles(other.path(), QStringLiteral("-handed "), 2);
    mark = ends.count;
    QProcess second;
    second.start(varnelleProgram(), handed);
    ASSERT_TRUE(second.waitForStarted());
    // Waits with the event loop running, because this process has to answer the hand-over; a
    // blocking waitForFinished() would leave the second process without a reply.
    ASSERT_TRUE(spinUntil([&] { return second.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    // The 20 files of the folder and the 2 handed over make 22 rows.
    ASSERT_TRUE(ends.settleAfter(mark, [&] { return rowNames().size() == 22; }));
    EXPECT_TRUE(rowNames().contains(QStringLiteral("-handed 00.txt")));

    // Dropping files on the table adds them.
    const QStringList dropped = makeFiles(other.path(), QStringLiteral("dropped"), 2);
    // The events below keep only a pointer to this data, so it has to outlive both of them.
    QMimeData urls;
    urls.setUrls({QUrl::fromLocalFile(dropped[0]), QUrl::fromLocalFile(dropped[1])});
    mark = ends.count;
    QWidget *viewport = table().tableView()->viewport();
    const QPoint centre(viewport->width() / 2, viewport->height() / 2);
    // Sent to the viewport, which receives the drag events of a scroll area, and in the order of a
    // real drag: enter first, then drop.
    QDragEnterEvent enter(centre, Qt::CopyAction, &urls, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    QDropEvent drop(centre, Qt::CopyAction, &urls, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &drop);
    EXPECT_TRUE(drop.isAccepted());
    ASSERT_TRUE(ends.settleAfter(mark, [&] { return rowNames().size() == 24; }));

    // Remove takes exactly the selected row's entry.
    const int row = int(rowNames().indexOf(QStringLiteral("dropped00.txt")));
    ASSERT_GE(row, 0);
    table().tableView()->selectRow(row);
    ASSERT_TRUE(controller.deleteButton()->isEnabled());
    mark = ends.count;
    controller.deleteButton()->click();
    ASSERT_TRUE(ends.settleAfter(mark, [&] { return rowNames().size() == 23; }));
    EXPECT_FALSE(rowNames().contains(QStringLiteral("dropped00.txt")));
    EXPECT_TRUE(rowNames().contains(QStringLiteral("dropped01.txt")));
    // Sources are counted, not rows: the folder is one entry, the handed files two and the dropped
    // files two, and removing one leaves 4.
    EXPECT_EQ(DataModel::shared().sourceList.value().size(), 4);
    EXPECT_EQ(alerts.titles, QStringList());

    // The user types the number the action already holds: the view shows it, and nothing else changes.
    mark = ends.count;
    // The offset has to stay at 5, because the restarted process is expected to report that
    // number.
    controller.parameterView()->findChild<QSpinBox *>()->setValue(5);
    ASSERT_TRUE(ends.settleAfter(mark));
    table().tableView()->selectRow(1);

    // Pictures of the window with a preview, in a light and a dark palette, for a person to look at.
    controller.window()->resize(1000, 640);
    spinUntil([] { return false; }, 200);
    const QString shots = screenshotFolder();
    ASSERT_TRUE(QDir().mkpath(shots));
    const QPalette light = QApplication::palette();
    // Starts as a copy of the light palette, so roles not set below keep their light colours.
    QPalette dark = light;
    // Each colour group holds its own colours, so all three are set; otherwise an inactive window
    // or a disabled button would stay light.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        const QColor text = disabled ? QColor(120, 120, 120) : QColor(230, 230, 230);
        dark.setColor(group, QPalette::Window, QColor(45, 45, 45));
        dark.setColor(group, QPalette::WindowText, text);
        dark.setColor(group, QPalette::Base, QColor(30, 30, 30));
        dark.setColor(group, QPalette::AlternateBase, QColor(40, 40, 40));
        dark.setColor(group, QPalette::Text, text);
        dark.setColor(group, QPalette::Button, QColor(55, 55, 55));
        dark.setColor(group, QPalette::ButtonText, text);
        dark.setColor(group, QPalette::PlaceholderText, QColor(150, 150, 150));
    }
    for (const auto &[name, palette] : {std::pair{"light", light}, std::pair{"dark", dark}}) {
        QApplication::setPalette(palette);
        // Gives the widgets time to take up the new palette before the picture is taken.
        spinUntil([] { return false; }, 100);
        const QImage image = controller.window()->grab().toImage();
        EXPECT_TRUE(image.save(shots + QStringLiteral("/main-window-preview-%1.png").arg(QString::fromLatin1(name))));
        // A point 2 pixels from the left edge at half height is expected to show the window's
        // background. The dark value 45 lies below the limit of 128, and the light background has
        // to reach at least 128.
        const QColor window = image.pixelColor(2, image.height() / 2);
        EXPECT_EQ(window.lightness() < 128, QString::fromLatin1(name) == QLatin1String("dark")) << name;
    }
    // The palette belongs to the whole application, so the light one is put back before the
    // session goes on.
    QApplication::setPalette(light);

    // Quitting saves the actions, the composite action and the window position.
    controller.window()->move(123, 87);
    spinUntil([] { return false; }, 50);
    // The position is read back instead of assuming 123,87, because the window system may place
    // the window elsewhere. The child process reads frameGeometry() too, so both sides measure the
    // same corner.
    const QPoint position = controller.window()->frameGeometry().topLeft();
    // Asks the delegate as a quit would, which saves the settings, but the application object
    // stays alive, so the stored values can be checked right here.
    EXPECT_TRUE(app->delegate->applicationShouldTerminate());
    UserDefaults &defaults = UserDefaults::standard();
    // A missing dictionary becomes an empty map, so the check fails with a message instead of
    // throwing.
    EXPECT_TRUE(defaults.dictionary(QStringLiteral("actions")).value_or(QVariantMap()).contains(QStringLiteral("KOLT global settings")));
    EXPECT_TRUE(defaults.dictionary(QStringLiteral("composite action")).has_value());
    EXPECT_EQ(defaults.doubleValue(QStringLiteral("main window position x")), double(position.x()));
    EXPECT_EQ(defaults.doubleValue(QStringLiteral("main window position y")), double(position.y()));

    // A new start of the program restores them.
    QByteArray out, err;
    const int result = runProgram(testProgramPath(), childProgramArguments(QStringLiteral("reportRestoredSession")), &out, &err);
    ASSERT_EQ(result, 0) << err.toStdString();
    // Only the last line counts, as other output may come before it. With the window at 123,87 it
    // reads "modification date|5|123,87".
    EXPECT_EQ(QString::fromUtf8(out).trimmed().split(QLatin1Char('\n')).last(),
              QStringLiteral("modification date|5|%1,%2").arg(position.x()).arg(position.y()));
}

// Started by the test above in a new process with the same settings folder.
VARNELLE_CHILD_ENTRY(reportRestoredSession)
{
    // Runs without files, so the action, the offset and the position can come only from the saved
    // settings or from defaults.
    RecordingAlerts alerts;
    std::unique_ptr<RunningApplication> app = startForTest({});
    // Any exit code other than 0 stops the parent at its check of the result, before it reads the
    // output.
    if (!app->controller->hasFinishedInitializing())
        return 2;
    const ActionPtr current = app->controller->compositeAction()->getCurrentAction();
    const auto *action = dynamic_cast<BaseAction *>(current.get());
    const QPoint position = app->controller->window()->frameGeometry().topLeft();
    // Both a missing offset and an action that is not a BaseAction print -1, which cannot be
    // mistaken for the expected 5.
    std::printf("%s|%lld|%d,%d\n", qPrintable(current->actionName()),
                action ? static_cast<long long>(action->getParamInt(QStringLiteral("offset"), -1)) : -1LL, position.x(), position.y());
    // Output to a pipe is buffered in blocks, so the line is pushed out here and does not depend
    // on how the process ends.
    std::fflush(stdout);
    return 0;
}
