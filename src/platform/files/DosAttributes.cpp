/*
 * Decodes the value of one extended attribute into fields and encodes those fields back into
 * bytes. Parsing settles the layout from the text and the version, then runs a bounds-checked
 * cursor over the value and gives up at the first thing that does not fit, so a result exists only
 * for a value understood to its last byte. Encoding goes through the same fields in the same
 * order, which means a change to one side's layout needs the same change on the other. The version
 * kept in the object also decides which setters touch the valid flags and whether a create time is
 * reported.
 */
#include "platform/files/DosAttributes.h"

#include "platform/Errors.h"

#include <QtEndian>

#include <cctype>

namespace varnelle {

namespace {

// Seconds from 1601-01-01 (the NTTIME zero) to 1970-01-01.
constexpr std::int64_t ntEpochToUnix = 11644473600LL;
constexpr std::uint64_t ticksPerSecond = 10'000'000;

// Reads little-endian fields from a value, never past its end.
class Reader {
public:
    // Keeps a reference, not a copy: the byte array must outlive the reader.
    explicit Reader(const QByteArray &bytes) : m_bytes(bytes) {}

    qsizetype position() const { return m_position; }
    void skipTo(qsizetype position) { m_position = position; }
    // Rounds the position up to a multiple of the boundary: with 2, 5 becomes 6 and 6 stays. The
    // result may lie past the end, which has() then refuses.
    void align(int boundary) { m_position = (m_position + boundary - 1) / boundary * boundary; }
    bool has(qsizetype count) const { return m_position <= m_bytes.size() && m_bytes.size() - m_position >= count; }

