#include "platform/files/WhereFroms.h"

#include "platform/FilePath.h"
#include "platform/files/FileAttributes.h"
#include "platform/files/ItemPlace.h"
#include "platform/files/OwnerWriteAccess.h"
#include "platform/Log.h"

#include <QRegularExpression>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace varnelle {

namespace {

constexpr qsizetype kHeaderSize = 8;
constexpr qsizetype kTrailerSize = 32;

std::uint64_t bigEndian(const unsigned char *bytes, int width)
{
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

// Reads the objects of a binary property list. The file comes from outside, so every offset, count and
// reference is checked before it is followed: objects must lie between the header and the offset table.
class BinaryListReader {
public:
    explicit BinaryListReader(QByteArrayView data)
        : m_bytes(reinterpret_cast<const unsigned char *>(data.data()))
        , m_size(std::uint64_t(data.size()))
    {
    }

    std::optional<QStringList> read(QString *error)
    {
        auto fail = [error](const char *reason) -> std::optional<QStringList> {
            if (error)
                *error = QString::fromLatin1(reason);
            return std::nullopt;
        };
        if (m_size < std::uint64_t(kHeaderSize + kTrailerSize) || std::memcmp(m_bytes, "bplist00", 8) != 0)
            return fail("not a binary property list");
        const unsigned char *trailer = m_bytes + m_size - kTrailerSize;
        m_offsetSize = trailer[6];
        m_referenceSize = trailer[7];
        m_objectCount = bigEndian(trailer + 8, 8);
        const std::uint64_t topObject = bigEndian(trailer + 16, 8);
        m_objectsEnd = bigEndian(trailer + 24, 8);
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_referenceSize < 1 || m_referenceSize > 8)
            return fail("damaged: offset or reference size out of range");
        const std::uint64_t tableRoom = m_size - kTrailerSize;
        if (m_objectsEnd <= std::uint64_t(kHeaderSize) || m_objectsEnd > tableRoom)
            return fail("damaged: offset table outside the data");
        if (m_objectCount == 0 || m_objectCount > (tableRoom - m_objectsEnd) / std::uint64_t(m_offsetSize))
            return fail("damaged: object count does not fit the offset table");
        if (topObject >= m_objectCount)
            return fail("damaged: top object out of range");

        const std::optional<std::uint64_t> top = objectOffset(topObject);
        if (!top)
            return fail("damaged: object offset out of range");
        std::uint64_t at = *top;
        if ((m_bytes[at] >> 4) != 0xA)
            return fail("not a list");
        const std::optional<std::uint64_t> count = length(at);
        if (!count || *count > (m_objectsEnd - at) / std::uint64_t(m_referenceSize))
            return fail("damaged: list length out of range");

        QStringList texts;
        for (std::uint64_t i = 0; i < *count; ++i, at += std::uint64_t(m_referenceSize)) {
            const std::uint64_t reference = bigEndian(m_bytes + at, m_referenceSize);
            if (reference >= m_objectCount)
                return fail("damaged: list element out of range");
            const std::optional<std::uint64_t> element = objectOffset(reference);
            if (!element)
                return fail("damaged: object offset out of range");
            bool damaged = false;
            const std::optional<QString> text = textAt(*element, &damaged);
            if (damaged)
                return fail("damaged: text length out of range");
            if (text)
                texts.append(*text);
        }
        return texts;
    }

private:
    std::optional<std::uint64_t> objectOffset(std::uint64_t index) const
    {
        const std::uint64_t offset =
            bigEndian(m_bytes + m_objectsEnd + index * std::uint64_t(m_offsetSize), m_offsetSize);
        if (offset < std::uint64_t(kHeaderSize) || offset >= m_objectsEnd)
            return std::nullopt;
        return offset;
    }

    // The length held in the marker at `at`, or in the integer object after it when the marker says 0xF;
    // `at` moves past what was read.
    std::optional<std::uint64_t> length(std::uint64_t &at) const
    {
        const unsigned nibble = m_bytes[at] & 0x0F;
        ++at;
        if (nibble != 0x0F)
            return nibble;
        if (at >= m_objectsEnd || (m_bytes[at] >> 4) != 0x1)
            return std::nullopt;
        const unsigned power = m_bytes[at] & 0x0F;
        if (power > 3)
            return std::nullopt;
        const int width = 1 << power;
        ++at;
        if (std::uint64_t(width) > m_objectsEnd - at)
            return std::nullopt;
        const std::uint64_t value = bigEndian(m_bytes + at, width);
        at += std::uint64_t(width);
        return value;
    }

    // The text at the offset; nothing for an object of another kind or a text holding a NUL character.
    std::optional<QString> textAt(std::uint64_t at, bool *damaged) const
    {
        const unsigned kind = m_bytes[at] >> 4;
        if (kind != 0x5 && kind != 0x6)
            return std::nullopt;
        const std::optional<std::uint64_t> count = length(at);
        const std::uint64_t unit = kind == 0x6 ? 2 : 1;
        if (!count || *count > (m_objectsEnd - at) / unit) {
            *damaged = true;
            return std::nullopt;
        }
        const unsigned char *start = m_bytes + at;
        QString text;
        if (kind == 0x5) {
            // Written for ASCII texts; read as Latin-1 so that no byte can be mistaken for a sequence.
            text = QString::fromLatin1(reinterpret_cast<const char *>(start), qsizetype(*count));
        } else {
            text.resize(qsizetype(*count));
            for (std::uint64_t i = 0; i < *count; ++i)
                text[qsizetype(i)] = QChar(char16_t((start[2 * i] << 8) | start[2 * i + 1]));
        }
        if (text.contains(QChar(0)))
            return std::nullopt;
        return text;
    }

    const unsigned char *m_bytes;
    std::uint64_t m_size;
    int m_offsetSize = 0;
    int m_referenceSize = 0;
    std::uint64_t m_objectCount = 0;
    std::uint64_t m_objectsEnd = 0; // where the offset table starts
};

// Where the records of an item are read and removed: the item's path, with calls that never follow a final
// link; or the descriptor's path of the item opened (`opened`), with calls that follow that path to the
// item: the item a link leads to where the link is followed, and the item itself where it is changed, so
// that what is read of it and what is changed is one item, whatever its name stands for meanwhile.
struct RecordHolder {
    QByteArray name;
    bool followed = false;   // a link, followed to the item it leads to
    bool opened = false;     // `name` reaches `target`
    SharedDescriptor target; // holds the item while its records are at work
    int error = 0;           // errno when the item or the item it leads to cannot be reached

