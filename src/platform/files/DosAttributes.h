#pragma once

#include "platform/Date.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>

namespace varnelle {

// The DOS attributes and create time that Samba (and the in-kernel server ksmbd) keep for a file in the
// extended attribute `user.DOSATTRIB`, and serve to SMB clients: a Mac sees the read-only attribute as its
// lock and the create time as its creation date.
//
// The value is NDR, little-endian, aligned from its first byte: a NUL-terminated text "0x<hex attributes>"
// (empty for versions 4 and 5), then at a 2-byte boundary the version and the same number again as the
// union level, then at a 4-byte boundary the fields of that version (NTTIME: 100 ns since 1601-01-01 UTC):
//   1: attributes, EA size (u32), size, allocation size (u64), create time, change time
//   2: flags, attributes, EA size, size, allocation size, create time, change time, write time, name
//      (NUL-terminated UTF-8)
//   3: valid flags, attributes, EA size, size, allocation size, create time, change time
//   4: valid flags, attributes, inode birth time, create time
//   5: valid flags, attributes, create time
// A value that is the text alone is the oldest form, version 0xFFFF here as Samba calls it. Every field
// is kept as found; only the attributes and the create time are ever changed.
class DosAttributes {
public:
    static constexpr const char *attributeName = "user.DOSATTRIB";
    static constexpr std::uint16_t textOnlyVersion = 0xFFFF;
    // The version Samba 4.17 writes for a new file, with the attributes and the create time flagged valid.
    static constexpr std::uint16_t newValueVersion = 5;
    // Samba reads no more than this; a longer value is not one it wrote.
    static constexpr int maximumSize = 256;

    // Attribute bits.
    static constexpr std::uint32_t readOnlyAttribute = 0x01;
    static constexpr std::uint32_t directoryAttribute = 0x10;
    // Valid flags (versions 3-5).
    static constexpr std::uint32_t attributesValid = 0x01;
    static constexpr std::uint32_t createTimeValid = 0x10;

    // Reads a value; nullopt with the reason in `problem` for an unknown version or a damaged value
    // (cut short, level and version disagreeing, bytes after the end, a text that is not "0x<hex>").
    static std::optional<DosAttributes> parse(QByteArrayView bytes, QString *problem = nullptr);

    // A value for a file that has none, in the version Samba writes: the given attributes, no create time.
    static DosAttributes makeNew(std::uint32_t attributes);

    std::uint16_t version() const { return m_version; }
    std::uint32_t validFlags() const { return m_validFlags; }
    std::uint32_t attributes() const { return m_attributes; }
    void setAttributes(std::uint32_t attributes);

    // The create time a server takes from the value: for version 1 when not zero, for versions 3-5 when
    // flagged valid and not zero. Version 2 and the text-only form have none that servers read.
    std::optional<FileTime> createTime() const;
    // Stores the create time and flags it valid; nullopt clears it. The text-only form has no room for
    // one and becomes the version Samba writes (it holds nothing else that could be lost).
    void setCreateTime(std::optional<FileTime> time);

    // The value as Samba writes it (its text rebuilt from the attributes, padding zeroed).
    QByteArray bytes() const;

    bool operator==(const DosAttributes &) const = default;

private:
    DosAttributes() = default;

    std::uint16_t m_version = newValueVersion;
    std::uint32_t m_validFlags = 0; // the flags field of version 2, the valid flags of versions 3-5
    std::uint32_t m_attributes = 0;
    std::uint32_t m_eaSize = 0;
    std::uint64_t m_size = 0;
    std::uint64_t m_allocationSize = 0;
    std::uint64_t m_createTime = 0;
    std::uint64_t m_changeTime = 0;
    std::uint64_t m_writeTime = 0;
    std::uint64_t m_birthTime = 0;
    QByteArray m_name;
};

} // namespace varnelle
