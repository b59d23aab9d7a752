// The main window as a user meets it under a window manager.
#include "Desktop.h"

#include "droplet/DropletSettings.h"
#include "platform/BuildSettings.h"
#include "platform/FilePath.h"
#include "platform/defaults/PropertyList.h"
#include "support/MediaFixtures.h"
#include "support/StoredActions.h"
#include "support/UiTestHelpers.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>

#include <cstdlib>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>

using namespace varnelle;
using namespace varnelle::e2e;
using namespace varnelle::test;

namespace {

// The program's settings: the action and its parameters, and what else is stored.
bool storeSettings(const QString &settingsFile, const QString &action, const QVariantMap &parameters,
                   const QVariantMap &more = {})
{
    if (!QDir().mkpath(QFileInfo(settingsFile).path()))
        return false;
    QVariantMap values{{QStringLiteral("composite action"), compositeOfOne(action, parameters)},
                       {QStringLiteral("actions"), QVariantMap{{action, parameters}}}};
    values.insert(more);
    QFile settings(settingsFile);
    return settings.open(QIODevice::WriteOnly) && settings.write(xmlPropertyListData(values)) > 0;
}

} // namespace

class MainWindowOnDesktop : public DesktopTest {
protected:
    QStringList makeFiles(const QStringList &names) { return makeNamedFiles(desktop.files(), names); }
    // Presses Apply, in the window's bottom-right corner, until a window of the title comes: Apply takes a
    // click once the list has been read. Empty when none came.
    QString applyUntil(const QString &window, const QString &titlePattern)
    {
        QString shown;
        for (QDeadlineTimer deadline(deadlineMs); shown.isEmpty() && !deadline.hasExpired();) {
            desktop.clickFromBottomRight(window, 50, 25);
            for (int look = 0; look < 20 && shown.isEmpty(); ++look)
                shown = desktop.windows(titlePattern).value(0);
        }
        return shown;
    }
};

// In the Add panel, Return on a folder's typed path goes into that folder, as a path typed to get somewhere:
// the panel stays, and the name typed next is taken from there. Applied, the run changes that one file;
// the folder and the file beside it keep their dates.
TEST_F(MainWindowOnDesktop, ATypedFolderPathOpensTheFolderInTheAddPanel)
{
    const QVariantMap june2015{{QStringLiteral("year"), 2015}, {QStringLiteral("month"), 6}, {QStringLiteral("day"), 15},
                               {QStringLiteral("hour"), 12}, {QStringLiteral("minute"), 0}, {QStringLiteral("second"), 0},
                               {QStringLiteral("changeDate"), true}, {QStringLiteral("changeTime"), true},
                               {QStringLiteral("automaticResolution"), 1}};
    ASSERT_TRUE(QDir().mkpath(QFileInfo(desktop.settingsFile()).path()));
    QFile settings(desktop.settingsFile());
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(xmlPropertyListData(QVariantMap{
        {QStringLiteral("composite action"), compositeOfOne(QStringLiteral("modification date"), june2015)},
        {QStringLiteral("actions"), QVariantMap{{QStringLiteral("modification date"), june2015}}}}));
    settings.close();
    const QString folder = desktop.files() + QStringLiteral("/Pictures");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QStringList files = makeNamedFiles(folder, {QStringLiteral("inner.txt"), QStringLiteral("beside.txt")});
    const timespec older[2] = {{946684800, 0}, {946684800, 0}};
    for (const QString &path : files + QStringList{folder})
        ASSERT_EQ(::utimensat(AT_FDCWD, nativePath(path).constData(), older, 0), 0);
    const auto modified = [](const QString &path) { return QFileInfo(path).lastModified().toSecsSinceEpoch(); };

    QProcess &program = desktop.launch(QStringLiteral(VARNELLE_PROGRAM), {});
    const QString window = desktop.waitForWindow(QStringLiteral("^Varnelle$"));
    ASSERT_FALSE(window.isEmpty());
    desktop.press(window, QStringLiteral("ctrl+o"));
    const QString panel = desktop.waitForWindow(QStringLiteral("^Add$"));
    ASSERT_FALSE(panel.isEmpty());
    desktop.type(panel, folder + QLatin1Char('/'));
    desktop.press(panel, QStringLiteral("Return"));
    desktop.type(panel, QStringLiteral("inner.txt"));
    desktop.press(panel, QStringLiteral("Return"));
    ASSERT_TRUE(desktop.waitForNoWindow(QStringLiteral("^Add$")));
    const QString sheet = applyUntil(window, QStringLiteral("^Perform Changes$"));
    ASSERT_FALSE(sheet.isEmpty()) << "Apply did not start a run";
    QDeadlineTimer deadline(deadlineMs);
    while (modified(files[0]) == 946684800 && !deadline.hasExpired())
        QThread::msleep(100);
    EXPECT_NE(modified(files[0]), 946684800) << "the file named in the folder was not added";
    EXPECT_EQ(modified(files[1]), 946684800) << "the file beside it was changed";
    EXPECT_EQ(modified(folder), 946684800) << "the folder itself was added";
    desktop.press(sheet, QStringLiteral("Return"));
    EXPECT_TRUE(desktop.waitForNoWindow(QStringLiteral("^Perform Changes$")));
    desktop.press(window, QStringLiteral("alt+F4"));
    EXPECT_TRUE(Desktop::waitForEnd(program));
}

