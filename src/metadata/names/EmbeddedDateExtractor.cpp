/*
 * Turns a user-written name pattern into two regular expressions and uses them to read a date from
 * item names. The constructor does the setup in a fixed order: month names, expected group count,
 * splitting the pattern into segments, then the strict and the tolerant expression. Building an
 * expression also records which capture group holds which part, and extraction reads the groups by
 * those numbers. Any failure in the setup clears m_valid, after which extract() gives no date.
 * Extraction itself changes no members.
 */
#include "metadata/names/EmbeddedDateExtractor.h"

#include "shell/text/StringUtilities.h"

#include <QDateTime>
#include <QTimeZone>

namespace varnelle {

namespace {

// The marker is a word of its own ("Amsterdam" holds no "am"), and the first one after the time: a
// lazy gap, so that a later "am" or "pm" elsewhere in the name does not count.
const QString amPmGroup = QStringLiteral("(?<!\\p{L})(pm|am|noon)(?!\\p{L})");

} // namespace

EmbeddedDateExtractor::EmbeddedDateExtractor(QString pattern, EmbeddedDatePatternMode patternMode,
                                             EmbeddedDateMonthsMode monthsMode, EmbeddedDateTimeMode timeMode,
                                             Date staticTime, const QString &commaSeparatedMonthNames)
    : m_pattern(std::move(pattern).normalized(QString::NormalizationForm_C)), m_monthsMode(monthsMode),
      m_patternMode(patternMode), m_timeMode(timeMode), m_staticTime(staticTime)
{
    // Names and typed texts are compared in one Unicode form: names from a Mac come decomposed ("a" and a
    // combining diaeresis), what is typed here composed.
    if (m_monthsMode == EmbeddedDateMonthsMode::listOfNames) {
        // Lower-cased here because extractNumber() looks up the matched text in lower case.
        QStringList names = transformCommaSeparatedValuesIntoStringArray(commaSeparatedMonthNames);
        for (QString &name : names)
            name = name.normalized(QString::NormalizationForm_C).toLower();
        m_monthNamesArray = names;
    }
    // Base count of groups: year, month and day, then hour and minute, then the am/pm marker on a
    // 12-hour clock. It must be set before createStrictRegEx(), which leads to one more being
    // added when the pattern has seconds.
    if (m_patternMode == EmbeddedDatePatternMode::dateOnly)
        m_totalCaptureGroups = 3;
    else
        m_totalCaptureGroups = m_timeMode == EmbeddedDateTimeMode::clock12 ? 6 : 5;
    createStrictRegEx();
    if (m_valid)
        createSingleDigitRegEx();
}

// Splits the pattern into tokens and the literal text between them, in order, and rejects patterns
// that lack a needed part. "YYYY-MM-DD" gives five segments: year, "-", month, "-", day. It also
// settles m_noSeconds, which buildExpression() relies on.
void EmbeddedDateExtractor::workOutSequenceOfPatterns()
{
    // YYYY stands before YY so that four letters are not taken as two short years. In date-only
    // mode hh and ss are not tokens and stay literal text.
    const QRegularExpression tokens(m_patternMode == EmbeddedDatePatternMode::dateAndTime
                                        ? QStringLiteral("((YYYY|YY)|MM|DD|hh|mm|ss)")
                                        : QStringLiteral("((YYYY|YY)|MM|DD)"),
                                    QRegularExpression::CaseInsensitiveOption);
    if (!tokens.isValid()) {
        m_valid = false;
        return;
    }
    m_segments.clear();
    bool found[6] = {false, false, false, false, false, false};
    qsizetype position = 0;
    QRegularExpressionMatchIterator it = tokens.globalMatch(m_pattern);
    bool anyMatch = false;
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        anyMatch = true;
        // Text between the previous token and this one becomes a literal segment.
        if (match.capturedStart(0) > position)
            m_segments.append({m_pattern.mid(position, match.capturedStart(0) - position), Part::none});
        const QString text = match.captured(1);
        Part part = Part::none;
        // The search ignores case but these comparisons do not, which is what tells MM (month)
        // from mm (minute).
        if (text == u"YY" || text == u"YYYY")
            part = Part::year;
        else if (text == u"DD")
            part = Part::day;
        else if (text == u"MM")
            part = Part::month;
        else if (text == u"hh")
            part = Part::hour;
        else if (text == u"mm")
            part = Part::minute;
        else if (text == u"ss")
            part = Part::second;
        // A case variant that is no token ("yyyy", "Dd") is plain text of the name.
        m_segments.append({text, part});
        // Part::none has the value 6, one past the end of found, so it must not be used as an
        // index.
        if (part != Part::none)
            found[int(part)] = true;
        position = match.capturedEnd(0);
    }
    if (position < m_pattern.size())
        m_segments.append({m_pattern.mid(position), Part::none});
    if (!anyMatch) {
        m_valid = false;
        return;
    }
    // A full date is required in both modes; a pattern with only a month and a year is invalid.
    if (!found[int(Part::year)] || !found[int(Part::month)] || !found[int(Part::day)]) {
        m_valid = false;
        return;
    }
    // The search ignores case, so a lowercase "mm" is found in date-only mode too and makes the
    // pattern invalid.
    if (m_patternMode == EmbeddedDatePatternMode::dateOnly) {
        if (found[int(Part::hour)] || found[int(Part::minute)] || found[int(Part::second)])
            m_valid = false;
        return;
    }
    if (!found[int(Part::hour)] || !found[int(Part::minute)]) {
        m_valid = false;
        return;
    }
    if (!found[int(Part::second)]) {
        m_noSeconds = true;
    } else {
        m_noSeconds = false;
        // Seconds add one group: 6 in total on a 24-hour clock, 7 on a 12-hour clock.
        m_totalCaptureGroups += 1;
    }
}

