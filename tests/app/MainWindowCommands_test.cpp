/*
 * Drives the menu bar of a started application and checks what the commands do to windows, fields
 * and the clipboard. Every test starts the program without files, looks its action up by place or
 * by text, and triggers it as a click would. Two of the commands open modal windows, and trigger()
 * returns only once such a window is closed, so a timer started beforehand has to inspect and
 * close it from inside that nested event loop. The last test stays in the main window and compares
 * the editor's text and the clipboard after each command.
 */
#include "AppTestSupport.h"

#include "views/dialogs/PreferencesController.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace varnelle;
using namespace varnelle::test;

// "Preferences…" in the application menu opens the preferences window (modal; closed here with OK).
TEST(MainWindowCommands, PreferencesOpensThePreferencesWindow)
{
    RecordingAlerts alerts;
    const std::unique_ptr<RunningApplication> app = startForTest({});
    ASSERT_TRUE(app->controller && app->controller->hasFinishedInitializing());
    // The application menu is found by its place, as the first entry of the menu bar, so a menu
    // put in front of it would break this lookup.
    QMenu *appMenu = app->controller->window()->menuBar()->actions().value(0)->menu();
    ASSERT_TRUE(appMenu);
    QAction *preferences = nullptr;
    for (QAction *item : appMenu->actions())
        if (item->text() == QStringLiteral("Preferences…"))
            preferences = item;
    ASSERT_TRUE(preferences);
    // The standard key resolves to the platform's own binding, so the expected shortcut is not the
    // same everywhere.
    EXPECT_EQ(preferences->shortcut(), QKeySequence(QKeySequence::Preferences));

    bool opened = false;
    QTimer close;
    // Ticks that come before the window is visible do nothing; the timer repeats, so a slow
    // opening is caught by a later tick.
    QObject::connect(&close, &QTimer::timeout, [&] {
        if (PreferencesController *window = PreferencesController::openWindow(); window && window->isVisible()) {
            opened = true;
            window->okButton()->click();
        }
    });
    close.start(10);
    // Blocks until the timer's click on OK has closed the window, so `opened` is already settled
    // on the next line.
    preferences->trigger();
    EXPECT_TRUE(opened);
}

// "About Varnelle" opens a box titled so, wide enough for its title to show whole in a title bar.
TEST(MainWindowCommands, TheAboutBoxShowsItsTitle)
{
    RecordingAlerts alerts;
    const std::unique_ptr<RunningApplication> app = startForTest({});
    ASSERT_TRUE(app->controller && app->controller->hasFinishedInitializing());
    QMenu *appMenu = app->controller->window()->menuBar()->actions().value(0)->menu();
    ASSERT_TRUE(appMenu);
    // "About" is expected as the first item; the title check below would catch another command
    // having taken its place.
    QAction *about = appMenu->actions().value(0);
    ASSERT_TRUE(about);
    QString title;
    int width = 0;
    int titleWidth = 0;
    QTimer close;
    QObject::connect(&close, &QTimer::timeout, [&] {
        // The cast leaves any modal widget that is not a message box alone, and the visibility
        // test makes sure the width is read after layout.
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()); box && box->isVisible()) {
            // The measurements are copied out because the box is closed before the expectations
            // run.
            title = box->windowTitle();
            width = box->width();
            titleWidth = box->fontMetrics().horizontalAdvance(title);
            box->done(0);
        }
    });
    close.start(10);
    about->trigger();
    // Without a box the title stays empty and both widths stay 0, so this check fails and so does
    // the next one, as 0 is less than 0 + 120. A title 110 pixels wide needs a box of at least
    // 230.
    EXPECT_EQ(title, QStringLiteral("About Varnelle"));
    // The title, and room for the title bar's icon and buttons.
    EXPECT_GE(width, titleWidth + 120) << width;
}

