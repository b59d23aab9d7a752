#pragma once

#include "actions/advanced/AdvancedDateTimeTypes.h"
#include "bricks/variables/StraightVariable.h"
#include "platform/Date.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace varnelle {

// The stored keys of the action's 26 parameters, in the order the parameter list gives them.
namespace advancedkeys {
inline constexpr const char *sourceMode = "sourceMode";
inline constexpr const char *changeMode = "changeMode";
inline constexpr const char *overwriteCreationDate = "overwriteCreationDate";
inline constexpr const char *overwriteModificationDate = "overwriteModificationDate";
inline constexpr const char *hours = "hours";
inline constexpr const char *minutes = "minutes";
inline constexpr const char *seconds = "seconds";
inline constexpr const char *days = "days";
inline constexpr const char *months = "months";
inline constexpr const char *years = "years";
inline constexpr const char *firstSortOrder = "firstSortOrder";
inline constexpr const char *secondSortOrder = "secondSortOrder";
inline constexpr const char *specificDate = "specificDate";
inline constexpr const char *embeddedPatternMode = "embeddedPatternMode";
inline constexpr const char *embeddedDateOnlyPattern = "embeddedDateOnlyPattern";
inline constexpr const char *embeddedDateAndTimePattern = "embeddedDateAndTimePattern";
inline constexpr const char *embeddedMonthsMode = "embeddedMonthsMode";
inline constexpr const char *embeddedMonthsList = "embeddedMonthsList";
inline constexpr const char *embeddedTimeMode = "embeddedTimeMode";
inline constexpr const char *embeddedStaticTime = "embeddedStaticTime";
inline constexpr const char *imageMode = "imageMode";
inline constexpr const char *movieMode = "movieMode";
inline constexpr const char *dateTakenSourcePath = "dateTakenSourcePath";
inline constexpr const char *dateTakenFromDifferentHierarchyExtractionMode =
    "dateTakenFromDifferentHierarchyExtractionMode";
inline constexpr const char *dateTakenFromExtensionMode = "dateTakenFromExtensionMode";
inline constexpr const char *dateTakenFileExtensions = "dateTakenFileExtensions";
} // namespace advancedkeys

// The 26 keys in order.
const QStringList &advancedParameterKeys();

// One plain copy of every parameter: what a preview pass or a run plans with, so that nothing it reads
// changes under it while the user edits.
struct AdvancedDateTimeSettings {
    static constexpr const char *defaultDateOnlyPattern = "YYYY-MM-DD";
    static constexpr const char *defaultDateAndTimePattern = "YYYY-MM-DD hh_mm_ss";
    static constexpr const char *defaultMonthsList =
        "January,February,March,April,May,June,July,August,September,October,November,December";

    SourceModeType sourceMode = SourceModeType::specificDate;
    ChangeModeType changeMode = ChangeModeType::same;
    bool overwriteCreationDate = true;
    bool overwriteModificationDate = true;
    qint64 hours = 0;
    qint64 minutes = 0;
    qint64 seconds = 0;
    qint64 days = 0;
    qint64 months = 0;
    qint64 years = 0;
    SortingOrderType firstSortOrder = SortingOrderType::byCreationDateAscending;
    SortingOrderType secondSortOrder = SortingOrderType::byModificationDateAscending;
    Date specificDate;
    EmbeddedDatePatternMode embeddedPatternMode = EmbeddedDatePatternMode::dateAndTime;
    QString embeddedDateOnlyPattern = QString::fromLatin1(defaultDateOnlyPattern);
    QString embeddedDateAndTimePattern = QString::fromLatin1(defaultDateAndTimePattern);
    EmbeddedDateMonthsMode embeddedMonthsMode = EmbeddedDateMonthsMode::numeric;
    QString embeddedMonthsList = QString::fromLatin1(defaultMonthsList);
    EmbeddedDateTimeMode embeddedTimeMode = EmbeddedDateTimeMode::clock24;
    Date embeddedStaticTime;
    ImageDestinationDateMode imageMode = ImageDestinationDateMode::setDTOriginal;
    MovieDestinationDateMode movieMode = MovieDestinationDateMode::setContentCreationAndMediaCreate;
    QString dateTakenSourcePath;
    TimestampLiftingMode dateTakenFromDifferentHierarchyExtractionMode = TimestampLiftingMode::creationDate;
    DateTakenFromExtensionMode dateTakenFromExtensionMode = DateTakenFromExtensionMode::sameExtension;
    QString dateTakenFileExtensions;

