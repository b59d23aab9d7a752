/*
 * Keeps what the news service remembers between launches: impressions, variant assignments, seen
 * items, rollout dates and the last automatic presentation. FileImpressionStore holds each kind in
 * a JSON file of its own and changes it through an update step; the free functions at the top turn
 * those files into maps and back. UserDefaultsImpressionStore answers the same questions from keys
 * in the shared settings, made of a prefix and an id. In both, recording an impression or an
 * automatic presentation compares the result with what was meant to be stored and reports success
 * only if they agree, while the other writes report nothing. Both derive a missing automatic
 * presentation date from older records and then store it.
 */
#include "news/NewsImpressionStore.h"

#include "news/NewsDays.h"
#include "news/NewsFolders.h"
#include "platform/Log.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/files/LockedFile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace varnelle {

namespace {

const QString logName = QStringLiteral("NewsImpressionStore");

// ---- JSON forms ----

std::optional<QJsonDocument> parseDocument(const QByteArray &bytes, QString *error)
{
    // fromJson gives a null document for text that doesn't parse, empty input included, so isNull
    // is the failure test and parseError holds the reason.
    QJsonParseError parseError{};
    QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (document.isNull()) {
        *error = parseError.errorString();
        return std::nullopt;
    }
    return document;
}

// On failure the error text is either the parser's own or the one set here for valid JSON of
// another shape, such as an array. Decoders pass it on unchanged.
std::optional<QJsonObject> parseObject(const QByteArray &bytes, QString *error)
{
    const auto document = parseDocument(bytes, error);
    if (!document)
        return std::nullopt;
    if (!document->isObject()) {
        *error = QStringLiteral("expected a JSON object");
        return std::nullopt;
    }
    return document->object();
}

// Dates are stored as Unix seconds in a JSON number. Text, null, a missing key (an undefined
// value) and a number that isn't finite give no date, which the callers treat as a decoding error.
std::optional<Date> dateFromJson(const QJsonValue &value)
{
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return std::nullopt;
    return Date::fromUnixSeconds(value.toDouble());
}

QJsonValue dateToJson(Date date)
{
    return QJsonValue(date.unixSeconds());
}

// Reads a whole number without losing digits. 3 is accepted and 2.5 is refused, not cut to 2.
std::optional<qint64> integerFromJson(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    // A value that Qt holds as a 64-bit integer is taken as it is. Going through double would
    // round beyond 2^53: 9007199254740993 would come back as 9007199254740992.
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong)
        return variant.toLongLong();
    const double d = value.toDouble();
    // The limits are uneven on purpose: -2^63 fits a qint64 and is let through, 2^63 doesn't fit
    // and is refused. The check must come before the cast, since casting a double out of range is
    // undefined. NaN fails the first comparison and infinity the range.
    if (std::trunc(d) != d || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
        return std::nullopt;
    return qint64(d);
}

QByteArray pretty(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Indented); // QJsonObject keeps its keys sorted
}

// One bad entry rejects the whole file, so a caller gets either a complete map or an error, never
// a partial map. Fields other than "count" and "lastShown" are ignored here and are therefore gone
// after the next encodeImpressions.
std::optional<ImpressionMap> decodeImpressions(const QByteArray &bytes, QString *error)
{
    const auto object = parseObject(bytes, error);
    if (!object)
        return std::nullopt;
    ImpressionMap map;
    for (auto it = object->begin(); it != object->end(); ++it) {
        // toObject gives an empty object for a value of another type, so the lookups below are
        // harmless and simply find nothing.
        const QJsonObject record = it.value().toObject();
        const auto count = integerFromJson(record.value(QStringLiteral("count")));
        const auto last = dateFromJson(record.value(QStringLiteral("lastShown")));
        if (!it.value().isObject() || !count || !last) {
            *error = QStringLiteral("the entry \"%1\" needs a whole \"count\" and a \"lastShown\" date").arg(it.key());
            return std::nullopt;
        }
        map.insert(it.key(), ImpressionRecord{*count, *last});
    }
    return map;
}

