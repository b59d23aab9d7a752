/*
 * Routes typed reads and writes of user settings through two caller-supplied functions, one for
 * changes and one for reads, each handing over the UserDefaults to work on. A write wraps its
 * value in a QVariant of the argument's own kind. A numeric or Boolean read fetches the raw
 * variant and converts it by its stored type, going to the text parsers when it holds a string.
 */
#include "shell/defaults/StandardUserDefaultsStorage.h"

#include "platform/defaults/PropertyListValue.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/plain/DecimalText.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace varnelle {

namespace {
// Text read as a number the way the original platform's defaults read it (through its string
// class): leading white space is skipped, then as much of a decimal number as is there; text that
// does not begin with one reads as 0. A hand-edited settings file therefore behaves as it did there.
qsizetype skipLeadingSpace(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return i;
}

// Takes one optional sign and then digits up to the first other character: " -12abc" gives -12,
// "2.7" gives 2 and a lone sign gives 0.
qint64 textIntegerValue(QStringView text)
{
    qsizetype i = skipLeadingSpace(text);
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-'))
        negative = text.at(i++) == u'-';
    // Accumulated as a negative number, so that the most negative integer fits; out of range clamps.
    qint64 value = 0;
    bool overflow = false;
    for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
        const int digit = text.at(i).unicode() - u'0';
        // Tested before multiplying, since signed overflow is undefined. Division rounds toward
        // zero here, which makes the limit exact: with value at -922337203685477580 a digit 8
        // still fits and gives the minimum, while a 9 sets the flag.
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10)
            overflow = true;
        else
            value = value * 10 - digit;
    }
    if (overflow)
        return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    if (negative)
        return value;
    // The minimum has no positive counterpart, so "9223372036854775808" without a minus sign gives
    // the maximum instead of being negated.
    return value == std::numeric_limits<qint64>::min() ? std::numeric_limits<qint64>::max() : -value;
}

double textDoubleValue(QStringView text)
{
    // An exponent counts only when digits follow it, so "2.5e" matches as "2.5" and "1e3x" as
    // "1e3". Words such as "inf" and "nan" do not match and read as 0.
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?"));
    const qsizetype start = skipLeadingSpace(text);
    const QRegularExpressionMatch match = number.match(text.mid(start).toString());
    if (!match.hasMatch())
        return 0.0;
    return plain::decimalFromText(match.captured(0).toLatin1().constData());
}

// True for text that begins (after white space, a sign and leading zeros) with "Y", "y", "T", "t" or a
// digit from 1 to 9: "YES", "true" and "1" are true; "NO", "false", "0" and "" are false.
bool textBoolValue(QStringView text)
{
    qsizetype i = skipLeadingSpace(text);
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-'))
        ++i;
    // Zeros are passed over to find a deciding character: "007" is true by its 7, "00" runs out of
    // text and is false, and "0.5" stops at the point and is false, although the number 0.5 reads
    // as true.
    while (i < text.size() && text.at(i) == u'0')
        ++i;
    if (i >= text.size())
        return false;
    const QChar c = text.at(i);
    return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}
} // namespace

double defaultsDoubleValue(const QVariant &value)
{
    // Only the listed type ids convert. A variant holding a list, a plain int or nothing at all
    // falls to the default and gives 0.
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::LongLong:
        return value.toDouble();
    case QMetaType::Bool:
        return value.toBool() ? 1.0 : 0.0;
    case QMetaType::QString:
        return textDoubleValue(value.toString());
    default:
        return 0.0;
    }
}

qint64 defaultsIntegerValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::Double: {
        // Rounds toward zero, so -2.7 gives -2. The upper bound below is exclusive because 2^63,
        // which a double holds exactly, is one more than the largest qint64.
        const double number = std::trunc(value.toDouble());
        // NaN and numbers beyond the integers read as 0 rather than as whatever a cast makes of them.
        if (!(number >= -9223372036854775808.0 && number < 9223372036854775808.0))
            return 0;
        return qint64(number);
    }
    case QMetaType::QString:
        return textIntegerValue(value.toString());
    default:
        return 0;
    }
}

bool defaultsBoolValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::LongLong:
        return value.toLongLong() != 0;
    case QMetaType::Double:
        // NaN compares unequal to 0, so it needs its own test to read as false.
        return value.toDouble() != 0.0 && !std::isnan(value.toDouble());
    case QMetaType::QString:
        return textBoolValue(value.toString());
    default:
        return false;
    }
}

// Neither function may be empty: calling an empty std::function throws std::bad_function_call.
StandardUserDefaultsStorage::StandardUserDefaultsStorage(SyncStore syncStore, AccessStore accessStore)
    : m_syncStore(std::move(syncStore)), m_accessStore(std::move(accessStore))
{
}

StandardUserDefaultsStorage &StandardUserDefaultsStorage::shared()
{
    // Created on first use and never deleted, so it remains usable while other static objects are
    // destroyed at exit.
    static StandardUserDefaultsStorage *instance = new StandardUserDefaultsStorage(
        [](const std::function<void(UserDefaults &)> &action) { action(UserDefaults::standard()); },
        [](const std::function<QVariant(UserDefaults &)> &access) { return access(UserDefaults::standard()); });
    return *instance;
}

void StandardUserDefaultsStorage::registerValue(const QVariant &value, const QString &key)
{
    // The closure holds key and value by reference, so m_syncStore must run it before returning.
    m_syncStore([&](UserDefaults &defaults) { defaults.registerDefaults({{key, value}}); });
}

void StandardUserDefaultsStorage::storeValue(const QVariant &value, const QString &key)
{
    m_syncStore([&](UserDefaults &defaults) { defaults.setValue(key, value); });
}

QVariant StandardUserDefaultsStorage::read(const QString &key) const
{
    return m_accessStore([&](UserDefaults &defaults) { return defaults.object(key); });
}

void StandardUserDefaultsStorage::registerDefault(double value, const QString &key)
{
    registerValue(value, key);
}

void StandardUserDefaultsStorage::store(double value, const QString &key)
{
    storeValue(value, key);
}

double StandardUserDefaultsStorage::getTimeInterval(const QString &key) const
{
    return defaultsDoubleValue(read(key));
}

void StandardUserDefaultsStorage::registerDefault(qint64 value, const QString &key)
{
    registerValue(value, key);
}

void StandardUserDefaultsStorage::store(qint64 value, const QString &key)
{
    storeValue(value, key);
}

qint64 StandardUserDefaultsStorage::getInteger(const QString &key) const
{
    return defaultsIntegerValue(read(key));
}

void StandardUserDefaultsStorage::registerDefault(bool value, const QString &key)
{
    registerValue(value, key);
}

void StandardUserDefaultsStorage::store(bool value, const QString &key)
{
    storeValue(value, key);
}

bool StandardUserDefaultsStorage::getBoolean(const QString &key) const
{
    return defaultsBoolValue(read(key));
}

void StandardUserDefaultsStorage::registerDefault(const QVariantList &value, const QString &key)
{
    registerValue(value, key);
}

std::optional<QVariantList> StandardUserDefaultsStorage::getArray(const QString &key) const
{
    return propertyListValueAs<QVariantList>(read(key));
}

void StandardUserDefaultsStorage::store(const QVariantList &value, const QString &key)
{
    storeValue(value, key);
}

bool StandardUserDefaultsStorage::defined(const QString &key) const
{
    // The access function can only return a QVariant, so the flag is wrapped inside and unwrapped
    // here.
    return m_accessStore([&](UserDefaults &defaults) { return QVariant(defaults.contains(key)); }).toBool();
}

} // namespace varnelle
