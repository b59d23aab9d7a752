/*
 * Writes error reports into a temporary folder and reads the file back, checking its text, its
 * replacement, its lack of planted secrets and the decoding of script output. Each report test
 * builds an OddInstallation, whose setup() hands the manager the paths and a callback that only
 * notes which file would be shown.
 */
#include "shell/app/ErrorReportManager.h"

#include "platform/BuildSettings.h"
#include "platform/Resources.h"
#include "platform/defaults/UserDefaults.h"
#include "support/TestSupport.h"
#include "support/QtTestHelpers.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {

// The shipped script, installed in a folder whose name a shell would misread, and a program path that
// begins with "-" and holds a quote, a dollar sign and spaces.
struct OddInstallation {
    // Comes first because the paths below are initialised from it, in order of declaration.
    TempDir dir;
    // If a shell expanded this name, the command inside it would leave a file called "pwned",
    // which the first test looks for.
    QString folder = dir.filePath("-odd \"$HOME $(touch pwned) 'x");
    QString scriptPath = folder + "/scripts/error_reporting.sh";
    QString programPath = folder + "/-varnelle \"$ ";
    // Not created here, so writing a report has to make it.
    QString reportFolder = dir.filePath("reports \"$ here");
    QStringList shown;

    OddInstallation()
    {
        QDir().mkpath(folder + "/scripts");
        EXPECT_TRUE(QFile::copy(resourcePath(ErrorReportManager::scriptResource), scriptPath));
        // The file must exist for the script to be able to list it.
        EXPECT_TRUE(writeFile(programPath, "#!/bin/sh\n"));
    }
    ErrorReportManager::Setup setup()
    {
        // The callback holds this object's address, so the installation must outlive every setup
        // taken from it.
        return {reportFolder, scriptPath, programPath, [this](const QString &path) { shown << path; }};
    }
};

} // namespace

TEST(ErrorReport, WrittenForAnOddProgramPathWhereTheUserIsShownIt)
{
    OddInstallation install;
    ErrorReportManager::writeErrorReport(install.setup());

    ASSERT_EQ(install.shown.size(), 1);
    EXPECT_EQ(install.shown[0], install.reportFolder + "/VRNA_error_report.txt");
    const QString report = QString::fromUtf8(fileBytes(install.shown[0]));
    EXPECT_TRUE(report.startsWith("This report contains information designed to make it easier for us to track down "
                                  "problems and make Varnelle 7 an even better product.\n\n"));
    // Stops at "Time: ", since what follows changes with each run.
    EXPECT_TRUE(report.contains("\n\n---------\n\nVersion: " + QString::fromUtf8(build::version) + " Time: "));
    // The script ran and saw the path exactly as it is.
    EXPECT_TRUE(report.contains("== System\n"));
    EXPECT_TRUE(report.contains("Path: " + install.programPath + "\n"));
    EXPECT_TRUE(report.contains("-varnelle \"$ \n")) << qPrintable(report); // listed by ls, not taken as options
    // The command would write into whatever folder was current, so two likely ones are checked.
    EXPECT_FALSE(QFile::exists(install.folder + "/pwned"));
    EXPECT_FALSE(QFile::exists(install.dir.filePath("pwned")));
}

TEST(ErrorReport, ASecondReportReplacesTheFirstWhole)
{
    OddInstallation install;
    ErrorReportManager::writeErrorReportWithString("first body\n", "Title\n", install.setup());
    ErrorReportManager::writeErrorReportWithString("second body\n", "Title\n", install.setup());
    const QString report = QString::fromUtf8(fileBytes(install.reportFolder + "/VRNA_error_report.txt"));
    EXPECT_TRUE(report.contains("second body"));
    EXPECT_FALSE(report.contains("first body"));
    // Hidden files are listed too, so a temporary file left over from the replacement would show.
    EXPECT_EQ(QDir(install.reportFolder).entryList(QDir::Files | QDir::Hidden), QStringList({"VRNA_error_report.txt"}));
}

TEST(ErrorReport, WithoutItsScriptTheReportIsStillWrittenAndShown)
{
    OddInstallation install;
    ErrorReportManager::Setup setup = install.setup();
    // Only the script's path changes; the other odd paths stay.
    setup.scriptPath = install.dir.filePath("missing.sh");
    const QString path = ErrorReportManager::writeErrorReportWithString("body\n", "Title\n", setup);
    EXPECT_EQ(install.shown, QStringList({path}));
    const QString report = QString::fromUtf8(fileBytes(path));
    EXPECT_TRUE(report.startsWith("Title\nVersion: "));
    // The body's own newline and two more end the file, so nothing follows the body when there is
    // no script output.
    EXPECT_TRUE(report.endsWith("\n\nbody\n\n\n"));
}

TEST(ErrorReport, HoldsNoSettingsOrEnvironmentSecrets)
{
    OddInstallation install;
    // One secret in the settings and one in the environment, both in place before the report is
    // written.
    UserDefaults::standard().setValue("contactPassword", "settings-secret-1234");
    EnvironmentScope token("VARNELLE_API_TOKEN", "environment-secret-5678");
    ErrorReportManager::writeErrorReport(install.setup());
    const QByteArray report = fileBytes(install.reportFolder + "/VRNA_error_report.txt");
    // A report that was not written would pass the two checks below.
    EXPECT_FALSE(report.isEmpty());
    EXPECT_FALSE(report.contains("settings-secret-1234"));
    EXPECT_FALSE(report.contains("environment-secret-5678"));
    // The settings are shared by the process, so the entry is taken out again for later tests.
    UserDefaults::standard().removeObject("contactPassword");
}

TEST(ErrorReport, ScriptOutputIsUtf8OrElseLatin2)
{
    struct Row {
        const char *name;
        QByteArray bytes;
        QString expected;
    };
    // UTF-8 is tried first: c3 bc is "ü" and c3 9f is "ß". The byte b1 cannot begin a UTF-8
    // character, so that row is read as Latin-2. The "e" stands in a literal of its own because it
    // would otherwise be taken as another hex digit of \x9f.
    const Row rows[] = {
        {"ascii", "plain\n", "plain\n"},
        {"utf-8", "Gr\xc3\xbc\xc3\x9f" "e", QString::fromUtf8("Grüße")},
        {"latin-2 bytes", "\xb1\xe8\xbe", QString::fromUtf8("ąčž")},
        {"empty", "", ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ErrorReportManager::decodeOutput(row.bytes), row.expected);
    }
}