QByteArray encodeImpressions(const ImpressionMap &map)
{
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it)
        object.insert(it.key(), QJsonObject{{QStringLiteral("count"), QJsonValue(it.value().count)},
                                            {QStringLiteral("lastShown"), dateToJson(it.value().lastShown)}});
    return pretty(object);
}

// An entry that is not a text fails the whole file, as in decodeImpressions; numbers are not
// converted.
std::optional<TextMap> decodeTextMap(const QByteArray &bytes, QString *error)
{
    const auto object = parseObject(bytes, error);
    if (!object)
        return std::nullopt;
    TextMap map;
    for (auto it = object->begin(); it != object->end(); ++it) {
        if (!it.value().isString()) {
            *error = QStringLiteral("the entry \"%1\" is not a text").arg(it.key());
            return std::nullopt;
        }
        map.insert(it.key(), it.value().toString());
    }
    return map;
}

QByteArray encodeTextMap(const TextMap &map)
{
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it)
        object.insert(it.key(), it.value());
    return pretty(object);
}

// The outer optional says whether decoding worked, the inner one is the stored value. An object
// without a usable "lastPresentation" is an error here, not an empty date.
std::optional<std::optional<Date>> decodeAutomaticPresentation(const QByteArray &bytes, QString *error)
{
    const auto object = parseObject(bytes, error);
    if (!object)
        return std::nullopt;
    const auto date = dateFromJson(object->value(QStringLiteral("lastPresentation")));
    if (!date) {
        *error = QStringLiteral("\"lastPresentation\" is missing or not a date");
        return std::nullopt;
    }
    // The explicit wrapping fills the inner optional and so leaves the outer one set, which marks
    // the decoding as successful.
    return std::optional<Date>(*date);
}

QByteArray encodeAutomaticPresentation(const std::optional<Date> &date)
{
    if (!date)
        return QByteArray("{\n}\n");
    return pretty(QJsonObject{{QStringLiteral("lastPresentation"), dateToJson(*date)}});
}

// Older versions kept the seen items as an array of ids: those count as seen at `now`.
std::optional<DateMap> decodeSeenItems(const QByteArray &bytes, QString *error, Date now)
{
    // The object form is tried first and its error kept apart, because the array form may still
    // succeed. If neither fits, the object's error is reported, since that is the form written
    // today.
    QString objectError;
    if (auto map = news_store_json::decodeDateMap(bytes, &objectError))
        return map;
    QString arrayError;
    const auto document = parseDocument(bytes, &arrayError);
    if (!document || !document->isArray()) {
        *error = objectError;
        return std::nullopt;
    }
    DateMap map;
    for (const QJsonValue &id : document->array()) {
        if (!id.isString()) {
            *error = QStringLiteral("expected an array of item ids");
            return std::nullopt;
        }
        // An id listed twice ends up as one entry, as both inserts use the same key and the same
        // date.
        map.insert(id.toString(), now);
    }
    return map;
}

// Tells the older form of the seen items from the current one. Unreadable JSON answers false, so
// the constructor leaves such a file to the normal loading.
bool isArrayDocument(const QByteArray &bytes)
{
    QString ignored;
    const auto document = parseDocument(bytes, &ignored);
    return document && document->isArray();
}

} // namespace

namespace news_store_json {

// Shared by the category impressions, the seen items and the rollout dates. A single value that is
// not a date fails the whole map and names its key in the error.
std::optional<DateMap> decodeDateMap(const QByteArray &bytes, QString *error)
{
    const auto object = parseObject(bytes, error);
    if (!object)
        return std::nullopt;
    DateMap map;
    for (auto it = object->begin(); it != object->end(); ++it) {
        const auto date = dateFromJson(it.value());
        if (!date) {
            *error = QStringLiteral("the entry \"%1\" is not a date").arg(it.key());
            return std::nullopt;
        }
        map.insert(it.key(), *date);
    }
    return map;
}

QByteArray encodeDateMap(const DateMap &map)
{
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it)
        object.insert(it.key(), dateToJson(it.value()));
    return pretty(object);
}

} // namespace news_store_json

