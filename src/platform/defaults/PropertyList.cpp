/*
 * Converts property lists between XML and QVariant trees by way of libplist nodes. Reading goes
 * from propertyListFromData() through the plain parser to propertyListValue() and fromNode().
 * Writing goes from xmlPropertyListData() through normalizing, the choice of a date marker and
 * toNode() to plain::xmlWithDates(). A node tree must be handled with the marker it was built
 * with, or its dates would pass for ordinary text. Normalizing has to come before toNode(), which
 * knows just the types that it leaves.
 */
#include "platform/defaults/PropertyList.h"

#include "platform/Utf8Text.h"

#include <QDateTime>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace varnelle {

namespace {

using PlistPtr = plain::PlistOwner;

// The library's date type holds only 1932 to 2069, while the XML format holds any year from 1 to
// 9999. So dates never pass through it: on the way out each date becomes a text starting with a
// marker that no text of the document holds, and its <string> element is turned into a <date>
// element afterwards; on the way in the reader makes every <date> element such a text.

// The date as the file keeps it: UTC, whole seconds rounded down, years 1 to 9999.
std::optional<QDateTime> storableDate(const QDateTime &date)
{
    if (!date.isValid())
        return std::nullopt;
    const qint64 milliseconds = date.toMSecsSinceEpoch();
    // Division truncates toward zero, so a time before 1970 with a fraction needs one second less:
    // -1500 ms gives -1 - 1 = -2, while -2000 ms has no remainder and stays at -2.
    const qint64 seconds = milliseconds / 1000 - (milliseconds % 1000 < 0 ? 1 : 0);
    const QDateTime stored = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    // The year is tested in UTC and after rounding, because that is the year written; near New
    // Year it can differ from the local one.
    if (!stored.isValid() || stored.date().year() < 1 || stored.date().year() > 9999)
        return std::nullopt;
    return stored;
}

QByteArray dateText(const QDateTime &date)
{
    // Expects a date in UTC, as storableDate() returns it: the fields are taken as they stand and
    // no zone is converted here.
    const QDate day = date.date();
    const QTime time = date.time();
    return QByteArray::fromStdString(
        plain::dateText({day.year(), day.month(), day.day(), time.hour(), time.minute(), time.second()}));
}

// A date text that the parser has already checked.
QDateTime dateFromCheckedText(std::string_view text)
{
    const std::optional<plain::DateParts> parts = plain::dateFromText(text);
    if (!parts)
        return {};
    return QDateTime(QDate(parts->year, parts->month, parts->day), QTime(parts->hour, parts->minute, parts->second),
                     Qt::UTC);
}

// Searches keys as well as values, since both end up as text in the XML. Expects a normalized
// value: a QStringList or a hash would fall to the default case and count as free of the marker.
bool anyTextContains(const QVariant &value, const QByteArray &marker)
{
    const QString needle = QString::fromLatin1(marker);
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString().contains(needle);
    case QMetaType::QVariantList:
        for (const QVariant &item : value.toList())
            if (anyTextContains(item, marker))
                return true;
        return false;
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            if (it.key().contains(needle) || anyTextContains(it.value(), marker))
                return true;
        return false;
    }
    default:
        return false;
    }
}

// A tree that plain::parsePropertyList built, as values.
QVariant fromNode(plist_t node, std::string_view dateMarker)
{
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return QVariant(value != 0);
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        // The library keeps negative integers as their two's-complement bits.
        return QVariant(qint64(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return QVariant(value);
    }
    case PLIST_STRING: {
        uint64_t length = 0;
        const char *text = plist_get_string_ptr(node, &length);
        const std::string_view value(text ? text : "", text ? std::size_t(length) : 0);
        if (value.starts_with(dateMarker))
            return QVariant(dateFromCheckedText(value.substr(dateMarker.size())));
        return QVariant(textFromUtf8(QByteArrayView(value.data(), qsizetype(value.size()))));
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char *bytes = plist_get_data_ptr(node, &length);
        // Copies the bytes, which still belong to the node. A null pointer gives an empty array.
        return QVariant(QByteArray(bytes ? bytes : "", bytes ? qsizetype(length) : 0));
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t count = plist_array_get_size(node);
        list.reserve(count);
        for (uint32_t i = 0; i < count; ++i)
            list.append(fromNode(plist_array_get_item(node, i), dateMarker));
        return QVariant(list);
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        // The end shows as a missing item, not as a count. The key is a copy that the caller must
        // free, on the last round too, while the item stays the property of the dictionary and
        // must not be freed.
        for (;;) {
            char *key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, iterator, &key, &item);
            if (!item) {
                std::free(key);
                break;
            }
            const QString name = textFromUtf8(key ? key : "");
            std::free(key);
            map.insert(name, fromNode(item, dateMarker));
        }
        std::free(iterator);
        return QVariant(map);
    }
    default:
        return {};
    }
}

