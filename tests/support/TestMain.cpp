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
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace varnelle::test {
int runChildEntryIfAsked(int argc, char **argv, bool *wasChild);
}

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
    return result;
}
