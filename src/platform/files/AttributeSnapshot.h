#pragma once

#include "platform/Date.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace varnelle {

// What a rewrite of a file (a new file renamed over the old one) would lose, captured before and put back
// after: every `user.` extended attribute (the Mac attributes blob included), the POSIX access control
// lists (access, and default for folders), mode, owner and group, and the access and modification dates
// with their nanoseconds. A symbolic link is captured and restored as itself.
struct AttributeSnapshot {
    std::map<QByteArray, QByteArray> extendedAttributes; // full names ("user.xdg.origin.url") -> bytes
    QByteArray accessAcl;   // text form with numeric ids; empty when not captured (symbolic link)
    QByteArray defaultAcl;  // text form; empty when the folder has none, or not a folder
    bool isDirectory = false;
    bool isSymbolicLink = false;
    std::uint32_t mode = 0;  // st_mode & 07777
    std::uint32_t ownerId = 0;
    std::uint32_t groupId = 0;
    FileTime accessTime;
    FileTime modificationTime;

    // Captures the item; nullopt (with `error` naming the file) when it cannot be read completely.
    static std::optional<AttributeSnapshot> take(const QString &path, QString *error = nullptr);

    // Puts everything back: owner and group (only when they differ), extended attributes (created or
    // replaced; others already present are left alone), then `whileWritable` (further attribute writes of
    // the caller, which add their own lines), then mode, access control lists and the dates. Until the mode
    // is set the owner may write the item (OwnerWriteAccess.h), since a user's extended attributes are written only with write
    // permission and a file its owner keeps read-only would refuse them. Goes on after a failure. Returns
    // one line per item that could not be put back, e.g. "extended attribute user.x: Operation not
    // permitted"; empty when everything was restored.
    QStringList restore(const QString &path, const std::function<void(QStringList &lost)> &whileWritable = {}) const;

    bool operator==(const AttributeSnapshot &) const = default;
};

} // namespace varnelle