// The tree returned belongs to the caller. Null means that something inside could not be
// converted; each container then frees what it has built and passes the null on, so no partial
// tree gets out.
plist_t toNode(const QVariant &value, const QByteArray &dateMarker)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return plist_new_bool(value.toBool() ? 1 : 0);
    case QMetaType::LongLong:
        return plist_new_uint(uint64_t(value.toLongLong()));
    case QMetaType::Double:
        return plist_new_real(value.toDouble());
    case QMetaType::QString:
        // The library takes a C string here, so a NUL character would cut the text short.
        // isStorableText() refuses such texts during normalizing.
        return plist_new_string(value.toString().toUtf8().constData());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return plist_new_data(bytes.constData(), uint64_t(bytes.size()));
    }
    case QMetaType::QDateTime: {
        const std::optional<QDateTime> date = storableDate(value.toDateTime());
        return date ? plist_new_string((dateMarker + dateText(*date)).constData()) : nullptr;
    }
    case QMetaType::QVariantList: {
        plist_t array = plist_new_array();
        for (const QVariant &item : value.toList()) {
            plist_t child = toNode(item, dateMarker);
            if (!child) {
                // Children appended earlier belong to the array by now, so this frees them as
                // well.
                plist_free(array);
                return nullptr;
            }
            plist_array_append_item(array, child);
        }
        return array;
    }
    case QMetaType::QVariantMap: {
        plist_t dict = plist_new_dict();
        const QVariantMap map = value.toMap();
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            plist_t child = toNode(it.value(), dateMarker);
            if (!child) {
                plist_free(dict);
                return nullptr;
            }
            plist_dict_set_item(dict, it.key().toUtf8().constData(), child);
        }
        return dict;
    }
    default:
        return nullptr;
    }
}

} // namespace

bool isStorableText(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // Two cases in one test: below 0x20 tab, line feed and carriage return pass, and from 0x20
        // on just the two noncharacters are refused.
        if (c < 0x20 ? c != u'\t' && c != u'\n' && c != u'\r' : c == 0xFFFE || c == 0xFFFF)
            return false;
        // Steps over a complete pair, or the next round would meet its low half alone and refuse
        // it. U+D83D U+DE00 passes, U+D83D by itself does not. A path holding an escaped byte such
        // as U+DCE9 is refused for the same reason.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode()))
            ++i;
        else if (QChar::isSurrogate(c))
            return false;
    }
    return true;
}

namespace {
// An invalid QVariant from any depth is passed straight up, so one unsuitable item refuses the
// whole value instead of being dropped from it silently.
QVariant normalizedValue(const QVariant &value, int depth)
{
    // Tested before the value is looked at, which ends the recursion however deep the input goes.
    // The outermost value has depth 0, and an item is one deeper than its container.
    if (depth > maximumPropertyListDepth)
        return {};
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Double:
    case QMetaType::QByteArray:
        return value;
    case QMetaType::QString:
        return isStorableText(value.toString()) ? value : QVariant();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::LongLong:
        // The types of this group fit a qint64, sign included. The unsigned types below can exceed
        // it and need a test first.
        return QVariant(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong number = value.toULongLong();
        // 9223372036854775807 still passes; one more is refused, since the cast would turn it into
        // a negative number.
        if (number > qulonglong(std::numeric_limits<qint64>::max()))
            return {};
        return QVariant(qint64(number));
    }
    case QMetaType::Float:
        // Widening is exact but keeps the float's own rounding: 0.1f becomes about 0.10000000149,
        // which differs from the double 0.1.
        return QVariant(double(value.toFloat()));
    case QMetaType::QDateTime: {
        const std::optional<QDateTime> date = storableDate(value.toDateTime());
        return date ? QVariant(*date) : QVariant();
    }
    case QMetaType::QStringList: {
        const QStringList items = value.toStringList();
        // Built as a QVariantList because that is what reading gives back. Left as a string list,
        // the value would differ in type from its stored copy and propertyListValuesEqual() would
        // call them unequal.
        QVariantList list;
        list.reserve(items.size());
        for (const QString &item : items) {
            if (!isStorableText(item))
                return {};
            list.append(item);
        }
        return QVariant(list);
    }
    case QMetaType::QVariantList: {
        const QVariantList items = value.toList();
        QVariantList list;
        list.reserve(items.size());
        for (const QVariant &item : items) {
            const QVariant normalized = normalizedValue(item, depth + 1);
            if (!normalized.isValid())
                return {};
            list.append(normalized);
        }
        return QVariant(list);
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        QVariantMap map;
        // toMap() also converts a hash, so the later steps meet one kind of dictionary, sorted by
        // key.
        const QVariantMap source = value.toMap();
        for (auto it = source.constBegin(); it != source.constEnd(); ++it) {
            if (!isStorableText(it.key()))
                return {};
            const QVariant normalized = normalizedValue(it.value(), depth + 1);
            if (!normalized.isValid())
                return {};
            map.insert(it.key(), normalized);
        }
        return QVariant(map);
    }
    default:
        return {};
    }
}

} // namespace

