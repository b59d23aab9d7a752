// Clean paths, and the kinds of a batch of paths asked through their folders' descriptors: every answer is
// the one FileAttributes::isDirectory gives for the path, and a folder swapped between two batches is
// seen by the second.

#include "platform/FilePath.h"
#include "platform/files/FileAttributes.h"
#include "platform/files/PathChecks.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace varnelle;
using namespace varnelle::test;

TEST(PathChecks, CleanAbsolutePathsAreKeptAsTheyAre)
{
    const struct {
        const char *path;
        bool clean;
    } rows[] = {
        {"/", true},
        {"/a", true},
        {"/a/b.jpg", true},
        {"/a/.hidden/..x/x..", true},
        {"", false},
        {"a/b", false},
        {"//a", false},
        {"/a//b", false},
        {"/a/", false},
        {"/a/.", false},
        {"/a/./b", false},
        {"/a/..", false},
        {"/a/../b", false},
        {"/..", false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.path);
        const QString path = QString::fromLatin1(row.path);
        EXPECT_EQ(isCleanAbsolutePath(path), row.clean);
        if (row.clean) {
            EXPECT_EQ(absoluteCleanPath(path), path);
        }
    }
}

TEST(FolderKinds, AnswersAsTheWholePathDoesAndSeesASwappedFolderInTheNextBatch)
{
    TempDir dir;
    const QString t = dir.path();
    makeFile(t + QStringLiteral("/d/file.jpg"));
    QDir().mkpath(t + QStringLiteral("/d/sub/inner"));
    QDir().mkpath(t + QStringLiteral("/locked/sub"));
    ASSERT_TRUE(QFile::link(t + QStringLiteral("/d/sub"), t + QStringLiteral("/d/linkToFolder")));
    ASSERT_TRUE(QFile::link(t + QStringLiteral("/d/file.jpg"), t + QStringLiteral("/d/linkToFile")));
    ASSERT_TRUE(QFile::link(t + QStringLiteral("/d/nothing"), t + QStringLiteral("/d/dangling")));
    ASSERT_TRUE(QFile::link(t + QStringLiteral("/d"), t + QStringLiteral("/linkToD")));
    const QByteArray odd = nativePath(t) + "/d/caf\xe9";
    ASSERT_EQ(::mkdir(odd.constData(), 0755), 0);

    const struct {
        const char *name;
        QString path;
        bool folder;
    } rows[] = {
        {"file", t + QStringLiteral("/d/file.jpg"), false},
        {"folder", t + QStringLiteral("/d/sub"), true},
        {"a link to a folder is taken as the folder", t + QStringLiteral("/d/linkToFolder"), true},
        {"link to a file", t + QStringLiteral("/d/linkToFile"), false},
        {"link to nothing", t + QStringLiteral("/d/dangling"), false},
        {"missing item", t + QStringLiteral("/d/missing"), false},
        {"missing folder on the way", t + QStringLiteral("/gone/sub"), false},
        {"a file on the way", t + QStringLiteral("/d/file.jpg/sub"), false},
        {"through a link to a folder", t + QStringLiteral("/linkToD/sub"), true},
        {"name that is not UTF-8", pathFromNative(odd), true},
        {"path that is not clean", t + QStringLiteral("/d/sub/../sub/"), true},
        {"root", QStringLiteral("/"), true},
    };
    // Asked one by one, and with "d" holding enough of the batch's paths to be listed.
    QStringList batch;
    for (const auto &row : rows)
        batch << row.path;
    for (int i = 0; i < FolderKinds::listedFrom; ++i)
        batch << makeFile(t + QStringLiteral("/d/filler%1.jpg").arg(i));
    FolderKinds kinds;
    FolderKinds listing(batch);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FileAttributes::isDirectory(row.path), row.folder);
        EXPECT_EQ(kinds.isDirectory(row.path), row.folder);
        EXPECT_EQ(listing.isDirectory(row.path), row.folder);
    }

    // A folder without the right to look names up in it, or to list it, hides or gives its items' kinds as
    // the whole path does (all alike when this test runs with the power to pass by both).
    const QString locked = t + QStringLiteral("/locked");
    QStringList lockedBatch;
    for (int i = 0; i < FolderKinds::listedFrom; ++i)
        lockedBatch << makeFile(locked + QStringLiteral("/filler%1.jpg").arg(i));
    for (const mode_t mode : {mode_t(0600), mode_t(0311)}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(::chmod(nativePath(locked).constData(), mode), 0);
        FolderKinds lockedKinds(lockedBatch + QStringList{locked + QStringLiteral("/sub")});
        const bool expected = FileAttributes::isDirectory(locked + QStringLiteral("/sub"));
        EXPECT_EQ(lockedKinds.isDirectory(locked + QStringLiteral("/sub")), expected);
        EXPECT_EQ(lockedKinds.isDirectory(lockedBatch.first()), false);
    }
    ASSERT_EQ(::chmod(nativePath(locked).constData(), 0755), 0);

    // The folder swapped for another between two batches: the next batch asks the folder now there.
    const QString inner = t + QStringLiteral("/d/sub/inner");
    FolderKinds first;
    EXPECT_TRUE(first.isDirectory(inner));
    ASSERT_TRUE(QDir().rename(t + QStringLiteral("/d/sub"), t + QStringLiteral("/d/old")));
    makeFile(inner);
    FolderKinds second;
    EXPECT_FALSE(second.isDirectory(inner));
    EXPECT_FALSE(FileAttributes::isDirectory(inner));
    removeRawTree(nativePath(t));
}
