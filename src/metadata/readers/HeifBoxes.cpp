/*
 * Walks the boxes of a HEIF or AVIF file held in memory and takes out the primary image's size and
 * ICC profile and the Exif and XMP blocks. parseHeif() finds the meta box, gathers items, extents,
 * properties and associations from its children, and combines them only after the last child, so
 * the children may come in any order. Fields are read through Cursor, whose failure flag ends the
 * loops over counts taken from the file, and itemData() joins the bytes of an item.
 */
#include "metadata/readers/HeifBoxes.h"

#include <QHash>
#include <QList>

#include <cstdint>

namespace varnelle {

namespace {

// A bounded view of the file; every read that would leave it sets the failure flag and gives 0.
class Cursor {
public:
    // The end is exclusive. Reads are checked against it alone, so the caller must pass a range
    // that lies inside the data. The data is held by reference and has to outlive the cursor.
    Cursor(const QByteArray &data, qint64 begin, qint64 end) : m_data(data), m_pos(begin), m_end(end) {}

    bool failed() const { return m_failed; }
    qint64 position() const { return m_pos; }
    qint64 end() const { return m_end; }
    qint64 remaining() const { return m_end - m_pos; }

    // Reads a big-endian number of up to 8 bytes. A width of 0 gives 0 without failing, which iloc
    // relies on for fields it declares absent. A failed read moves to the end, so later reads of
    // one byte or more fail too.
    std::uint64_t read(int bytes)
    {
        if (bytes == 0)
            return 0;
        if (bytes < 0 || remaining() < bytes) {
            m_failed = true;
            m_pos = m_end;
            return 0;
        }
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | std::uint8_t(m_data[m_pos + i]);
        m_pos += bytes;
        return value;
    }
    std::uint32_t u8() { return std::uint32_t(read(1)); }
    std::uint32_t u16() { return std::uint32_t(read(2)); }
    std::uint32_t u32() { return std::uint32_t(read(4)); }
    QByteArray fourcc()
    {
        if (remaining() < 4) {
            m_failed = true;
            return {};
        }
        const QByteArray code = m_data.mid(m_pos, 4);
        m_pos += 4;
        return code;
    }
    void skip(qint64 bytes)
    {
        if (bytes < 0 || remaining() < bytes) {
            m_failed = true;
            m_pos = m_end;
            return;
        }
        m_pos += bytes;
    }
    QByteArray cString()
    {
        // The search runs over the whole file and not just the range, so a NUL found beyond the
        // end has to be refused.
        const qint64 nul = m_data.indexOf('\0', m_pos);
        if (nul < 0 || nul >= m_end) {
            m_failed = true;
            m_pos = m_end;
            return {};
        }
        const QByteArray text = m_data.mid(m_pos, nul - m_pos);
        m_pos = nul + 1;
        return text;
    }

private:
    const QByteArray &m_data;
    qint64 m_pos;
    qint64 m_end;
    bool m_failed = false;
};

// Both positions count from the start of the file, and end is exclusive. A box at 100 with a size
// of 24 and a plain header has its content from 108 up to 124.
struct Box {
    QByteArray type;
    qint64 contentBegin = 0;
    qint64 end = 0;
};

// The next box inside the cursor's range, or none at its end or on a malformed header.
std::optional<Box> nextBox(Cursor &cursor)
{
    if (cursor.remaining() < 8)
        return std::nullopt;
    const qint64 begin = cursor.position();
    std::uint64_t size = cursor.u32();
    Box box;
    box.type = cursor.fourcc();
    // The size field has two special values: 1 means that the real size follows the type in 8
    // bytes, and 0 that the box reaches to the end of the enclosing range.
    if (size == 1)
        size = cursor.read(8);
    else if (size == 0)
        size = std::uint64_t(cursor.end() - begin);
    if (cursor.failed())
        return std::nullopt;
    box.contentBegin = cursor.position();
    // The size includes the header, so it cannot be smaller than what was just read; this also
    // makes every box found move the cursor forward, and the loops over boxes end. Comparing
    // lengths instead of computing begin + size first keeps a huge 64-bit size from overflowing.
    if (size < std::uint64_t(box.contentBegin - begin) || size > std::uint64_t(cursor.end() - begin))
        return std::nullopt;
    box.end = begin + qint64(size);
    cursor.skip(box.end - cursor.position());
    return box;
}

struct Extent {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// Filled from two boxes: iinf gives the type and content type, iloc the place of the bytes.
// Whichever comes first creates the entry under the item's id.
struct Item {
    QByteArray type;
    QByteArray contentType;
    int constructionMethod = 0;
    std::uint64_t baseOffset = 0;
    QList<Extent> extents;
};

// Joins the extents in their order. Construction method 0 counts offsets from the start of the
// file, method 1 from the content of the idat box. Any other method, a missing idat box or one
// extent out of range gives an empty result instead of a part of the item.
QByteArray itemData(const QByteArray &file, const Item &item, const std::optional<Box> &idat)
{
    // Exif and XMP blocks are small; a claim beyond this is a damaged file, not a reason to allocate.
    constexpr std::uint64_t maximumItemSize = 64u * 1024 * 1024;
    QByteArray data;
    std::uint64_t total = 0;
    for (const Extent &extent : item.extents) {
        std::uint64_t begin = 0;
        std::uint64_t limit = 0;
        if (item.constructionMethod == 0) {
            begin = item.baseOffset + extent.offset;
            limit = std::uint64_t(file.size());
        } else if (item.constructionMethod == 1 && idat) {
            begin = std::uint64_t(idat->contentBegin) + item.baseOffset + extent.offset;
            limit = std::uint64_t(idat->end);
        } else {
            return {};
        }
        // Past this check limit - begin cannot wrap around, which the unsigned arithmetic below
        // depends on.
        if (begin < item.baseOffset || begin > limit)
            return {};
        // A length of 0 stands for everything up to the limit: with begin at 900 and a limit of
        // 1000 it becomes 100.
        std::uint64_t length = extent.length == 0 ? limit - begin : extent.length;
        // The total never exceeds the maximum, so the subtraction stays at zero or above, where
        // adding length to the total could overflow.
        if (length > limit - begin || length > maximumItemSize - total)
            return {};
        data.append(file.constData() + begin, qsizetype(length));
        total += length;
    }
    return data;
}

} // namespace

bool looksLikeHeif(const QByteArray &head)
{
    // Twelve bytes cover the box size, "ftyp" and the major brand. Only that brand is compared;
    // the compatible brands after it are not read.
    if (head.size() < 12 || head.mid(4, 4) != "ftyp")
        return false;
    static const QList<QByteArray> brands = {"heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1", "avif", "avis"};
    return brands.contains(head.mid(8, 4));
}

std::optional<HeifContents> parseHeif(const QByteArray &file)
{
    if (!looksLikeHeif(file))
        return std::nullopt;
    Cursor top(file, 0, file.size());
    std::optional<Box> meta;
    while (std::optional<Box> box = nextBox(top)) {
        if (box->type == "meta") {
            meta = box;
            break;
        }
    }
    if (!meta)
        return std::nullopt;

    Cursor metaCursor(file, meta->contentBegin, meta->end);
    metaCursor.skip(4); // version and flags
    std::uint32_t primaryItem = 0;
    QHash<std::uint32_t, Item> items;
    std::optional<Box> idat;
    QList<Box> properties;                                // ipco children, index 1 first
    QHash<std::uint32_t, QList<int>> associations;        // item -> property indexes
    while (std::optional<Box> box = nextBox(metaCursor)) {
        Cursor c(file, box->contentBegin, box->end);
        if (box->type == "pitm") {
            const std::uint32_t version = c.u8();
            c.skip(3);
            // Item ids have 16 bits in version 0 and 32 bits later. The other boxes below widen
            // their ids or counts by version in the same way.
            primaryItem = version == 0 ? c.u16() : c.u32();
        } else if (box->type == "idat") {
            idat = box;
        } else if (box->type == "iinf") {
            const std::uint32_t version = c.u8();
            c.skip(3);
            const std::uint32_t count = version == 0 ? c.u16() : c.u32();
            for (std::uint32_t i = 0; i < count && !c.failed(); ++i) {
                // Each entry is a box of its own, so the cursor is already past it when an entry
                // is skipped for its type or version.
                const std::optional<Box> entry = nextBox(c);
                if (!entry)
                    break;
                if (entry->type != "infe")
                    continue;
                Cursor e(file, entry->contentBegin, entry->end);
                const std::uint32_t entryVersion = e.u8();
                e.skip(3);
                // Entries before version 2 have another layout without an item type, which is what
                // the search at the end goes by.
                if (entryVersion < 2)
                    continue;
                const std::uint32_t id = entryVersion == 2 ? e.u16() : e.u32();
                e.skip(2); // protection index
                Item &item = items[id];
                item.type = e.fourcc();
                e.cString(); // item name
                if (item.type == "mime")
                    item.contentType = e.cString();
            }
        } else if (box->type == "iloc") {
            const std::uint32_t version = c.u8();
            c.skip(3);
            // Four field widths in bytes, 4 bits each: 0x4480 means offsets of 4, lengths of 4,
            // base offsets of 8 and no extent index. In version 0 the last 4 bits are reserved, so
            // they are not taken as a width.
            const std::uint32_t sizes = c.u16();
            const int offsetSize = int(sizes >> 12);
            const int lengthSize = int((sizes >> 8) & 0xF);
            const int baseOffsetSize = int((sizes >> 4) & 0xF);
            const int indexSize = version >= 1 ? int(sizes & 0xF) : 0;
            const auto validSize = [](int s) { return s == 0 || s == 4 || s == 8; };
            // With a wrong width every field after it would be read from the wrong place, so the
            // whole file is given up.
            if (!validSize(offsetSize) || !validSize(lengthSize) || !validSize(baseOffsetSize) || !validSize(indexSize))
                return std::nullopt;
            const std::uint32_t count = version < 2 ? c.u16() : c.u32();
            for (std::uint32_t i = 0; i < count && !c.failed(); ++i) {
                const std::uint32_t id = version < 2 ? c.u16() : c.u32();
                Item &item = items[id];
                if (version >= 1)
                    item.constructionMethod = int(c.u16() & 0xF);
                c.skip(2); // data reference index
                item.baseOffset = c.read(baseOffsetSize);
                const std::uint32_t extentCount = c.u16();
                // If an id is listed twice, the later entry replaces the extents instead of adding
                // to them.
                item.extents.clear();
                for (std::uint32_t x = 0; x < extentCount && !c.failed(); ++x) {
                    c.read(indexSize);
                    Extent extent;
                    extent.offset = c.read(offsetSize);
                    extent.length = c.read(lengthSize);
                    item.extents.append(extent);
                }
            }
            // A location table cut short can leave half-read extents behind, so no contents are
            // returned at all.
            if (c.failed())
                return std::nullopt;
        } else if (box->type == "iprp") {
            Cursor p(file, box->contentBegin, box->end);
            while (std::optional<Box> child = nextBox(p)) {
                Cursor q(file, child->contentBegin, child->end);
                if (child->type == "ipco") {
                    // Properties of every type are kept, since the associations refer to them by
                    // position and leaving one out would shift the rest.
                    while (std::optional<Box> property = nextBox(q))
                        properties.append(*property);
                } else if (child->type == "ipma") {
                    const std::uint32_t version = q.u8();
                    const std::uint32_t flags = std::uint32_t(q.read(3));
                    const std::uint32_t count = q.u32();
                    for (std::uint32_t i = 0; i < count && !q.failed(); ++i) {
                        const std::uint32_t id = version < 1 ? q.u16() : q.u32();
                        const std::uint32_t n = q.u8();
                        QList<int> &list = associations[id];
                        // The lowest flag bit chooses between 16-bit entries with a 15-bit index
                        // and 8-bit entries with a 7-bit one. The top bit marks the property as
                        // essential and is masked off, so 0x83 means property 3.
                        for (std::uint32_t a = 0; a < n && !q.failed(); ++a)
                            list.append(int((flags & 1) ? (q.u16() & 0x7FFF) : (q.u8() & 0x7F)));
                    }
                }
            }
        }
    }

    HeifContents contents;
    for (const int index : associations.value(primaryItem)) {
        // Indexes start at 1, and 0 stands for no property. An index beyond the list is passed
        // over, not treated as an error.
        if (index < 1 || index > properties.size())
            continue;
        const Box &property = properties[index - 1];
        Cursor c(file, property.contentBegin, property.end);
        if (property.type == "ispe") {
            c.skip(4);
            const std::uint32_t width = c.u32();
            const std::uint32_t height = c.u32();
            // Both sides must fit a positive int, as they are converted to one; otherwise the size
            // is left as it was.
            if (!c.failed() && width > 0 && height > 0 && width <= 0x7FFFFFFF && height <= 0x7FFFFFFF) {
                contents.width = int(width);
                contents.height = int(height);
            }
        } else if (property.type == "colr") {
            // These two types carry an ICC profile, which fills the rest of the box. Other colour
            // types are ignored.
            const QByteArray colourType = c.fourcc();
            if (!c.failed() && (colourType == "prof" || colourType == "rICC"))
                contents.iccProfile = file.mid(c.position(), property.end - c.position());
        }
    }
    // The first block with data is kept for each kind. A hash has no fixed order, so with several
    // such items the choice does not follow their order in the file.
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        const Item &item = it.value();
        if (item.type == "Exif" && contents.exif.isEmpty()) {
            const QByteArray data = itemData(file, item, idat);
            if (data.size() >= 4) {
                // The block begins with a 4-byte big-endian offset to the TIFF header, counted
                // from behind the field itself. An offset of 6 therefore starts the result at byte
                // 10, past an "Exif" marker with its two NULs.
                const std::uint32_t headerOffset = (std::uint32_t(std::uint8_t(data[0])) << 24)
                    | (std::uint32_t(std::uint8_t(data[1])) << 16) | (std::uint32_t(std::uint8_t(data[2])) << 8)
                    | std::uint32_t(std::uint8_t(data[3]));
                // The size is known to be at least 4 here, so the subtraction cannot go below
                // zero. An offset beyond the data leaves the Exif block empty.
                if (headerOffset <= std::uint32_t(data.size() - 4))
                    contents.exif = data.mid(4 + qsizetype(headerOffset));
            }
        } else if (item.type == "mime" && item.contentType == "application/rdf+xml" && contents.xmp.isEmpty()) {
            contents.xmp = itemData(file, item, idat);
        }
    }
    return contents;
}

} // namespace varnelle
