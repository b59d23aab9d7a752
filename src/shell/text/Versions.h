#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <compare>
#include <optional>

namespace varnelle {

// A decimal integer with at most one leading "+" or "-" and nothing else (no blanks); none when the
// text is anything else or does not fit in 64 bits.
std::optional<qint64> parseStrictInteger(QStringView text);

// An application version of the feed: major.minor with an optional alpha or beta number, written
// 7.05, 7.05a01, 7.05b03. For one major and minor every alpha < every beta < the release.
struct JsonAppVersion {
    struct PreRelease {
        enum class Kind { alpha, beta };
        Kind kind = Kind::alpha;
        qint64 number = 0;

        bool operator==(const PreRelease &) const = default;
        std::strong_ordering operator<=>(const PreRelease &) const = default; // alpha before beta
    };

    qint64 major = 0;
    qint64 minor = 0;
    std::optional<PreRelease> preRelease;

    // Trims blanks (not line breaks); "7.5" and "7.05" are the same version.
    static std::optional<JsonAppVersion> fromString(const QString &text);
    QString description() const;

    bool operator==(const JsonAppVersion &) const = default;
    std::strong_ordering operator<=>(const JsonAppVersion &other) const;
};

// An operating-system version: major.minor with an optional patch (0 when absent). Ordered by the
// three numbers.
struct JsonMacOSVersionString {
    qint64 major = 0;
    qint64 minor = 0;
    qint64 patch = 0;

    // Pieces between "." that are not numbers are skipped; fewer than two numbers is refused.
    static std::optional<JsonMacOSVersionString> fromString(const QString &text);
    // "14.2" when the patch is 0, else "14.2.1".
    QString description() const;

    auto operator<=>(const JsonMacOSVersionString &) const = default;
};

size_t qHash(const JsonAppVersion &version, size_t seed = 0);
size_t qHash(const JsonMacOSVersionString &version, size_t seed = 0);

// The system version that feeds (news and updates) compare with: a fixed mapping of the running Linux
// kernel's release (uname's release, "6.1.0-13-amd64") to major.minor.patch, read up to the first
// character that is neither a digit nor a point. 0.0 when the release has fewer than two numbers.
JsonMacOSVersionString systemVersionFromLinuxRelease(const QString &release);
JsonMacOSVersionString runningSystemVersion();

// The build's short version: the first two numbers of its version ("7.0.0" -> "7.0").
QString applicationShortVersion();
// The application's name and major version, "Varnelle 7".
QString applicationProductName();

} // namespace varnelle
