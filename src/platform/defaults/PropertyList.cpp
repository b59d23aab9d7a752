#include "platform/defaults/PropertyList.h"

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

// Seconds from 1970-01-01 to 2001-01-01, the reference date of property-list dates.
constexpr qint64 kReferenceDateOffset = 978307200;

struct PlistDeleter {
    void operator()(void *node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

QVariant fromNode(plist_t node, bool *ok)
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
        // Read through the pointer: the copying getter aborts on a text holding a NUL character,
        // which a binary file can carry. Such a text could not be written back, so it is refused.
        uint64_t length = 0;
        const char *text = plist_get_string_ptr(node, &length);
        if (!text || std::strlen(text) != length) {
            *ok = false;
            return {};
        }
        return QVariant(QString::fromUtf8(text, qsizetype(length)));
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char *bytes = plist_get_data_ptr(node, &length);
        return QVariant(QByteArray(bytes ? bytes : "", bytes ? qsizetype(length) : 0));
    }
    case PLIST_DATE: {
        int32_t seconds = 0;
        int32_t microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        return QVariant(QDateTime::fromSecsSinceEpoch(kReferenceDateOffset + seconds, Qt::UTC));
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t count = plist_array_get_size(node);
        for (uint32_t i = 0; i < count; ++i) {
            const QVariant item = fromNode(plist_array_get_item(node, i), ok);
            if (!*ok)
                return {};
            list.append(item);
        }
        return QVariant(list);
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        for (;;) {
            char *key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, iterator, &key, &item);
            if (!item) {
                std::free(key);
                break;
            }
            const QString name = QString::fromUtf8(key ? key : "");
            std::free(key);
            const QVariant value = fromNode(item, ok);
            if (!*ok) {
                std::free(iterator);
                return {};
            }
            map.insert(name, value);
        }
        std::free(iterator);
        return QVariant(map);
    }
    default:
        // Keyed-archive references and the like are no settings values.
        *ok = false;
        return {};
    }
}

std::optional<qint64> secondsSinceReferenceDate(const QDateTime &date)
{
    if (!date.isValid())
        return std::nullopt;
    const qint64 milliseconds = date.toMSecsSinceEpoch() - kReferenceDateOffset * 1000;
    // Whole seconds, rounded down, as the file keeps them.
    const qint64 seconds = milliseconds >= 0 ? milliseconds / 1000 : -((-milliseconds + 999) / 1000);
    if (seconds < std::numeric_limits<int32_t>::min() || seconds > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return seconds;
}

plist_t toNode(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return plist_new_bool(value.toBool() ? 1 : 0);
    case QMetaType::LongLong:
        return plist_new_uint(uint64_t(value.toLongLong()));
    case QMetaType::Double:
        return plist_new_real(value.toDouble());
    case QMetaType::QString:
        return plist_new_string(value.toString().toUtf8().constData());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return plist_new_data(bytes.constData(), uint64_t(bytes.size()));
    }
    case QMetaType::QDateTime: {
        const std::optional<qint64> seconds = secondsSinceReferenceDate(value.toDateTime());
        return seconds ? plist_new_date(int32_t(*seconds), 0) : nullptr;
    }
    case QMetaType::QVariantList: {
        plist_t array = plist_new_array();
        for (const QVariant &item : value.toList()) {
            plist_t child = toNode(item);
            if (!child) {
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
            plist_t child = toNode(it.value());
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

QVariant normalizedPropertyListValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Double:
    case QMetaType::QByteArray:
        return value;
    case QMetaType::QString:
        // The library keeps texts as C strings: one holding a NUL character would come back cut.
        return value.toString().contains(QChar(0)) ? QVariant() : value;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return QVariant(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong number = value.toULongLong();
        if (number > qulonglong(std::numeric_limits<qint64>::max()))
            return {};
        return QVariant(qint64(number));
    }
    case QMetaType::Float:
        return QVariant(double(value.toFloat()));
    case QMetaType::QDateTime: {
        const std::optional<qint64> seconds = secondsSinceReferenceDate(value.toDateTime());
        if (!seconds)
            return {};
        return QVariant(QDateTime::fromSecsSinceEpoch(kReferenceDateOffset + *seconds, Qt::UTC));
    }
    case QMetaType::QStringList: {
        QVariantList list;
        for (const QString &item : value.toStringList())
            list.append(item);
        return QVariant(list);
    }
    case QMetaType::QVariantList: {
        QVariantList list;
        for (const QVariant &item : value.toList()) {
            const QVariant normalized = normalizedPropertyListValue(item);
            if (!normalized.isValid())
                return {};
            list.append(normalized);
        }
        return QVariant(list);
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        QVariantMap map;
        const QVariantMap source = value.toMap();
        for (auto it = source.constBegin(); it != source.constEnd(); ++it) {
            if (it.key().contains(QChar(0)))
                return {};
            const QVariant normalized = normalizedPropertyListValue(it.value());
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

bool propertyListValuesEqual(const QVariant &a, const QVariant &b)
{
    if (a.typeId() != b.typeId())
        return false;
    switch (a.typeId()) {
    case QMetaType::UnknownType:
        return true;
    case QMetaType::Double: {
        const double x = a.toDouble();
        const double y = b.toDouble();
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
    auto fail = [error](const QString &reason) -> std::optional<QVariant> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    if (data.isEmpty())
        return fail(QStringLiteral("the file is empty"));
    if (data.size() > qsizetype(std::numeric_limits<uint32_t>::max()))
        return fail(QStringLiteral("the file is too large"));
    // Only XML, and never a NUL byte: the library aborts the program when it hands out a key
    // holding a NUL character, and its binary reader can make such keys.
    if (data.startsWith("bplist"))
        return fail(QStringLiteral("a binary property list, not an XML one"));
    if (data.contains('\0'))
        return fail(QStringLiteral("holds a NUL byte"));
    plist_t root = nullptr;
    plist_from_xml(data.constData(), uint32_t(data.size()), &root);
    if (!root)
        return fail(QStringLiteral("not a property list"));
    PlistPtr owner(root);
    bool ok = true;
    QVariant value = fromNode(root, &ok);
    if (!ok)
        return fail(QStringLiteral("holds a value of an unsupported type"));
    return value;
}

QByteArray xmlPropertyListData(const QVariant &value)
{
    const QVariant normalized = normalizedPropertyListValue(value);
    if (!normalized.isValid())
        return {};
    PlistPtr root(toNode(normalized));
    if (!root)
        return {};
    char *xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(static_cast<plist_t>(root.get()), &xml, &length);
    if (!xml)
        return {};
    QByteArray result(xml, qsizetype(length));
    plist_to_xml_free(xml);
    return result;
}

} // namespace varnelle
