// The freedesktop trash on real files: the item is renamed into "files", its record in "info" names the
// original path byte for byte (names that are not UTF-8 included), so that reading the record puts the
// item back where it was; links go as themselves; equal names get distinct places; an item on another
// file system goes to the trash at the top of its mount.

#include "platform/FilePath.h"
#include "platform/files/Trash.h"
#include "support/TestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {

QByteArray trashReadAll(const QString &path)
{
    QByteArray bytes;
    const int fd = ::open(nativePath(path).constData(), O_RDONLY);
    if (fd < 0)
        return bytes;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, n);
    ::close(fd);
    return bytes;
}

// The record's "Path=" value, percent-decoded to bytes.
QByteArray trashRecordedPath(const QString &infoPath)
{
    for (const QByteArray &line : trashReadAll(infoPath).split('\n'))
        if (line.startsWith("Path="))
            return QByteArray::fromPercentEncoding(line.mid(5));
    return {};
}

bool trashExistsNoFollow(const QByteArray &native)
{
    struct stat info {};
    return ::lstat(native.constData(), &info) == 0;
}

// A file of `size` bytes under its exact name (QFile would re-encode a name that is not UTF-8).
void trashMakeRawFile(const QByteArray &native, int size)
{
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0) << native.toStdString();
    ASSERT_EQ(::write(fd, QByteArray(size, 'x').constData(), size_t(size)), size);
    ::close(fd);
}

QString trashHome()
{
    return QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/Trash");
}

} // namespace

TEST(Trash, movesItemsByteExactAndTheirRecordsRestoreThem)
{
    TempDir dir;
    const QByteArray folder = nativePath(dir.path());
    struct Case {
        const char *name;
        QByteArray itemName;
    };
    const Case cases[] = {
        {"plain", "photo.jpg"},
        {"not UTF-8", QByteArray("caf\xe9 ") + char(0xff) + " report"},
        {"spaces, percent and a newline", "50% off\nnow.txt"},
        {"leading dash", "-rf"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray native = folder + '/' + c.itemName;
        const QString path = pathFromNative(native);
        trashMakeRawFile(native, 11);
        const TrashResult result = moveToTrash(path);
        ASSERT_TRUE(result.isMoved()) << result.errorNumber;
        EXPECT_FALSE(trashExistsNoFollow(native));
        EXPECT_TRUE(result.trashedPath.startsWith(trashHome() + QStringLiteral("/files/")));
        EXPECT_EQ(nativePath(result.trashedPath).mid(nativePath(result.trashedPath).lastIndexOf('/') + 1), c.itemName);
        EXPECT_EQ(result.infoPath, trashHome() + QStringLiteral("/info/") + pathFromNative(c.itemName) + ".trashinfo");
        const QByteArray info = trashReadAll(result.infoPath);
        EXPECT_TRUE(info.startsWith("[Trash Info]\nPath=/"));
        EXPECT_TRUE(info.contains("\nDeletionDate=20"));
        // The record is plain ASCII: every byte that is not a safe URL character is percent-encoded.
        for (const char byte : info)
            EXPECT_TRUE(byte == '\n' || (byte >= 0x20 && byte < 0x7f));
        // Restoring from the record brings back the same bytes at the same place.
        const QByteArray original = trashRecordedPath(result.infoPath);
        EXPECT_EQ(original, native);
        ASSERT_EQ(::rename(nativePath(result.trashedPath).constData(), original.constData()), 0);
        struct stat restored {};
        ASSERT_EQ(::lstat(native.constData(), &restored), 0);
        EXPECT_EQ(restored.st_size, 11);
        ::unlink(native.constData()); // the temporary folder's own clean-up cannot name it
        ASSERT_EQ(::unlink(nativePath(result.infoPath).constData()), 0);
    }
}

TEST(Trash, equalNamesGetTheirOwnPlacesAndLinksGoAsThemselves)
{
    TempDir dir;
    TempDir outside;
    makeFile(outside.filePath("target.txt"), 5);
    QDir().mkpath(dir.filePath("a"));
    QDir().mkpath(dir.filePath("b"));
    makeFile(dir.filePath("a/.DS_Store"), 3);
    makeFile(dir.filePath("b/.DS_Store"), 4);
    const TrashResult first = moveToTrash(dir.filePath("a/.DS_Store"));
    const TrashResult second = moveToTrash(dir.filePath("b/.DS_Store"));
    ASSERT_TRUE(first.isMoved());
    ASSERT_TRUE(second.isMoved());
    EXPECT_NE(first.trashedPath, second.trashedPath);
    EXPECT_EQ(QFileInfo(second.trashedPath).size(), 4);
    EXPECT_EQ(trashRecordedPath(second.infoPath), nativePath(dir.filePath("b/.DS_Store")));

    ASSERT_EQ(::symlink(nativePath(outside.filePath("target.txt")).constData(), nativePath(dir.filePath("link")).constData()), 0);
    ASSERT_EQ(::symlink("/nonexistent/target", nativePath(dir.filePath("dangling")).constData()), 0);
    for (const char *name : {"link", "dangling"}) {
        SCOPED_TRACE(name);
        const TrashResult result = moveToTrash(dir.filePath(name));
        ASSERT_TRUE(result.isMoved());
        EXPECT_TRUE(QFileInfo(result.trashedPath).isSymLink());
        EXPECT_FALSE(trashExistsNoFollow(nativePath(dir.filePath(name))));
    }
    EXPECT_EQ(QFileInfo(outside.filePath("target.txt")).size(), 5) << "a link's target never moves";

    EXPECT_EQ(moveToTrash(dir.filePath("never-was")).outcome, TrashResult::Outcome::missing);
}

TEST(Trash, refusedMoveLeavesNoRecordBehind)
{
    TempDir dir;
    QDir().mkpath(dir.filePath("locked"));
    makeFile(dir.filePath("locked/.DS_Store"), 3);
    if (!setImmutableFlag(dir.filePath("locked"), true)) {
        GTEST_SKIP() << "the file system does not take the immutable flag here";
    }
    const auto records = [] { return QDir(trashHome() + QStringLiteral("/info")).entryList(QDir::Files | QDir::Hidden); };
    const QStringList before = records();
    const TrashResult result = moveToTrash(dir.filePath("locked/.DS_Store"));
    setImmutableFlag(dir.filePath("locked"), false);
    EXPECT_EQ(result.outcome, TrashResult::Outcome::failed);
    EXPECT_EQ(result.errorNumber, EPERM);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("locked/.DS_Store")));
    EXPECT_EQ(records(), before);
}

