#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace varnelle {

// One offer of the update feed.
struct UpdateFeedItem {
    QString title;
    QString versionString;
    std::optional<QString> minimumSystemVersion;

    bool operator==(const UpdateFeedItem &) const = default;
};

// The update feed: an RSS document whose items carry their version in <sparkle:version> (or, without
// it, <sparkle:shortVersionString>) and may carry <sparkle:minimumSystemVersion>; items without a
// version are skipped. None when the text is not such a document.
std::optional<std::vector<UpdateFeedItem>> parseUpdateFeed(const QByteArray &document);

// The platform's ordering values: ascending means the first version is older.
enum class VersionOrder { ascending = -1, same = 0, descending = 1 };

// Orders feed versions: major.minor with an optional alpha or beta number ("7.1", "7.1a3", "7.1b10"),
// where every alpha comes before every beta and both before the release. A version not of that form
// ("7", "7.x", "7.1.2", "") is older than every version of that form; such versions are ordered among
// themselves by standardCompareVersion. A total order: every pair is ordered the same way both ways.
VersionOrder compareVersion(const QString &a, const QString &b);

// Orders system versions part by part: numbers by value, texts literally, a number after a text, and
// a trailing text part before its absence ("1.0b1" before "1.0", "1.0" before "1.0.1").
VersionOrder standardCompareVersion(const QString &a, const QString &b);

// The parts of a version: each run of digits, each run of other characters, and each "." alone.
QStringList splitVersionString(const QString &version);
// 2 for ".", 0 when the first character is a decimal digit, 1 otherwise.
int typeOfCharacter(const QString &character);

// The running system's version as major, minor and patch: the kernel's release (see Versions.h).
struct OperatingSystemVersion {
    std::int64_t major = 0;
    std::int64_t minor = 0;
    std::int64_t patch = 0;
};
OperatingSystemVersion operatingSystemVersion();
// "major.minor.patch".
QString systemVersionString(const OperatingSystemVersion &version = operatingSystemVersion());
bool isOperatingSystemAtLeastVersion(const OperatingSystemVersion &version);

// Whether an item runs on the given system: it names no minimum, or a minimum not newer than the system.
bool hostSupportsItem(const UpdateFeedItem &item, const QString &systemVersion = systemVersionString());

// The item to offer: the newest by compareVersion among the items the system supports, the earlier one
// of equal versions; none when the system supports none. Logs each item it looks at.
std::optional<UpdateFeedItem> bestValidUpdate(const std::vector<UpdateFeedItem> &items,
                                              const QString &systemVersion = systemVersionString());

} // namespace varnelle