    // The defaults of a new action created at `now`.
    static AdvancedDateTimeSettings defaults(Date now);
    // 1 January 2000, 12:00:00 in the local time zone: the time of day given to dates read without one.
    static Date defaultStaticTime();

    // The stored form: integers for enumerations and amounts, booleans, strings and UTC dates.
    QVariantMap parameterList() const;
    // Applies one stored entry. A key that is not a parameter is ignored (false). A value of the wrong type,
    // or a number that names no case of its enumeration, becomes the key's stored fallback (an image mode is
    // migrated instead); `now` is the fallback of the static time.
    bool apply(const QString &key, const QVariant &value, Date now);
    // A copy with every entry of the dictionary applied.
    AdvancedDateTimeSettings applying(const QVariantMap &parameters, Date now) const;

    bool operator==(const AdvancedDateTimeSettings &) const = default;
};

// The action's parameters as observable variables, one per key and named after it, which the panel binds
// its controls to. Main thread only; other threads plan with a settings copy.
class AdvancedDateTimeParameters {
public:
    template <typename T> using Variable = std::shared_ptr<StraightVariable<T>>;
    template <typename T> using RawVariable = std::shared_ptr<RawRepresentableStraightVariable<T>>;

    // Every variable at its default for an action created at `now`.
    explicit AdvancedDateTimeParameters(Date now = Date::now());

    RawVariable<SourceModeType> sourceMode;
    RawVariable<ChangeModeType> changeMode;
    Variable<bool> overwriteCreationDate;
    Variable<bool> overwriteModificationDate;
    Variable<qint64> hours;
    Variable<qint64> minutes;
    Variable<qint64> seconds;
    Variable<qint64> days;
    Variable<qint64> months;
    Variable<qint64> years;
    RawVariable<SortingOrderType> firstSortOrder;
    RawVariable<SortingOrderType> secondSortOrder;
    Variable<Date> specificDate;
    RawVariable<EmbeddedDatePatternMode> embeddedPatternMode;
    Variable<QString> embeddedDateOnlyPattern;
    Variable<QString> embeddedDateAndTimePattern;
    RawVariable<EmbeddedDateMonthsMode> embeddedMonthsMode;
    Variable<QString> embeddedMonthsList;
    RawVariable<EmbeddedDateTimeMode> embeddedTimeMode;
    Variable<Date> embeddedStaticTime;
    RawVariable<ImageDestinationDateMode> imageMode;
    RawVariable<MovieDestinationDateMode> movieMode;
    Variable<QString> dateTakenSourcePath;
    RawVariable<TimestampLiftingMode> dateTakenFromDifferentHierarchyExtractionMode;
    RawVariable<DateTakenFromExtensionMode> dateTakenFromExtensionMode;
    Variable<QString> dateTakenFileExtensions;

    // The current values.
    AdvancedDateTimeSettings settings() const;
    // Assigns the variable of every parameter key the dictionary holds (its listeners run, also when the
    // value is unchanged); other keys are ignored and missing keys keep their values.
    void load(const QVariantMap &parameters, Date now = Date::now());

    // Calls the listener with the key after every later write of any variable (not at once).
    void onEveryChange(const std::function<void(const char *key)> &listener);

private:
    void assign(const QString &key, const AdvancedDateTimeSettings &from);
};

} // namespace varnelle