// A screen of 1600×1000 pixels at twice the scale, where the default window would not fit: what was
// saved on a larger screen and whatever the action shows, every window lies inside the screen.
class ScaledDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const QStringList missing = Desktop::missingTools(); !missing.isEmpty())
            GTEST_SKIP() << "the desktop's tools are not installed: " << missing.join(QLatin1String(", ")).toStdString();
        desktop.setScreenSize(screen.size());
        desktop.setVariable(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
        QString why;
        ASSERT_TRUE(desktop.start(&why)) << why.toStdString();
    }
    // Whether the window's frame lies inside the screen now.
    bool onScreen(const QString &window) const
    {
        const std::optional<QRect> frame = desktop.frameGeometry(window);
        return frame && screen.contains(*frame);
    }
    // Waits until the window's frame lies inside the screen; false when it does not by the deadline.
    bool waitUntilOnScreen(const QString &window)
    {
        for (QDeadlineTimer deadline(deadlineMs); !deadline.hasExpired(); QThread::msleep(100))
            if (onScreen(window))
                return true;
        return false;
    }
    std::string where(const QString &window) const
    {
        QString why;
        const std::optional<QRect> frame = desktop.frameGeometry(window, &why);
        if (!frame)
            return why.toStdString();
        return QStringLiteral("%1×%2 at %3, %4").arg(frame->width()).arg(frame->height()).arg(frame->x()).arg(frame->y()).toStdString();
    }
    // Sends a key the window answers with an alert, and answers it: whatever the window was asked before
    // has been done when the alert shows.
    void roundTrip(const QString &window)
    {
        desktop.press(window, QStringLiteral("F1"));
        const QString alert = desktop.waitForWindow(QStringLiteral("^The page https?://.+ could not be opened\\.$"));
        ASSERT_FALSE(alert.isEmpty());
        EXPECT_TRUE(onScreen(alert)) << where(alert);
        desktop.press(alert, QStringLiteral("Return"));
        ASSERT_TRUE(desktop.waitForNoWindow(QStringLiteral("^The page ")));
    }
    const QRect screen{0, 0, 1600, 1000};
    Desktop desktop;
};

