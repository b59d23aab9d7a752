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

// Parses an XML property list; absent (with the reason in *error) when it does not parse. Binary
// property lists, anything holding a NUL byte and a date that can't be read are refused.
std::optional<QVariant> propertyListFromData(const QByteArray &data, QString *error = nullptr);
// The value of a property list parsed without Qt (its reason when it did not parse).
std::optional<QVariant> propertyListValue(const plain::ParsedPlist &parsed, QString *error = nullptr);
// XML property list of a value; empty when the value is no property-list value.
QByteArray xmlPropertyListData(const QVariant &value);

// The value as it is stored and read back: integer types become qint64, floats double, string
// lists lists, dates UTC whole seconds. An invalid QVariant when the value (or anything inside it)
// is no property-list value or a date outside years 1 to 9999, or when it nests too deeply.
QVariant normalizedPropertyListValue(const QVariant &value);
// Equality that respects types: 1, 1.0 and true are three different values.
bool propertyListValuesEqual(const QVariant &a, const QVariant &b);

} // namespace varnelle
