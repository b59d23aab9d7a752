/*
 * Helps actions read their input and stored settings and report what is wrong with them. Settings
 * are read strictly: a value that fits no accepted form gives nullopt instead of a default, and
 * storedFlagOrReport turns that into an error on the item. The flag reader tries texts first and
 * leaves the rest to the integer reader.
 */
#include "actions/classic/ActionSupport.h"

#include "core/actions/BaseAction.h"
#include "core/actions/ErrorMessageHelper.h"

#include <QCoreApplication>

#include <cmath>

namespace varnelle {

QString inputPathOf(const QVariantMap &input)
{
    return input.value(QString::fromLatin1(contextkeys::inputPath)).toString();
}

void DatePlanProblem::report(const QString &path, bool embedded, QVariantMap &output) const
{
    const ErrorMessageHelper &errors = ErrorMessageHelper::shared();
    // The text of a setting problem is passed on as it stands; `embedded` matters only for the
    // calendar error.
    if (kind == Kind::setting) {
        errors.addInvalidSettingError(path, text, output);
        return;
    }
    errors.addDateOutsideCalendarError(path, embedded, output);
}

std::optional<qint64> storedIntegerParameter(const BaseAction &action, const QString &key)
{
    const QVariant value = action.parameterValueForKey(key);
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // The finite test comes first because NaN and infinity have no integer value. The limit of
        // 1e15 keeps the cast in range and below 2^53, up to which a double holds every whole
        // number: 3.0 gives 3, 2.5 gives nullopt.
        if (!std::isfinite(d) || d != std::floor(d) || std::abs(d) > 1e15)
            return std::nullopt;
        return qint64(d);
    }
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    default: {
        if (!value.isValid())
            return std::nullopt;
        bool ok = false;
        // A text passes when all of it reads as an integer: "12" gives 12, "12a" gives nullopt.
        const qint64 number = value.toLongLong(&ok);
        return ok ? std::optional<qint64>(number) : std::nullopt;
    }
    }
}

std::optional<bool> storedFlagParameter(const BaseAction &action, const QString &key, bool absent)
{
    const QVariant value = action.parameterValueForKey(key);
    if (!value.isValid())
        return absent;
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        for (const char *on : {"yes", "true"})
            if (text.compare(QLatin1String(on), Qt::CaseInsensitive) == 0)
                return true;
        for (const char *off : {"no", "false"})
            if (text.compare(QLatin1String(off), Qt::CaseInsensitive) == 0)
                return false;
    }
    // Other texts reach the number test too: "2" is on, "0" is off, "maybe" gives nullopt.
    const std::optional<qint64> number = storedIntegerParameter(action, key);
    return number ? std::optional<bool>(*number != 0) : std::nullopt;
}

std::optional<bool> storedFlagOrReport(const BaseAction &action, const char *key, bool absent, const QString &path,
                                       QVariantMap &output)
{
    const QString name = QString::fromLatin1(key);
    const std::optional<bool> flag = storedFlagParameter(action, name, absent);
    if (!flag)
        ErrorMessageHelper::shared().addInvalidSettingError(
            path,
            QCoreApplication::translate("App", "The setting \"%1\" holds \"%2\", which is neither on nor off.")
                .arg(name, action.parameterValueForKey(name).toString()),
            output);
    return flag;
}

} // namespace varnelle
