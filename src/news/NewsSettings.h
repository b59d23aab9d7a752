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
// The maker's web host: the remote news feed is https://<host>/News/news-database.json.
inline constexpr const char *newsFeedHost = "news.example.com";
// News pages are shown only from https addresses on this domain or its subdomains (plain http only
// from this computer, for local test servers).
inline constexpr const char *newsPageDomain = "example.com";
// The base address of the product tiles' relative links: the root of the maker's web site.
inline constexpr const char *productTilesBaseURL = "https://www.example.com/";

} // namespace varnelle::news_settings
