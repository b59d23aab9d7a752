#include "platform/files/OwnerWriteAccess.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>
#include <vector>

namespace varnelle {

namespace {

bool inGroup(gid_t group)
{
    if (group == ::getegid())
        return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(std::size_t(count), 0);
    const int got = ::getgroups(count, groups.data());
    for (int i = 0; i < got; ++i)
        if (groups[std::size_t(i)] == group)
            return true;
    return false;
}

enum class Access { allowed, givenByOwner, refused };

// Whether this process may write the item, and if not, whether it is the owner who may give the
// permission (see OwnerWriteAccess); `mode` gets the item's mode in the second case.
Access writeAccess(const QByteArray &name, std::uint32_t *mode)
{
    if (::faccessat(AT_FDCWD, name.constData(), W_OK, AT_EACCESS) == 0)
        return Access::allowed;
    struct stat st {};
    if (errno != EACCES || ::stat(name.constData(), &st) != 0)
        return Access::refused;
    if ((!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) || (st.st_mode & S_IWUSR) || st.st_uid != ::geteuid())
        return Access::refused;
    // A change of mode by a user outside the item's group would clear its set-group-id bit for good.
    if ((st.st_mode & S_ISGID) && !inGroup(st.st_gid))
        return Access::refused;
    *mode = st.st_mode & 07777;
    return Access::givenByOwner;
}

} // namespace

OwnerWriteAccess::OwnerWriteAccess(QByteArray name) : m_name(std::move(name))
{
    m_given = writeAccess(m_name, &m_mode) == Access::givenByOwner && ::chmod(m_name.constData(), m_mode | S_IWUSR) == 0;
}

OwnerWriteAccess::~OwnerWriteAccess()
{
    end();
}

int OwnerWriteAccess::end(std::optional<std::uint32_t> mode)
{
    if (!m_given && !mode)
        return 0;
    m_given = false;
    return ::chmod(m_name.constData(), mode.value_or(m_mode)) == 0 ? 0 : errno;
}

bool OwnerWriteAccess::mayWrite(const QByteArray &name)
{
    std::uint32_t mode = 0;
    return writeAccess(name, &mode) != Access::refused;
}

} // namespace varnelle