    ssize_t get(const char *attribute, void *value, size_t size) const
    {
        return opened ? ::getxattr(name.constData(), attribute, value, size)
                      : ::lgetxattr(name.constData(), attribute, value, size);
    }
    int remove(const char *attribute) const
    {
        return opened ? ::removexattr(name.constData(), attribute) : ::lremovexattr(name.constData(), attribute);
    }
};

// With `openItself`, an item that is no link (or a link followed) is opened; a link that is not followed
// is left to its name.
RecordHolder recordHolder(const QString &path, bool followLink, bool openItself = false)
{
    RecordHolder holder;
    holder.name = nativePath(path);
    if (!followLink && !openItself)
        return holder;
    const ItemPlace place = placeOf(path);
    if (!place.reached()) {
        holder.error = place.error;
        return holder;
    }
    // The item itself, never what a link leads to: a name that became a link since it was listed is a link.
    const int fd = ::openat(place.folderFd(), place.name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        holder.error = errno;
        return holder;
    }
    SharedDescriptor item = std::make_shared<const Descriptor>(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        holder.error = errno;
        return holder;
    }
    if (S_ISLNK(st.st_mode)) {
        if (!followLink)
            return holder;
        // Opened through the link, from its own folder, as the user who listed it meant it.
        holder.followed = true;
        const int targetFd = ::openat(place.folderFd(), place.name.constData(), O_PATH | O_CLOEXEC);
        if (targetFd < 0) {
            holder.error = errno;
            return holder;
        }
        item = std::make_shared<const Descriptor>(targetFd);
    } else if (!openItself) {
        return holder;
    }
    holder.opened = true;
    holder.target = std::move(item);
    holder.name = holder.target->selfPath();
    return holder;
}

enum class AttributeState { present, absent, failed };

// One extended attribute of the item. Absent when the item has none of that name or its file system keeps
// none at all.
AttributeState readAttribute(const RecordHolder &item, const char *attribute, QByteArray *value, int *errorNumber)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = item.get(attribute, nullptr, 0);
        if (size >= 0) {
            QByteArray buffer(qsizetype(size), Qt::Uninitialized);
            const ssize_t n = size == 0 ? 0 : item.get(attribute, buffer.data(), size_t(size));
            if (n >= 0) {
                buffer.truncate(qsizetype(n));
                *value = buffer;
                return AttributeState::present;
            }
        }
        const int error = errno;
        if (size >= 0 && error == ERANGE)
            continue; // it grew between the two calls
        if (error == ENODATA || error == ENOTSUP)
            return AttributeState::absent;
        *errorNumber = error;
        return AttributeState::failed;
    }
    *errorNumber = ERANGE;
    return AttributeState::failed;
}

// A URL written by a downloading program: UTF-8 text, often with the C string's closing NUL.
std::optional<QString> urlText(QByteArray value)
{
    while (value.endsWith('\0'))
        value.chop(1);
    if (value.contains('\0'))
        return std::nullopt;
    return QString::fromUtf8(value);
}

} // namespace

std::optional<QStringList> textsFromBinaryPropertyList(QByteArrayView data, QString *error)
{
    return BinaryListReader(data).read(error);
}

