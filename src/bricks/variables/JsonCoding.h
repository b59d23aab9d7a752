#pragma once

#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>

namespace varnelle {

// How a type is written to and read from JSON for the codable user-defaults variables. Provided
// for bool, integers, double, QString and QStringList; specialise it for other types:
//   template <> struct JsonCoding<MyType> {
//       static std::optional<QJsonValue> encode(const MyType &value); // absent when it cannot be encoded
//       static std::optional<MyType> decode(const QJsonValue &json);  // absent when json is no MyType
//   };
template <typename T, typename Enable = void> struct JsonCoding;

template <> struct JsonCoding<bool> {
    static std::optional<QJsonValue> encode(bool value) { return QJsonValue(value); }
    static std::optional<bool> decode(const QJsonValue &json)
    {
        if (!json.isBool())
            return std::nullopt;
        return json.toBool();
    }
};

template <typename T> struct JsonCoding<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static std::optional<QJsonValue> encode(T value)
    {
        // JSON numbers are doubles here: refuse what a double cannot hold exactly.
        if (value > T(0) && quint64(value) > (quint64(1) << 53))
            return std::nullopt;
        if constexpr (std::is_signed_v<T>) {
            if (value < T(0) && qint64(value) < -(qint64(1) << 53))
                return std::nullopt;
        }
        return QJsonValue(qint64(value));
    }
    static std::optional<T> decode(const QJsonValue &json)
    {
        if (!json.isDouble())
            return std::nullopt;
        const double number = json.toDouble();
        if (number != std::floor(number) || number < double(std::numeric_limits<T>::min())
            || number > double(std::numeric_limits<T>::max()))
            return std::nullopt;
        return T(number);
    }
};

template <> struct JsonCoding<double> {
    // NaN and the infinities have no JSON form.
    static std::optional<QJsonValue> encode(double value)
    {
        if (!std::isfinite(value))
            return std::nullopt;
        return QJsonValue(value);
    }
    static std::optional<double> decode(const QJsonValue &json)
    {
        if (!json.isDouble())
            return std::nullopt;
        return json.toDouble();
    }
};

template <> struct JsonCoding<QString> {
    static std::optional<QJsonValue> encode(const QString &value) { return QJsonValue(value); }
    static std::optional<QString> decode(const QJsonValue &json)
    {
        if (!json.isString())
            return std::nullopt;
        return json.toString();
    }
};

template <> struct JsonCoding<QStringList> {
    static std::optional<QJsonValue> encode(const QStringList &value) { return QJsonArray::fromStringList(value); }
    static std::optional<QStringList> decode(const QJsonValue &json)
    {
        if (!json.isArray())
            return std::nullopt;
        QStringList list;
        for (const QJsonValue &item : json.toArray()) {
            if (!item.isString())
                return std::nullopt;
            list.append(item.toString());
        }
        return list;
    }
};

// Compact JSON text of one value; a number, a string or null may be the whole text.
QString jsonText(const QJsonValue &value);
// The one value of a JSON text; absent when the text is not exactly one JSON value.
std::optional<QJsonValue> jsonValueFromText(const QString &text);

} // namespace varnelle