TEST_F(ScaledDesktopTest, EveryWindowFitsTheScreen)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(desktop.settingsFile()).path()));
    QFile settings(desktop.settingsFile());
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    // Where the window was left on a larger screen.
    settings.write(xmlPropertyListData(QVariantMap{
        {QStringLiteral("main window position x"), 1500.0}, {QStringLiteral("main window position y"), 900.0},
        {QStringLiteral("don't show droplet edit information again"), true}}));
    settings.close();
    const QStringList files = makeNamedFiles(desktop.files(), {QStringLiteral("one.txt")});

    QProcess &program = desktop.launch(QStringLiteral(VARNELLE_PROGRAM), files);
    const QString window = desktop.waitForWindow(QStringLiteral("^Varnelle$"));
    ASSERT_FALSE(window.isEmpty());
    EXPECT_TRUE(waitUntilOnScreen(window)) << "the window opened past the screen's edge: " << where(window);
    // The action pop-up, under the window's top-left corner, takes the focus from a click; closed, it
    // chooses the action whose title begins with the letters typed.
    for (const char *action : {"Standardize", "Advanced"}) {
        SCOPED_TRACE(action);
        desktop.clickAt(window, QPoint(2 * 200, 2 * 52));
        desktop.press(window, QStringLiteral("Escape"));
        desktop.type(window, QString::fromLatin1(action));
        roundTrip(window);
        EXPECT_TRUE(onScreen(window)) << "the window grew past the screen: " << where(window);
    }
    // The global options disclosed (their button lies above Apply, at the right) take room of their own.
    desktop.clickFromBottomRight(window, 2 * 65, 2 * 76);
    roundTrip(window);
    EXPECT_TRUE(onScreen(window)) << "the options made the window grow past the screen: " << where(window);
    // The same with the info pane open (its button lies in the menu bar's right corner), whose room the
    // window keeps beside the table's rows.
    const std::optional<QRect> frame = desktop.frameGeometry(window);
    ASSERT_TRUE(frame) << where(window);
    desktop.clickAt(window, QPoint(frame->width() - 2 * 14, 2 * 10));
    for (const char *action : {"Standardize", "Advanced", "Standardize"}) {
        SCOPED_TRACE(std::string(action) + " with the info pane");
        desktop.clickAt(window, QPoint(2 * 200, 2 * 52));
        desktop.press(window, QStringLiteral("Escape"));
        desktop.type(window, QString::fromLatin1(action));
        roundTrip(window);
        EXPECT_TRUE(onScreen(window)) << "the window grew past the screen: " << where(window);
    }
    QString why;
    EXPECT_TRUE(desktop.screenshot(screenshotFolder() + QStringLiteral("/scaled-desktop-info-pane.png"), &why))
        << why.toStdString();
    desktop.press(window, QStringLiteral("alt+F4"));
    ASSERT_TRUE(Desktop::waitForEnd(program));

    // A droplet opened without files: its settings in the window of the main program.
    const QString droplet = desktop.files() + QStringLiteral("/Droplet.plist");
    ASSERT_TRUE(droplet::writeDropletSettings(
                    droplet::makeDropletSettings(compositeOfOne(QStringLiteral("modification date"), {}),
                                                 {{QStringLiteral("processFiles"), qint64(1)}},
                                                 QStringLiteral(VARNELLE_PROGRAM), QString::fromUtf8(build::appId)),
                    droplet)
                    .isEmpty());
    desktop.launch(QStringLiteral(VARNELLE_DROPLET_PROGRAM), {QStringLiteral("--settings"), droplet});
    const QString editing = desktop.waitForWindow(QStringLiteral("^Editing .* Droplet$"));
    ASSERT_FALSE(editing.isEmpty());
    EXPECT_TRUE(waitUntilOnScreen(editing)) << "the droplet's window opened past the screen's edge: " << where(editing);
    desktop.press(editing, QStringLiteral("alt+F4"));
    EXPECT_TRUE(desktop.waitForNoProgram());
}

// Closed by its title bar's close button, the progress sheet answers as its OK button would: the main
// window takes input again, and closing it ends the program.
TEST_F(MainWindowOnDesktop, TheProgressSheetClosedByItsTitleBarLeavesTheWindowAtWork)
{
    const QStringList files = makeFiles({QStringLiteral("one.txt"), QStringLiteral("two.txt")});
    QProcess &program = desktop.launch(QStringLiteral(VARNELLE_PROGRAM), files);
    const QString window = desktop.waitForWindow(QStringLiteral("^Varnelle$"));
    ASSERT_FALSE(window.isEmpty());
    const QString sheet = applyUntil(window, QStringLiteral("^Perform Changes$"));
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
        QString why;
        const std::optional<QRect> frame = desktop.frameGeometry(window, &why);
        ASSERT_TRUE(frame) << why.toStdString();
        placed << frame->topLeft();
        desktop.press(window, QStringLiteral("alt+F4"));
        ASSERT_TRUE(Desktop::waitForEnd(program));
    }
    for (int launch = 1; launch < 5; ++launch)
        EXPECT_EQ(placed[launch], placed[0]) << "launch " << launch + 1 << " at " << placed[launch].x() << ", "
                                             << placed[launch].y() << " instead of " << placed[0].x() << ", " << placed[0].y();
}

