#pragma once

#include <QString>
#include <QUrl>

namespace varnelle {

// Shows an item in the user's file manager: the freedesktop FileManager1 service over the session
// bus selects it in its folder; without that service the folder is opened instead, and when nothing opens
// it an alert names the item, so that the user can find it by hand. False then. Main thread.
bool revealInFileManager(const QString &path);

// The file address of an absolute path with every byte of it: a byte of a name that is not UTF-8 stays
// that byte (percent-encoded), where QUrl::fromLocalFile would put a replacement character in its place.
QUrl localFileUrl(const QString &path);

} // namespace varnelle
