#pragma once

#include "news/FeedValueTypes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace varnelle {

// Why a feed document did not decode: the kind of defect, the keys (and "[n]" indices) that lead to
// it, and a debug description.
struct FeedDecodingError {
    enum class Kind { dataCorrupted, keyNotFound, valueNotFound, typeMismatch };

    Kind kind = Kind::dataCorrupted;
    QStringList codingPath;
    QString debugDescription;

    // "items[0].conditions.min_macos", empty for the document itself.
    QString pathText() const;
    // The path and the debug description, for logs.
    QString description() const;
};

// One news item of the feed. Immutable once decoded.
struct JsonNewsItem {
    enum class Channel { mas, direct };
    enum class Category { news, crossSell, upgrade };
    enum class Trigger { launch, postUpdate, finishedProcessing };

    struct VersionRange {
        std::optional<JsonAppVersion> min;
        std::optional<JsonAppVersion> max;
        bool operator==(const VersionRange &) const = default;
    };

    struct ProductConditions {
        QStringList currentApp;
        QStringList notCurrentApp;
        QStringList notInstalled;
        QStringList anyInstalled;
        bool operator==(const ProductConditions &) const = default;
    };

    struct Conditions {
        std::optional<JsonMacOSVersionString> minMacOS;
        std::optional<JsonMacOSVersionString> maxMacOS;
        ProductConditions products;
        VersionRange version;
        QStringList mutuallyExclusiveWith;
        std::optional<JsonDateOnly> expires;
        std::optional<JsonDateOnly> notBefore;
        QStringList featureSignalsAny;
        QStringList featureSignalsAll;
        QStringList featureSignalsNone;
        QStringList sharedFeatureSignalsAny;
        QStringList sharedFeatureSignalsAll;
        QStringList sharedFeatureSignalsNone;
        bool operator==(const Conditions &) const = default;
    };

    struct Display {
        qint64 maxImpressions = 0;
        qint64 minDaysBetweenImpressions = 0;
        std::vector<Trigger> triggers;
        qint64 priority = 0;
        // Product specifier -> correction, in document order.
        std::vector<std::pair<QString, qint64>> priorityAdjustments;
        std::optional<qint64> minWidth;
        std::optional<qint64> minHeight;
        std::optional<qint64> rolloutDays;

        // The priority plus the first adjustment (in document order) whose specifier resolves to the
        // bundle identifier; the sum saturates at the 64-bit limits.
        qint64 effectivePriority(const QString &bundleID) const;
        bool operator==(const Display &) const = default;
    };

    QString id;
    QString title;
    QString body;
    QString url;
    std::vector<Channel> channel;
    Category category = Category::news;
    bool requiresInternetConnection = false;
    Conditions conditions;
    Display display;

    bool operator==(const JsonNewsItem &) const = default;

    static QString rawValue(Channel channel);
    static QString rawValue(Category category);
    static QString rawValue(Trigger trigger);
    static std::optional<Channel> channelFromRawValue(const QString &text);
    static std::optional<Category> categoryFromRawValue(const QString &text);
    static std::optional<Trigger> triggerFromRawValue(const QString &text);
};

// An A/B test: one item in several wordings; each user keeps the variant first drawn.
struct JsonTestGroup {
    struct Variant {
        QString id;
        QString title;
        QString body;
        QString url;
        std::vector<JsonNewsItem::Channel> channel;
        bool operator==(const Variant &) const = default;
    };

    QString id;
    QString name;
    JsonNewsItem::Category category = JsonNewsItem::Category::news;
    bool requiresInternetConnection = false;
    JsonNewsItem::Conditions conditions;
    JsonNewsItem::Display display;
    std::vector<Variant> variants;

    // The item that stands for the group when `variant` is shown: the group's id, category, internet
    // flag, conditions and display with the variant's texts, page and channels.
    JsonNewsItem resolvedNewsItem(const Variant &variant) const;
    bool operator==(const JsonTestGroup &) const = default;
};

// The news feed document ("spec_version" 1), decoded whole or not at all.
struct JsonNewsFeed {
    qint64 specVersion = 1;
    std::optional<JsonDateOnly> databaseDate;
    std::vector<JsonNewsItem> items;
    QStringList cancelledItems;
    std::vector<JsonTestGroup> testGroups;

    bool operator==(const JsonNewsFeed &) const = default;

    // Keys not in the format are ignored; an optional key holding null counts as absent. Any defect
    // fails the whole document and, when asked, says which in *error.
    static std::optional<JsonNewsFeed> decode(const QByteArray &json, FeedDecodingError *error = nullptr);
    // The same keys back; optional values only when present, every list always.
    QByteArray encode() const;
};

} // namespace varnelle
