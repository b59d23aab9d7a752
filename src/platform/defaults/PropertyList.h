#pragma once

#include "platform/plain/PlistText.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

namespace varnelle {

// Property lists through libplist. Values map to QString, qint64, double, bool, QDateTime (UTC),
// QByteArray, QVariantList and QVariantMap. Dates are kept to the second, in UTC, from year 1 to
// year 9999 (what the XML date text can hold).

// Arrays and dictionaries nest at most this deep, in what is read and in what is written.
inline constexpr int maximumPropertyListDepth = plain::maximumPropertyListDepth;

// Parses an XML property list (plain::parsePropertyList); absent (with the reason in *error) when it is
// refused, an invalid QVariant when it holds no value ("<plist/>").
std::optional<QVariant> propertyListFromData(const QByteArray &data, QString *error = nullptr);
// The value of a property list parsed without Qt (its reason when it was refused).
std::optional<QVariant> propertyListValue(const plain::ParsedPlist &parsed, QString *error = nullptr);
// XML property list of a value; empty when the value is no property-list value.
QByteArray xmlPropertyListData(const QVariant &value);

// The value as it is stored and read back: integer types become qint64, floats double, string
// lists lists, dates UTC whole seconds. An invalid QVariant when the value (or anything inside it)
// is no property-list value or a date outside years 1 to 9999, or when it nests too deeply.
QVariant normalizedPropertyListValue(const QVariant &value);
// Whether a text (a value or a key) can be stored: XML holds no control characters but tab, line feed and
// carriage return, no U+FFFE or U+FFFF and no half of a surrogate pair. Such a text would be written as it
// is, and the whole file then refused when read.
bool isStorableText(const QString &text);
// Equality that respects types: 1, 1.0 and true are three different values.
bool propertyListValuesEqual(const QVariant &a, const QVariant &b);

} // namespace varnelle