// The Edit menu's commands reach the field being edited also when that field is a date picker, a spin box
// or an editable combo box (as the framework's date picker and combo box are), whose text is edited in a
// line edit of their own that does not hold the focus.
TEST(MainWindowCommands, EditCommandsReachTheFieldBeingEdited)
{
    RecordingAlerts alerts;
    const std::unique_ptr<RunningApplication> app = startForTest({});
    ASSERT_TRUE(app->controller && app->controller->hasFinishedInitializing());
    QMainWindow *window = app->controller->window();
    QMenu *editMenu = nullptr;
    for (QAction *top : window->menuBar()->actions())
        if (top->text() == QStringLiteral("Edit"))
            editMenu = top->menu();
    ASSERT_TRUE(editMenu);
    // Searches the Edit menu by exact text on every call and gives null when no item matches.
    const auto command = [&](const QString &title) {
        for (QAction *item : editMenu->actions())
            if (item->text() == title)
                return item;
        // The cast gives both returns the type QAction *, which the deduced return type of the
        // lambda requires.
        return static_cast<QAction *>(nullptr);
    };
    // Checks the three lookups once, because the loop below calls trigger() on their results
    // without testing them.
    ASSERT_TRUE(command(QStringLiteral("Paste")) && command(QStringLiteral("Copy")) && command(QStringLiteral("Undo")));
    window->show();
    window->activateWindow();
    // Activation is asynchronous, and a widget becomes the application's focus widget only in the
    // active window, so the focus checks below depend on this wait.
    ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == window; }, 10000));

    struct Row {
        const char *name;
        QWidget *field;
        QString start;
        QString pasted;
    };
    // The four fields are children of the window, which owns and deletes them.
    auto *date = new QDateTimeEdit(window);
    date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    date->setDate(QDate(2020, 1, 2));
    auto *spin = new QSpinBox(window);
    spin->setRange(0, 1000);
    spin->setValue(12);
    auto *combo = new QComboBox(window);
    combo->setEditable(true);
    combo->setEditText(QStringLiteral("first"));
    auto *line = new QLineEdit(QStringLiteral("first"), window);
    const Row rows[] = {{"date picker", date, QStringLiteral("2020-01-02"), QStringLiteral("2021-03-04")},
                        {"spin box", spin, QStringLiteral("12"), QStringLiteral("34")},
                        {"editable combo box", combo, QStringLiteral("first"), QStringLiteral("second")},
                        {"line edit", line, QStringLiteral("first"), QStringLiteral("second")}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A child added to a window that is already shown stays hidden until it is shown itself,
        // and a hidden widget cannot take the focus.
        row.field->show();
        row.field->setFocus();
        // The focus has to be on the outer field, not on its inner line edit; that is the case the
        // Edit commands have to cope with.
        ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() == row.field; }, 10000));
        // A plain line edit is its own editor; for the other three the editor is the line edit
        // found among their children.
        QLineEdit *editor = qobject_cast<QLineEdit *>(row.field) ? qobject_cast<QLineEdit *>(row.field)
                                                                : row.field->findChild<QLineEdit *>();
        ASSERT_TRUE(editor);
        ASSERT_EQ(editor->text(), row.start);

        editor->selectAll();
        // Emptied first, so a Copy that does nothing leaves an empty text instead of one left over
        // from the previous row.
        QApplication::clipboard()->clear();
        command(QStringLiteral("Copy"))->trigger();
        EXPECT_EQ(QApplication::clipboard()->text(), row.start);

        // Selected again so that Paste replaces the text: "first" has to become "second", not
        // "firstsecond".
        editor->selectAll();
        QApplication::clipboard()->setText(row.pasted);
        command(QStringLiteral("Paste"))->trigger();
        EXPECT_EQ(editor->text(), row.pasted);

        // One Undo has to take back the whole replacement, both the inserted text and the removal
        // of the old one.
        command(QStringLiteral("Undo"))->trigger();
        EXPECT_EQ(editor->text(), row.start);
    }
    // Looks at the picker's value as well as its text: after the undo it must be back at the
    // starting date.
    EXPECT_EQ(date->date(), QDate(2020, 1, 2));
    EXPECT_TRUE(alerts.titles.isEmpty()) << alerts.titles.join(QLatin1Char('|')).toStdString();
}