// ---- FileImpressionStore ----

namespace {
QString in(const QString &directory, const char *name)
{
    return QDir(directory).filePath(QLatin1String(name));
}
// An empty directory stands for the default shared folder. The constructor calls this for each
// file and again for makeFolder, so all of them agree on the place.
QString folderOrDefault(const QString &directory)
{
    return directory.isEmpty() ? FileImpressionStore::defaultDirectoryURL() : directory;
}
} // namespace

// The decoder of the seen items captures this in order to read m_now when it runs. The object must
// therefore stay where it was built: a copied or moved store would carry a decoder that points to
// the old one.
FileImpressionStore::FileImpressionStore(const QString &directory)
    : m_now(&Date::now),
      m_records(in(folderOrDefault(directory), "impressions.json"), logName, decodeImpressions, encodeImpressions),
      m_variantAssignments(in(folderOrDefault(directory), "variant-assignments.json"), logName, decodeTextMap,
                           encodeTextMap),
      m_legacyCategoryImpressions(in(folderOrDefault(directory), "category-impressions.json"), logName,
                                  news_store_json::decodeDateMap, news_store_json::encodeDateMap),
      m_automaticPresentation(in(folderOrDefault(directory), "automatic-presentation.json"), logName,
                              decodeAutomaticPresentation, encodeAutomaticPresentation),
      m_seenItems(in(folderOrDefault(directory), "seen-items.json"), logName,
                  [this](const QByteArray &bytes, QString *error) { return decodeSeenItems(bytes, error, m_now()); },
                  news_store_json::encodeDateMap),
      m_rolloutDates(in(folderOrDefault(directory), "rollout-dates.json"), logName, news_store_json::decodeDateMap,
                     news_store_json::encodeDateMap)
{
    // Comes before the files are touched, so that the rewrite of the seen items below has a folder
    // to write to.
    makeFolder(folderOrDefault(directory)); // a failure shows up as failed saves
    m_records.value();
    m_variantAssignments.value();
    m_legacyCategoryImpressions.value();
    m_automaticPresentation.value();
    m_rolloutDates.value();
    // The older array form of the seen items is rewritten at once in the object form.
    QFile seenFile(m_seenItems.path());
    // The empty change is enough: decoding turns the array into a map and encodeDateMap writes it
    // as an object. Without the rewrite, each decoding would give the ids a new date, as the array
    // holds none. A file already in object form is left alone.
    if (seenFile.open(QIODevice::ReadOnly) && isArrayDocument(seenFile.readAll()))
        m_seenItems.update([](DateMap &) {}, true);
    m_seenItems.value();
}

FileImpressionStore::~FileImpressionStore() = default;

QString FileImpressionStore::defaultDirectoryURL()
{
    return defaultSharedNewsFolder();
}

// An id without a record yields the count of a default-made ImpressionRecord, and asking doesn't
// add an entry.
qint64 FileImpressionStore::impressionCount(const QString &itemID)
{
    return m_records.value().value(itemID).count;
}

// Counts one showing and dates it. If this program last saw 3 and the file now says 4, the new
// count is 5, and the answer is true only if the map handed back by update holds 5 for this id.
bool FileImpressionStore::recordImpression(const QString &itemID)
{
    const Date now = m_now();
    qint64 newCount = 0;
    // The count is taken from the file as it is now, so impressions that another program recorded
    // since this one last looked are never overwritten.
    const auto written = m_records.update(
        [&](ImpressionMap &records) {
            // operator[] adds a default record for an id shown for the first time, so first and
            // later impressions take the same path.
            ImpressionRecord &record = records[itemID];
            record.count = saturatingIncrement(record.count);
            record.lastShown = now;
            newCount = record.count;
        },
        false);
    return written && written->contains(itemID) && written->value(itemID).count == newCount;
}

