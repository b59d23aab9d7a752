#include "platform/defaults/PropertyList.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QRegularExpression>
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

struct PlistDeleter {
    void operator()(void *node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// The library's date type holds only 1932 to 2069, while the XML format holds any year from 1 to
// 9999. So dates never pass through it: on the way out each date becomes a text starting with a
// marker that no text of the document holds, and its <string> element is turned into a <date>
// element afterwards; on the way in every <date> element becomes such a text before parsing.

// A fresh marker; only letters and digits, so the XML writer never escapes it.
QByteArray newDateMarker()
{
    const quint64 bits = QRandomGenerator::global()->generate64();
    return QByteArrayLiteral("Date") + QByteArray::number(bits, 16).rightJustified(16, '0');
}

// The date as the file keeps it: UTC, whole seconds rounded down, years 1 to 9999.
std::optional<QDateTime> storableDate(const QDateTime &date)
{
    if (!date.isValid())
        return std::nullopt;
    const qint64 milliseconds = date.toMSecsSinceEpoch();
    const qint64 seconds = milliseconds / 1000 - (milliseconds % 1000 < 0 ? 1 : 0);
    const QDateTime stored = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    if (!stored.isValid() || stored.date().year() < 1 || stored.date().year() > 9999)
        return std::nullopt;
    return stored;
}

QByteArray dateText(const QDateTime &date)
{
    const QDate day = date.date();
    const QTime time = date.time();
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02dZ", day.year(), day.month(), day.day(), time.hour(),
                             time.minute(), time.second())
        .toLatin1();
}

// The text of a <date> element; a fraction of a second, which other writers may add, is dropped.
std::optional<QDateTime> dateFromText(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})(?:\\.[0-9]+)?Z$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    auto number = [&match](int group) { return match.captured(group).toInt(); };
    const QDate day(number(1), number(2), number(3));
    const QTime time(number(4), number(5), number(6));
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    return storableDate(QDateTime(day, time, Qt::UTC));
}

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

bool startsAt(const QByteArray &text, qsizetype at, const char *prefix)
{
    return QByteArrayView(text).sliced(at).startsWith(QByteArrayView(prefix));
}

bool isXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Whether an element named `name` opens (or, with a leading "/", closes) at `at`: the name followed by
// the end of the tag or white space.
bool tagAt(const QByteArray &xml, qsizetype at, const char *name)
{
    if (!startsAt(xml, at + 1, name))
        return false;
    const qsizetype after = at + 1 + qsizetype(std::strlen(name));
    return after < xml.size() && (xml.at(after) == '>' || xml.at(after) == '/' || isXmlSpace(xml.at(after)));
}

// An <array> or <dict> that opens and is not empty ("<array/>").
bool opensContainer(const QByteArray &xml, qsizetype at)
{
    if (!tagAt(xml, at, "array") && !tagAt(xml, at, "dict"))
        return false;
    const qsizetype end = xml.indexOf('>', at);
    return end < 0 || xml.at(end - 1) != '/';
}

enum class MarkingProblem { none, badDate, tooDeep };

// Turns every <date> element of an XML property list into <string>marker…</string>, leaving
// comments and CDATA sections alone. Absent when a date element has another form (attributes,
// empty, markup inside): the library would read it with its own narrow date type. Absent too when
// arrays and dictionaries nest deeper than the limit: the library and the readers above it walk a
// value recursively, and a few hundred kilobytes of nesting would run them out of stack. Stray closing
// tags never lower the count below zero, so they cannot hide deeper nesting after them.
std::optional<QByteArray> withDatesAsMarkedTexts(const QByteArray &xml, const QByteArray &marker,
                                                 MarkingProblem *problem)
{
    *problem = MarkingProblem::none;
    int depth = 0;
    QByteArray result;
    result.reserve(xml.size());
    qsizetype copied = 0;
    qsizetype at = 0;
    auto skipPast = [&xml, &at](const char *end) {
        const qsizetype found = xml.indexOf(end, at);
        at = found < 0 ? xml.size() : found + qsizetype(std::strlen(end));
    };
    while ((at = xml.indexOf('<', at)) >= 0) {
        if (startsAt(xml, at, "<!--")) {
            skipPast("-->");
            continue;
        }
        if (startsAt(xml, at, "<![CDATA[")) {
            skipPast("]]>");
            continue;
        }
        if (startsAt(xml, at, "<?")) {
            skipPast("?>");
            continue;
        }
        if (opensContainer(xml, at)) {
            if (++depth > maximumPropertyListDepth) {
                *problem = MarkingProblem::tooDeep;
                return std::nullopt;
            }
            ++at;
            continue;
        }
        if (tagAt(xml, at, "/array") || tagAt(xml, at, "/dict")) {
            depth = std::max(0, depth - 1);
            ++at;
            continue;
        }
        qsizetype position = at + 5;
        if (!startsAt(xml, at, "<date") || position >= xml.size()
            || !(xml.at(position) == '>' || xml.at(position) == '/' || isXmlSpace(xml.at(position)))) {
            ++at;
            continue;
        }
        while (position < xml.size() && isXmlSpace(xml.at(position)))
            ++position;
        if (position >= xml.size() || xml.at(position) != '>') {
            *problem = MarkingProblem::badDate;
            return std::nullopt;
        }
        const qsizetype textStart = position + 1;
        const qsizetype textEnd = xml.indexOf("</date", textStart);
        if (textEnd < 0) {
            *problem = MarkingProblem::badDate;
            return std::nullopt;
        }
        position = textEnd + 6;
        while (position < xml.size() && isXmlSpace(xml.at(position)))
            ++position;
        if (position >= xml.size() || xml.at(position) != '>') {
            *problem = MarkingProblem::badDate;
            return std::nullopt;
        }
        const QByteArrayView text = QByteArrayView(xml).sliced(textStart, textEnd - textStart);
        if (text.contains('<')) {
            *problem = MarkingProblem::badDate;
            return std::nullopt;
        }
        result += QByteArrayView(xml).sliced(copied, at - copied);
        result += "<string>";
        result += marker;
        result += text;
        result += "</string>";
        at = copied = position + 1;
    }
    result += QByteArrayView(xml).sliced(copied);
    return result;
}

