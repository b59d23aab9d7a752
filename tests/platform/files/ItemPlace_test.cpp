// A run's places: items below a dropped folder are reached through the folders opened from it without
// following links, so a subfolder replaced by a link to another folder after the places were made sends
// no call there: attributes, dates, snapshots, the walk and the trash all refuse the item, by name where
// they give a message; outside a run the same path is a path as any.

#include "platform/FilePath.h"
#include "platform/files/AttributeSnapshot.h"
#include "platform/files/DirectoryWalker.h"
#include "platform/files/FileAttributes.h"
#include "platform/files/ItemPlace.h"
#include "platform/files/PathChecks.h"
#include "platform/files/Trash.h"
#include "support/TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {

struct Swapped {
    TempDir base;
    QString dropped = base.filePath(QStringLiteral("dropped"));
    QString other = base.filePath(QStringLiteral("other"));
    QString file = dropped + QStringLiteral("/sub/file");
    QString otherFile = other + QStringLiteral("/file");

    Swapped()
    {
        makeFile(file, 3);
        makeFile(otherFile, 3);
        makeFile(dropped + QStringLiteral("/sub/inner/x"), 1);
        makeFile(other + QStringLiteral("/inner/x"), 1);
    }
    void swap()
    {
        ASSERT_EQ(::rename(nativePath(dropped + QStringLiteral("/sub")).constData(),
                           nativePath(base.filePath(QStringLiteral("aside"))).constData()), 0);
        ASSERT_EQ(::symlink(nativePath(other).constData(), nativePath(dropped + QStringLiteral("/sub")).constData()), 0);
    }
    QString otherState() const
    {
        struct stat st {};
        ::lstat(nativePath(otherFile).constData(), &st);
        return QStringLiteral("%1 %2.%3").arg(st.st_ino).arg(st.st_ctim.tv_sec).arg(st.st_ctim.tv_nsec);
    }
};

} // namespace

TEST(ItemPlace, ARunNeverFollowsAFolderReplacedByALinkBelowADroppedFolder)
{
    Swapped trees;
    // The places are made before the swap, as a run's are; nothing below the dropped folder is open yet.
    RunPlacesScope scope(std::make_shared<const RunPlaces>(std::vector<QString>{trees.dropped}));
    trees.swap();
    const QString before = trees.otherState();

    const ItemPlace place = placeOf(trees.file);
    EXPECT_FALSE(place.reached());
    EXPECT_TRUE(place.folderReplaced);
    QString error;
    EXPECT_FALSE(FileAttributes::read(trees.file, &error));
    EXPECT_TRUE(error.contains(trees.file)) << error.toStdString();
    EXPECT_FALSE(FileAttributes::setModificationDate(trees.file, FileTime{1000000000, 0}, &error));
    EXPECT_TRUE(error.contains(trees.file)) << error.toStdString();
    EXPECT_FALSE(FileAttributes::setLabel(trees.file, 2, &error));
    EXPECT_FALSE(AttributeSnapshot::take(trees.file, &error));
    EXPECT_FALSE(AttributeSnapshot{}.restore(trees.file).isEmpty());
    EXPECT_FALSE(moveToTrash(trees.file).isMoved());
    EXPECT_FALSE(itemIsGone(trees.file)); // replaced, not gone: the loop says so by name
    int walkError = 0;
    int seen = 0;
    walkDirectory(trees.dropped + QStringLiteral("/sub"), [&](const DirectoryEntry &) { ++seen; return WalkStep::enter; },
                  [&](const QString &, int errorNumber) { walkError = errorNumber; });
    EXPECT_EQ(0, seen);
    EXPECT_NE(0, walkError);
    EXPECT_EQ(before, trees.otherState());
    EXPECT_TRUE(QFileInfo::exists(trees.otherFile));
}