// Joins the segments into one expression and numbers the groups as it goes. Strict and tolerant
// forms open the same groups in the same order, so the indexes stored by the second call equal
// those of the first and serve both expressions. Anything added here that opens another group has
// to be counted in m_totalCaptureGroups as well.
QString EmbeddedDateExtractor::buildExpression(bool strict)
{
    const bool clock12 = m_timeMode == EmbeddedDateTimeMode::clock12;
    const QString twoDigits = QStringLiteral("(\\d\\d)");
    const QString oneOrTwoDigits = strict ? twoDigits : QStringLiteral("(\\d\\d?)");
    // The strict form needs at least one character between the digits and the marker but lets the
    // gap be long; the tolerant one allows a single non-digit at most. "10_30pm" therefore fails
    // the strict form and is read by the tolerant one.
    const QString withAmPm = strict ? QStringLiteral("(\\d\\d).+?") + amPmGroup
                                    : QStringLiteral("(\\d\\d?)\\D?") + amPmGroup;
    QString monthGroup = oneOrTwoDigits;
    if (m_monthsMode == EmbeddedDateMonthsMode::listOfNames && m_monthNamesArray) {
        QStringList escaped;
        // Escaping keeps a dot or parenthesis in a month name literal; an unescaped parenthesis
        // could also add a group and shift the numbers after it.
        for (const QString &name : *m_monthNamesArray)
            escaped << QRegularExpression::escape(name);
        monthGroup = u'(' + asSeparatedString(escaped, QStringLiteral("|")) + u')';
    }

    QString expression;
    int group = 0;
    for (const Segment &segment : std::as_const(m_segments)) {
        switch (segment.part) {
        case Part::none:
            // Literal text is escaped too, so a dot in the pattern matches only a dot.
            expression += QRegularExpression::escape(segment.text);
            break;
        case Part::year:
            expression += segment.text.size() == 4 ? QStringLiteral("(\\d\\d\\d\\d)") : twoDigits;
            m_yearGroup = ++group;
            break;
        case Part::month:
            expression += monthGroup;
            m_monthGroup = ++group;
            break;
        case Part::day:
            expression += oneOrTwoDigits;
            m_dayGroup = ++group;
            break;
        case Part::hour:
            expression += oneOrTwoDigits;
            m_hourGroup = ++group;
            break;
        case Part::minute:
            // The marker is attached to the last time part: the minutes when there are no seconds,
            // otherwise the seconds. This branch opens two groups.
            if (clock12 && m_noSeconds) {
                expression += withAmPm;
                m_minuteGroup = ++group;
                m_amPmGroup = ++group;
            } else {
                expression += oneOrTwoDigits;
                m_minuteGroup = ++group;
            }
            break;
        case Part::second:
            if (clock12) {
                expression += withAmPm;
                m_secondGroup = ++group;
                m_amPmGroup = ++group;
            } else {
                expression += oneOrTwoDigits;
                m_secondGroup = ++group;
            }
            break;
        }
    }
    return expression;
}