TEST(Trash, anItemOnAnotherFileSystemGoesToTheTrashAtTheTopOfItsMount)
{
    // /dev/shm is a memory file system of its own on Linux: the home trash lies on another one.
    struct stat shm {};
    struct stat home {};
    if (::stat("/dev/shm", &shm) != 0 || ::access("/dev/shm", W_OK) != 0
        || ::stat(qgetenv("XDG_DATA_HOME").constData(), &home) != 0 || shm.st_dev == home.st_dev) {
        GTEST_SKIP() << "no writable file system apart from the build tree's at /dev/shm";
    }
    const QString topTrash = QStringLiteral("/dev/shm/.Trash-%1").arg(::getuid());
    const bool trashExisted = QFileInfo::exists(topTrash);
    QTemporaryDir folder(QStringLiteral("/dev/shm/varnelle-trash-XXXXXX"));
    ASSERT_TRUE(folder.isValid());
    const QString item = folder.path() + QStringLiteral("/.DS_Store");
    makeFile(item, 6);
    const TrashResult result = moveToTrash(item);
    ASSERT_TRUE(result.isMoved()) << result.errorNumber;
    EXPECT_TRUE(result.trashedPath.startsWith(topTrash + QStringLiteral("/files/")));
    // A volume's trash records the path relative to the top of the mount.
    EXPECT_EQ(trashRecordedPath(result.infoPath), nativePath(item.mid(QStringLiteral("/dev/shm/").size())));
    EXPECT_EQ(QFileInfo(topTrash).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    QFile::remove(result.trashedPath);
    QFile::remove(result.infoPath);
    if (!trashExisted)
        QDir(topTrash).removeRecursively();
}
