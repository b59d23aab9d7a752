/*
 * Reads a file's modification time and Mac creation date straight from the system, and makes files
 * whose dates are known. The blob readers expect one layout: a 26-byte header whose last two bytes
 * count the entries, then 12 bytes per entry (id, offset, length), read as big-endian.
 * Modification times of symbolic links are read and set on the link itself, not on its target.
 */
#include "support/FileDatesOnDisk.h"

#include "platform/Date.h"
#include "platform/FilePath.h"
#include "platform/files/FileAttributes.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <vector>

namespace varnelle::test {

namespace {
std::uint32_t readBigEndian32(const unsigned char *p)
{
    return qFromBigEndian<quint32>(p);
}
} // namespace

std::optional<ModificationTime> statxModificationTime(const QString &path)
{
    struct statx info {};
    if (statx(AT_FDCWD, nativePath(path).constData(), AT_SYMLINK_NOFOLLOW, STATX_MTIME, &info) != 0)
        return std::nullopt;
    return ModificationTime{info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec};
}

BlobCreationDate blobCreationDate(const QString &path)
{
    BlobCreationDate result;
    const QByteArray name = nativePath(path);
    std::vector<unsigned char> blob(4096);
    const ssize_t size = lgetxattr(name.constData(), "user.org.netatalk.Metadata", blob.data(), blob.size());
    // A missing attribute gives -1, which this test catches together with a blob too short to hold
    // the entry count.
    if (size < 26)
        return result;
    blob.resize(std::size_t(size));
    if (readBigEndian32(blob.data()) != 0x00051607)
        return result;
    const int entries = blob[24] << 8 | blob[25];
    for (int i = 0; i < entries; ++i) {
        // Entry 1 starts at 26 + 12 = 38 and needs 50 bytes; a count that promises more than the
        // blob holds ends the walk.
        const std::size_t at = 26 + std::size_t(i) * 12;
        if (at + 12 > blob.size())
            break;
        if (readBigEndian32(&blob[at]) != 8)
            continue;
        const std::uint32_t offset = readBigEndian32(&blob[at + 4]);
        if (offset + 4 > blob.size())
            break;
        // Set only once the date's bytes are found, so a blob without this entry leaves it false
        // too.
        result.blobPresent = true;
        const std::int32_t stored = std::int32_t(readBigEndian32(&blob[offset]));
        // The marker is still shifted into unixSeconds (giving -1200798848), so callers must look
        // at notSet first.
        result.notSet = stored == INT32_MIN;
        result.unixSeconds = std::int64_t(stored) + 946684800;
        return result;
    }
    return result;
}

std::optional<QByteArray> rawMacAttributes(const QString &path)
{
    const QByteArray name = nativePath(path);
    // Linux stores at most 65536 bytes in one attribute value, so no blob is too long for this
    // buffer.
    QByteArray blob(65536, Qt::Uninitialized);
    const ssize_t size = lgetxattr(name.constData(), "user.org.netatalk.Metadata", blob.data(), std::size_t(blob.size()));
    if (size < 0)
        return std::nullopt;
    blob.resize(size);
    return blob;
}

std::optional<QByteArray> macAttributesEntry(const QString &path, std::uint32_t id)
{
    const std::optional<QByteArray> blob = rawMacAttributes(path);
    if (!blob || blob->size() < 26)
        return std::nullopt;
    const auto *bytes = reinterpret_cast<const unsigned char *>(blob->constData());
    const int entries = bytes[24] << 8 | bytes[25];
    for (int i = 0; i < entries; ++i) {
        const qsizetype at = 26 + qsizetype(i) * 12;
        if (at + 12 > blob->size())
            break;
        if (readBigEndian32(bytes + at) != id)
            continue;
        const std::uint32_t offset = readBigEndian32(bytes + at + 4);
        const std::uint32_t length = readBigEndian32(bytes + at + 8);
        // Both are widened before the addition, so on a 64-bit build the sum cannot wrap. An entry
        // of length 0 gives an empty array, not nullopt.
        if (qsizetype(offset) + qsizetype(length) > blob->size())
            return std::nullopt;
        return blob->mid(offset, length);
    }
    return std::nullopt;
}

bool setModificationTime(const QString &path, std::int64_t unixSeconds, std::uint32_t nanoseconds)
{
    const struct timespec times[2] = {{0, UTIME_OMIT}, {unixSeconds, long(nanoseconds)}};
    return utimensat(AT_FDCWD, nativePath(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

QString makeDatedFile(const TempDir &dir, const QString &name, std::optional<Date> creation,
                      std::int64_t modificationSeconds, std::uint32_t modificationNanoseconds, const QByteArray &content)
{
    const QString path = dir.filePath(name);
    writeFile(path, content);
    if (creation) {
        EXPECT_TRUE(FileAttributes::setCreationDate(path, *creation)) << path.toStdString();
    }
    // Comes last, because writing the content moves the modification time to now.
    EXPECT_TRUE(setModificationTime(path, modificationSeconds, modificationNanoseconds)) << path.toStdString();
    return path;
}

} // namespace varnelle::test