std::optional<Date> FileImpressionStore::lastShown(const QString &itemID)
{
    const ImpressionMap &records = m_records.value();
    const auto it = records.constFind(itemID);
    if (it == records.constEnd())
        return std::nullopt;
    return it->lastShown;
}

std::optional<QString> FileImpressionStore::assignedVariant(const QString &groupID)
{
    const TextMap &assignments = m_variantAssignments.value();
    const auto it = assignments.constFind(groupID);
    if (it == assignments.constEnd())
        return std::nullopt;
    return *it;
}

// A group has one variant at a time: insert replaces an earlier assignment.
void FileImpressionStore::recordVariantAssignment(const QString &variantID, const QString &groupID)
{
    m_variantAssignments.update([groupID, variantID](TextMap &map) { map.insert(groupID, variantID); }, true);
}

void FileImpressionStore::clearVariantAssignment(const QString &groupID)
{
    m_variantAssignments.update([groupID](TextMap &map) { map.remove(groupID); }, true);
}

// Answers the recorded date if there is one. Otherwise it takes the latest date among impressions
// and older category records and stores it, so this read can write. With impressions at 1000 and
// 3000 and a category at 2000, 3000 is carried over.
std::optional<Date> FileImpressionStore::lastAutomaticPresentationDate()
{
    if (const std::optional<Date> &stored = m_automaticPresentation.value())
        return stored;
    std::optional<Date> latest;
    for (const ImpressionRecord &record : m_records.value())
        if (!latest || record.lastShown > *latest)
            latest = record.lastShown;
    for (const Date &date : m_legacyCategoryImpressions.value())
        if (!latest || date > *latest)
            latest = date;
    // With no earlier record at all nothing is stored, so the search is repeated at the next
    // question.
    if (!latest)
        return std::nullopt;
    const Date carried = *latest;
    m_automaticPresentation.update(
        [carried](std::optional<Date> &date) {
            if (!date) // another program may have recorded a real presentation meanwhile
                date = carried;
        },
        true);
    // Reads the store again instead of returning the carried date, because the update keeps a date
    // that another program recorded first.
    return m_automaticPresentation.value();
}

// Replaces any stored date, even a later one, unlike the carrying over above. The answer is true
// only if the map step hands back a date less than one second away from the given one.
bool FileImpressionStore::recordAutomaticPresentation(Date date)
{
    const auto written = m_automaticPresentation.update([date](std::optional<Date> &value) { value = date; }, false);
    return written && *written && std::abs(written->value().timeIntervalSince(date)) < 1.0;
}

bool FileImpressionStore::isItemSeen(const QString &itemID)
{
    return m_seenItems.value().contains(itemID);
}

void FileImpressionStore::markItemAsSeen(const QString &itemID)
{
    // Spares an update for an item already known as seen. The check is repeated inside the update
    // because the map there can contain an id that this program had not yet read.
    if (isItemSeen(itemID))
        return;
    const Date now = m_now();
    m_seenItems.update(
        [itemID, now](DateMap &map) {
            if (!map.contains(itemID)) // the first date is never replaced
                map.insert(itemID, now);
        },
        true);
}

std::optional<Date> FileImpressionStore::rolloutDate(const QString &itemID)
{
    const DateMap &dates = m_rolloutDates.value();
    const auto it = dates.constFind(itemID);
    if (it == dates.constEnd())
        return std::nullopt;
    return *it;
}

// A second call for the same item replaces its date, whereas markItemAsSeen keeps the first.
void FileImpressionStore::recordRolloutDate(Date date, const QString &itemID)
{
    m_rolloutDates.update([itemID, date](DateMap &map) { map.insert(itemID, date); }, true);
}

// ---- UserDefaultsImpressionStore ----

