#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace varnelle {

// The owner's write permission on a file or folder for as long as this lives. A user's extended attributes
// (the Mac and DOS attributes among them) are written only with write permission, which the mode of a file
// its owner keeps read-only (0444) withholds from the owner too, though the owner may give it back at any
// time (and a Mac lets the owner change such a file's Finder information).
//
// Given only where this process owns the item, may not write it now, and may change its mode without the
// kernel dropping a set-group-id bit on the way (a group this process is not in); never for an item of
// another user, nor for one this process may write anyway (the administrator). The mode goes back when this
// ends, whatever happened in between; kept for the fewest calls that need it, since a program killed in
// between (a crash, SIGKILL) leaves the owner's write permission on that item.
class OwnerWriteAccess {
public:
    // `name` reaches the item itself (its descriptor's path, "/proc/self/fd/<n>"). Its mode is read here,
    // right before it is changed.
    explicit OwnerWriteAccess(QByteArray name);
    ~OwnerWriteAccess();
    OwnerWriteAccess(const OwnerWriteAccess &) = delete;
    OwnerWriteAccess &operator=(const OwnerWriteAccess &) = delete;

    // Whether the item was given the permission (and has it until end()).
    bool given() const { return m_given; }
    // Ends the access: the item gets its mode back when it was given the permission, or, with `mode`, gets
    // that mode in any case. 0, or the errno of the change of mode.
    int end(std::optional<std::uint32_t> mode = std::nullopt);

    // Whether this process may write the item's extended attributes, with the permission above where it
    // would be given: for a question asked before anything is written.
    static bool mayWrite(const QByteArray &name);

private:
    QByteArray m_name;
    std::uint32_t m_mode = 0;
    bool m_given = false;
};

} // namespace varnelle
