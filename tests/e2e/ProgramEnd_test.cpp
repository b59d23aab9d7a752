// The session's end (SIGTERM, as at a logout) while the program waits for an answer on screen.
#include "Desktop.h"

#include "platform/defaults/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <csignal>

using namespace varnelle;
using namespace varnelle::e2e;

// An alert of the start-up or a panel of the running program waits: the signal ends the program all the
// same, through its orderly end (it exits 0, and its settings are saved whole), without an answer.
TEST_F(DesktopTest, ATerminationSignalEndsTheProgramWhileItWaitsForAnAnswer)
{
    const QString folder = desktop.files() + QStringLiteral("/Listed");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString inside = makeNamedFiles(folder, {QStringLiteral("inside.txt")}).first();
    struct Row {
        const char *name;
        QStringList arguments;
        // Keys typed into the main window first, or none.
        QString keys;
        QString waiting;
    };
    const Row rows[] = {
        {"an alert before the window is up", {folder, inside}, QString(), QStringLiteral("^Some files could not be added\\.$")},
        {"the Add panel", {}, QStringLiteral("ctrl+o"), QStringLiteral("^Add$")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(desktop.settingsFile());
        QProcess &program = desktop.launch(QStringLiteral(VARNELLE_PROGRAM), row.arguments);
        if (!row.keys.isEmpty()) {
            const QString window = desktop.waitForWindow(QStringLiteral("^Varnelle$"));
            ASSERT_FALSE(window.isEmpty());
            desktop.press(window, row.keys);
        }
        ASSERT_FALSE(desktop.waitForWindow(row.waiting).isEmpty());
        ASSERT_EQ(::kill(pid_t(program.processId()), SIGTERM), 0);
        ASSERT_TRUE(Desktop::waitForEnd(program)) << "the program still waits for the answer";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        QFile settings(desktop.settingsFile());
        ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
        const std::optional<QVariant> stored = propertyListFromData(settings.readAll());
        ASSERT_TRUE(stored.has_value());
        EXPECT_TRUE(stored->toMap().contains(QStringLiteral("composite action"))) << "the settings were not saved";
    }
}
