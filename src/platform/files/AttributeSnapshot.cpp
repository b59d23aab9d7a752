#include "platform/files/AttributeSnapshot.h"

#include "platform/Errors.h"
#include "platform/FilePath.h"
#include "platform/files/ItemPlace.h"
#include "platform/files/OwnerWriteAccess.h"

#include <acl/libacl.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace varnelle {

namespace {


constexpr char userPrefix[] = "user.";

// The names of the item's extended attributes; `name` is its descriptor's path (the item itself).
bool listNames(const QByteArray &name, QList<QByteArray> *names, int *error)
{
    QByteArray buffer;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t size = ::listxattr(name.constData(), nullptr, 0);
        if (size < 0) {
            if (errno == ENOTSUP)
                return true;
            *error = errno;
            return false;
        }
        if (size == 0)
            return true;
        buffer.resize(size);
        const ssize_t n = ::listxattr(name.constData(), buffer.data(), size_t(buffer.size()));
        if (n >= 0) {
            buffer.truncate(n);
            for (const QByteArray &one : buffer.split('\0')) {
                if (!one.isEmpty())
                    names->append(one);
            }
            return true;
        }
        if (errno != ERANGE) {
            *error = errno;
            return false;
        }
    }
    *error = ERANGE;
    return false;
}

// One attribute's value; an attribute removed meanwhile gives nullopt without an error.
std::optional<QByteArray> readValue(const QByteArray &name, const QByteArray &attribute, int *error)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t size = ::getxattr(name.constData(), attribute.constData(), nullptr, 0);
        if (size < 0) {
            *error = errno == ENODATA ? 0 : errno;
            return std::nullopt;
        }
        QByteArray value(size, Qt::Uninitialized);
        const ssize_t n = ::getxattr(name.constData(), attribute.constData(), value.data(), size_t(value.size()));
        if (n >= 0) {
            value.truncate(n);
            return value;
        }
        if (errno != ERANGE) {
            *error = errno == ENODATA ? 0 : errno;
            return std::nullopt;
        }
    }
    *error = ERANGE;
    return std::nullopt;
}

// The list in its text form with numeric ids, which is canonical: the library's binary form carries
// padding it never clears, so two readings of one list would not compare equal. Empty when the file system
// has no lists or (for default lists) none is set.
bool readAcl(const QByteArray &name, acl_type_t type, QByteArray *text, int *error)
{
    acl_t acl = ::acl_get_file(name.constData(), type);
    if (!acl) {
        if (errno == ENOTSUP)
            return true;
        *error = errno;
        return false;
    }
    bool ok = true;
    if (type == ACL_TYPE_ACCESS || ::acl_entries(acl) > 0) {
        char *written = ::acl_to_any_text(acl, nullptr, ',', TEXT_NUMERIC_IDS);
        if (written) {
            *text = QByteArray(written);
            ::acl_free(written);
        } else {
            *error = errno;
            ok = false;
        }
    }
    ::acl_free(acl);
    return ok;
}

bool writeAcl(const QByteArray &name, acl_type_t type, const QByteArray &text, int *error)
{
    acl_t acl = ::acl_from_text(text.constData());
    if (!acl) {
        *error = errno;
        return false;
    }
    bool ok = ::acl_set_file(name.constData(), type, acl) == 0;
    if (!ok) {
        *error = errno;
        // A file system without access lists still holds a list that says no more than the mode.
        if (*error == ENOTSUP && type == ACL_TYPE_ACCESS && ::acl_equiv_mode(acl, nullptr) == 0)
            ok = true;
    }
    ::acl_free(acl);
    return ok;
}

FileTime timeOf(const struct timespec &t)
{
    return FileTime{std::int64_t(t.tv_sec), std::int32_t(t.tv_nsec)};
}

} // namespace

