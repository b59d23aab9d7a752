#include "metadata/volumes/VolumeChecker.h"
#include "platform/FilePath.h"
#include "platform/volumes/MountTable.h"

#include "support/TestSupport.h"


#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace varnelle;

namespace {

// Lines in the kernel's mountinfo format; the order is the kernel's (later mounts last).
const QByteArray mountInfo = QByteArrayLiteral(
    "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
    "28 1 8:1 / / ro,relatime - ext4 /dev/sda1 ro\n"
    "30 28 8:2 / /media/disk rw,relatime shared:5 - ext4 /dev/sdb1 rw\n"
    "31 28 8:3 / /media/cd ro,relatime - iso9660 /dev/sr0 ro\n"
    "32 31 8:4 / /media/cd/inner rw,relatime - ext4 /dev/sdc1 rw\n"
    "33 30 8:5 / /media/disk/nested rw,relatime - ext4 /dev/sdd1 ro,errors=remount-ro\n"
    "34 28 8:6 / /media/my\\040card rw - vfat /dev/sde1 ro\n"
    "35 28 8:7 / /media/stacked rw - ext4 /dev/sdf1 rw\n"
    "36 35 8:8 / /media/stacked ro - ext4 /dev/sdg1 ro\n"
    "37 28 8:9 / /media/caf\xe9 rw - vfat /dev/sdh1 ro\n"
    "malformed line\n");

} // namespace

TEST(MountTable, parsesMountInfo)
{
    const std::vector<MountEntry> table = parseMountInfo(mountInfo);
    ASSERT_EQ(table.size(), 10u);
    EXPECT_EQ(table[0].mountPoint, QStringLiteral("/proc"));
    EXPECT_FALSE(table[0].readOnly);
    EXPECT_EQ(table[3].fileSystemType, QStringLiteral("iso9660"));
    EXPECT_TRUE(table[3].readOnly);
    // Read-only by its file system's options although the mount itself is rw.
    EXPECT_TRUE(table[5].readOnly);
    EXPECT_EQ(table[6].mountPoint, QStringLiteral("/media/my card"));
    // A mount point whose name is not UTF-8 keeps its bytes.
    EXPECT_EQ(nativePath(table[9].mountPoint), QByteArray("/media/caf\xe9"));
}

TEST(VolumeChecker, decidesByTheDeepestMount)
{
    std::vector<MountEntry> table = parseMountInfo(mountInfo);
    const VolumeChecker checker([&table] { return table; });
    struct Row {
        const char *name;
        const char *path;
        bool readOnly;
    };
    const Row rows[] = {
        {"the root volume never refuses", "/etc/hostname", false},
        {"root itself", "/", false},
        {"read-only mount point itself", "/media/cd", true},
        {"file on read-only volume", "/media/cd/photo.jpg", true},
        {"trailing slash", "/media/cd/", true},
        {"name that begins with the volume's name", "/media/cdrom/photo.jpg", false},
        {"writable mount nested in a read-only one", "/media/cd/inner/photo.jpg", false},
        {"read-only mount nested in a writable one", "/media/disk/nested/photo.jpg", true},
        {"writable volume", "/media/disk/photo.jpg", false},
        {"dot-dot leaves the read-only volume", "/media/cd/../disk/photo.jpg", false},
        {"escaped blank in a mount point", "/media/my card/a.jpg", true},
        {"the later of two stacked mounts", "/media/stacked/a.jpg", true},
        {"mount point whose name is not UTF-8", "/media/caf\xe9/a.jpg", true},
        {"a name that only decodes like it", "/media/caf\xef\xbf\xbd/a.jpg", false},
        {"empty path", "", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(checker.isPathOnReadOnlyVolume(pathFromNative(row.path)), row.readOnly);
    }
    // A batch answers alike, whichever item of a folder it was asked about before: the items of one folder
    // share a verdict only where no mount lies below the folder.
    VolumeChecker::Batch batch(checker);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(batch.isPathOnReadOnlyVolume(pathFromNative(row.path)), row.readOnly);
    }
    EXPECT_FALSE(batch.isPathOnReadOnlyVolume(QStringLiteral("/media/disk/photo.jpg")));
    EXPECT_TRUE(batch.isPathOnReadOnlyVolume(QStringLiteral("/media/disk/nested")));
    EXPECT_TRUE(batch.isPathOnReadOnlyVolume(QStringLiteral("/media/cd/a/b.jpg")));
    EXPECT_TRUE(batch.isPathOnReadOnlyVolume(QStringLiteral("/media/cd/a/c.jpg")));
    // A volume mounted after the first question is seen by the next one.
    EXPECT_FALSE(checker.isPathOnReadOnlyVolume(QStringLiteral("/media/late/a.jpg")));
    table.push_back(MountEntry{QStringLiteral("/media/late"), QStringLiteral("vfat"), true});
    EXPECT_TRUE(checker.isPathOnReadOnlyVolume(QStringLiteral("/media/late/a.jpg")));
}

TEST(VolumeChecker, linkedFoldersAreFollowedButTheItemIsNot)
{
    // The second folder's name is not UTF-8: it is resolved all the same.
    for (const QByteArray &folderName : {QByteArray("ro"), QByteArray("ro-\xff\xfe")}) {
        SCOPED_TRACE(folderName.toHex().toStdString());
        test::TempDir dir;
        const QByteArray folder = nativePath(dir.path()) + '/' + folderName;
        ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
        ASSERT_EQ(::symlink(folder.constData(), nativePath(dir.filePath(QStringLiteral("link-to-ro"))).constData()), 0);
        ASSERT_EQ(::symlink((folder + "/x").constData(), nativePath(dir.filePath(QStringLiteral("file-link"))).constData()), 0);
        const QString canonicalReadOnly = resolvedPath(pathFromNative(folder));
        ASSERT_FALSE(canonicalReadOnly.isEmpty());
        EXPECT_TRUE(nativePath(canonicalReadOnly).endsWith('/' + folderName));
        const VolumeChecker checker([&] {
            return std::vector<MountEntry>{{QStringLiteral("/"), QStringLiteral("ext4"), false},
                                           {canonicalReadOnly, QStringLiteral("ext4"), true}};
        });
        EXPECT_TRUE(checker.isPathOnReadOnlyVolume(dir.filePath(QStringLiteral("link-to-ro/photo.jpg"))));
        EXPECT_TRUE(checker.isPathOnReadOnlyVolume(pathFromNative(folder + "/photo.jpg")));
        // A link lying on a writable volume can be changed, wherever it points.
        EXPECT_FALSE(checker.isPathOnReadOnlyVolume(dir.filePath(QStringLiteral("file-link"))));
    }
}

TEST(VolumeChecker, realMountTable)
{
    const std::vector<MountEntry> table = currentMountTable();
    ASSERT_FALSE(table.empty());
    const MountEntry *root = mountEntryForPath(table, QStringLiteral("/"));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->mountPoint, QStringLiteral("/"));
    test::TempDir dir;
    // The build tree is written by the tests themselves, so it is on a writable volume.
    EXPECT_FALSE(VolumeChecker::sharedInstance().isPathOnReadOnlyVolume(dir.filePath(QStringLiteral("a.jpg"))));
    EXPECT_FALSE(VolumeChecker::sharedInstance().isPathOnReadOnlyVolume(QStringLiteral("/")));
}
