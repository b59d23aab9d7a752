/*
 * Moves the action's parameters between three forms: a stored variant map, a plain settings copy
 * and a set of observable variables. Strict readers turn a stored value into an optional, and
 * apply replaces an empty one with a fallback for that key, so a badly typed entry does not stop a
 * load. Loading goes through a settings copy and then writes one variable per known key. The key
 * list, the map, apply, the constructor, settings, onEveryChange and assign repeat the same
 * parameters by hand, so a new one has to be added to all of them.
 */
#include "actions/advanced/AdvancedDateTimeParameters.h"

#include "shell/time/DateOperations.h"

#include <cmath>

namespace varnelle {

namespace k = advancedkeys;

namespace {

// Stored numbers are property-list numbers: whole numbers of any width and whole doubles count; texts,
// truth values, fractions and anything else do not.
std::optional<qint64> storedInteger(const QVariant &value)
{
    // The type is tested before converting because QVariant is lenient: the text "12" and the
    // value true would both convert to a number.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
        return value.toLongLong();
    case QMetaType::ULongLong:
    case QMetaType::ULong: {
        // Read as unsigned first, so that the range can be checked. A value above the signed
        // maximum would otherwise turn negative in the cast.
        const qulonglong number = value.toULongLong();
        if (number > qulonglong(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(number);
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        // So 3.0 gives 3 and -2.0 gives -2, but 3.5 is refused because it differs from its floor.
        // NaN and the infinities are refused before the conversion to an integer, which is
        // undefined for values that do not fit.
        const double d = value.toDouble();
        // Beyond 2^53 a double no longer names one whole number.
        if (!std::isfinite(d) || d != std::floor(d) || std::abs(d) > 9007199254740992.0)
            return std::nullopt;
        return qint64(d);
    }
    default:
        return std::nullopt;
    }
}

// A number such as 1 or the text "true" does not count as a truth value; it gives an empty
// optional, which apply turns into false.
std::optional<bool> storedBoolean(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    return std::nullopt;
}

std::optional<QString> storedString(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    return std::nullopt;
}

// An invalid date-time is treated like a value of the wrong type, so the caller needs only one
// fallback for both. A plain date without a time is not accepted either.
std::optional<Date> storedDate(const QVariant &value)
{
    if (value.typeId() == QMetaType::QDateTime && value.toDateTime().isValid())
        return Date::fromQDateTime(value.toDateTime());
    return std::nullopt;
}

// An enumeration read from its stored number; any number that names no case gives the fallback.
template <typename E> E storedCase(const QVariant &value, E fallback)
{
    // Two different failures end in the same fallback: a value that is no whole number, and a
    // whole number for which the enumeration has no case.
    const std::optional<qint64> number = storedInteger(value);
    if (!number)
        return fallback;
    return RawRepresentation<E>::fromRawValue(*number).value_or(fallback);
}

QVariant storedDateValue(Date date)
{
    return date.toQDateTime();
}

template <typename E> QVariant storedRaw(E value)
{
    // The cast gives each enumeration the same 64-bit variant type, whatever its raw type is, and
    // storedInteger accepts that type when the value is read back.
    return qint64(RawRepresentation<E>::rawValue(value));
}

} // namespace

const QStringList &advancedParameterKeys()
{
    // The map returned by parameterList sorts itself by key text, so code that needs the
    // parameters in their own order has to walk this list instead.
    static const QStringList keys = [] {
        QStringList list;
        for (const char *key :
             {k::sourceMode, k::changeMode, k::overwriteCreationDate, k::overwriteModificationDate, k::hours, k::minutes,
              k::seconds, k::days, k::months, k::years, k::firstSortOrder, k::secondSortOrder, k::specificDate,
              k::embeddedPatternMode, k::embeddedDateOnlyPattern, k::embeddedDateAndTimePattern, k::embeddedMonthsMode,
              k::embeddedMonthsList, k::embeddedTimeMode, k::embeddedStaticTime, k::imageMode, k::movieMode,
              k::dateTakenSourcePath, k::dateTakenFromDifferentHierarchyExtractionMode, k::dateTakenFromExtensionMode,
              k::dateTakenFileExtensions})
            list.append(QString::fromLatin1(key));
        return list;
    }();
    return keys;
}

Date AdvancedDateTimeSettings::defaultStaticTime()
{
    // The result is dereferenced without a check because the arguments are constants that name a
    // real day and time.
    return *date(2000, 1, 1, 12, 0, 0);
}

// Only the two dates need the moment or a computed value; the other defaults come from the member
// initialisers. A settings object made without this function keeps whatever an empty Date holds in
// both fields. Note that `now` goes to the specific date here, while in apply it is the fallback
// of the static time.
AdvancedDateTimeSettings AdvancedDateTimeSettings::defaults(Date now)
{
    AdvancedDateTimeSettings settings;
    settings.specificDate = now;
    settings.embeddedStaticTime = defaultStaticTime();
    return settings;
}

QVariantMap AdvancedDateTimeSettings::parameterList() const
{
    // Each value has to enter the map in a type its reader accepts, since the readers do not
    // convert: enumerations as 64-bit integers, amounts as qint64, flags as bool. All parameters
    // are written, including those still at their defaults.
    return {
        {QString::fromLatin1(k::sourceMode), storedRaw(sourceMode)},
        {QString::fromLatin1(k::changeMode), storedRaw(changeMode)},
        {QString::fromLatin1(k::overwriteCreationDate), overwriteCreationDate},
        {QString::fromLatin1(k::overwriteModificationDate), overwriteModificationDate},
        {QString::fromLatin1(k::hours), hours},
        {QString::fromLatin1(k::minutes), minutes},
        {QString::fromLatin1(k::seconds), seconds},
        {QString::fromLatin1(k::days), days},
        {QString::fromLatin1(k::months), months},
        {QString::fromLatin1(k::years), years},
        {QString::fromLatin1(k::firstSortOrder), storedRaw(firstSortOrder)},
        {QString::fromLatin1(k::secondSortOrder), storedRaw(secondSortOrder)},
        {QString::fromLatin1(k::specificDate), storedDateValue(specificDate)},
        {QString::fromLatin1(k::embeddedPatternMode), storedRaw(embeddedPatternMode)},
        {QString::fromLatin1(k::embeddedDateOnlyPattern), embeddedDateOnlyPattern},
        {QString::fromLatin1(k::embeddedDateAndTimePattern), embeddedDateAndTimePattern},
        {QString::fromLatin1(k::embeddedMonthsMode), storedRaw(embeddedMonthsMode)},
        {QString::fromLatin1(k::embeddedMonthsList), embeddedMonthsList},
        {QString::fromLatin1(k::embeddedTimeMode), storedRaw(embeddedTimeMode)},
        {QString::fromLatin1(k::embeddedStaticTime), storedDateValue(embeddedStaticTime)},
        {QString::fromLatin1(k::imageMode), storedRaw(imageMode)},
        {QString::fromLatin1(k::movieMode), storedRaw(movieMode)},
        {QString::fromLatin1(k::dateTakenSourcePath), dateTakenSourcePath},
        {QString::fromLatin1(k::dateTakenFromDifferentHierarchyExtractionMode),
         storedRaw(dateTakenFromDifferentHierarchyExtractionMode)},
        {QString::fromLatin1(k::dateTakenFromExtensionMode), storedRaw(dateTakenFromExtensionMode)},
        {QString::fromLatin1(k::dateTakenFileExtensions), dateTakenFileExtensions},
    };
}

bool AdvancedDateTimeSettings::apply(const QString &key, const QVariant &value, Date now)
{
    const auto is = [&key](const char *name) { return key == QLatin1String(name); };
    // Only the type is checked, not the range: 2.5 becomes 0, while -3 or 100 hours are kept as
    // they are.
    const auto integer = [&value] { return storedInteger(value).value_or(0); };
    const auto flag = [&value] { return storedBoolean(value).value_or(false); };
    // The fallback replaces only a value that is not a string. A stored empty string is a string
    // and stays empty, even for the two patterns.
    const auto text = [&value](const char *fallback) { return storedString(value).value_or(QString::fromLatin1(fallback)); };

    // The fallbacks below are for entries that are present but unusable, and several differ from
    // the defaults of a new action. An unreadable overwrite flag becomes false although the
    // default is true, an unreadable sort order becomes byNameAndSequenceNumberAscending, and an
    // unreadable months list becomes empty instead of the twelve names. A missing key never gets
    // here and keeps its earlier value. The image mode hands its number to a migration function,
    // with 0 in place of a value that is no whole number.
    if (is(k::sourceMode))
        sourceMode = storedCase(value, SourceModeType::specificDate);
    else if (is(k::changeMode))
        changeMode = storedCase(value, ChangeModeType::same);
    else if (is(k::overwriteCreationDate))
        overwriteCreationDate = flag();
    else if (is(k::overwriteModificationDate))
        overwriteModificationDate = flag();
    else if (is(k::hours))
        hours = integer();
    else if (is(k::minutes))
        minutes = integer();
    else if (is(k::seconds))
        seconds = integer();
    else if (is(k::days))
        days = integer();
    else if (is(k::months))
        months = integer();
    else if (is(k::years))
        years = integer();
    else if (is(k::firstSortOrder))
        firstSortOrder = storedCase(value, SortingOrderType::byNameAndSequenceNumberAscending);
    else if (is(k::secondSortOrder))
        secondSortOrder = storedCase(value, SortingOrderType::byNameAndSequenceNumberAscending);
    else if (is(k::specificDate))
        specificDate = storedDate(value).value_or(Date(0));
    else if (is(k::embeddedPatternMode))
        embeddedPatternMode = storedCase(value, EmbeddedDatePatternMode::dateAndTime);
    else if (is(k::embeddedDateOnlyPattern))
        embeddedDateOnlyPattern = text(defaultDateOnlyPattern);
    else if (is(k::embeddedDateAndTimePattern))
        embeddedDateAndTimePattern = text(defaultDateAndTimePattern);
    else if (is(k::embeddedMonthsMode))
        embeddedMonthsMode = storedCase(value, EmbeddedDateMonthsMode::numeric);
    else if (is(k::embeddedMonthsList))
        embeddedMonthsList = text("");
    else if (is(k::embeddedTimeMode))
        embeddedTimeMode = storedCase(value, EmbeddedDateTimeMode::clock24);
    else if (is(k::embeddedStaticTime))
        embeddedStaticTime = storedDate(value).value_or(now);
    else if (is(k::imageMode))
        imageMode = imageDestinationDateModeMigrating(storedInteger(value).value_or(0));
    else if (is(k::movieMode))
        movieMode = storedCase(value, MovieDestinationDateMode::setContentCreation);
    else if (is(k::dateTakenSourcePath))
        dateTakenSourcePath = text("");
    else if (is(k::dateTakenFromDifferentHierarchyExtractionMode))
        dateTakenFromDifferentHierarchyExtractionMode = storedCase(value, TimestampLiftingMode::creationDate);
    else if (is(k::dateTakenFromExtensionMode))
        dateTakenFromExtensionMode = storedCase(value, DateTakenFromExtensionMode::sameExtension);
    else if (is(k::dateTakenFileExtensions))
        dateTakenFileExtensions = text("");
    else
        return false;
    // True means only that the key is known. It is also returned when the value was unusable and
    // the fallback was stored.
    return true;
}

AdvancedDateTimeSettings AdvancedDateTimeSettings::applying(const QVariantMap &parameters, Date now) const
{
    // The object itself stays unchanged. Each entry writes one field of the copy, so the order of
    // the entries does not matter, and the false returned for an unknown key is dropped on purpose
    // of skipping it.
    AdvancedDateTimeSettings result = *this;
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        result.apply(it.key(), it.value(), now);
    return result;
}

AdvancedDateTimeParameters::AdvancedDateTimeParameters(Date now)
{
    // The variables take their starting values from the same function as the plain settings, so a
    // fresh set of variables and AdvancedDateTimeSettings::defaults agree for the same `now`.
    const AdvancedDateTimeSettings d = AdvancedDateTimeSettings::defaults(now);
    // Taking the argument by value strips the const that comes from `d`, so decltype gives the
    // bare field type. The variable's T thus follows the settings field, and the member declared
    // in the class has to use the same type for the assignment to compile. Enumerations go through
    // this helper, other values through the next one.
    const auto raw = [](auto value) {
        return std::make_shared<RawRepresentableStraightVariable<decltype(value)>>(value);
    };
    const auto plain = [](auto value) { return std::make_shared<StraightVariable<decltype(value)>>(value); };
    // Every pointer is filled from here on. The other methods dereference them without a null
    // test, so a variable forgotten here would crash the first call of settings.
    sourceMode = raw(d.sourceMode);
    changeMode = raw(d.changeMode);
    overwriteCreationDate = plain(d.overwriteCreationDate);
    overwriteModificationDate = plain(d.overwriteModificationDate);
    hours = plain(d.hours);
    minutes = plain(d.minutes);
    seconds = plain(d.seconds);
    days = plain(d.days);
    months = plain(d.months);
    years = plain(d.years);
    firstSortOrder = raw(d.firstSortOrder);
    secondSortOrder = raw(d.secondSortOrder);
    specificDate = plain(d.specificDate);
    embeddedPatternMode = raw(d.embeddedPatternMode);
    embeddedDateOnlyPattern = plain(d.embeddedDateOnlyPattern);
    embeddedDateAndTimePattern = plain(d.embeddedDateAndTimePattern);
    embeddedMonthsMode = raw(d.embeddedMonthsMode);
    embeddedMonthsList = plain(d.embeddedMonthsList);
    embeddedTimeMode = raw(d.embeddedTimeMode);
    embeddedStaticTime = plain(d.embeddedStaticTime);
    imageMode = raw(d.imageMode);
    movieMode = raw(d.movieMode);
    dateTakenSourcePath = plain(d.dateTakenSourcePath);
    dateTakenFromDifferentHierarchyExtractionMode = raw(d.dateTakenFromDifferentHierarchyExtractionMode);
    dateTakenFromExtensionMode = raw(d.dateTakenFromExtensionMode);
    dateTakenFileExtensions = plain(d.dateTakenFileExtensions);
}

AdvancedDateTimeSettings AdvancedDateTimeParameters::settings() const
{
    // Starts from the member defaults and overwrites field by field. A parameter left out below
    // would raise no error; plans would silently use its default instead of the user's value.
    AdvancedDateTimeSettings s;
    s.sourceMode = sourceMode->value();
    s.changeMode = changeMode->value();
    s.overwriteCreationDate = overwriteCreationDate->value();
    s.overwriteModificationDate = overwriteModificationDate->value();
    s.hours = hours->value();
    s.minutes = minutes->value();
    s.seconds = seconds->value();
    s.days = days->value();
    s.months = months->value();
    s.years = years->value();
    s.firstSortOrder = firstSortOrder->value();
    s.secondSortOrder = secondSortOrder->value();
    s.specificDate = specificDate->value();
    s.embeddedPatternMode = embeddedPatternMode->value();
    s.embeddedDateOnlyPattern = embeddedDateOnlyPattern->value();
    s.embeddedDateAndTimePattern = embeddedDateAndTimePattern->value();
    s.embeddedMonthsMode = embeddedMonthsMode->value();
    s.embeddedMonthsList = embeddedMonthsList->value();
    s.embeddedTimeMode = embeddedTimeMode->value();
    s.embeddedStaticTime = embeddedStaticTime->value();
    s.imageMode = imageMode->value();
    s.movieMode = movieMode->value();
    s.dateTakenSourcePath = dateTakenSourcePath->value();
    s.dateTakenFromDifferentHierarchyExtractionMode = dateTakenFromDifferentHierarchyExtractionMode->value();
    s.dateTakenFromExtensionMode = dateTakenFromExtensionMode->value();
    s.dateTakenFileExtensions = dateTakenFileExtensions->value();
    return s;
}

// Entries arrive sorted by key, and each variable is written as soon as its entry is applied. A
// listener that runs during a load may therefore see a mixture of new and old values. With "bogus"
// = 1, "days" = "x" and "hours" = 5, the first is skipped, days becomes 0 and hours becomes 5.
void AdvancedDateTimeParameters::load(const QVariantMap &parameters, Date now)
{
    // Only a working copy for apply. Of its fields, just the one that apply has written is passed
    // on, so a change that a listener makes to another variable is not undone by older values held
    // here.
    AdvancedDateTimeSettings loaded = settings();
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        if (loaded.apply(it.key(), it.value(), now))
            assign(it.key(), loaded);
}

void AdvancedDateTimeParameters::onEveryChange(const std::function<void(const char *key)> &listener)
{
    // The outer lambda can hold the listener by reference because it is used only during this
    // call. The inner one outlives the call, so it takes its own copy of the function; state that
    // the function holds by value is not shared between variables. The key is kept as a bare
    // pointer, which is fine for the string constants passed below but not for a temporary text.
    const auto on = [&listener](auto &variable, const char *key) {
        variable->addColdListener([listener, key](const auto &) { listener(key); });
    };
    on(sourceMode, k::sourceMode);
    on(changeMode, k::changeMode);
    on(overwriteCreationDate, k::overwriteCreationDate);
    on(overwriteModificationDate, k::overwriteModificationDate);
    on(hours, k::hours);
    on(minutes, k::minutes);
    on(seconds, k::seconds);
    on(days, k::days);
    on(months, k::months);
    on(years, k::years);
    on(firstSortOrder, k::firstSortOrder);
    on(secondSortOrder, k::secondSortOrder);
    on(specificDate, k::specificDate);
    on(embeddedPatternMode, k::embeddedPatternMode);
    on(embeddedDateOnlyPattern, k::embeddedDateOnlyPattern);
    on(embeddedDateAndTimePattern, k::embeddedDateAndTimePattern);
    on(embeddedMonthsMode, k::embeddedMonthsMode);
    on(embeddedMonthsList, k::embeddedMonthsList);
    on(embeddedTimeMode, k::embeddedTimeMode);
    on(embeddedStaticTime, k::embeddedStaticTime);
    on(imageMode, k::imageMode);
    on(movieMode, k::movieMode);
    on(dateTakenSourcePath, k::dateTakenSourcePath);
    on(dateTakenFromDifferentHierarchyExtractionMode, k::dateTakenFromDifferentHierarchyExtractionMode);
    on(dateTakenFromExtensionMode, k::dateTakenFromExtensionMode);
    on(dateTakenFileExtensions, k::dateTakenFileExtensions);
}

// Writes the one variable named by the key, so the listeners of the other variables stay quiet. An
// unknown key matches no branch and does nothing; load has already filtered those out through the
// result of apply.
void AdvancedDateTimeParameters::assign(const QString &key, const AdvancedDateTimeSettings &from)
{
    const auto is = [&key](const char *name) { return key == QLatin1String(name); };
    // The branches have to cover the same keys as apply. A key accepted there but absent here
    // would change the working copy in load and never reach its variable.
    if (is(k::sourceMode)) sourceMode->setValue(from.sourceMode);
    else if (is(k::changeMode)) changeMode->setValue(from.changeMode);
    else if (is(k::overwriteCreationDate)) overwriteCreationDate->setValue(from.overwriteCreationDate);
    else if (is(k::overwriteModificationDate)) overwriteModificationDate->setValue(from.overwriteModificationDate);
    else if (is(k::hours)) hours->setValue(from.hours);
    else if (is(k::minutes)) minutes->setValue(from.minutes);
    else if (is(k::seconds)) seconds->setValue(from.seconds);
    else if (is(k::days)) days->setValue(from.days);
    else if (is(k::months)) months->setValue(from.months);
    else if (is(k::years)) years->setValue(from.years);
    else if (is(k::firstSortOrder)) firstSortOrder->setValue(from.firstSortOrder);
    else if (is(k::secondSortOrder)) secondSortOrder->setValue(from.secondSortOrder);
    else if (is(k::specificDate)) specificDate->setValue(from.specificDate);
    else if (is(k::embeddedPatternMode)) embeddedPatternMode->setValue(from.embeddedPatternMode);
    else if (is(k::embeddedDateOnlyPattern)) embeddedDateOnlyPattern->setValue(from.embeddedDateOnlyPattern);
    else if (is(k::embeddedDateAndTimePattern)) embeddedDateAndTimePattern->setValue(from.embeddedDateAndTimePattern);
    else if (is(k::embeddedMonthsMode)) embeddedMonthsMode->setValue(from.embeddedMonthsMode);
    else if (is(k::embeddedMonthsList)) embeddedMonthsList->setValue(from.embeddedMonthsList);
    else if (is(k::embeddedTimeMode)) embeddedTimeMode->setValue(from.embeddedTimeMode);
    else if (is(k::embeddedStaticTime)) embeddedStaticTime->setValue(from.embeddedStaticTime);
    else if (is(k::imageMode)) imageMode->setValue(from.imageMode);
    else if (is(k::movieMode)) movieMode->setValue(from.movieMode);
    else if (is(k::dateTakenSourcePath)) dateTakenSourcePath->setValue(from.dateTakenSourcePath);
    else if (is(k::dateTakenFromDifferentHierarchyExtractionMode))
        dateTakenFromDifferentHierarchyExtractionMode->setValue(from.dateTakenFromDifferentHierarchyExtractionMode);
    else if (is(k::dateTakenFromExtensionMode)) dateTakenFromExtensionMode->setValue(from.dateTakenFromExtensionMode);
    else if (is(k::dateTakenFileExtensions)) dateTakenFileExtensions->setValue(from.dateTakenFileExtensions);
}

} // namespace varnelle
