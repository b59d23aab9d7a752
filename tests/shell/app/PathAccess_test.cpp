#include "shell/app/SandboxHelper.h"

#include "platform/FilePath.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {

struct AccessCase {
    const char *name; // below the test's folder, as bytes
    int kinds;
    bool accessible;
};

// Asked by an ordinary user, since root reaches every file whatever its mode.
const AccessCase accessCases[] = {
    {"plain", accessKind::exists, true},
    {"plain", accessKind::read | accessKind::write, true},
    {"plain", accessKind::execute, false},
    {"readOnly", accessKind::read, true},
    {"readOnly", accessKind::write, false},
    {"readOnly", accessKind::read | accessKind::write, false},
    {"program", accessKind::execute, true},
    {"secret", accessKind::exists, true},
    {"secret", accessKind::read, false},
    {"missing", accessKind::exists, false},
    {"closed/inside", accessKind::exists, false},
    {"openFolder", accessKind::execute, true},
    {"openFolder", accessKind::write, false},
    {"caf\xE9", accessKind::read | accessKind::write, true}, // a name that is not UTF-8 is asked about itself
    {"link", accessKind::write, true},
    {"deadLink", accessKind::exists, false},
    {"", accessKind::exists, false},
};

QString casePath(const QString &root, const AccessCase &access)
{
    return access.name[0] ? root + "/" + pathFromNative(QByteArray(access.name)) : QString();
}

void makeItem(const QString &path, mode_t mode, bool folder = false)
{
    if (folder)
        ASSERT_TRUE(QDir().mkpath(path));
    else
        ASSERT_TRUE(writeFile(path, "x"));
    ASSERT_EQ(0, ::chmod(nativePath(path).constData(), mode)) << path.toStdString();
}

} // namespace

// Prints 1 or 0 for each case, in order, for the folder given.
VARNELLE_CHILD_ENTRY(askPathAccess)
{
    for (const AccessCase &access : accessCases)
        std::printf("%d", int(SandboxHelper::isPathAccessible(casePath(arguments.value(0), access), access.kinds)));
    std::printf("\n");
    return 0;
}

TEST(SandboxHelper, IsPathAccessibleAnswersAsTheAccessTestForTheRealUser)
{
    TempDir dir;
    const QString root = dir.filePath("tree");
    ASSERT_TRUE(QDir().mkpath(root + "/closed"));
    makeItem(root + "/plain", 0644);
    makeItem(root + "/readOnly", 0444);
    makeItem(root + "/program", 0755);
    makeItem(root + "/secret", 0000);
    makeItem(root + "/closed/inside", 0644);
    makeItem(root + "/openFolder", 0555, true);
    makeItem(root + "/" + pathFromNative(QByteArray("caf\xE9")), 0644);
    ASSERT_TRUE(QFile::link(root + "/plain", root + "/link"));
    ASSERT_TRUE(QFile::link(root + "/missing", root + "/deadLink"));
    giveToUnprivilegedUser(dir.path());
    ASSERT_EQ(0, ::chmod(nativePath(root + "/closed").constData(), 0000));

    QByteArray out;
    const int status = runUnprivilegedChild(QStringLiteral("askPathAccess"), {root}, &out);
    ::chmod(nativePath(root + "/closed").constData(), 0755);
    ::chmod(nativePath(root + "/openFolder").constData(), 0755);
    ASSERT_EQ(0, status) << out.toStdString();
    const QByteArray answers = out.trimmed();
    ASSERT_EQ(answers.size(), qsizetype(std::size(accessCases))) << out.toStdString();
    for (size_t i = 0; i < std::size(accessCases); ++i)
        EXPECT_EQ(answers[qsizetype(i)] == '1', accessCases[i].accessible)
            << "\"" << accessCases[i].name << "\" kinds " << accessCases[i].kinds;

    // This process, too, finds the item through a name that is not UTF-8, and not one that is missing.
    const QString notUtf8 = root + "/" + pathFromNative(QByteArray("caf\xE9"));
    EXPECT_TRUE(SandboxHelper::isPathAccessible(notUtf8, accessKind::exists));
    EXPECT_FALSE(SandboxHelper::isPathAccessible(root + "/caf\u00E9", accessKind::exists));
    // The temporary folder's removal takes names as text; this one it could not name.
    ::unlink(nativePath(notUtf8).constData());
}