QVariant normalizedPropertyListValue(const QVariant &value)
{
    return normalizedValue(value, 0);
}

bool propertyListValuesEqual(const QVariant &a, const QVariant &b)
{
    // Needed because QVariant's own comparison converts between number types and would call 1 and
    // 1.0 equal. Nothing is normalized here, so an int 1 and a qint64 1 differ as well.
    if (a.typeId() != b.typeId())
        return false;
    switch (a.typeId()) {
    case QMetaType::UnknownType:
        return true;
    case QMetaType::Double: {
        const double x = a.toDouble();
        const double y = b.toDouble();
        // NaN is unequal even to itself, so without the second test a value holding one would
        // never equal its own copy.
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    case QMetaType::QVariantList: {
        const QVariantList x = a.toList();
        const QVariantList y = b.toList();
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i)
            if (!propertyListValuesEqual(x.at(i), y.at(i)))
                return false;
        return true;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap x = a.toMap();
        const QVariantMap y = b.toMap();
        if (x.size() != y.size())
            return false;
        // Both maps are sorted by key and equal in size, so walking them in step pairs equal keys,
        // and the second iterator cannot pass its end. The first key that differs settles the
        // answer.
        for (auto it = x.constBegin(), other = y.constBegin(); it != x.constEnd(); ++it, ++other)
            if (it.key() != other.key() || !propertyListValuesEqual(it.value(), other.value()))
                return false;
        return true;
    }
    default:
        return a == b;
    }
}

std::optional<QVariant> propertyListFromData(const QByteArray &data, QString *error)
{
    // The length goes along with the pointer, so a NUL byte inside the data does not end the view
    // early.
    const plain::ParsedPlist parsed = plain::parsePropertyList(std::string_view(data.constData(), std::size_t(data.size())));
    return propertyListValue(parsed, error);
}

// Writes *error just when the list was refused; on success the caller's text stays as it was.
std::optional<QVariant> propertyListValue(const plain::ParsedPlist &parsed, QString *error)
{
    if (!parsed.error.empty()) {
        if (error)
            *error = QString::fromUtf8(parsed.error);
        return std::nullopt;
    }
    if (!parsed.root)
        return QVariant(); // a list that holds no value
    return fromNode(parsed.node(), parsed.dateMarker);
}

QByteArray xmlPropertyListData(const QVariant &value)
{
    const QVariant normalized = normalizedPropertyListValue(value);
    // An invalid QVariant, which reading yields for a list without a value, ends here too and
    // gives empty bytes.
    if (!normalized.isValid())
        return {};
    // A marker found in a key or text would make that text pass for a date, so a new one is drawn
    // until the value holds it nowhere. The search runs on the normalized value, the same one that
    // toNode() converts.
    QByteArray dateMarker;
    do
        dateMarker = QByteArray::fromStdString(plain::newDateMarker());
    while (anyTextContains(normalized, dateMarker));
    PlistPtr root(toNode(normalized, dateMarker));
    if (!root)
        return {};
    return QByteArray::fromStdString(plain::xmlWithDates(static_cast<plist_t>(root.get()), dateMarker.toStdString()));
}

} // namespace varnelle
