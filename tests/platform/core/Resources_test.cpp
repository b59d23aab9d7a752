/*
 * Checks where resourcePath looks for a file, first with a folder named by an environment
 * variable, then from a program in an installed tree. The second test installs the build with
 * cmake into a temporary prefix, puts this test program into its bin folder and runs it there; the
 * child prints the path it found and the parent compares it. It therefore needs a finished build
 * and cmake on the search path.
 */
#include "platform/Resources.h"

#include "platform/BuildSettings.h"
#include "support/QtTestHelpers.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

using namespace varnelle;
using varnelle::test::EnvironmentScope;
using varnelle::test::TempDir;
using varnelle::test::writeFile;

namespace {


// An empty variable counts as unset, so build::buildDir is used then.
QString buildDirectory()
{
    const QString fromEnv = qEnvironmentVariable("VARNELLE_BUILD_DIR");
    return fromEnv.isEmpty() ? QString::fromUtf8(build::buildDir) : fromEnv;
}

} // namespace

// Run from a copy of this test program placed in an installed tree's bin folder: tells where the
// extraction script was found.
VARNELLE_CHILD_ENTRY(printResourcePath)
{
    // A script that is not found prints nothing and the exit code is still 0, so the caller has to
    // compare the output. No line break is added, as that comparison is exact.
    std::fputs(qUtf8Printable(resourcePath(arguments.value(0))), stdout);
    return 0;
}

TEST(Resources, TheEnvironmentVariableNamesTheFolderLookedInFirst)
{
    TempDir dir;
    const QString root = dir.filePath(QStringLiteral("prefix/share/varnelle"));
    ASSERT_TRUE(writeFile(root + QStringLiteral("/scripts/x.pl"), "print 1;\n"));
    // The source tree also has an extraction script: the folder named by the variable wins.
    ASSERT_TRUE(writeFile(root + QStringLiteral("/scripts/extract.pl"), "print 1;\n"));
    {
        EnvironmentScope env("VARNELLE_RESOURCES_DIR", QFile::encodeName(root).constData());
        EXPECT_EQ(resourcePath(QStringLiteral("scripts/x.pl")), root + QStringLiteral("/scripts/x.pl"));
        EXPECT_EQ(resourcePath(QStringLiteral("scripts/extract.pl")), root + QStringLiteral("/scripts/extract.pl"));
        EXPECT_EQ(resourceRoot(), root);
        EXPECT_EQ(resourcePath(QStringLiteral("scripts/no-such-script.pl")), QString());
    }
    // Once the scope has ended the same name finds nothing, which would fail if the earlier answer
    // were kept.
    EXPECT_EQ(resourcePath(QStringLiteral("scripts/x.pl")), QString());
}

TEST(Resources, AnInstalledProgramFindsItsScripts)
{
    // The folder this variable names comes first and would hide what the installed tree offers.
    EnvironmentScope env("VARNELLE_RESOURCES_DIR", nullptr);
    TempDir dir;
    const QString prefix = dir.filePath(QStringLiteral("prefix"));
    QByteArray out, err;
    ASSERT_EQ(varnelle::test::runProgram(QStringLiteral("cmake"),
                                         {QStringLiteral("--install"), buildDirectory(), QStringLiteral("--prefix"), prefix},
                                         &out, &err),
              0)
        << err.toStdString();
    const QString share = prefix + QStringLiteral("/share/varnelle");
    for (const char *script : {"scripts/extract.pl", "scripts/set.pl"})
        EXPECT_TRUE(QFileInfo(share + QLatin1Char('/') + QLatin1String(script)).isFile()) << script;
    const QFileInfo program(prefix + QStringLiteral("/bin/varnelle"));
    EXPECT_TRUE(program.isFile() && program.isExecutable());
    // The desktop entry names the application's icon, installed with it.
    const QString appId = QString::fromUtf8(build::appId);
    EXPECT_TRUE(QFileInfo(prefix + QStringLiteral("/share/icons/hicolor/scalable/apps/") + appId + QStringLiteral(".svg")).isFile());
    const QByteArray entry = varnelle::test::fileBytes(prefix + QStringLiteral("/share/applications/") + appId + QStringLiteral(".desktop"));
    EXPECT_TRUE(entry.contains("\nIcon=" + appId.toUtf8() + "\n")) << entry.toStdString();

    // A program in <prefix>/bin finds the scripts in <prefix>/share/varnelle, ahead of the source tree.
    const QString probe = prefix + QStringLiteral("/bin/resource-probe");
    // A hard link gives the probe a path of its own in bin without copying the program. It fails
    // across file systems, and then a copy is made.
    if (::link(QFile::encodeName(varnelle::test::testProgramPath()).constData(), QFile::encodeName(probe).constData()) != 0) {
        ASSERT_TRUE(QFile::copy(varnelle::test::testProgramPath(), probe));
    }
    out.clear();
    ASSERT_EQ(varnelle::test::runProgram(
                  probe, varnelle::test::childProgramArguments(QStringLiteral("printResourcePath"), {QStringLiteral("scripts/extract.pl")}),
                  &out, &err),
              0)
        << err.toStdString();
    EXPECT_EQ(QString::fromUtf8(out), share + QStringLiteral("/scripts/extract.pl"));
}