QString settingsUpdateLockPath(const UserDefaults &defaults)
{
    // The suffix gives the impression counter a lock path of its own, apart from the path derived
    // from the settings file itself. Programs sharing a settings file get the same path and so
    // wait for each other.
    return lockPathFor(defaults.filePath() + QStringLiteral(".news"));
}

// Gives null for a name that can't serve as a settings domain, so the caller has to check the
// result before using it.
std::unique_ptr<UserDefaultsImpressionStore> UserDefaultsImpressionStore::create(const QString &suiteName)
{
    if (!isUsableDomainName(suiteName))
        return nullptr;
    return std::make_unique<UserDefaultsImpressionStore>(UserDefaults::forDomain(suiteName));
}

UserDefaultsImpressionStore::UserDefaultsImpressionStore(UserDefaults &defaults)
    : m_defaults(defaults), m_now(&Date::now)
{
}

// Only a value stored as a QDateTime counts. A missing key, a number or a text that looks like a
// date gives no date.
std::optional<Date> UserDefaultsImpressionStore::storedDate(const QString &key)
{
    const QVariant value = m_defaults.storedObject(key);
    if (value.typeId() != QMetaType::QDateTime)
        return std::nullopt;
    return Date::fromQDateTime(value.toDateTime());
}

namespace {
// Nothing is put between prefix and id, so any separator has to be part of the prefix.
QString key(const char *prefix, const QString &id)
{
    return QLatin1String(prefix) + id;
}

// The settings' lenient integer reading: a whole number, a number cut to its integer part, or a
// text holding one; 0 otherwise.
qint64 lenientInteger(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::Double: {
        const double d = value.toDouble();
        // Checked before the cast, which is undefined for a double outside the range of qint64.
        // Within it the fraction is dropped towards zero: 2.9 gives 2 and -2.9 gives -2.
        if (!std::isfinite(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
            return 0;
        return qint64(d);
    }
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::QString: {
        bool ok = false;
        // Spaces around the number are allowed, a fraction is not: " 12 " gives 12, while "2.5"
        // fails to parse and gives 0.
        const qint64 n = value.toString().trimmed().toLongLong(&ok);
        return ok ? n : 0;
    }
    // A missing key arrives here as an invalid QVariant, which is why an item never shown counts
    // 0.
    default:
        return 0;
    }
}
} // namespace

qint64 UserDefaultsImpressionStore::impressionCount(const QString &itemID)
{
    return lenientInteger(m_defaults.storedObject(key(news_store_keys::impressionCount, itemID)));
}

bool UserDefaultsImpressionStore::recordImpression(const QString &itemID)
{
    const QString countKey = key(news_store_keys::impressionCount, itemID);
    const QString lastKey = key(news_store_keys::impressionLast, itemID);
    // Taken before waiting for the lock, so the date is that of the showing and not of the moment
    // the lock was obtained.
    const Date now = m_now();
    bool ok = false;
    {
        // The settings store merges key by key; the increment itself must not interleave with another
        // program's, or one of the two impressions would be lost.
        FileLock lock(settingsUpdateLockPath(m_defaults));
        // Has to stay inside the lock and ahead of impressionCount, so that the increment starts
        // from the latest stored count. If another program has just gone from 4 to 5, this one
        // should read 5 and write 6.
        m_defaults.synchronize();
        const qint64 newCount = saturatingIncrement(impressionCount(itemID));
        // A value the settings store could not write stays in its memory, so the answer of the write
        // counts as well as what reads back.
        const bool written = m_defaults.setValues({{countKey, newCount}, {lastKey, now.toQDateTime()}});
        const auto last = storedDate(lastKey);
        // The values are written even if the lock was not obtained, but the answer is then false,
        // since another program's increment could have come in between. False therefore doesn't
        // mean that nothing was stored.
        ok = written && lock.isLocked() && impressionCount(itemID) == newCount && last
             && std::abs(last->timeIntervalSince(now)) < 1.0;
    }
    if (!ok)
        systemLog(QStringLiteral("NewsImpressionStore: impression for %1 could not be written to the shared defaults")
                      .arg(itemID));
    return ok;
}

std::optional<Date> UserDefaultsImpressionStore::lastShown(const QString &itemID)
{
    return storedDate(key(news_store_keys::impressionLast, itemID));
}

std::optional<QString> UserDefaultsImpressionStore::assignedVariant(const QString &groupID)
{
    const QVariant value = m_defaults.storedObject(key(news_store_keys::variantAssignment, groupID));
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::LongLong:
    case QMetaType::Double:
        return value.toString(); // the settings' string reading also answers numbers as text
    // A variant stored as another type, such as a bool or a date, counts as not assigned, just
    // like a missing key.
    default:
        return std::nullopt;
    }
}

