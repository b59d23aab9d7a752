#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace varnelle {

// The Mac attributes of a file as Linux file servers for Macs keep them: an AppleDouble (version 2) header
// and its entries, stored in the extended attribute `user.org.netatalk.Metadata`. All integers are
// big-endian. The blob keeps every byte it was given: setters write inside the existing entries, and an
// entry that is missing is appended, so unknown entries, gaps and trailing bytes survive a round trip.
// A reader follows the entry table, never fixed offsets.
class AppleDoubleBlob {
public:
    static constexpr const char *attributeName = "user.org.netatalk.Metadata";
    static constexpr std::uint32_t magicNumber = 0x00051607;
    static constexpr std::uint32_t versionNumber = 0x00020000;
    static constexpr int headerSize = 26;     // magic, version, 16 filler bytes, entry count
    static constexpr int entryDescriptorSize = 12;
    static constexpr int standardSize = 402;  // the usual blob, as made by makeStandard()

    // Entry ids.
    static constexpr std::uint32_t commentId = 4;
    static constexpr std::uint32_t fileDatesId = 8;      // create, modify, backup, access: 4 x int32
    static constexpr std::uint32_t finderInfoId = 9;     // 32 bytes
    static constexpr std::uint32_t afpFileInfoId = 14;   // 16-bit AFP attributes at offset 2
    static constexpr std::uint32_t privateDeviceId = 0x80444556;
    static constexpr std::uint32_t privateInodeId = 0x80494E4F;
    static constexpr std::uint32_t privateSyncId = 0x8053594E;
    static constexpr std::uint32_t privateVersionId = 0x8053567E;

    static constexpr int finderInfoLength = 32;
    static constexpr int fileDatesLength = 16;
    static constexpr int afpFileInfoLength = 4;

    // Dates are signed seconds since 2000-01-01 00:00:00 UTC; this value means "not set".
    static constexpr std::int32_t dateNotSet = INT32_MIN;
    static constexpr std::int64_t dateEpochUnixSeconds = 946684800;
    enum class DateKind { creation = 0, modification = 1, backup = 2, access = 3 };

    // Finder flag and AFP attribute bits.
    static constexpr std::uint16_t labelMask = 0x000E;        // colour label index 0-7 in bits 1-3
    static constexpr std::uint16_t extensionHiddenFlag = 0x0010;
    static constexpr std::uint16_t invisibleFlag = 0x4000;
    static constexpr std::uint16_t aliasFlag = 0x8000;
    static constexpr std::uint16_t afpLockBits = 0x0020 | 0x0080 | 0x0100; // write, rename, delete inhibit

    struct Entry {
        std::uint32_t id = 0;
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
    };

    // Validates and reads a blob: magic, version, entry count (at least one, no id listed twice) and every
    // entry's offset+length must lie inside the bytes, no entry may overlap the header, the entry table or
    // another entry, and the Finder
    // information, dates and AFP entries must have at least their standard length. nullopt on failure, with the reason
    // in `problem` (e.g. "bad magic number").
    static std::optional<AppleDoubleBlob> parse(QByteArrayView bytes, QString *problem = nullptr);

    // A fresh 402-byte blob in the usual layout: Finder information at 122, comment at 154 (empty),
    // dates at 354 (all "not set"), AFP information at 370, then the four private entries; all zero.
    static AppleDoubleBlob makeStandard();

    // The serialised blob: the given bytes with the changes made through the setters.
    const QByteArray &bytes() const { return m_bytes; }
    const std::vector<Entry> &entries() const { return m_entries; }
    const Entry *entry(std::uint32_t id) const; // first entry with that id, or nullptr

    // Finder information; zero when the entry is absent.
    std::uint32_t typeCode() const;
    std::uint32_t creatorCode() const;
    std::uint16_t finderFlags() const;
    void setTypeCode(std::uint32_t code);
    void setCreatorCode(std::uint32_t code);
    void setFinderFlags(std::uint16_t flags);

    // A stored date in seconds since 2000-01-01 UTC; nullopt when "not set" or when there is no dates entry.
    std::optional<std::int32_t> date(DateKind kind) const;
    void setDate(DateKind kind, std::optional<std::int32_t> secondsSince2000);

    // The 16-bit AFP attributes; zero when the entry is absent.
    std::uint16_t afpAttributes() const;
    void setAfpAttributes(std::uint16_t attributes);

private:
    AppleDoubleBlob() = default;
    // Offset of the entry's data, appending the entry (zero-filled, `length` bytes) when missing.
    std::uint32_t ensureEntry(std::uint32_t id, std::uint32_t length);

    QByteArray m_bytes;
    std::vector<Entry> m_entries;
};

} // namespace varnelle
