// Runs every test inside an application object, with a private settings folder so that no test reads or
// writes the user's real preferences. Tests of layers with windows get a QApplication on the offscreen
// platform; tests of the headless layers a QCoreApplication, so they need no widgets library.
#include "support/TestSupport.h"

#ifdef VARNELLE_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

namespace varnelle::test {
int runChildEntryIfAsked(int argc, char **argv, bool *wasChild);
}

namespace {

const char *const sanitizerOptionVariables[] = {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"};

// Sanitizer builds: the programs a test starts (and theirs) write their sanitizer reports to files in a
// folder of this test's own, since their standard error mostly goes to a pipe that nobody prints and a
// child's failing exit code is not always looked at. The runtime has read its options already, so the
// test's own reports still reach its standard error. Returns no folder in other builds and in children.
std::unique_ptr<QTemporaryDir> routeChildSanitizerReports()
{
    std::unique_ptr<QTemporaryDir> folder;
    for (const char *name : sanitizerOptionVariables) {
        const QByteArray options = qgetenv(name);
        if (!qEnvironmentVariableIsSet(name) || options.contains("log_path="))
            continue;
        if (!folder) {
            folder = std::make_unique<QTemporaryDir>(varnelle::test::scratchRoot() + QStringLiteral("/sanitizer-XXXXXX"));
            if (!folder->isValid())
                return nullptr;
        }
        const QByteArray path = QFile::encodeName(folder->filePath(QStringLiteral("child")));
        qputenv(name, options + (options.isEmpty() ? "" : ":") + "log_path=" + path);
    }
    return folder;
}

// The reports the children left, printed here; true when there were none.
bool childSanitizerReportsClean(const QTemporaryDir &folder)
{
    bool clean = true;
    const QStringList reports = QDir(folder.path()).entryList(QDir::Files, QDir::Name);
    for (const QString &name : reports) {
        QFile report(folder.filePath(name));
        if (!report.open(QIODevice::ReadOnly) || report.size() == 0)
            continue;
        clean = false;
        std::fprintf(stderr, "Sanitizer report of a child process (%s):\n%s\n", qPrintable(name),
                     report.readAll().constData());
    }
    return clean;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // Children inherit XDG_CONFIG_HOME from their parent test, so both see the same settings folder.
    // The same for the shared data folder (the news service's shared files live there).
    std::unique_ptr<QTemporaryDir> configHome;
    std::unique_ptr<QTemporaryDir> dataHome;
    if (qEnvironmentVariableIsEmpty("VARNELLE_TEST_CONFIG_SET")) {
        configHome = std::make_unique<QTemporaryDir>(varnelle::test::scratchRoot() + QStringLiteral("/config-XXXXXX"));
        dataHome = std::make_unique<QTemporaryDir>(varnelle::test::scratchRoot() + QStringLiteral("/data-XXXXXX"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome->path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome->path()));
        qputenv("VARNELLE_TEST_CONFIG_SET", "1");
    }
    // No test reaches past this computer: a news feed fetch that a test does not point elsewhere goes to
    // a closed port on the loopback address.
    if (!qEnvironmentVariableIsSet("NEWS_REMOTE_FEED_URL"))
        qputenv("NEWS_REMOTE_FEED_URL", "http://127.0.0.1:9/News/news-database.json");

    const std::unique_ptr<QTemporaryDir> childReports = routeChildSanitizerReports();

    TestApplication app(argc, argv);
    bool wasChild = false;
    const int childResult = varnelle::test::runChildEntryIfAsked(argc, argv, &wasChild);
    if (wasChild) {
        varnelle::test::runEndOfRun();
        return childResult;
    }

    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    varnelle::test::runEndOfRun();
    if (childReports && !childSanitizerReportsClean(*childReports))
        return 1;
    return result;
}