QString withoutCredentials(const QString &text)
{
    // Only the authority of "scheme://authority/..." (or of "//authority/...", which takes the scheme of
    // the page) can hold a user name or password. Everything up to its last "@" is cut, which leaves no
    // "@" there for any URL parser to read as user information, and leaves the rest of the text exactly
    // as it was (a re-encoding parser would change its escapes).
    static const QRegularExpression scheme(QStringLiteral("^\\s*(?:[A-Za-z][A-Za-z0-9+.-]*:)?//"));
    const QRegularExpressionMatch match = scheme.match(text);
    if (!match.hasMatch())
        return text;
    const qsizetype start = match.capturedEnd();
    qsizetype end = start;
    while (end < text.size() && text[end] != u'/' && text[end] != u'?' && text[end] != u'#')
        ++end;
    const qsizetype at = text.lastIndexOf(u'@', end - 1);
    if (at < start)
        return text;
    return text.left(start) + text.mid(at + 1);
}

QStringList whereFroms(const QString &path, QString *error, bool followLink)
{
    const RecordHolder item = recordHolder(path, followLink);
    QStringList found;
    QString problem;
    auto note = [&](const QString &reason) {
        if (problem.isEmpty())
            problem = QStringLiteral("Could not read where “%1” came from: %2").arg(path, reason);
        // The value itself is never logged: it may hold a password.
        ov_log("where-from records of %s: %s", qUtf8Printable(path), qUtf8Printable(reason));
    };

    if (item.error != 0) {
        note(QString::fromLocal8Bit(std::strerror(item.error)));
        if (error)
            *error = problem;
        return {};
    }

    const char *const attributes[] = {whereFromAttributes::macList, whereFromAttributes::origin,
                                      whereFromAttributes::referrer};
    for (const char *attribute : attributes) {
        QByteArray value;
        int errorNumber = 0;
        const AttributeState state = readAttribute(item, attribute, &value, &errorNumber);
        if (state == AttributeState::absent)
            continue;
        if (state == AttributeState::failed) {
            note(QString::fromLocal8Bit(std::strerror(errorNumber)));
            // The item itself is unreadable or gone: the other names will fail the same way.
            if (errorNumber == ENOENT || errorNumber == ENOTDIR || errorNumber == EACCES)
                break;
            continue;
        }
        if (std::strcmp(attribute, whereFromAttributes::macList) == 0) {
            QString reason;
            const std::optional<QStringList> texts = textsFromBinaryPropertyList(value, &reason);
            if (!texts) {
                note(QStringLiteral("%1 (%2)").arg(QString::fromLatin1(attribute), reason));
                continue;
            }
            found += *texts;
        } else if (const std::optional<QString> text = urlText(value)) {
            found.append(*text);
        } else {
            note(QStringLiteral("%1 holds a NUL character").arg(QString::fromLatin1(attribute)));
        }
    }

    QStringList result;
    for (const QString &entry : std::as_const(found)) {
        const QString text = withoutCredentials(entry.trimmed());
        if (!text.isEmpty() && !result.contains(text))
            result.append(text);
    }
    if (error)
        *error = problem;
    return result;
}

bool removeWhereFroms(const QString &path, QString *error, bool followLink)
{
    auto fail = [&](const QString &reason) {
        if (error)
            *error = QStringLiteral("Could not remove where “%1” came from: %2").arg(path, reason);
        return false;
    };
    const RecordHolder item = recordHolder(path, followLink, true);
    if (item.error != 0)
        return fail(item.followed ? QStringLiteral("the item the link leads to cannot be reached (%1)")
                                        .arg(QString::fromLocal8Bit(std::strerror(item.error)))
                                  : QString::fromLocal8Bit(std::strerror(item.error)));
    QString readProblem;
    const std::optional<FileAttributeSet> attributes =
        FileAttributes::read(item.opened ? pathFromNative(item.name) : path, &readProblem);
    if (!attributes)
        return fail(item.followed ? QStringLiteral("the item the link leads to cannot be read")
                    : item.opened ? QStringLiteral("its attributes cannot be read")
                                  : readProblem);
    if (attributes->fileType == FileKind::symbolicLink)
        return true;
    if (attributes->immutable)
        return fail(item.followed ? QStringLiteral("the item the link leads to is locked")
                                  : QStringLiteral("the item is locked"));

    // An item its owner keeps read-only gives them up with the owner's write permission, for these
    // removals alone.
    OwnerWriteAccess access(item.name);
    for (const char *attribute : {whereFromAttributes::macList, whereFromAttributes::origin,
                                  whereFromAttributes::referrer}) {
        if (item.remove(attribute) == 0 || errno == ENODATA || errno == ENOTSUP)
            continue;
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (const int code = access.end())
        return fail(QStringLiteral("its records were removed, but its mode could not be put back (%1)")
                        .arg(QString::fromLocal8Bit(std::strerror(code))));
    return true;
}

} // namespace varnelle
