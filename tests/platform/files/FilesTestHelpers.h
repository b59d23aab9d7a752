#pragma once

#include "platform/Date.h"
#include "platform/files/AppleDoubleBlob.h"
#include "platform/files/FileAttributes.h"
#include "support/TestSupport.h" // setImmutableFlag

#include <QByteArray>
#include <gtest/gtest.h>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace varnelle::test {

// The extended attribute that holds the Mac attributes blob.
inline const char *const blobName = AppleDoubleBlob::attributeName;

// Unix seconds of dates the tests set and read back.
constexpr std::int64_t unix2010 = 1262401445; // 2010-01-02 03:04:05 UTC
constexpr std::int64_t unix2021 = 1614953109; // 2021-03-05 14:05:09 UTC

// One entry of a hand-made Mac attributes blob: its id and its data, placed in the order given.
struct BlobPart {
    std::uint32_t id = 0;
    QByteArray data;
    int gapBefore = 0; // bytes of filler (0xEE) left before the entry's data
};

// Builds an AppleDouble blob the way another program might: entries in the given order, gaps, and
// `trailing` bytes after the last entry.
QByteArray handMadeBlob(const std::vector<BlobPart> &parts, const QByteArray &trailing = {});

QByteArray bigEndian32(std::uint32_t value);
QByteArray bigEndian16(std::uint16_t value);

// Finder information: type, creator, flags, then zeros up to 32 bytes.
QByteArray finderInfo(std::uint32_t type, std::uint32_t creator, std::uint16_t flags);
// File dates: four big-endian int32 seconds since 2000.
QByteArray fileDates(std::int32_t create, std::int32_t modify, std::int32_t backup, std::int32_t access);
// AFP file information with the attributes at offset 2.
QByteArray afpInfo(std::uint16_t attributes);

std::optional<QByteArray> rawAttribute(const QString &path, const char *name);
bool setRawAttribute(const QString &path, const char *name, const QByteArray &value);
// The item's own modification and access times (not following a link).
FileTime modificationTimeOf(const QString &path);
FileTime accessTimeOf(const QString &path);
bool setTimes(const QString &path, FileTime access, FileTime modification);
std::optional<FileTime> birthTimeOf(const QString &path);

// The item's attributes; a failed read fails the test and gives the defaults.
FileAttributeSet readOrFail(const QString &path);

Date dateFromUnix(std::int64_t seconds);

// A test with its own temporary folder.
class FolderTest : public ::testing::Test {
protected:
    // A file of four bytes in the folder.
    QString makeFile(const QString &name = QStringLiteral("file.jpg"));
    TempDir dir;
};

} // namespace varnelle::test