void UserDefaultsImpressionStore::recordVariantAssignment(const QString &variantID, const QString &groupID)
{
    m_defaults.setValue(key(news_store_keys::variantAssignment, groupID), variantID);
}

void UserDefaultsImpressionStore::clearVariantAssignment(const QString &groupID)
{
    m_defaults.removeObject(key(news_store_keys::variantAssignment, groupID));
}

// Same rule as in the file store: the recorded date wins, otherwise the latest older date is
// looked up and stored under the automatic key, so that later calls needn't search again.
std::optional<Date> UserDefaultsImpressionStore::lastAutomaticPresentationDate()
{
    const QString automaticKey = QLatin1String(news_store_keys::automaticLast);
    if (const auto stored = storedDate(automaticKey))
        return stored;
    std::optional<Date> latest;
    const QVariantMap all = m_defaults.dictionaryRepresentation();
    // The ids aren't known here, so the whole settings are searched for keys starting with the
    // impression or category prefix.
    for (auto it = all.begin(); it != all.end(); ++it) {
        if (!it.key().startsWith(QLatin1String(news_store_keys::impressionLast))
            && !it.key().startsWith(QLatin1String(news_store_keys::categoryLast)))
            continue;
        // A matching key with another type of value is passed over and doesn't end the search.
        if (it.value().typeId() != QMetaType::QDateTime)
            continue;
        const Date date = Date::fromQDateTime(it.value().toDateTime());
        if (!latest || date > *latest)
            latest = date;
    }
    if (latest)
        m_defaults.setValue(automaticKey, latest->toQDateTime());
    return latest;
}

bool UserDefaultsImpressionStore::recordAutomaticPresentation(Date date)
{
    const QString automaticKey = QLatin1String(news_store_keys::automaticLast);
    const bool written = m_defaults.setValue(automaticKey, date.toQDateTime());
    const auto stored = storedDate(automaticKey);
    // Both parts are needed: the write's own answer, and a value that reads back less than one
    // second away from the given date.
    if (written && stored && std::abs(stored->timeIntervalSince(date)) < 1.0)
        return true;
    systemLog(QStringLiteral("NewsImpressionStore: automatic presentation date could not be written to the shared defaults"));
    return false;
}

// The stored date itself is the mark. A value of another type under this key counts as unseen, and
// markItemAsSeen then writes a date over it.
bool UserDefaultsImpressionStore::isItemSeen(const QString &itemID)
{
    return storedDate(key(news_store_keys::seen, itemID)).has_value();
}

void UserDefaultsImpressionStore::markItemAsSeen(const QString &itemID)
{
    // The check keeps the date of the first sighting; later calls change nothing.
    if (!isItemSeen(itemID))
        m_defaults.setValue(key(news_store_keys::seen, itemID), m_now().toQDateTime());
}

std::optional<Date> UserDefaultsImpressionStore::rolloutDate(const QString &itemID)
{
    return storedDate(key(news_store_keys::rollout, itemID));
}

void UserDefaultsImpressionStore::recordRolloutDate(Date date, const QString &itemID)
{
    m_defaults.setValue(key(news_store_keys::rollout, itemID), date.toQDateTime());
}

} // namespace varnelle