// Left at the screen's top-left corner, the window comes back with its title bar on the screen also when
// an alert shows at start-up (the mailing-list invitation, at the sixth start) and holds the activation:
// the window lay with its title bar above the screen until the alert was answered.
TEST_F(ScaledDesktopTest, AWindowShownBehindTheStartUpInvitationLiesOnTheScreen)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(desktop.settingsFile()).path()));
    QFile settings(desktop.settingsFile());
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(xmlPropertyListData(QVariantMap{{QStringLiteral("main window position x"), 0.0},
                                                   {QStringLiteral("main window position y"), 0.0},
                                                   {QStringLiteral("mailing_list_launchCounter"), qint64(5)}}));
    settings.close();
    QProcess &program = desktop.launch(QStringLiteral(VARNELLE_PROGRAM), {});
    const QString invitation = desktop.waitForWindow(QStringLiteral("^Would you like to join our mailing list\\?$"));
    ASSERT_FALSE(invitation.isEmpty());
    const QString window = desktop.waitForWindow(QStringLiteral("^Varnelle$"));
    ASSERT_FALSE(window.isEmpty());
    EXPECT_TRUE(waitUntilOnScreen(window)) << "the window's frame: " << where(window);
    desktop.press(invitation, QStringLiteral("Escape"));
    EXPECT_TRUE(desktop.waitForNoWindow(QStringLiteral("^Would you like")));
    desktop.press(window, QStringLiteral("alt+F4"));
    EXPECT_TRUE(Desktop::waitForEnd(program));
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

// A run's question and its error alert take the keyboard as every other alert does: Return answers them
// with their default buttons, and the run goes on to its summary.
TEST_F(MainWindowOnDesktop, TheQuestionsOfARunAreAnsweredByKeyboard)
{
    const QVariantMap creationDate{{QStringLiteral("year"), 2025}, {QStringLiteral("month"), 6}, {QStringLiteral("day"), 15},
                                   {QStringLiteral("hour"), 12}, {QStringLiteral("minute"), 0}, {QStringLiteral("second"), 0},
                                   {QStringLiteral("changeDate"), true}, {QStringLiteral("changeTime"), true},
                                   {QStringLiteral("automaticResolution"), 0}};
    ASSERT_TRUE(storeSettings(desktop.settingsFile(), QStringLiteral("creation date"), creationDate));
    // Modified before the new creation date: the run asks about it. Immutable (and second in the list):
    // the run cannot change it.
    const QStringList files = makeFiles({QStringLiteral("a-older.txt"), QStringLiteral("b-locked.txt")});
    const timespec older[2] = {{946684800, 0}, {946684800, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, nativePath(files[0]).constData(), older, 0), 0);
    ASSERT_EQ(QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), files[1]}), 0)
        << "chattr +i needs a file system with the flag and root";
    const auto mutableAgain = qScopeGuard([&] { QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), files[1]}); });

    QProcess &program = desktop.launch(QStringLiteral(VARNELLE_PROGRAM), files);
    const QString window = desktop.waitForWindow(QStringLiteral("^Varnelle$"));
    ASSERT_FALSE(window.isEmpty());
    const QString question = applyUntil(window, QStringLiteral("^A file cannot be modified before it is created\\.$"));
    ASSERT_FALSE(question.isEmpty()) << "Apply did not ask about the file modified before its new creation date";
    desktop.press(question, QStringLiteral("Return"));
    const QString error = desktop.waitForWindow(QStringLiteral("^Could not change the date of file 'b-locked\\.txt'"));
    ASSERT_FALSE(error.isEmpty()) << "Return did not answer the question";
    desktop.press(error, QStringLiteral("Return"));
    ASSERT_TRUE(desktop.waitForNoWindow(QStringLiteral("^Could not change the date")));
    const QString sheet = desktop.waitForWindow(QStringLiteral("^Perform Changes$"));
    ASSERT_FALSE(sheet.isEmpty());
    desktop.press(sheet, QStringLiteral("Return"));
    EXPECT_TRUE(desktop.waitForNoWindow(QStringLiteral("^Perform Changes$")));
    desktop.press(window, QStringLiteral("alt+F4"));
    EXPECT_TRUE(Desktop::waitForEnd(program));
}

