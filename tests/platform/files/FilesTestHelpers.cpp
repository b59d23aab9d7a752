/*
 * Builds attribute bytes by hand and reads or sets raw file metadata, so that tests can check the
 * attribute code against values it did not produce itself. The byte builders rest on two
 * big-endian writers, and their results can serve as entry data for a hand-made blob. The raw
 * attribute and time helpers call the system directly and act on a link itself, not on its target.
 */
#include "FilesTestHelpers.h"

#include "platform/FilePath.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace varnelle::test {

FileAttributeSet readOrFail(const QString &path)
{
    // EXPECT rather than ASSERT, since a fatal assertion can't be used in a function that returns
    // a value; the caller goes on with default attributes.
    QString error;
    const auto attributes = FileAttributes::read(path, &error);
    EXPECT_TRUE(attributes) << error.toStdString();
    return attributes.value_or(FileAttributeSet{});
}

QByteArray bigEndian32(std::uint32_t value)
{
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(value, out.data());
    return out;
}

QByteArray bigEndian16(std::uint16_t value)
{
    QByteArray out(2, '\0');
    qToBigEndian<quint16>(value, out.data());
    return out;
}

QByteArray handMadeBlob(const std::vector<BlobPart> &parts, const QByteArray &trailing)
{
    QByteArray header = bigEndian32(0x00051607) + bigEndian32(0x00020000) + QByteArray("Another program ", 16)
                        + bigEndian16(std::uint16_t(parts.size()));
    QByteArray body;
    // Offsets count from the start of the blob: 26 header bytes (4 + 4 + 16 + 2), then 12 per
    // table entry. With two parts of 32 and 16 bytes, the second after a gap of 4, the data starts
    // at 50, the entries lie at 50 and 86, and the last ends at 102.
    std::uint32_t offset = std::uint32_t(26 + 12 * parts.size());
    QByteArray table;
    for (const BlobPart &part : parts) {
        body += QByteArray(part.gapBefore, char(0xEE));
        // The gap must be added before the offset goes into the table, so that the entry points at
        // its data and not at the filler.
        offset += std::uint32_t(part.gapBefore);
        table += bigEndian32(part.id) + bigEndian32(offset) + bigEndian32(std::uint32_t(part.data.size()));
        body += part.data;
        offset += std::uint32_t(part.data.size());
    }
    return header + table + body + trailing;
}

QByteArray finderInfo(std::uint32_t type, std::uint32_t creator, std::uint16_t flags)
{
    QByteArray out = bigEndian32(type) + bigEndian32(creator) + bigEndian16(flags);
    out += QByteArray(32 - out.size(), '\x5A'); // location, folder and extended Finder info: kept as found
    return out;
}

QByteArray fileDates(std::int32_t create, std::int32_t modify, std::int32_t backup, std::int32_t access)
{
    // The casts keep the bit pattern, so a negative date, one before 2000, is stored in two's
    // complement: -1 becomes FF FF FF FF.
    return bigEndian32(std::uint32_t(create)) + bigEndian32(std::uint32_t(modify)) + bigEndian32(std::uint32_t(backup))
           + bigEndian32(std::uint32_t(access));
}

QByteArray afpInfo(std::uint16_t attributes)
{
    // The explicit length is needed: read as a C string, the literal would end at its first zero
    // byte and give nothing.
    return QByteArray("\x00\x00", 2) + bigEndian16(attributes);
}

QString FolderTest::makeFile(const QString &name)
{
    const QString path = dir.filePath(name);
    EXPECT_TRUE(writeFile(path, "data"));
    return path;
}

std::optional<QByteArray> rawAttribute(const QString &path, const char *name)
{
    const QByteArray p = nativePath(path);
    const ssize_t size = ::lgetxattr(p.constData(), name, nullptr, 0);
    // An attribute that exists but is empty has size 0 and comes back as an empty array, distinct
    // from nullopt.
    if (size < 0)
        return std::nullopt;
    QByteArray value(size, '\0');
    const ssize_t n = ::lgetxattr(p.constData(), name, value.data(), size_t(size));
    if (n < 0)
        return std::nullopt;
    // The value may have shrunk between the two calls.
    value.truncate(n);
    return value;
}

bool setRawAttribute(const QString &path, const char *name, const QByteArray &value)
{
    const QByteArray p = nativePath(path);
    return ::lsetxattr(p.constData(), name, value.constData(), size_t(value.size()), 0) == 0;
}

static struct statx statOf(const QString &path)
{
    // Zeroed first, so after a failed call the mask is 0 and birthTimeOf gives nullopt.
    struct statx stx {};
    ::statx(AT_FDCWD, nativePath(path).constData(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME,
            &stx);
    return stx;
}

FileTime modificationTimeOf(const QString &path)
{
    const struct statx stx = statOf(path);
    return FileTime{stx.stx_mtime.tv_sec, std::int32_t(stx.stx_mtime.tv_nsec)};
}

FileTime accessTimeOf(const QString &path)
{
    const struct statx stx = statOf(path);
    return FileTime{stx.stx_atime.tv_sec, std::int32_t(stx.stx_atime.tv_nsec)};
}

std::optional<FileTime> birthTimeOf(const QString &path)
{
    const struct statx stx = statOf(path);
    // Not every file system records a birth time; the mask tells whether the field was filled in.
    if (!(stx.stx_mask & STATX_BTIME))
        return std::nullopt;
    return FileTime{stx.stx_btime.tv_sec, std::int32_t(stx.stx_btime.tv_nsec)};
}

bool setTimes(const QString &path, FileTime access, FileTime modification)
{
    // utimensat takes the access time first, then the modification time.
    const struct timespec times[2] = {{time_t(access.seconds), long(access.nanoseconds)},
                                      {time_t(modification.seconds), long(modification.nanoseconds)}};
    return ::utimensat(AT_FDCWD, nativePath(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

Date dateFromUnix(std::int64_t seconds)
{
    return Date::fromUnixSeconds(double(seconds));
}

} // namespace varnelle::test
