#pragma once

#include "news/SharedStoreFile.h"
#include "platform/Date.h"

#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace varnelle {

class UserDefaults;

// What the news service has shown: impressions per item, seen marks, rollout starts, test-group
// variant assignments and the last automatic presentation. Shared by the maker's programs on this
// computer. Used on the main thread.
class NewsImpressionStore {
public:
    virtual ~NewsImpressionStore() = default;

    virtual qint64 impressionCount(const QString &itemID) = 0;
    // One more impression now; true only when the new count reads back from storage.
    virtual bool recordImpression(const QString &itemID) = 0;
    virtual std::optional<Date> lastShown(const QString &itemID) = 0;
    virtual std::optional<QString> assignedVariant(const QString &groupID) = 0;
    virtual void recordVariantAssignment(const QString &variantID, const QString &groupID) = 0;
    virtual void clearVariantAssignment(const QString &groupID) = 0;
    // With older data that only kept per-item and per-category dates, the latest of those, stored.
    virtual std::optional<Date> lastAutomaticPresentationDate() = 0;
    // True only when the date reads back.
    virtual bool recordAutomaticPresentation(Date date) = 0;
    virtual bool isItemSeen(const QString &itemID) = 0;
    // The first time only.
    virtual void markItemAsSeen(const QString &itemID) = 0;
    virtual std::optional<Date> rolloutDate(const QString &itemID) = 0;
    virtual void recordRolloutDate(Date date, const QString &itemID) = 0;
};

struct ImpressionRecord {
    qint64 count = 0;
    Date lastShown;
    bool operator==(const ImpressionRecord &) const = default;
};

using DateMap = QMap<QString, Date>;
using ImpressionMap = QMap<QString, ImpressionRecord>;
using TextMap = QMap<QString, QString>;

// The direct-sale store: JSON files in the shared news folder. Each write merges into the file's
// current content under its lock, so programs recording at the same time keep every count; reads
// take in what other programs wrote.
class FileImpressionStore : public NewsImpressionStore {
public:
    // An empty folder means the shared news folder.
    explicit FileImpressionStore(const QString &directory = QString());
    ~FileImpressionStore() override;

    static QString defaultDirectoryURL();
    // The time recorded for impressions and seen marks; the system clock unless replaced.
    void setClock(std::function<Date()> now) { m_now = std::move(now); }

    qint64 impressionCount(const QString &itemID) override;
    bool recordImpression(const QString &itemID) override;
    std::optional<Date> lastShown(const QString &itemID) override;
    std::optional<QString> assignedVariant(const QString &groupID) override;
    void recordVariantAssignment(const QString &variantID, const QString &groupID) override;
    void clearVariantAssignment(const QString &groupID) override;
    std::optional<Date> lastAutomaticPresentationDate() override;
    bool recordAutomaticPresentation(Date date) override;
    bool isItemSeen(const QString &itemID) override;
    void markItemAsSeen(const QString &itemID) override;
    std::optional<Date> rolloutDate(const QString &itemID) override;
    void recordRolloutDate(Date date, const QString &itemID) override;

private:
    std::function<Date()> m_now;
    SharedJsonValue<ImpressionMap> m_records;
    SharedJsonValue<TextMap> m_variantAssignments;
    SharedJsonValue<DateMap> m_legacyCategoryImpressions; // read only
    SharedJsonValue<std::optional<Date>> m_automaticPresentation;
    SharedJsonValue<DateMap> m_seenItems;
    SharedJsonValue<DateMap> m_rolloutDates;
};

// The App Store store: keys beginning "news." in the application group's shared settings domain.
class UserDefaultsImpressionStore : public NewsImpressionStore {
public:
    // None when the group's domain cannot be opened.
    static std::unique_ptr<UserDefaultsImpressionStore> create(const QString &suiteName);
    explicit UserDefaultsImpressionStore(UserDefaults &defaults);

    void setClock(std::function<Date()> now) { m_now = std::move(now); }

    qint64 impressionCount(const QString &itemID) override;
    bool recordImpression(const QString &itemID) override;
    std::optional<Date> lastShown(const QString &itemID) override;
    std::optional<QString> assignedVariant(const QString &groupID) override;
    void recordVariantAssignment(const QString &variantID, const QString &groupID) override;
    void clearVariantAssignment(const QString &groupID) override;
    std::optional<Date> lastAutomaticPresentationDate() override;
    bool recordAutomaticPresentation(Date date) override;
    bool isItemSeen(const QString &itemID) override;
    void markItemAsSeen(const QString &itemID) override;
    std::optional<Date> rolloutDate(const QString &itemID) override;
    void recordRolloutDate(Date date, const QString &itemID) override;

private:
    std::optional<Date> storedDate(const QString &key);

    UserDefaults &m_defaults;
    std::function<Date()> m_now;
};

namespace news_store_keys {
inline constexpr const char *impressionCount = "news.impression.count.";
inline constexpr const char *impressionLast = "news.impression.last.";
inline constexpr const char *automaticLast = "news.automatic.last";
inline constexpr const char *seen = "news.seen.";
inline constexpr const char *rollout = "news.rollout.";
inline constexpr const char *variantAssignment = "news.variant.assignment.";
inline constexpr const char *categoryLast = "news.category.last.";
inline constexpr const char *lastSeen = "news.lastSeen.";
} // namespace news_store_keys

// JSON forms of the store files, shared by the stores that keep dates by key.
namespace news_store_json {
std::optional<DateMap> decodeDateMap(const QByteArray &bytes, QString *error);
QByteArray encodeDateMap(const DateMap &map);
} // namespace news_store_json

// A key lock beside a settings domain's file, for read-modify-write sequences that the domain's
// own key-by-key merge cannot make safe between programs (an impression count's increment).
QString settingsUpdateLockPath(const UserDefaults &defaults);

} // namespace varnelle
