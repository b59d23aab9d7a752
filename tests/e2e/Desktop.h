#pragma once

// A private desktop for the assembled programs: an X server of its own (Xvfb, on the first free display),
// a window manager (openbox), and a private home, settings, data and runtime folder. Dialogs are found by
// their window titles and answered with the keyboard as a user does (xdotool). Everything it starts runs
// in process groups of its own, and only those (and the programs started with its private settings) are
// ended with it.

#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace varnelle::e2e {

// A generous overall deadline for anything a test waits for: a busy machine is slow, never wrong.
inline constexpr int deadlineMs = 90000;

class Desktop {
public:
    Desktop();
    ~Desktop();
    Desktop(const Desktop &) = delete;
    Desktop &operator=(const Desktop &) = delete;

    // The tools the desktop needs that are not installed; empty when it can run.
    static QStringList missingTools();
    // Before start(): the screen's size in pixels (1280×1024 unless set), and a variable of the programs'
    // environment.
    void setScreenSize(QSize size) { m_screenSize = size; }
    void setVariable(const QString &name, const QString &value) { m_environment.insert(name, value); }
    // Starts the X server and the window manager; false (and why) when they did not come up.
    bool start(QString *why);

    // The private folders: the home, and the folder a test's files go in.
    QString home() const { return m_root.path() + QStringLiteral("/home"); }
    QString files() const { return m_root.path() + QStringLiteral("/files"); }
    // The program's settings file in the private settings folder.
    QString settingsFile() const;

    // Starts a program on the desktop, in its own process group, with the private environment.
    QProcess &launch(const QString &program, const QStringList &arguments, const QString &workingFolder = QString());
    // Waits (up to the deadline) for the process to end; false when it did not.
    static bool waitForEnd(QProcess &process);
    // The processes that run with the private settings folder (those a droplet started on its own).
    QList<qint64> programsRunning() const;
    // Waits until none of them is left; false when one still runs at the deadline.
    bool waitForNoProgram() const;

    // The first visible window whose title matches the pattern (a regular expression), waited for;
    // empty when none came.
    QString waitForWindow(const QString &titlePattern) const;
    // Visible windows whose title matches, now.
    QStringList windows(const QString &titlePattern) const;
    // Waits until no visible window's title matches; false when one is still there at the deadline.
    bool waitForNoWindow(const QString &titlePattern) const;
    // The window's title.
    QString title(const QString &window) const;
    // Makes the window active, as a click on it would, and types the keys (xdotool's names: "Return"; several
    // apart with spaces, typed one after the other).
    void press(const QString &window, const QString &keys) const;
    // Sends the window the request its title bar's close button makes the window manager send
    // (WM_DELETE_WINDOW), whatever else is on screen; false when it could not be sent.
    bool requestClose(const QString &window) const;
    // Makes the window active and types the text, character by character.
    void type(const QString &window, const QString &text) const;
    // Clicks the window at a point given from its bottom-right corner (the window's own area, no frame); a
    // test failure that says why when the window's size cannot be read.
    void clickFromBottomRight(const QString &window, int fromRight, int fromBottom) const;
    // Moves the window's frame to the point, as a drag by its title bar would, and waits until it is there; a
    // test failure that says where it is when it does not come by the deadline.
    void moveFrame(const QString &window, QPoint to) const;
    // Clicks the window at a point of its own area, from its top-left corner.
    void clickAt(const QString &window, QPoint at) const;
    // The window's frame, title bar included, on the screen; none, and why, when the window is gone or the
    // window manager has not (yet) framed it.
    std::optional<QRect> frameGeometry(const QString &window, QString *why = nullptr) const;
    // A picture of the whole screen (for a look at what a user saw when a test fails); false, and why, when
    // none was made.
    bool screenshot(const QString &path, QString *why = nullptr) const;

private:
    // The window's own area (no frame) on the screen; none, and why, when the window is gone.
    std::optional<QRect> area(const QString &window, QString *why) const;
    // Read from the X server: the window's size and corner and, with the frame, the frame's sides the window
    // manager states on it (_NET_FRAME_EXTENTS).
    std::optional<QRect> readGeometry(const QString &window, bool withFrame, QString *why) const;
    // Whether the window manager answers a request within the time.
    bool windowManagerAnswers(qint64 waitMs) const;
    // Activates the window and waits until it has the keyboard.
    void focus(const QString &window) const;
    QString tool(const QStringList &arguments, int *exitCode = nullptr) const;
    QProcessEnvironment m_environment;
    QTemporaryDir m_root;
    std::unique_ptr<QProcess> m_server;
    std::unique_ptr<QProcess> m_windowManager;
    std::vector<std::unique_ptr<QProcess>> m_programs;
    QString m_display;
    QSize m_screenSize{1280, 1024};
};

// Real files of these names in the folder, each holding its name.
QStringList makeNamedFiles(const QString &folder, const QStringList &names);

// A test on a desktop of its own: skipped where the desktop's tools are missing.
class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override;
    Desktop desktop;
};

} // namespace varnelle::e2e
