#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

namespace varnelle {

// Where a downloaded file came from, as the system and the downloading programs record it in extended
// attributes: the Mac list (a binary property list of texts) and the freedesktop download origin and
// referrer (a URL each, written by browsers, wget and curl).
namespace whereFromAttributes {
inline constexpr const char *macList = "user.com.apple.metadata:kMDItemWhereFroms";
inline constexpr const char *origin = "user.xdg.origin.url";
inline constexpr const char *referrer = "user.xdg.referrer.url";
} // namespace whereFromAttributes

// The union of the recorded origins of the item at the path: the Mac list first, then the download origin,
// then the referrer; surrounding white space trimmed, empty texts and repeats left out, and any user name
// or password removed from every URL. Empty when nothing is recorded or the file system keeps no extended
// attributes. A value that cannot be read or is damaged contributes nothing and is described in *error
// (which names the file); the other values are still returned. A symbolic link carries no user attributes,
// so it has no records of its own: with `followLink` those of the item it leads to are read (a link the
// user chose), and a link that leads nowhere is an error.
QStringList whereFroms(const QString &path, QString *error = nullptr, bool followLink = false);

// Removes every where-from record (the three attributes above) of the item at the path, or with
// `followLink` of the item a symbolic link there leads to. A record that is not there is no error; a link
// not followed has none. False, with *error naming the file and the reason, when the item (or the item the
// link leads to) cannot be read, is locked (as the Mac attributes or the kernel's immutable flag say), or a
// record could not be removed. An item its owner keeps read-only gives them up with the owner's write
// permission for the removals alone, its mode put back after (OwnerWriteAccess.h).
bool removeWhereFroms(const QString &path, QString *error = nullptr, bool followLink = false);

// The texts of a binary property list ("bplist00") whose top object is an array, in array order. Elements
// that are not texts, and texts holding a NUL character, are left out. Absent, with the reason in *error,
// when the data is no such list or is damaged; every offset and length is checked against the data.
std::optional<QStringList> textsFromBinaryPropertyList(QByteArrayView data, QString *error = nullptr);

// The text with the user name and password taken out when it is a URL that holds them; any other text as
// it is.
QString withoutCredentials(const QString &text);

} // namespace varnelle
