/*
 * Turns an RSS update feed into a list of offers and picks the newest one the system can run.
 * parseUpdateFeed builds the list; bestValidUpdate drops the items that hostSupportsItem refuses
 * and ranks the rest. Two orders are in use: compareVersion ranks offers, while
 * standardCompareVersion checks the minimum system version and also serves compareVersion when
 * neither version parses.
 */
#include "shell/update/UpdateFeed.h"

#include "platform/Log.h"
#include "shell/text/Versions.h"

#include <QXmlStreamReader>

#include <limits>

namespace varnelle {

namespace {

constexpr QLatin1StringView sparkleNamespace("http://www.andymatuschak.org/xml-namespaces/sparkle");

VersionOrder orderOf(std::strong_ordering c)
{
    return c < 0 ? VersionOrder::ascending : c > 0 ? VersionOrder::descending : VersionOrder::same;
}

// A part's value as a 32-bit integer, held at the largest value when the digits do not fit.
qint32 partNumber(const QString &part)
{
    // Wider than the result, so the step that passes the 32-bit limit can be seen before anything
    // overflows: "2147483648" gives 2147483647. Two parts beyond the limit therefore compare as
    // equal.
    qint64 value = 0;
    for (const QChar c : part) {
        value = value * 10 + std::max(0, c.digitValue());
        if (value > std::numeric_limits<qint32>::max())
            return std::numeric_limits<qint32>::max();
    }
    return qint32(value);
}

// The element's text, or none for an element with child elements.
QString elementText(QXmlStreamReader &reader)
{
    // Leaves the reader on the element's end tag, which the loop in readItem needs to find the
    // next sibling. Text inside child elements is dropped, the text around them is kept.
    return reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
}

// Expects the reader on the start tag of an item and leaves it on the matching end tag. Each child
// must be read or skipped whole, or the loop would descend into it and take its children for
// fields of the item. When a field occurs twice, the later one wins.
std::optional<UpdateFeedItem> readItem(QXmlStreamReader &reader)
{
    UpdateFeedItem item;
    QString shortVersion;
    while (reader.readNextStartElement()) {
        // Compared by namespace address, so the prefix the document chooses does not matter.
        const bool sparkle = reader.namespaceUri() == sparkleNamespace;
        const QStringView name = reader.name();
        if (!sparkle && name == u"title")
            item.title = elementText(reader);
        else if (sparkle && name == u"version")
            item.versionString = elementText(reader);
        else if (sparkle && name == u"shortVersionString")
            shortVersion = elementText(reader);
        else if (sparkle && name == u"minimumSystemVersion")
            item.minimumSystemVersion = elementText(reader);
        else
            reader.skipCurrentElement();
    }
    // The short version is held back until all children are read, so the order of the two elements
    // has no effect. An empty version element falls back to it as well.
    if (item.versionString.isEmpty())
        item.versionString = shortVersion;
    if (item.versionString.isEmpty())
        return std::nullopt;
    return item;
}

} // namespace

std::optional<std::vector<UpdateFeedItem>> parseUpdateFeed(const QByteArray &document)
{
    QXmlStreamReader reader(document);
    if (!reader.readNextStartElement() || reader.name() != u"rss")
        return std::nullopt;
    std::vector<UpdateFeedItem> items;
    while (reader.readNextStartElement()) {
        if (reader.name() != u"channel") {
            reader.skipCurrentElement();
            continue;
        }
        while (reader.readNextStartElement()) {
            if (reader.name() == u"item") {
                if (auto item = readItem(reader))
                    items.push_back(std::move(*item));
            } else {
                reader.skipCurrentElement();
            }
        }
    }
    // The loops end in the same way at a closing tag and at a parse error, so only this check
    // tells them apart. A feed that breaks off after three good items gives none, while a
    // well-formed feed without items gives an empty list.
    if (reader.hasError())
        return std::nullopt;
    return items;
}

VersionOrder compareVersion(const QString &a, const QString &b)
{
    const auto versionA = JsonAppVersion::fromString(a);
    const auto versionB = JsonAppVersion::fromString(b);
    if (versionA && versionB)
        return orderOf(*versionA <=> *versionB);
    // Only one side parsed, which settles the order without a look at its numbers.
    if (versionA || versionB)
        return versionA ? VersionOrder::descending : VersionOrder::ascending;
    return standardCompareVersion(a, b);
}

int typeOfCharacter(const QString &character)
{
    // Looks at the first character only, which is enough for whole parts because
    // splitVersionString never mixes kinds within a part.
    if (character == QLatin1String("."))
        return 2;
    return !character.isEmpty() && character[0].isDigit() ? 0 : 1;
}

QStringList splitVersionString(const QString &version)
{
    QStringList parts;
    QString part;
    int previousKind = -1;
    for (const QChar c : version) {
        const int kind = typeOfCharacter(QString(c));
        // A part ends where the kind changes, and a period ends its part even before another
        // period. "1.0b10" becomes "1", ".", "0", "b", "10", and ".." becomes two parts.
        if (!part.isEmpty() && (previousKind == 2 || kind != previousKind)) {
            parts << part;
            part.clear();
        }
        part += c;
        previousKind = kind;
    }
    if (!part.isEmpty())
        parts << part;
    return parts;
}

VersionOrder standardCompareVersion(const QString &a, const QString &b)
{
    enum { number = 0, string = 1, period = 2 };
    const QStringList partsA = splitVersionString(a);
    const QStringList partsB = splitVersionString(b);
    // The first n parts are compared in pairs and the first difference decides. For "10.9" and
    // "10.10" that is the third pair, 9 against 10, so the first version is older; as text it
    // would be newer.
    const qsizetype n = std::min(partsA.size(), partsB.size());
    for (qsizetype i = 0; i < n; ++i) {
        const int ka = typeOfCharacter(partsA[i]);
        const int kb = typeOfCharacter(partsB[i]);
        if (ka == kb) {
            if (ka == number) {
                if (const auto c = partNumber(partsA[i]) <=> partNumber(partsB[i]); c != 0)
                    return orderOf(c);
            } else if (ka == string) {
                if (const int c = partsA[i].compare(partsB[i]); c != 0)
                    return c < 0 ? VersionOrder::ascending : VersionOrder::descending;
            }
            continue;
        }
        // A text part is older than anything else; a number is newer than a period.
        if (kb == string || (ka == number && kb == period))
            return VersionOrder::descending;
        return VersionOrder::ascending;
    }
    // All shared parts were equal here, though perhaps only by value: "1.0" and "1.00" are the
    // same. Otherwise n is the index of the first extra part of the longer version.
    if (partsA.size() == partsB.size())
        return VersionOrder::same;
    // The longer one is older when it goes on with a text ("1.0b1" before "1.0"), newer otherwise.
    if (partsA.size() > partsB.size())
        return typeOfCharacter(partsA[n]) == string ? VersionOrder::ascending : VersionOrder::descending;
    return typeOfCharacter(partsB[n]) == string ? VersionOrder::descending : VersionOrder::ascending;
}

OperatingSystemVersion operatingSystemVersion()
{
    const JsonMacOSVersionString running = runningSystemVersion();
    return {running.major, running.minor, running.patch};
}

QString systemVersionString(const OperatingSystemVersion &version)
{
    return QStringLiteral("%1.%2.%3").arg(version.major).arg(version.minor).arg(version.patch);
}

bool isOperatingSystemAtLeastVersion(const OperatingSystemVersion &version)
{
    const OperatingSystemVersion running = operatingSystemVersion();
    // Compared from left to right, so a later number counts only when those before it are equal:
    // 10.2.0 is at least 9.9.9.
    return std::tie(running.major, running.minor, running.patch) >= std::tie(version.major, version.minor, version.patch);
}

bool hostSupportsItem(const UpdateFeedItem &item, const QString &systemVersion)
{
    if (!item.minimumSystemVersion || item.minimumSystemVersion->isEmpty())
        return true;
    // A shorter minimum works: "14.0" against "14.0.0" comes out ascending, because the system's
    // version goes on with a period, and the item is supported.
    return standardCompareVersion(*item.minimumSystemVersion, systemVersion) != VersionOrder::descending;
}

std::optional<UpdateFeedItem> bestValidUpdate(const std::vector<UpdateFeedItem> &items, const QString &systemVersion)
{
    std::optional<UpdateFeedItem> best;
    for (const UpdateFeedItem &item : items) {
        systemLog(QStringLiteral("version %1 minimum %2")
                      .arg(item.versionString, item.minimumSystemVersion.value_or(QStringLiteral("(null)"))));
        // Skipped before the comparison, so a newer item that cannot run here does not hide an
        // older one that can.
        if (!hostSupportsItem(item, systemVersion))
            continue;
        if (!best || compareVersion(item.versionString, best->versionString) == VersionOrder::descending)
            best = item;
    }
    return best;
}

} // namespace varnelle