    // The three number readers move the position only on success, so a failed read leaves both the
    // cursor and the target as they were.
    bool u16(std::uint16_t *value)
    {
        if (!has(2))
            return false;
        *value = qFromLittleEndian<quint16>(m_bytes.constData() + m_position);
        m_position += 2;
        return true;
    }
    bool u32(std::uint32_t *value)
    {
        if (!has(4))
            return false;
        *value = qFromLittleEndian<quint32>(m_bytes.constData() + m_position);
        m_position += 4;
        return true;
    }
    bool u64(std::uint64_t *value)
    {
        if (!has(8))
            return false;
        *value = qFromLittleEndian<quint64>(m_bytes.constData() + m_position);
        m_position += 8;
        return true;
    }
    // A NUL-terminated string; false when no NUL follows.
    bool string(QByteArray *value)
    {
        if (!has(0))
            return false;
        const qsizetype end = m_bytes.indexOf('\0', m_position);
        if (end < 0)
            return false;
        *value = m_bytes.mid(m_position, end - m_position);
        m_position = end + 1;
        return true;
    }

private:
    const QByteArray &m_bytes;
    qsizetype m_position = 0;
};

// Builds a value from its first byte on. Alignment is counted from the start of the buffer, so the
// text has to be written before anything that is aligned.
class Writer {
public:
    void align(int boundary)
    {
        while (m_bytes.size() % boundary != 0)
            m_bytes.append('\0');
    }
    void u16(std::uint16_t value)
    {
        char buffer[2];
        qToLittleEndian<quint16>(value, buffer);
        m_bytes.append(buffer, 2);
    }
    void u32(std::uint32_t value)
    {
        char buffer[4];
        qToLittleEndian<quint32>(value, buffer);
        m_bytes.append(buffer, 4);
    }
    void u64(std::uint64_t value)
    {
        char buffer[8];
        qToLittleEndian<quint64>(value, buffer);
        m_bytes.append(buffer, 8);
    }
    void string(const QByteArray &value)
    {
        m_bytes.append(value);
        m_bytes.append('\0');
    }
    const QByteArray &bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// "0x" and one to eight hex digits, as the oldest servers wrote the attributes.
std::optional<std::uint32_t> parseHexText(const QByteArray &text)
{
    // Ten characters are "0x" and eight digits, the most that 32 bits hold, so the conversion
    // below cannot overflow: "0x21" gives 33.
    if (text.size() < 3 || text.size() > 10 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
        return std::nullopt;
    for (qsizetype i = 2; i < text.size(); ++i) {
        // The cast matters because isxdigit is undefined for negative values, which a plain char
        // above 0x7F can be.
        if (!std::isxdigit(static_cast<unsigned char>(text[i])))
            return std::nullopt;
    }
    return std::uint32_t(text.mid(2).toULong(nullptr, 16));
}

// Both ends of the range stand for "no time": zero and all bits set.
bool isNullTime(std::uint64_t ticks)
{
    return ticks == 0 || ticks == ~std::uint64_t(0);
}

} // namespace

std::optional<DosAttributes> DosAttributes::parse(QByteArrayView view, QString *problem)
{
    const QByteArray bytes = view.toByteArray();
    if (bytes.isEmpty()) {
        failWith(problem, QStringLiteral("the value is empty"));
        return std::nullopt;
    }
    if (bytes.size() > maximumSize) {
        failWith(problem, QStringLiteral("the value is %1 bytes long, more than the %2 servers read")
                          .arg(bytes.size())
                          .arg(maximumSize));
        return std::nullopt;
    }

    DosAttributes result;
    Reader reader(bytes);
    QByteArray text;
    const bool terminated = reader.string(&text);
    if (!terminated)
        text = bytes; // the oldest form may lack the NUL
    // A terminated text with nothing behind it is still the text-only form: "0x20" and its NUL are
    // 5 bytes, and no sixth follows. Only in this form does the text have to parse; otherwise the
    // binary attributes count and the text is ignored.
    if (!terminated || !reader.has(1)) {
        const std::optional<std::uint32_t> attributes = parseHexText(text);
        if (!attributes) {
            failWith(problem, QStringLiteral("the text \"%1\" is not a hexadecimal number")
                              .arg(QString::fromLatin1(text.left(24))));
            return std::nullopt;
        }
        result.m_version = textOnlyVersion;
        result.m_attributes = *attributes;
        return result;
    }

    const auto cutShort = [&] {
        failWith(problem, QStringLiteral("the value is cut short (%1 bytes for version %2)")
                          .arg(bytes.size())
                          .arg(result.m_version));
        return std::nullopt;
    };
    // With the text "0x20" the cursor stands at 5 and moves to 6; version and level end at 10, and
    // the fields begin at 12. With an empty text these offsets are 1, 2, 6 and 8.
    reader.align(2);
    std::uint16_t level = 0;
    if (!reader.u16(&result.m_version) || !reader.u16(&level)) {
        failWith(problem, QStringLiteral("the value is cut short before its version (%1 bytes)").arg(bytes.size()));
        return std::nullopt;
    }
    // This range also keeps a stored 0xFFFF from passing for the text-only marker.
    if (result.m_version < 1 || result.m_version > 5) {
        failWith(problem, QStringLiteral("unknown version %1").arg(result.m_version));
        return std::nullopt;
    }
    if (level != result.m_version) {
        failWith(problem, QStringLiteral("version %1 is followed by level %2").arg(result.m_version).arg(level));
        return std::nullopt;
    }
    reader.align(4);
    // Versions 2 and 3 are version 1 behind a flags word; version 2 adds a write time and a name.
    const std::uint16_t v = result.m_version;
    // Once a read fails, the && chains skip the later ones, so a single test after the last field
    // covers them all.
    bool ok = true;
    if (v != 1)
        ok = reader.u32(&result.m_validFlags);
    ok = ok && reader.u32(&result.m_attributes);
    if (v <= 3) {
        ok = ok && reader.u32(&result.m_eaSize) && reader.u64(&result.m_size) && reader.u64(&result.m_allocationSize)
             && reader.u64(&result.m_createTime) && reader.u64(&result.m_changeTime);
    } else {
        ok = ok && (v != 4 || reader.u64(&result.m_birthTime)) && reader.u64(&result.m_createTime);
    }
    if (v == 2)
        ok = ok && reader.u64(&result.m_writeTime) && reader.string(&result.m_name);
    if (!ok)
        return cutShort();
    // Leftover bytes are refused because bytes() could not write them back, and a rewrite would
    // drop them.
    if (reader.position() != bytes.size()) {
        failWith(problem, QStringLiteral("%1 unexpected bytes follow version %2")
                          .arg(bytes.size() - reader.position())
                          .arg(result.m_version));
        return std::nullopt;
    }
    return result;
}

// Only the attributes are flagged valid, so createTime() gives nothing until setCreateTime() has
// stored a date.
DosAttributes DosAttributes::makeNew(std::uint32_t attributes)
{
    DosAttributes result;
    result.m_version = newValueVersion;
    result.m_validFlags = attributesValid;
    result.m_attributes = attributes;
    return result;
}

void DosAttributes::setAttributes(std::uint32_t attributes)
{
    m_attributes = attributes;
    if (m_version >= 3)
        m_validFlags |= attributesValid;
}

std::optional<FileTime> DosAttributes::createTime() const
{
    switch (m_version) {
    // Version 1 has no flags word to test, so only the null check below decides.
    case 1:
        break;
    case 3:
    case 4:
    case 5:
        if (!(m_validFlags & createTimeValid))
            return std::nullopt;
        break;
    default:
        return std::nullopt;
    }
    if (isNullTime(m_createTime))
        return std::nullopt;
    const auto seconds = std::int64_t(m_createTime / ticksPerSecond) - ntEpochToUnix;
    // The remainder is below 10,000,000 ticks of 100 ns, so the product stays under one second and
    // fits 32 bits.
    const auto nanoseconds = std::int32_t(m_createTime % ticksPerSecond * 100);
    return FileTime{seconds, nanoseconds};
}

void DosAttributes::setCreateTime(std::optional<FileTime> time)
{
    // The version has to change first: the tests below and bytes() go by it. This happens even
    // when the time is being cleared.
    if (m_version == textOnlyVersion) {
        m_version = newValueVersion;
        m_validFlags = attributesValid;
    }
    // Times before 1601 have no NTTIME; they are stored as none.
    if (time && time->seconds >= -ntEpochToUnix) {
        // The check above keeps the sum from going negative before the cast. Anything finer than
        // 100 ns is cut off: 250 ns after the start of 1970 becomes 116444736000000002 ticks and
        // reads back as 200 ns.
        m_createTime = std::uint64_t(time->seconds + ntEpochToUnix) * ticksPerSecond
                       + std::uint64_t(time->nanoseconds) / 100;
        if (m_version >= 3)
            m_validFlags |= createTimeValid;
    } else {
        m_createTime = 0;
        // Versions 1 and 2 have no such flag; there the zero alone marks a missing time.
        if (m_version >= 3)
            m_validFlags &= ~createTimeValid;
    }
}

QByteArray DosAttributes::bytes() const
{
    // Servers write the attributes as text too, except where the value flags them invalid, and from
    // version 4 on.
    QByteArray text;
    // The text is rebuilt without leading zeros, so it can differ in length from the one parsed
    // and move the fields behind it; callers have to compare the result with maximumSize again.
    if (m_version == textOnlyVersion || m_version <= 2 || (m_version == 3 && (m_validFlags & attributesValid)))
        text = "0x" + QByteArray::number(m_attributes, 16);

    Writer writer;
    writer.string(text);
    if (m_version == textOnlyVersion)
        return writer.bytes();
    writer.align(2);
    writer.u16(m_version);
    writer.u16(m_version);
    writer.align(4);
    // A version 5 value comes to 24 bytes: the NUL and one padding byte, version and level, two
    // more padding bytes, then flags at 8, attributes at 12 and the create time at 16.
    if (m_version != 1)
        writer.u32(m_validFlags);
    writer.u32(m_attributes);
    if (m_version <= 3) {
        writer.u32(m_eaSize);
        writer.u64(m_size);
        writer.u64(m_allocationSize);
        writer.u64(m_createTime);
        writer.u64(m_changeTime);
    } else {
        if (m_version == 4)
            writer.u64(m_birthTime);
        writer.u64(m_createTime);
    }
    // The name comes last because its length varies; parse() finds its end by the NUL.
    if (m_version == 2) {
        writer.u64(m_writeTime);
        writer.string(m_name);
    }
    return writer.bytes();
}

} // namespace varnelle