// Quit during a long run (ExifTool rewriting the shooting date of hundreds of photos): the run ends after
// the item at work, which is rewritten whole or left as it was, touches nothing after it, leaves no
// temporary file, and the program ends. Rows: Ctrl+Q in the progress sheet, and the main window's close
// button (its request to the window) while the sheet is up: the toolkit takes no input for a window under a
// modal dialog.
TEST_F(MainWindowOnDesktop, QuitDuringARunEndsItAfterTheItemAtWork)
{
    QVariantMap shootingDate{{QStringLiteral("year"), 2015}, {QStringLiteral("month"), 6}, {QStringLiteral("day"), 15},
                             {QStringLiteral("hour"), 12}, {QStringLiteral("minute"), 0}, {QStringLiteral("second"), 0},
                             {QStringLiteral("changeDate"), true}, {QStringLiteral("changeTime"), true},
                             {QStringLiteral("automaticResolution"), 1}, {QStringLiteral("whichTimeStamp"), qint64(0)},
                             {QStringLiteral("whichTimeStampForMovies"), qint64(6)}};
    ASSERT_TRUE(storeSettings(desktop.settingsFile(), QStringLiteral("EXIF date"), shootingDate,
                              {{QStringLiteral("showDataLossWarningDialog"), false}}));
    QFile fixture(fixturePath(QStringLiteral("photo.jpg")));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QByteArray original = fixture.readAll();
    constexpr int count = 400;
    for (const bool closeTheWindow : {false, true}) {
        SCOPED_TRACE(closeTheWindow ? "main window closed" : "Ctrl+Q");
        const QString folder = desktop.files() + (closeTheWindow ? QStringLiteral("/closed") : QStringLiteral("/quit"));
        ASSERT_TRUE(QDir().mkpath(folder));
        QStringList names;
        QStringList photos;
        for (int i = 0; i < count; ++i) {
            names << QStringLiteral("p%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
            photos << folder + QLatin1Char('/') + names.last();
            ASSERT_TRUE(QFile::copy(fixture.fileName(), photos.last()));
        }

        QProcess &program = desktop.launch(QStringLiteral(VARNELLE_PROGRAM), photos);
        const QString window = desktop.waitForWindow(QStringLiteral("^Varnelle$"));
        ASSERT_FALSE(window.isEmpty());
        const QString sheet = applyUntil(window, QStringLiteral("^Perform Changes$"));
        ASSERT_FALSE(sheet.isEmpty()) << "Apply did not start a run";
        if (closeTheWindow)
            ASSERT_TRUE(desktop.requestClose(window));
        else
            desktop.press(sheet, QStringLiteral("ctrl+q"));
        ASSERT_TRUE(Desktop::waitForEnd(program)) << "the program went on";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);

        // The photos and nothing else: no temporary copy is left beside them.
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name), names);
        // The run went through the list in order: a first part rewritten whole, the rest as it was.
        EXPECT_LT(photosDatedBeforeTheRest(photos, QStringLiteral("2015:06:15 12:00:00"), original), count)
            << "the run went on to its end";
    }
}

// The news and other-products windows are put away from the keyboard: Escape closes each, and so does
// File ▸ Close (Ctrl+W), which closes the program's front window, whichever it is. Both are opened from the
// Help menu by keyboard: Alt, Left to the menu bar's last menu, Down to open it, then down its items
// (Varnelle Help, Installation Help, Forcing File Manager Updates, News, Suppress Automatic News Display,
// Other Products). The news window shows the first item of the news the program ships.
TEST_F(MainWindowOnDesktop, TheNewsAndOtherProductsWindowsCloseFromTheKeyboard)
{
    QProcess &program = desktop.launch(QStringLiteral(VARNELLE_PROGRAM), {});
    const QString window = desktop.waitForWindow(QStringLiteral("^Varnelle$"));
    ASSERT_FALSE(window.isEmpty());
    struct Case {
        const char *title;
        const char *menuKeys;
        const char *closeKey;
    };
    const char *const news = "alt Left Down Down Down Down Return";
    const char *const otherProducts = "alt Left Down Down Down Down Down Down Return";
    for (const Case &c : {Case{"^Welcome to Varnelle 7$", news, "Escape"}, Case{"^Welcome to Varnelle 7$", news, "ctrl+w"},
                          Case{"^Other Products$", otherProducts, "Escape"}, Case{"^Other Products$", otherProducts, "ctrl+w"},
                          Case{"^About Varnelle$", "alt Down Return", "ctrl+w"}}) {
        SCOPED_TRACE(std::string(c.title) + ", " + c.closeKey);
        desktop.press(window, QString::fromLatin1(c.menuKeys));
        const QString shown = desktop.waitForWindow(QString::fromLatin1(c.title));
        ASSERT_FALSE(shown.isEmpty()) << "the Help menu did not open the window";
        desktop.press(shown, QString::fromLatin1(c.closeKey));
        EXPECT_TRUE(desktop.waitForNoWindow(QString::fromLatin1(c.title))) << "the window stayed";
    }
    desktop.press(window, QStringLiteral("ctrl+w"));
    EXPECT_TRUE(Desktop::waitForEnd(program)) << "Ctrl+W did not close the main window";
}

