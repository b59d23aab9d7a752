#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <limits>
#include <optional>
#include <type_traits>

namespace varnelle {

// The types a property-list value can be read as.
template <typename T>
inline constexpr bool isPropertyListType = std::is_arithmetic_v<T> || std::is_same_v<T, QString>
    || std::is_same_v<T, QByteArray> || std::is_same_v<T, QDateTime> || std::is_same_v<T, QVariantList>
    || std::is_same_v<T, QVariantMap> || std::is_same_v<T, QStringList>;

// Typed access to the property-list values the user defaults hold (see UserDefaults.h for the
// types). A value of another type answers absent; nothing is converted, except that an integer is
// accepted where a double is asked for.
template <typename T> std::optional<T> propertyListValueAs(const QVariant &value)
{
    const int type = value.typeId();
    if constexpr (std::is_same_v<T, bool>) {
        if (type == QMetaType::Bool)
            return value.toBool();
    } else if constexpr (std::is_integral_v<T>) {
        if (type == QMetaType::LongLong) {
            const qint64 number = value.toLongLong();
            if constexpr (std::is_signed_v<T>) {
                if (number >= qint64(std::numeric_limits<T>::min()) && number <= qint64(std::numeric_limits<T>::max()))
                    return T(number);
            } else {
                if (number >= 0 && quint64(number) <= quint64(std::numeric_limits<T>::max()))
                    return T(number);
            }
        }
    } else if constexpr (std::is_floating_point_v<T>) {
        if (type == QMetaType::Double || type == QMetaType::LongLong)
            return T(value.toDouble());
    } else if constexpr (std::is_same_v<T, QString>) {
        if (type == QMetaType::QString)
            return value.toString();
    } else if constexpr (std::is_same_v<T, QByteArray>) {
        if (type == QMetaType::QByteArray)
            return value.toByteArray();
    } else if constexpr (std::is_same_v<T, QDateTime>) {
        if (type == QMetaType::QDateTime)
            return value.toDateTime();
    } else if constexpr (std::is_same_v<T, QVariantList>) {
        if (type == QMetaType::QVariantList)
            return value.toList();
    } else if constexpr (std::is_same_v<T, QVariantMap>) {
        if (type == QMetaType::QVariantMap)
            return value.toMap();
    } else if constexpr (std::is_same_v<T, QStringList>) {
        if (type == QMetaType::QVariantList) {
            QStringList strings;
            for (const QVariant &item : value.toList()) {
                if (item.typeId() != QMetaType::QString)
                    return std::nullopt;
                strings.append(item.toString());
            }
            return strings;
        }
        if (type == QMetaType::QStringList)
            return value.toStringList();
    } else {
        static_assert(!sizeof(T), "not a property-list type");
    }
    return std::nullopt;
}

// The property-list value that stores a T (integers as qint64, floats as double, string lists as
// lists of strings).
template <typename T> QVariant toPropertyListValue(const T &value)
{
    if constexpr (std::is_same_v<T, bool>)
        return QVariant(value);
    else if constexpr (std::is_integral_v<T>)
        return QVariant(qint64(value));
    else if constexpr (std::is_floating_point_v<T>)
        return QVariant(double(value));
    else if constexpr (std::is_same_v<T, QStringList>) {
        QVariantList list;
        for (const QString &item : value)
            list.append(item);
        return list;
    } else
        return QVariant::fromValue(value);
}

} // namespace varnelle