// Turns the <string>marker…</string> elements the writer made for dates back into <date> elements.
QByteArray withMarkedTextsAsDates(const QByteArray &xml, const QByteArray &marker)
{
    const QByteArray opening = QByteArrayLiteral("<string>") + marker;
    const QByteArray closing = QByteArrayLiteral("</string>");
    QByteArray result;
    result.reserve(xml.size());
    qsizetype copied = 0;
    qsizetype at = 0;
    while ((at = xml.indexOf(opening, copied)) >= 0) {
        const qsizetype textStart = at + opening.size();
        const qsizetype textEnd = xml.indexOf(closing, textStart);
        if (textEnd < 0)
            break;
        result += QByteArrayView(xml).sliced(copied, at - copied);
        result += "<date>";
        result += QByteArrayView(xml).sliced(textStart, textEnd - textStart);
        result += "</date>";
        copied = textEnd + closing.size();
    }
    result += QByteArrayView(xml).sliced(copied);
    return result;
}

struct Reading {
    QByteArray dateMarker;
    bool ok = true;
    QString problem;
};

QVariant fromNode(plist_t node, Reading &reading, int depth = 0)
{
    // The text was checked before parsing; this keeps the walk bounded whatever the library made of it.
    if (depth > maximumPropertyListDepth) {
        reading.ok = false;
        reading.problem = QStringLiteral("arrays and dictionaries nest deeper than %1 levels").arg(maximumPropertyListDepth);
        return {};
    }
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
            reading.ok = false;
            reading.problem = QStringLiteral("holds a value of an unsupported type");
            return {};
        }
        if (QByteArrayView(text, qsizetype(length)).startsWith(reading.dateMarker)) {
            const QString written = QString::fromUtf8(text + reading.dateMarker.size(),
                                                      qsizetype(length) - reading.dateMarker.size());
            const std::optional<QDateTime> date = dateFromText(written);
            if (!date) {
                reading.ok = false;
                reading.problem = QStringLiteral("holds a date that can't be read: %1").arg(written.trimmed().left(40));
                return {};
            }
            return QVariant(*date);
        }
        return QVariant(QString::fromUtf8(text, qsizetype(length)));
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char *bytes = plist_get_data_ptr(node, &length);
        return QVariant(QByteArray(bytes ? bytes : "", bytes ? qsizetype(length) : 0));
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t count = plist_array_get_size(node);
        for (uint32_t i = 0; i < count; ++i) {
            const QVariant item = fromNode(plist_array_get_item(node, i), reading, depth + 1);
            if (!reading.ok)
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
            const QVariant value = fromNode(item, reading, depth + 1);
            if (!reading.ok) {
                std::free(iterator);
                return {};
            }
            map.insert(name, value);
        }
        std::free(iterator);
        return QVariant(map);
    }
    default:
        // Keyed-archive references and the like are no settings values. (Dates never come here
        // as the library's own date nodes: they were turned into marked texts before parsing.)
        reading.ok = false;
        reading.problem = QStringLiteral("holds a value of an unsupported type");
        return {};
    }
}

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

namespace {
QVariant normalizedValue(const QVariant &value, int depth)
{
    if (depth > maximumPropertyListDepth)
        return {};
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
        const std::optional<QDateTime> date = storableDate(value.toDateTime());
        return date ? QVariant(*date) : QVariant();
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
        const QVariantMap source = value.toMap();
        for (auto it = source.constBegin(); it != source.constEnd(); ++it) {
            if (it.key().contains(QChar(0)))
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
    Reading reading;
    do
        reading.dateMarker = newDateMarker();
    while (data.contains(reading.dateMarker));
    MarkingProblem problem = MarkingProblem::none;
    const std::optional<QByteArray> xml = withDatesAsMarkedTexts(data, reading.dateMarker, &problem);
    if (!xml)
        return fail(problem == MarkingProblem::tooDeep
                        ? QStringLiteral("arrays and dictionaries nest deeper than %1 levels").arg(maximumPropertyListDepth)
                        : QStringLiteral("holds a date element that can't be read"));
    if (xml->size() > qsizetype(std::numeric_limits<uint32_t>::max()))
        return fail(QStringLiteral("the file is too large"));
    plist_t root = nullptr;
    plist_from_xml(xml->constData(), uint32_t(xml->size()), &root);
    if (!root)
        return fail(QStringLiteral("not a property list"));
    PlistPtr owner(root);
    QVariant value = fromNode(root, reading);
    if (!reading.ok)
        return fail(reading.problem);
    return value;
}

QByteArray xmlPropertyListData(const QVariant &value)
{
    const QVariant normalized = normalizedPropertyListValue(value);
    if (!normalized.isValid())
        return {};
    QByteArray dateMarker;
    do
        dateMarker = newDateMarker();
    while (anyTextContains(normalized, dateMarker));
    PlistPtr root(toNode(normalized, dateMarker));
    if (!root)
        return {};
    char *xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(static_cast<plist_t>(root.get()), &xml, &length);
    if (!xml)
        return {};
    const QByteArray written(xml, qsizetype(length));
    plist_to_xml_free(xml);
    return withMarkedTextsAsDates(written, dateMarker);
}

} // namespace varnelle