// A window's alerts and its About box show over the window, where the user looks, not in the screen's
// corner.
TEST_F(MainWindowOnDesktop, DialogsShowOverTheirWindow)
{
    QProcess &program = desktop.launch(QStringLiteral(VARNELLE_PROGRAM), {});
    const QString window = desktop.waitForWindow(QStringLiteral("^Varnelle$"));
    ASSERT_FALSE(window.isEmpty());
    // The buttons take a click once the window is ready: clicked until the dialog comes.
    const auto clickUntil = [&](int fromRight, const QString &title) {
        QString shown;
        for (QDeadlineTimer deadline(deadlineMs); shown.isEmpty() && !deadline.hasExpired();) {
            desktop.clickFromBottomRight(window, fromRight, 25);
            for (int look = 0; look < 20 && shown.isEmpty(); ++look)
                shown = desktop.windows(title).value(0);
        }
        return shown;
    };
    struct Case {
        const char *title;
        std::function<QString(const QString &)> open;
        const char *closeKey;
    };
    for (const Case &c : {Case{"^There were no files selected for processing\\.$",
                               [&](const QString &title) { return clickUntil(50, title); }, "Escape"},
                          Case{"^About Droplets$", [&](const QString &title) { return clickUntil(160, title); }, "Escape"},
                          Case{"^About Varnelle$",
                               [&](const QString &title) {
                                   desktop.press(window, QStringLiteral("alt Down Return"));
                                   return desktop.waitForWindow(title);
                               },
                               "ctrl+w"}}) {
        SCOPED_TRACE(c.title);
        const QString title = QString::fromLatin1(c.title);
        const QString shown = c.open(title);
        ASSERT_FALSE(shown.isEmpty());
        QString why;
        const std::optional<QRect> overFrame = desktop.frameGeometry(window, &why);
        ASSERT_TRUE(overFrame) << why.toStdString();
        const std::optional<QRect> dialogFrame = desktop.frameGeometry(shown, &why);
        ASSERT_TRUE(dialogFrame) << why.toStdString();
        const QRect over = *overFrame, dialog = *dialogFrame;
        EXPECT_TRUE(over.contains(dialog.center()))
            << "shown at " << dialog.x() << ", " << dialog.y() << ", not over the window at " << over.x() << ", " << over.y();
        EXPECT_LE(std::abs(dialog.center().x() - over.center().x()), 16) << "not centred over the window";
        desktop.press(shown, QString::fromLatin1(c.closeKey));
        EXPECT_TRUE(desktop.waitForNoWindow(title));
    }
    desktop.press(window, QStringLiteral("alt+F4"));
    EXPECT_TRUE(Desktop::waitForEnd(program));
}

// The invitation at start-up, an alert of no window, shows in the middle of the screen.
TEST_F(MainWindowOnDesktop, TheStartUpInvitationShowsInTheMiddleOfTheScreen)
{
    ASSERT_TRUE(storeSettings(desktop.settingsFile(), QStringLiteral("creation date"), {},
                              {{QStringLiteral("mailing_list_launchCounter"), qint64(5)}}));
    QProcess &program = desktop.launch(QStringLiteral(VARNELLE_PROGRAM), {});
    const QString invitation = desktop.waitForWindow(QStringLiteral("^Would you like to join our mailing list\\?$"));
    ASSERT_FALSE(invitation.isEmpty());
    QString why;
    const std::optional<QRect> shown = desktop.frameGeometry(invitation, &why);
    ASSERT_TRUE(shown) << why.toStdString();
    const QRect frame = *shown;
    const QRect middle(1280 / 3, 1024 / 3, 1280 / 3, 1024 / 3);
    EXPECT_TRUE(middle.contains(frame.center()))
        << "shown at " << frame.x() << ", " << frame.y() << ", " << frame.width() << "×" << frame.height();
    desktop.press(invitation, QStringLiteral("Escape"));
    EXPECT_TRUE(desktop.waitForNoWindow(QStringLiteral("^Would you like")));
    const QString window = desktop.waitForWindow(QStringLiteral("^Varnelle$"));
    ASSERT_FALSE(window.isEmpty());
    desktop.press(window, QStringLiteral("alt+F4"));
    EXPECT_TRUE(Desktop::waitForEnd(program));
}