// Despite its name, this also validates the month names and splits the pattern, so it has to run
// before createSingleDigitRegEx(), which reuses the segments.
void EmbeddedDateExtractor::createStrictRegEx()
{
    if (m_monthsMode == EmbeddedDateMonthsMode::listOfNames) {
        // Twelve names, none of them empty: an empty alternative would let any text stand for a month.
        if (!m_monthNamesArray || m_monthNamesArray->size() != 12 || m_monthNamesArray->contains(QString())) {
            m_valid = false;
            return;
        }
    }
    workOutSequenceOfPatterns();
    if (!m_valid)
        return;
    m_internalStrictPattern = buildExpression(true);
    QRegularExpression expression(m_internalStrictPattern, QRegularExpression::CaseInsensitiveOption);
    // If the expression does not compile, the optional stays empty and extract() skips that
    // attempt.
    if (expression.isValid())
        m_strictRegEx = expression;
}

void EmbeddedDateExtractor::createSingleDigitRegEx()
{
    if (!m_valid)
        return;
    m_internalSingleDigitPattern = buildExpression(false);
    QRegularExpression expression(m_internalSingleDigitPattern, QRegularExpression::CaseInsensitiveOption);
    if (expression.isValid())
        m_singleDigitRegEx = expression;
}

// Tries up to three readings, from the most exact to the loosest. An attempt fails when nothing
// matches and also when the matched numbers are no real date, and then the next one runs.
std::optional<Date> EmbeddedDateExtractor::extract(const QString &givenName) const
{
    if (!m_valid || givenName.size() > maximumNameLength)
        return std::nullopt;
    const QString fileName = givenName.normalized(QString::NormalizationForm_C);
    // Strict comes first so that a two-digit date wins over looser digits earlier in the name.
    // With "DD-MM-YY", "v1-2-19 12-03-20" gives 12 March 2020, where the tolerant form would stop
    // at 1-2-19.
    if (std::optional<Date> date = extract(fileName, m_strictRegEx))
        return date;
    if (std::optional<Date> date = extract(fileName, m_singleDigitRegEx))
        return date;
    // A digit must come before the suffix, so the "st" in "August" stays. With the pattern "MM DD
    // YYYY" and named months, "July 4th 2019" fails twice and is then read as "July 4 2019".
    static const QRegularExpression ordinals(QStringLiteral("(\\d)(st|nd|rd|th)"),
                                             QRegularExpression::CaseInsensitiveOption);
    QString withoutOrdinals = fileName;
    withoutOrdinals.replace(ordinals, QStringLiteral("\\1"));
    return extract(withoutOrdinals, m_singleDigitRegEx);
}

