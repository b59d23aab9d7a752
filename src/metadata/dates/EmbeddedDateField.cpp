/*
 * Holds a fixed table of embedded date fields and answers from it which tags a write changes,
 * which mode word selects it and which dates it can store. The table is built on the first call of
 * embeddedDateFields() and then shared unchanged. embeddedDateField() finds a row by using the
 * flag's number as its index, and the mode word and range checks go through that lookup, so the
 * rows must stay in the order of ExifToolWriteFlag. Range checks take one of two paths, chosen by
 * the row's quickTimeHeader.
 */
#include "metadata/dates/EmbeddedDateField.h"

#include "metadata/catalogue/PreviewKeys.h"
#include "platform/files/FileAttributes.h"

#include <QCoreApplication>
#include <QDateTime>

#include <initializer_list>

namespace varnelle {

namespace {

std::vector<EmbeddedDateField> buildEmbeddedDateFields()
{
    using F = ExifToolWriteFlag;
    using Rule = EmbeddedDateTag::Rule;
    namespace K = previewkeys;
    const auto latin1 = [](const char *text) { return QString::fromLatin1(text); };
    const EmbeddedDateTag quickTimeCreate{QStringLiteral("QuickTime:CreateDate")};
    const EmbeddedDateTag contentCreate{QStringLiteral("ContentCreateDate")};
    const EmbeddedDateTag mediaCreate{QStringLiteral("MediaCreateDate")};
    const EmbeddedDateTag keysCreation{QStringLiteral("Keys:CreationDate")};
    // The bare tag and the group of a "Group:Tag" name.
    const auto tagOf = [](const EmbeddedDateTag &tag) { return tag.tag.section(QLatin1Char(':'), -1); };
    // A negative section index counts from the end, so tagOf turns "Keys:CreationDate" into
    // "CreationDate" and leaves a bare name whole. groupOf gives "Keys" there, but for a bare name
    // it would return the tag itself, so it suits grouped names only.
    const auto groupOf = [](const EmbeddedDateTag &tag) {
        return QStringList{tag.tag.section(QLatin1Char(':'), 0, 0)};
    };
    const auto names = [](std::initializer_list<const char *> list) {
        QStringList result;
        for (const char *name : list)
            result << QString::fromLatin1(name);
        return result;
    };
    // Every creation date a QuickTime file holds: movie, track and media headers, and the user-data
    // creation dates where they exist.
    const std::vector<EmbeddedDateTag> everyQuickTimeDate{quickTimeCreate, {QStringLiteral("TrackCreateDate")},
                                                          mediaCreate, keysCreation,
                                                          {contentCreate.tag, Rule::wherePresent}};

    // Each row must land at the index equal to its flag: mediaCreateDate is 3, so its row comes
    // fourth. A row out of place would be returned for the wrong flag without an error.
    std::vector<EmbeddedDateField> fields;
    // The first movie tag is what tag() returns, so a row's movieTags may not be empty and their
    // order matters.
    fields.push_back({.flag = F::dateTimeOriginal,
                      .modeWord = QStringLiteral("original"),
                      .photoTags = {{QStringLiteral("DateTimeOriginal")},
                                    {QStringLiteral("XMP-photoshop:DateCreated"), Rule::wherePresent},
                                    {QStringLiteral("EXIF:OffsetTimeOriginal"), Rule::offset}},
                      .movieTags = {{QStringLiteral("DateTimeOriginal")}},
                      .readTag = QStringLiteral("DateTimeOriginal"),
                      .readGroups = names({"ExifIFD", "IFD0", "UserData", "XMP-exif"}),
                      .readAnyGroup = true,
                      .previewKey = latin1(K::dateTimeOriginal),
                      .newPreviewKey = latin1(K::newDateTimeOriginal),
                      .infoPaneLabel = QT_TRANSLATE_NOOP("App", "DateTimeOriginal")});
    fields.push_back({.flag = F::dateTimeDigitized,
                      .modeWord = QStringLiteral("digitized"),
                      .photoTags = {{QStringLiteral("EXIF:CreateDate")},
                                    {QStringLiteral("XMP-exif:DateTimeDigitized"), Rule::wherePresent},
                                    {QStringLiteral("XMP-xmp:CreateDate"), Rule::wherePresent},
                                    {QStringLiteral("EXIF:OffsetTimeDigitized"), Rule::offset}},
                      .movieTags = {{QStringLiteral("XMP-exif:DateTimeDigitized")}},
                      .previewKey = latin1(K::dateTimeDigitized),
                      .newPreviewKey = latin1(K::newDateTimeDigitized),
                      .infoPaneLabel = QT_TRANSLATE_NOOP("App", "DateTimeDigitized")});
    // Written on its own, this tag follows the default rule, always; the brute-force list above
    // takes the same tag only where it exists.
    fields.push_back({.flag = F::contentCreationDate,
                      .modeWord = QStringLiteral("contentCreation"),
                      .photoTags = {contentCreate},
                      .movieTags = {contentCreate},
                      .readTag = tagOf(contentCreate),
                      .readGroups = names({"ItemList", "UserData", "Keys"}),
                      .readAnyGroup = true,
                      .moviesOnly = true,
                      .previewKey = latin1(K::contentCreationDate),
                      .newPreviewKey = latin1(K::newContentCreationDate),
                      .infoPaneLabel = QT_TRANSLATE_NOOP("App", "ContentCreationDate")});
    fields.push_back({.flag = F::mediaCreateDate,
                      .modeWord = QStringLiteral("mediaCreate"),
                      .photoTags = {mediaCreate},
                      .movieTags = {mediaCreate},
                      .readTag = tagOf(mediaCreate),
                      .readGroups = names({"Track1", "Track2", "Track3", "Track4", "Track5"}),
                      .readAnyGroup = true,
                      .moviesOnly = true,
                      .quickTimeHeader = true,
                      .previewKey = latin1(K::mediaCreateDate),
                      .newPreviewKey = latin1(K::newMediaCreateDate),
                      .infoPaneLabel = QT_TRANSLATE_NOOP("App", "Media Create Date")});
    // readAnyGroup stays false: CreateDate is also a tag name in EXIF and XMP, as the digitized
    // row shows, and a value from those groups must not pass for the movie header's.
    fields.push_back({.flag = F::quickTimeCreateDate,
                      .modeWord = QStringLiteral("QTCreateDate"),
                      .photoTags = {quickTimeCreate},
                      .movieTags = {quickTimeCreate},
                      .readTag = tagOf(quickTimeCreate),
                      .readGroups = groupOf(quickTimeCreate),
                      .moviesOnly = true,
                      .zeroIsNoDate = true,
                      .quickTimeHeader = true,
                      .previewKey = latin1(K::quickTimeCreateDate),
                      .newPreviewKey = latin1(K::newQuickTimeCreateDate),
                      .infoPaneLabel = QT_TRANSLATE_NOOP("App", "QuickTime Create Date")});
    fields.push_back({.flag = F::quickTimeCreationDate,
                      .modeWord = QStringLiteral("QTCreationDate"),
                      .photoTags = {keysCreation},
                      .movieTags = {keysCreation},
                      .readTag = tagOf(keysCreation),
                      .readGroups = groupOf(keysCreation),
                      .readAnyGroup = true,
                      .moviesOnly = true,
                      .zeroIsNoDate = true,
                      .previewKey = latin1(K::quickTimeCreationDate),
                      .infoPaneLabel = QT_TRANSLATE_NOOP("App", "QuickTime Creation Date")});
    // Keys:CreationDate is not marked as a header date in its own row, yet this row is: a single
    // value goes to every listed tag, so it has to fit the narrowest of them, the 32-bit headers.
    fields.push_back({.flag = F::bruteForceQuickTime,
                      .modeWord = QStringLiteral("QuickTimeBruteForce"),
                      .photoTags = everyQuickTimeDate,
                      .movieTags = everyQuickTimeDate,
                      .moviesOnly = true,
                      .quickTimeHeader = true});
    return fields;
}

} // namespace

double quickTimeFirstUnixSeconds()
{
    return double(FileAttributes::macEpochUnixSeconds);
}

// A double holds this sum exactly, though it passes the signed 32-bit range: with the Mac epoch at
// -2082844800 (1904-01-01 UTC) the last second is 2212122495, in February 2040.
double quickTimeLastUnixSeconds()
{
    return quickTimeFirstUnixSeconds() + 4294967295.0;
}

bool EmbeddedDateField::fits(Date date) const
{
    if (quickTimeHeader) {
        const double seconds = date.unixSeconds();
        return seconds >= quickTimeFirstUnixSeconds() && seconds <= quickTimeLastUnixSeconds();
    }
    // The writer gets whole seconds in local time, as "YYYY:MM:DD hh:mm:ss".
    const int year = QDateTime::fromSecsSinceEpoch(qint64(date.unixSeconds()), Qt::LocalTime).date().year();
    // The year depends on the local zone: the last UTC hour of 9999 already falls in year 10000 in
    // zones an hour or more east of Greenwich and is refused. An invalid QDate reports year 0,
    // which fails as well.
    return year >= 1 && year <= 9999;
}

const std::vector<EmbeddedDateField> &embeddedDateFields()
{
    static const std::vector<EmbeddedDateField> fields = buildEmbeddedDateFields();
    return fields;
}

const EmbeddedDateField &embeddedDateField(ExifToolWriteFlag flag)
{
    // at() throws std::out_of_range for a flag without a row instead of reading past the table.
    return embeddedDateFields().at(std::size_t(flag));
}

QString embeddedDateBothModeWord()
{
    return QStringLiteral("both");
}

QString embeddedDateModeWord(const EmbeddedDateFields &fields)
{
    // The set keeps its flags sorted, so begin() below is the lowest one: dateTimeDigitized with
    // mediaCreateDate gives "digitized". The pair is tested first, since otherwise it would come
    // out as "original" and lose the second field.
    if (fields.count(ExifToolWriteFlag::dateTimeOriginal) && fields.count(ExifToolWriteFlag::dateTimeDigitized))
        return embeddedDateBothModeWord();
    return fields.empty() ? QString() : embeddedDateField(*fields.begin()).modeWord;
}

bool embeddedDateFits(ExifToolWriteFlag flag, Date date)
{
    return embeddedDateField(flag).fits(date);
}

} // namespace varnelle
