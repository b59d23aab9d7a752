/*
 * Turns a big-endian metadata blob into a byte array plus a matching list of entry descriptors,
 * and edits fields inside those bytes. Both ways of making a blob, checking given bytes or
 * building the standard layout, leave the list equal to the table stored in the bytes. Getters
 * look up an entry in the list and read at its offset; setters first go through ensureEntry, which
 * may insert a descriptor and shift offsets. The accessors do no range checks of their own, so
 * they depend on the lengths checked in parse or given at creation.
 */
#include "platform/files/AppleDoubleBlob.h"

#include "platform/Errors.h"

#include <QtEndian>

#include <algorithm>
#include <iterator>

namespace varnelle {

namespace {

// The count is the last two bytes of the 26-byte header, after 4 + 4 + 16 bytes.
constexpr int entryCountOffset = 24;

// The caller must make sure that four bytes exist at the offset. The offset need not be aligned,
// which matters because entries may start at any byte.
std::uint32_t readU32(const QByteArray &bytes, std::uint32_t offset)
{
    return qFromBigEndian<quint32>(bytes.constData() + offset);
}

std::uint16_t readU16(const QByteArray &bytes, std::uint32_t offset)
{
    return qFromBigEndian<quint16>(bytes.constData() + offset);
}

// Calling data() detaches a shared array, so a write here does not show in copies of the blob.
void writeU32(QByteArray &bytes, std::uint32_t offset, std::uint32_t value)
{
    qToBigEndian<quint32>(value, bytes.data() + offset);
}

void writeU16(QByteArray &bytes, std::uint32_t offset, std::uint16_t value)
{
    qToBigEndian<quint16>(value, bytes.data() + offset);
}

// The smallest length a known entry must have for its fields to be read.
std::uint32_t minimumLength(std::uint32_t id)
{
    switch (id) {
    case AppleDoubleBlob::finderInfoId:
        return AppleDoubleBlob::finderInfoLength;
    case AppleDoubleBlob::fileDatesId:
        return AppleDoubleBlob::fileDatesLength;
    case AppleDoubleBlob::afpFileInfoId:
        return AppleDoubleBlob::afpFileInfoLength;
    // Entries with other ids are carried along without being interpreted, so any length is
    // accepted, even zero.
    default:
        return 0;
    }
}

} // namespace

std::optional<AppleDoubleBlob> AppleDoubleBlob::parse(QByteArrayView view, QString *problem)
{
    // A deep copy, so the blob does not depend on the caller's buffer staying alive.
    const QByteArray bytes = view.toByteArray();
    const auto size = std::uint64_t(bytes.size());
    if (size < std::uint64_t(headerSize)) {
        failWith(problem, QStringLiteral("too short for a header (%1 bytes)").arg(size));
        return std::nullopt;
    }
    if (readU32(bytes, 0) != magicNumber) {
        failWith(problem, QStringLiteral("bad magic number 0x%1").arg(readU32(bytes, 0), 8, 16, QLatin1Char('0')));
        return std::nullopt;
    }
    if (readU32(bytes, 4) != versionNumber) {
        failWith(problem, QStringLiteral("unsupported version 0x%1").arg(readU32(bytes, 4), 8, 16, QLatin1Char('0')));
        return std::nullopt;
    }
    const std::uint16_t count = readU16(bytes, entryCountOffset);
    // With 8 entries the table ends at 26 + 8 * 12 = 122. Checking this before the loop makes
    // every descriptor read below stay inside the bytes.
    const std::uint64_t tableEnd = std::uint64_t(headerSize) + std::uint64_t(count) * entryDescriptorSize;
    if (tableEnd > size) {
        failWith(problem, QStringLiteral("entry count %1 does not fit in %2 bytes").arg(count).arg(size));
        return std::nullopt;
    }
    // Every writer of these blobs lists at least one entry; an empty table is a blob cut short, and
    // reading it would make "no creation date" out of damage.
    if (count == 0) {
        failWith(problem, QStringLiteral("no entries are listed"));
        return std::nullopt;
    }
    AppleDoubleBlob blob;
    blob.m_entries.reserve(count);
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::uint32_t at = std::uint32_t(headerSize + i * entryDescriptorSize);
        Entry e{readU32(bytes, at), readU32(bytes, at + 4), readU32(bytes, at + 8)};
        // The sum is made in 64 bits: offset 0xFFFFFFF0 with length 0x20 would wrap to 0x10 in 32
        // bits and pass the check.
        const std::uint64_t end = std::uint64_t(e.offset) + std::uint64_t(e.length);
        if (end > size) {
            failWith(problem, QStringLiteral("entry %1 (offset %2, length %3) lies outside the data of %4 bytes")
                              .arg(e.id).arg(e.offset).arg(e.length).arg(size));
            return std::nullopt;
        }
        // An empty entry has no data to collide with the table, so its offset may point anywhere
        // up to the end of the bytes.
        if (e.length > 0 && e.offset < tableEnd) {
            failWith(problem, QStringLiteral("entry %1 (offset %2, length %3) overlaps the header or the entry table, "
                                         "which end at %4")
                              .arg(e.id).arg(e.offset).arg(e.length).arg(tableEnd));
            return std::nullopt;
        }
        // With an id listed twice, readers and writers could each pick another copy.
        if (blob.entry(e.id)) {
            failWith(problem, QStringLiteral("entry %1 is listed twice").arg(e.id));
            return std::nullopt;
        }
        // The getters and setters read and write at fixed distances from the entry's offset and
        // rely on this check.
        if (e.length < minimumLength(e.id)) {
            failWith(problem, QStringLiteral("entry %1 is too short (%2 bytes)").arg(e.id).arg(e.length));
            return std::nullopt;
        }
        blob.m_entries.push_back(e);
    }
    // Overlapping entries would let a change of one field alter another.
    std::vector<Entry> sorted;
    // Empty entries occupy no bytes and are left out; one whose offset falls inside another entry
    // would otherwise count as an overlap.
    std::copy_if(blob.m_entries.begin(), blob.m_entries.end(), std::back_inserter(sorted),
                 [](const Entry &e) { return e.length > 0; });
    std::sort(sorted.begin(), sorted.end(), [](const Entry &a, const Entry &b) { return a.offset < b.offset; });
    // In offset order, comparing neighbours is enough to find any overlap. Entries that merely
    // touch pass, such as 354 + 16 = 370 followed by an entry at 370.
    for (size_t i = 1; i < sorted.size(); ++i) {
        if (std::uint64_t(sorted[i - 1].offset) + sorted[i - 1].length > sorted[i].offset) {
            failWith(problem, QStringLiteral("entries %1 and %2 overlap").arg(sorted[i - 1].id).arg(sorted[i].id));
            return std::nullopt;
        }
    }
    blob.m_bytes = bytes;
    return blob;
}

