#pragma once

#include "platform/Date.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace varnelle {

// How the advanced date and time action describes dates in item names. Raw values are stored in
// settings: keep them.

// Whether an item-name pattern holds a date and a time or a date only.
enum class EmbeddedDatePatternMode : std::int64_t { dateAndTime = 0, dateOnly = 1 };
// Whether months in item names are numbers or names from a comma-separated list.
enum class EmbeddedDateMonthsMode : std::int64_t { numeric = 0, listOfNames = 1 };
// The clock in which times in item names are written.
enum class EmbeddedDateTimeMode : std::int64_t { clock24 = 0, clock12 = 1 };

// Reads a date out of an item name, following a pattern of the tokens YYYY, YY, MM, DD, hh, mm and ss and
// the text around them. Everything in the pattern that is not a token, and every month name, is matched
// as literal text. A strict expression (two digits per part) is tried first, then a tolerant one (one
// or two digits), then the tolerant one on the name without ordinal suffixes ("4th" -> "4").
class EmbeddedDateExtractor {
public:
    enum class amPMValue { am, pm, noon, midnight, notApplicable };

    // Names longer than this never give a date, which bounds the work of one match.
    static constexpr qsizetype maximumNameLength = 1024;

    EmbeddedDateExtractor(QString pattern, EmbeddedDatePatternMode patternMode, EmbeddedDateMonthsMode monthsMode,
                          EmbeddedDateTimeMode timeMode, Date staticTime, const QString &commaSeparatedMonthNames);

    // Wall-clock date in the current time zone, or none.
    std::optional<Date> extract(const QString &fileName) const;

    bool valid() const { return m_valid; }
    bool noSeconds() const { return m_noSeconds; }
    const QString &pattern() const { return m_pattern; }
    EmbeddedDateMonthsMode monthsMode() const { return m_monthsMode; }
    EmbeddedDatePatternMode patternMode() const { return m_patternMode; }
    EmbeddedDateTimeMode timeMode() const { return m_timeMode; }
    Date staticTime() const { return m_staticTime; }
    const std::optional<QStringList> &monthNamesArray() const { return m_monthNamesArray; }
    const QString &internalStrictPattern() const { return m_internalStrictPattern; }
    const QString &internalSingleDigitPattern() const { return m_internalSingleDigitPattern; }
    int yearCaptureGroupIndex() const { return m_yearGroup; }
    int monthCaptureGroupIndex() const { return m_monthGroup; }
    int dayCaptureGroupIndex() const { return m_dayGroup; }
    int hourCaptureGroupIndex() const { return m_hourGroup; }
    int minuteCaptureGroupIndex() const { return m_minuteGroup; }
    int secondCaptureGroupIndex() const { return m_secondGroup; }
    int amPmCaptureGroupIndex() const { return m_amPmGroup; }
    int totalCaptureGroups() const { return m_totalCaptureGroups; }

private:
    enum class Part { year, month, day, hour, minute, second, none };
    struct Segment {
        QString text;        // the token or the literal text
        Part part = Part::none;
    };

    void workOutSequenceOfPatterns();
    void createStrictRegEx();
    void createSingleDigitRegEx();
    QString buildExpression(bool strict);
    std::optional<Date> extract(const QString &fileName, const std::optional<QRegularExpression> &regEx) const;
    std::optional<int> extractNumber(const QRegularExpressionMatch &match, int captureGroup) const;
    std::optional<amPMValue> extractAmPM(const QRegularExpressionMatch &match, int captureGroup) const;

    bool m_noSeconds = false;
    QString m_pattern;
    EmbeddedDateMonthsMode m_monthsMode;
    EmbeddedDatePatternMode m_patternMode;
    EmbeddedDateTimeMode m_timeMode;
    Date m_staticTime;
    std::optional<QStringList> m_monthNamesArray;
    QString m_internalStrictPattern;
    std::optional<QRegularExpression> m_strictRegEx;
    QString m_internalSingleDigitPattern;
    std::optional<QRegularExpression> m_singleDigitRegEx;
    int m_yearGroup = 1;
    int m_monthGroup = 2;
    int m_dayGroup = 3;
    int m_hourGroup = 4;
    int m_minuteGroup = 5;
    int m_secondGroup = 6;
    int m_amPmGroup = 7;
    int m_totalCaptureGroups = 6;
    bool m_valid = true;
    QList<Segment> m_segments;
};

} // namespace varnelle
