#pragma once

#include <QString>

namespace varnelle {

// The news folder shared by the maker's programs: <XDG data home>/<vendor folder>/appnews.
QString defaultSharedNewsFolder();
// The shared data folder of the maker's application group (the App Store builds' stand-in for a
// group container): <XDG data home>/<group identifier>. Empty when there is none.
QString appGroupContainerFolder(const QString &appGroupIdentifier);
// Creates a folder with its missing parents; false when that fails.
bool makeFolder(const QString &path);
// A settings domain name that the settings store accepts (a plain file name).
bool isUsableDomainName(const QString &name);

} // namespace varnelle