std::optional<AttributeSnapshot> AttributeSnapshot::take(const QString &path, QString *error)
{
    const OpenedItem item = openItem(path);
    auto failed = [&](const QString &what, int code) -> std::optional<AttributeSnapshot> {
        if (error)
            *error = QStringLiteral("Cannot record the attributes of \"%1\" (%2): %3").arg(path, what, errnoText(code));
        return std::nullopt;
    };
    if (!item.opened()) {
        if (error)
            *error = QStringLiteral("Cannot record the attributes of \"%1\": %2")
                         .arg(path, unreachableReason(item.error, item.place.folderReplaced));
        return std::nullopt;
    }
    const QByteArray name = item.selfPath();

    struct stat st {};
    if (::fstatat(item.fd(), "", &st, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) != 0)
        return failed(QStringLiteral("status"), errno);
    AttributeSnapshot snapshot;
    snapshot.isDirectory = S_ISDIR(st.st_mode);
    snapshot.isSymbolicLink = S_ISLNK(st.st_mode);
    snapshot.mode = st.st_mode & 07777;
    snapshot.ownerId = st.st_uid;
    snapshot.groupId = st.st_gid;
    snapshot.accessTime = timeOf(st.st_atim);
    snapshot.modificationTime = timeOf(st.st_mtim);

    int code = 0;
    QList<QByteArray> names;
    // A link carries no user attributes; its descriptor's path would lead to the link's target's name.
    if (!snapshot.isSymbolicLink && !listNames(name, &names, &code))
        return failed(QStringLiteral("extended attributes"), code);
    for (const QByteArray &attribute : std::as_const(names)) {
        if (!attribute.startsWith(userPrefix))
            continue;
        code = 0;
        const std::optional<QByteArray> value = readValue(name, attribute, &code);
        if (value)
            snapshot.extendedAttributes.emplace(attribute, *value);
        else if (code != 0)
            return failed(QStringLiteral("extended attribute %1").arg(QString::fromUtf8(attribute)), code);
    }

    // Access lists belong to the target of a link, never to the link itself.
    if (!snapshot.isSymbolicLink) {
        if (!readAcl(name, ACL_TYPE_ACCESS, &snapshot.accessAcl, &code))
            return failed(QStringLiteral("access control list"), code);
        if (snapshot.isDirectory && !readAcl(name, ACL_TYPE_DEFAULT, &snapshot.defaultAcl, &code))
            return failed(QStringLiteral("default access control list"), code);
    }
    return snapshot;
}

QStringList AttributeSnapshot::restore(const QString &path,
                                      const std::function<void(QStringList &lost)> &whileWritable) const
{
    QStringList lost;
    auto note = [&lost](const QString &what, int code) { lost.append(what + QStringLiteral(": ") + errnoText(code)); };
    const OpenedItem item = openItem(path);
    if (!item.opened()) {
        lost.append(QStringLiteral("the item: ") + unreachableReason(item.error, item.place.folderReplaced));
        return lost;
    }
    // Everything goes to the item opened, through its descriptor, never to what its name stands for later.
    const QByteArray name = item.selfPath();

    struct stat st {};
    if (::fstatat(item.fd(), "", &st, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) != 0) {
        note(QStringLiteral("the item"), errno);
        return lost;
    }
    const bool isLink = S_ISLNK(st.st_mode);

    if ((st.st_uid != ownerId || st.st_gid != groupId)
        && ::fchownat(item.fd(), "", ownerId, groupId, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) != 0)
        note(QStringLiteral("owner and group"), errno);
    // The owner's write permission while the attributes are written; the mode below takes it away again
    // where the item had none. A refusal here shows in the writes it was for.
    OwnerWriteAccess access(name);

    for (const auto &[attribute, value] : extendedAttributes) {
        if (isLink || ::setxattr(name.constData(), attribute.constData(), value.constData(), size_t(value.size()), 0) != 0)
            note(QStringLiteral("extended attribute %1").arg(QString::fromUtf8(attribute)), isLink ? EPERM : errno);
    }
    if (whileWritable)
        whileWritable(lost);

    // After a change of owner, which may clear the set-id bits, the mode is set again in any case.
    if (!isLink) {
        if (const int code = access.end(mode))
            note(QStringLiteral("mode"), code);
    }

    int code = 0;
    if (!isLink && !accessAcl.isEmpty() && !writeAcl(name, ACL_TYPE_ACCESS, accessAcl, &code))
        note(QStringLiteral("access control list"), code);
    if (!isLink && S_ISDIR(st.st_mode)) {
        if (!defaultAcl.isEmpty()) {
            if (!writeAcl(name, ACL_TYPE_DEFAULT, defaultAcl, &code))
                note(QStringLiteral("default access control list"), code);
        } else {
            QByteArray current;
            if (readAcl(name, ACL_TYPE_DEFAULT, &current, &code) && !current.isEmpty()
                && ::acl_delete_def_file(name.constData()) != 0)
                note(QStringLiteral("default access control list"), errno);
        }
    }

    const struct timespec times[2] = {{time_t(accessTime.seconds), long(accessTime.nanoseconds)},
                                      {time_t(modificationTime.seconds), long(modificationTime.nanoseconds)}};
    const bool timesSet =
        isLink ? ::utimensat(item.place.folderFd(), item.place.name.constData(), times, AT_SYMLINK_NOFOLLOW) == 0
               : ::utimensat(AT_FDCWD, name.constData(), times, 0) == 0;
    if (!timesSet)
        note(QStringLiteral("access and modification dates"), errno);
    return lost;
}

} // namespace varnelle