TEST(ItemPlace, OutsideARunAPathIsFollowedAsNamedAndTheDroppedItemItselfMayBeALink)
{
    Swapped trees;
    trees.swap();
    EXPECT_TRUE(FileAttributes::read(trees.file).has_value());
    // A dropped link to a folder is the folder: its contents are reached through it.
    const QString link = trees.base.filePath(QStringLiteral("link"));
    ASSERT_EQ(::symlink(nativePath(trees.other).constData(), nativePath(link).constData()), 0);
    RunPlacesScope scope(std::make_shared<const RunPlaces>(std::vector<QString>{link}));
    EXPECT_TRUE(FileAttributes::read(link + QStringLiteral("/file")).has_value());
    EXPECT_EQ(QStringLiteral("/a/b"), droppedItemOf(QStringLiteral("/a/b/c/d"), QStringLiteral("d"), QStringLiteral("c"), false));
    EXPECT_EQ(QStringLiteral("/a/b"), droppedItemOf(QStringLiteral("/a/b/d"), QStringLiteral("d"), QString(), false));
    EXPECT_EQ(QStringLiteral("/a/b/d"), droppedItemOf(QStringLiteral("/a/b/d"), QStringLiteral("d"), QString(), true));
}

// The item a run is at is opened once for its read, its write and the read-back; once another item has
// its name (renamed over it, or the item moved to the trash), reads and writes of the name reach what the
// name stands for now, never the item held.
TEST(ItemPlace, AHeldItemIsLetGoOnceItsNameStandsForAnotherItem)
{
    struct Case {
        const char *name;
        bool secondName; // a hard link elsewhere keeps the held item linked
        // Puts another item under the name, or none; answers where the held item is now.
        std::function<QString(const QString &path, const QString &folder)> replace;
        bool newcomerUnderTheName;
    };
    const auto renameOver = [](const QString &path, const QString &folder) {
        makeFile(folder + QStringLiteral("/newcomer"), 7);
        EXPECT_EQ(::rename(nativePath(folder + QStringLiteral("/newcomer")).constData(), nativePath(path).constData()), 0);
        return folder + QStringLiteral("/second name");
    };
    const Case cases[] = {
        {"another file renamed over it", false, renameOver, true},
        {"another file renamed over it while it has a second name", true, renameOver, true},
        {"moved to the trash", false,
         [](const QString &path, const QString &) { return moveToTrash(path).trashedPath; }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const QString path = dir.filePath(QStringLiteral("held"));
        makeFile(path, 3);
        if (c.secondName) {
            ASSERT_EQ(::link(nativePath(path).constData(), nativePath(dir.filePath(QStringLiteral("second name"))).constData()), 0);
        }
        const std::optional<FileAttributeSet> before = FileAttributes::read(path);
        ASSERT_TRUE(before);

        const HeldItem held(path);
        ASSERT_TRUE(held.item().opened());
        ASSERT_TRUE(FileAttributes::read(path));
        const QString heldNow = c.replace(path, dir.path());

        const std::optional<FileAttributeSet> now = FileAttributes::read(path);
        QString error;
        const bool set = FileAttributes::setModificationDate(path, FileTime{1000000000, 0}, &error);
        if (c.secondName || !c.newcomerUnderTheName) {
            const std::optional<FileAttributeSet> old = FileAttributes::read(heldNow);
            ASSERT_TRUE(old) << heldNow.toStdString();
            EXPECT_EQ(before->inode, old->inode);
            EXPECT_EQ(before->modificationDate, old->modificationDate) << "the held item was changed";
        }
        if (c.newcomerUnderTheName) {
            ASSERT_TRUE(now);
            EXPECT_EQ(7, now->size);
            EXPECT_TRUE(set) << error.toStdString();
            EXPECT_EQ(1000000000, FileAttributes::read(path)->modificationDate.seconds);
        } else {
            EXPECT_FALSE(now);
            EXPECT_FALSE(set);
            EXPECT_TRUE(error.contains(path)) << error.toStdString();
        }
    }
}
