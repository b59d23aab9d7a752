#include "platform/BuildSettings.h"
#include "platform/modules/OwnModule.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

using namespace varnelle;
using namespace varnelle::test;

// A program run from the build tree looks where `install` puts modules, then in the build tree's folder;
// neither comes from the environment or the working directory.
TEST(OwnModule, AnUninstalledProgramLooksBesideItselfThenInTheBuildTree)
{
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString installed = QDir::cleanPath(QFileInfo(program).absolutePath() + QStringLiteral("/../lib/varnelle"));
    const QString buildTree = QString::fromUtf8(build::moduleBuildDir);
    QString error;
    EXPECT_EQ(loadOwnModule(QStringLiteral("varnelle-no-such-module"), &error), nullptr);
    EXPECT_TRUE(error.contains(QStringLiteral("varnelle-no-such-module.so"))) << error.toStdString();
    ASSERT_TRUE(error.contains(installed)) << error.toStdString();
    ASSERT_TRUE(error.contains(buildTree)) << error.toStdString();
    EXPECT_LT(error.indexOf(installed), error.indexOf(buildTree)) << error.toStdString();
    EXPECT_FALSE(error.contains(QDir::currentPath() + u'/' + QStringLiteral("varnelle-no-such-module")));
}

// The folders a test names replace the program's own; the first copy of a module found is the one opened,
// and one that does not open is reported with its path, not passed over for a copy further down.
// (Each test runs in its own process under ctest; run together, the test above has looked already.)
TEST(OwnModule, TheFirstCopyFoundIsOpenedOrReported)
{
    const TempDir dir;
    const QString empty = dir.filePath(QStringLiteral("empty"));
    const QString broken = dir.filePath(QStringLiteral("broken"));
    const QString good = dir.filePath(QStringLiteral("good"));
    for (const QString &folder : {empty, broken, good})
        ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(writeFile(broken + QStringLiteral("/sample.so"), "not a shared object\n"));
    // A real library this process has already: the C library, under a module's name.
    Dl_info libc{};
    ASSERT_NE(::dladdr(reinterpret_cast<void *>(&::getpid), &libc), 0);
    for (const char *name : {"/fine.so", "/sample.so"})
        ASSERT_TRUE(QFile::link(QString::fromLocal8Bit(libc.dli_fname), good + QLatin1String(name)));
    if (!useOwnModuleFoldersForTesting({empty, broken, good}))
        GTEST_SKIP() << "a module was looked for by an earlier test of this process";

    QString error;
    void *fine = loadOwnModule(QStringLiteral("fine"), &error);
    ASSERT_NE(fine, nullptr) << error.toStdString();
    EXPECT_EQ(ownModuleSymbol(fine, "getpid", QStringLiteral("fine"), &error), reinterpret_cast<void *>(&::getpid));
    EXPECT_EQ(ownModuleSymbol(fine, "varnelle_no_such_entry", QStringLiteral("fine"), &error), nullptr);
    EXPECT_TRUE(error.contains(QStringLiteral("fine")) && error.contains(QStringLiteral("varnelle_no_such_entry")))
        << error.toStdString();

    EXPECT_EQ(loadOwnModule(QStringLiteral("sample"), &error), nullptr);
    EXPECT_TRUE(error.contains(broken + QStringLiteral("/sample.so"))) << error.toStdString();

    EXPECT_EQ(loadOwnModule(QStringLiteral("missing"), &error), nullptr);
    for (const QString &folder : {empty, broken, good})
        EXPECT_TRUE(error.contains(folder)) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("missing.so"))) << error.toStdString();

    // Once looked for, the folders stay for the rest of the run.
    EXPECT_FALSE(useOwnModuleFoldersForTesting({empty}));
}