AppleDoubleBlob AppleDoubleBlob::makeStandard()
{
    // The offsets are tied to the number of rows: the first data starts at 122, right after eight
    // descriptors, and the last entry ends at 398 + 4 = 402, the standard size. A row added here
    // would move all of them.
    static constexpr Entry layout[] = {
        {finderInfoId, 122, finderInfoLength}, {commentId, 154, 0},
        {fileDatesId, 354, fileDatesLength},   {afpFileInfoId, 370, afpFileInfoLength},
        {privateDeviceId, 374, 8},             {privateInodeId, 382, 8},
        {privateSyncId, 390, 8},               {privateVersionId, 398, 4},
    };
    AppleDoubleBlob blob;
    blob.m_bytes = QByteArray(standardSize, '\0');
    writeU32(blob.m_bytes, 0, magicNumber);
    writeU32(blob.m_bytes, 4, versionNumber);
    writeU16(blob.m_bytes, entryCountOffset, std::uint16_t(std::size(layout)));
    std::uint32_t at = headerSize;
    for (const Entry &e : layout) {
        writeU32(blob.m_bytes, at, e.id);
        writeU32(blob.m_bytes, at + 4, e.offset);
        writeU32(blob.m_bytes, at + 8, e.length);
        at += entryDescriptorSize;
        blob.m_entries.push_back(e);
    }
    // This has to follow the loop: setDate finds the dates entry through m_entries and would
    // append another one if it were not listed yet.
    for (int kind = 0; kind < 4; ++kind)
        blob.setDate(DateKind(kind), std::nullopt);
    return blob;
}

// The pointer refers into m_entries, so it must not be kept across a setter that may add an entry.
const AppleDoubleBlob::Entry *AppleDoubleBlob::entry(std::uint32_t id) const
{
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [id](const Entry &e) { return e.id == id; });
    return it == m_entries.end() ? nullptr : &*it;
}