// Runs one expression and turns its groups into a checked date. Each value that is absent or out
// of range ends the attempt with none; nothing is clamped or rolled over.
std::optional<Date> EmbeddedDateExtractor::extract(const QString &fileName,
                                                   const std::optional<QRegularExpression> &regEx) const
{
    if (!m_valid || !regEx)
        return std::nullopt;
    // A repeated token makes more groups than a date has parts; such a pattern never gives a date.
    if (regEx->captureCount() != m_totalCaptureGroups)
        return std::nullopt;
    // The match is not anchored, so the date may stand anywhere in the name. Only the first match
    // is examined.
    const QRegularExpressionMatch match = regEx->match(fileName);
    if (!match.hasMatch())
        return std::nullopt;

    const bool dateAndTime = m_patternMode == EmbeddedDatePatternMode::dateAndTime;
    const bool clock12 = m_timeMode == EmbeddedDateTimeMode::clock12;
    const std::optional<int> year = extractNumber(match, m_yearGroup);
    const std::optional<int> month = extractNumber(match, m_monthGroup);
    const std::optional<int> day = extractNumber(match, m_dayGroup);
    if (!year || !month || !day)
        return std::nullopt;
    std::optional<int> hour;
    std::optional<int> minute;
    std::optional<amPMValue> amPm;
    if (dateAndTime) {
        hour = extractNumber(match, m_hourGroup);
        minute = extractNumber(match, m_minuteGroup);
        if (!hour || !minute)
            return std::nullopt;
        if (clock12) {
            amPm = extractAmPM(match, m_amPmGroup);
            if (!amPm)
                return std::nullopt;
        }
    }
    // A coarse range test; whether the month really has that day is settled by QDate further down.
    if (*month < 1 || *month > 12 || *day < 1 || *day > 31)
        return std::nullopt;
    // Accepts 1000 to 2100 and 0 to 99. Years from 100 to 999 and beyond 2100 are refused, which
    // weeds out many digit runs that are no year.
    if (!((*year >= 1000 && *year <= 2100) || (*year >= 0 && *year <= 99)))
        return std::nullopt;
    if (dateAndTime && (*hour < 0 || *hour > 23 || *minute < 0 || *minute > 59))
        return std::nullopt;

    // Two-digit years: 00-49 are this century's, 50-99 the last one's.
    int fullYear = *year;
    // 19 becomes 2019 and 87 becomes 1987. Years from 1000 up pass through both tests unchanged.
    if (fullYear < 50)
        fullYear += 2000;
    else if (fullYear < 100)
        fullYear += 1900;

    int h = 0;
    int m = 0;
    int s = 0;
    if (dateAndTime) {
        h = *hour;
        m = *minute;
        if (clock12) {
            // A 12-hour clock has no hour 13 to 23: "13_00 pm" is not a time.
            if (h > 12)
                return std::nullopt;
            // Converts to a 24-hour value: 12 am becomes 0, 1 pm becomes 13, and 12 pm stays 12.
            switch (*amPm) {
            case amPMValue::am:
                if (h == 12)
                    h = 0;
                break;
            case amPMValue::pm:
                if (h != 12)
                    h += 12;
                break;
            case amPMValue::noon:
                h = 12;
                break;
            case amPMValue::midnight:
                h = 0;
                break;
            case amPMValue::notApplicable:
                break;
            }
        }
        // Without a seconds token the seconds stay 0, and m_secondGroup must not be read because
        // it still holds its default number.
        if (!m_noSeconds) {
            const std::optional<int> second = extractNumber(match, m_secondGroup);
            if (!second || *second < 0 || *second >= 60)
                return std::nullopt;
            s = *second;
        }
    } else {
        // A date-only pattern takes its time of day from m_staticTime, read in the local zone like
        // the result. Fractions of a second are dropped.
        const QTime time = m_staticTime.toQDateTime().toLocalTime().time();
        h = time.hour();
        m = time.minute();
        s = time.second();
    }
    // A day the month does not have (31 April) is no date, rather than a day of the next month.
    const QDate date(fullYear, *month, *day);
    if (!date.isValid())
        return std::nullopt;
    // A wall-clock time the clocks skipped (the spring-forward hour) names no moment.
    const QDateTime dateTime(date, QTime(h, m, s));
    if (!dateTime.isValid())
        return std::nullopt;
    return Date::fromQDateTime(dateTime);
}

// Reads one group as a number, or as a month's position in the list when months are names.
std::optional<int> EmbeddedDateExtractor::extractNumber(const QRegularExpressionMatch &match, int captureGroup) const
{
    // capturedStart() is -1 for a group that took no part in the match or does not exist.
    if (captureGroup < 0 || match.capturedStart(captureGroup) < 0)
        return std::nullopt;
    const QString text = match.captured(captureGroup);
    if (captureGroup == m_monthGroup && m_monthsMode == EmbeddedDateMonthsMode::listOfNames && m_monthNamesArray) {
        // Positions start at 0 and months at 1, so the third name in the list gives 3. If a name
        // is listed twice, the earlier month is returned.
        const qsizetype index = m_monthNamesArray->indexOf(text.toLower());
        if (index < 0)
            return std::nullopt;
        return int(index + 1);
    }
    if (text.isEmpty())
        return std::nullopt;
    bool ok = false;
    // Base 10 is fixed, so "08" reads as 8 and a leading zero does not mean octal.
    const int value = text.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

// The expressions ignore case, so the marker is lower-cased before it is compared.
std::optional<EmbeddedDateExtractor::amPMValue> EmbeddedDateExtractor::extractAmPM(const QRegularExpressionMatch &match,
                                                                                   int captureGroup) const
{
    if (captureGroup < 0 || match.capturedStart(captureGroup) < 0)
        return std::nullopt;
    const QString text = match.captured(captureGroup).toLower();
    if (text == u"am")
        return amPMValue::am;
    if (text == u"pm")
        return amPMValue::pm;
    if (text == u"noon")
        return amPMValue::noon;
    if (text == u"midnight")
        return amPMValue::midnight;
    return amPMValue::notApplicable;
}

} // namespace varnelle
