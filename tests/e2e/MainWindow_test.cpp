// The main window as a user meets it under a window manager.
#include "Desktop.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>

using namespace varnelle;
using namespace varnelle::e2e;

class MainWindowOnDesktop : public DesktopTest {
protected:
    QStringList makeFiles(const QStringList &names) { return makeNamedFiles(desktop.files(), names); }
};

// Closed by its title bar's close button, the progress sheet answers as its OK button would: the main
// window takes input again, and closing it ends the program.
TEST_F(MainWindowOnDesktop, TheProgressSheetClosedByItsTitleBarLeavesTheWindowAtWork)
{
    const QStringList files = makeFiles({QStringLiteral("one.txt"), QStringLiteral("two.txt")});
    QProcess &program = desktop.launch(QStringLiteral(VARNELLE_PROGRAM), files);
    const QString window = desktop.waitForWindow(QStringLiteral("^Varnelle$"));
    ASSERT_FALSE(window.isEmpty());
    // Apply sits in the window's bottom-right corner; it takes a click once the list has been read.
    QString sheet;
    for (QDeadlineTimer deadline(deadlineMs); sheet.isEmpty() && !deadline.hasExpired();) {
        desktop.clickFromBottomRight(window, 50, 25);
        for (int look = 0; look < 20 && sheet.isEmpty(); ++look)
            sheet = desktop.windows(QStringLiteral("^Perform Changes$")).value(0);
    }
    ASSERT_FALSE(sheet.isEmpty()) << "Apply did not start a run";
    desktop.press(sheet, QStringLiteral("alt+F4"));
    EXPECT_TRUE(desktop.waitForNoWindow(QStringLiteral("^Perform Changes$")));
    desktop.press(window, QStringLiteral("alt+F4"));
    EXPECT_TRUE(Desktop::waitForEnd(program)) << "the program took no input after the sheet was closed";
}

// Where the user left the main window, it opens again: five launches in a row, each ended by closing the
// window, put its frame where the first one was placed.
TEST_F(MainWindowOnDesktop, TheWindowOpensWhereItWasLeft)
{
    QList<QPoint> placed;
    for (int launch = 0; launch < 5; ++launch) {
        QProcess &program = desktop.launch(QStringLiteral(VARNELLE_PROGRAM), {});
        const QString window = desktop.waitForWindow(QStringLiteral("^Varnelle$"));
        ASSERT_FALSE(window.isEmpty());
        if (launch == 0) {
            // Moved away from where the window manager placed it, as a user drags it.
            desktop.moveFrame(window, QPoint(150, 107));
        }
        placed << desktop.framePosition(window);
        desktop.press(window, QStringLiteral("alt+F4"));
        ASSERT_TRUE(Desktop::waitForEnd(program));
    }
    for (int launch = 1; launch < 5; ++launch)
        EXPECT_EQ(placed[launch], placed[0]) << "launch " << launch + 1 << " at " << placed[launch].x() << ", "
                                             << placed[launch].y() << " instead of " << placed[0].x() << ", " << placed[0].y();
}

// On a desktop with no web browser, a help topic that cannot be opened is named in an alert.
TEST_F(MainWindowOnDesktop, AnAddressThatCannotBeOpenedIsNamed)
{
    QProcess &program = desktop.launch(QStringLiteral(VARNELLE_PROGRAM), {});
    const QString window = desktop.waitForWindow(QStringLiteral("^Varnelle$"));
    ASSERT_FALSE(window.isEmpty());
    desktop.press(window, QStringLiteral("F1"));
    const QString alert = desktop.waitForWindow(QStringLiteral("^The page https?://.+ could not be opened\\.$"));
    ASSERT_FALSE(alert.isEmpty()) << "nobody was told that the manual could not be opened";
    desktop.press(alert, QStringLiteral("Return"));
    desktop.press(window, QStringLiteral("alt+F4"));
    EXPECT_TRUE(Desktop::waitForEnd(program));
}
