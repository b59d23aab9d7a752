#pragma once

// Settings of the news service fixed when the program is built. The maker and everything it names are
// fictional and live under reserved example domains.
namespace varnelle::news_settings {

// The maker's folder in the user's shared data folder; the news files sit in its "appnews" folder.
inline constexpr const char *vendorFolderName = "org.example";
// The application group shared by the maker's App Store builds: the name of their shared settings
// domain and of their shared data folder.
inline constexpr const char *appGroupIdentifier = "group.org.example.apps";
// Campaign links: the store's web host and the maker's six-digit provider token.
inline constexpr const char *appStoreWebHost = "apps.example.com";
inline constexpr const char *appStoreProviderToken = "424242";

} // namespace varnelle::news_settings