// An entry that exists is returned as it is, whatever its length; `length` counts only for a new
// one. For example, a 70-byte blob holding just Finder information at 38 gets dates: the table
// grows to 50, the old data moves to 50, the new data starts at 82 and the blob ends at 98.
std::uint32_t AppleDoubleBlob::ensureEntry(std::uint32_t id, std::uint32_t length)
{
    if (const Entry *e = entry(id))
        return e->offset;
    // The entry table grows by one descriptor: everything after it moves along by the same amount, so
    // every entry, gap and trailing byte keeps its content; the new entry's data goes at the end.
    const std::uint32_t tableEnd = std::uint32_t(headerSize + m_entries.size() * entryDescriptorSize);
    m_bytes.insert(tableEnd, QByteArray(entryDescriptorSize, '\0'));
    for (Entry &e : m_entries) {
        // An empty entry whose offset lies before the old table end points at bytes that did not
        // move, so it keeps its offset.
        if (e.length > 0 || e.offset >= tableEnd)
            e.offset += entryDescriptorSize;
    }
    // The size is taken after the descriptor was inserted and before the data is appended, which
    // makes it the final offset of the new data.
    Entry added{id, std::uint32_t(m_bytes.size()), length};
    m_bytes.append(QByteArray(qsizetype(length), '\0'));
    if (id == fileDatesId) {
        // A new dates entry holds no dates, which zero (2000-01-01) would claim.
        for (std::uint32_t at = 0; at + 4 <= length; at += 4)
            writeU32(m_bytes, added.offset + at, std::uint32_t(dateNotSet));
    }
    m_entries.push_back(added);
    writeU16(m_bytes, entryCountOffset, std::uint16_t(m_entries.size()));
    // The whole table is written again, since the shift changed the offsets of the older entries
    // too.
    std::uint32_t at = headerSize;
    for (const Entry &e : m_entries) {
        writeU32(m_bytes, at, e.id);
        writeU32(m_bytes, at + 4, e.offset);
        writeU32(m_bytes, at + 8, e.length);
        at += entryDescriptorSize;
    }
    return added.offset;
}

std::uint32_t AppleDoubleBlob::typeCode() const
{
    const Entry *e = entry(finderInfoId);
    // Within the Finder information the type code takes bytes 0 to 3, the creator code 4 to 7 and
    // the flags 8 and 9.
    return e ? readU32(m_bytes, e->offset) : 0;
}

std::uint32_t AppleDoubleBlob::creatorCode() const
{
    const Entry *e = entry(finderInfoId);
    return e ? readU32(m_bytes, e->offset + 4) : 0;
}

std::uint16_t AppleDoubleBlob::finderFlags() const
{
    const Entry *e = entry(finderInfoId);
    return e ? readU16(m_bytes, e->offset + 8) : 0;
}

void AppleDoubleBlob::setTypeCode(std::uint32_t code)
{
    // ensureEntry may reallocate the bytes; writeU32 takes the array by reference and fetches its
    // pointer only after that, so the write reaches the new buffer.
    writeU32(m_bytes, ensureEntry(finderInfoId, finderInfoLength), code);
}

void AppleDoubleBlob::setCreatorCode(std::uint32_t code)
{
    writeU32(m_bytes, ensureEntry(finderInfoId, finderInfoLength) + 4, code);
}

void AppleDoubleBlob::setFinderFlags(std::uint16_t flags)
{
    writeU16(m_bytes, ensureEntry(finderInfoId, finderInfoLength) + 8, flags);
}

std::optional<std::int32_t> AppleDoubleBlob::date(DateKind kind) const
{
    const Entry *e = entry(fileDatesId);
    if (!e)
        return std::nullopt;
    // The enum value is the index of the field, so backup (2) is read at offset + 8. The cast
    // restores the sign: 0xFFFFFFFF becomes -1, one second before 2000.
    const auto value = std::int32_t(readU32(m_bytes, e->offset + 4 * std::uint32_t(kind)));
    if (value == dateNotSet)
        return std::nullopt;
    return value;
}

void AppleDoubleBlob::setDate(DateKind kind, std::optional<std::int32_t> secondsSince2000)
{
    // Clearing a date in a blob without a dates entry still adds the entry, with the other three
    // dates not set.
    const std::uint32_t offset = ensureEntry(fileDatesId, fileDatesLength);
    // INT32_MIN passed as a date is the same as passing none: it reads back as nullopt.
    writeU32(m_bytes, offset + 4 * std::uint32_t(kind), std::uint32_t(secondsSince2000.value_or(dateNotSet)));
}

std::uint16_t AppleDoubleBlob::afpAttributes() const
{
    const Entry *e = entry(afpFileInfoId);
    return e ? readU16(m_bytes, e->offset + 2) : 0;
}

void AppleDoubleBlob::setAfpAttributes(std::uint16_t attributes)
{
    // The two bytes before the attributes are left as they were.
    writeU16(m_bytes, ensureEntry(afpFileInfoId, afpFileInfoLength) + 2, attributes);
}

} // namespace varnelle
