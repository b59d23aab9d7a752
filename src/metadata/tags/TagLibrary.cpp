/*
 * Answers questions about image metadata tags from fixed tables: which tags are known, what each
 * is called for display, what sample text goes with it and whether it tells a location. The
 * constructor fills an ordered tag list and two lookup tables, all keyed by the exact,
 * case-sensitive tag name, and the lookups below only read them. displayName() and tagName() are
 * the two directions through one table, and both hand back their argument when it has no row. The
 * location test uses a set of its own and none of the instance's tables.
 */
#include "metadata/tags/TagLibrary.h"

#include <algorithm>
#include <optional>

namespace varnelle {

namespace {

// Examples of a person, an address and so on are invented and use reserved example domains.
const QString examplePerson = QStringLiteral("Alex Example");
// Both constants are built during static initialisation and the TagLibrary constructor copies them
// into the placeholder table. The first sharedInstance() call must therefore come after that, not
// from the initialiser of a global in another source file, where the order of construction is not
// fixed.
const QString exampleEmail = QStringLiteral("alex@example.com");

} // namespace

// Builds the library on the first call; C++ runs the initialiser of a local static once, even when
// several threads arrive together. The object is held by pointer and never deleted, so a reference
// to it stays usable while other statics are destroyed at program exit.
TagLibrary &TagLibrary::sharedInstance()
{
    static TagLibrary *instance = new TagLibrary;
    return *instance;
}

TagLibrary::TagLibrary()
{
    // The sort below fixes the final order, so a new name may be added at any position. Capitals
    // come before small letters in that order: "ISO" precedes "ImageDescription" because S (0x53)
    // is less than m (0x6D). Nothing checks this list against the two tables: a name added here
    // alone is displayed as it stands and has no placeholder.
    m_tagList = {
        QStringLiteral("ApertureValue"), QStringLiteral("Artist"), QStringLiteral("By-line"),
        QStringLiteral("By-lineTitle"), QStringLiteral("Caption-Abstract"), QStringLiteral("City"),
        QStringLiteral("Contact"), QStringLiteral("Copyright"), QStringLiteral("CopyrightNotice"),
        QStringLiteral("Country"), QStringLiteral("Country-PrimaryLocationCode"),
        QStringLiteral("Country-PrimaryLocationName"), QStringLiteral("Creator"), QStringLiteral("CreatorAddress"),
        QStringLiteral("CreatorCountry"), QStringLiteral("CreatorPostalCode"), QStringLiteral("CreatorRegion"),
        QStringLiteral("CreatorWorkEmail"), QStringLiteral("CreatorWorkTelephone"), QStringLiteral("CreditLine"),
        QStringLiteral("ExposureTime"), QStringLiteral("FNumber"), QStringLiteral("FocalLength"),
        QStringLiteral("GPSCoordinates"), QStringLiteral("GPSLatitude"), QStringLiteral("GPSLatitudeRef"),
        QStringLiteral("GPSLongitude"), QStringLiteral("GPSLongitudeRef"), QStringLiteral("Headline"),
        QStringLiteral("ISO"), QStringLiteral("ImageDescription"), QStringLiteral("ImageUniqueID"),
        QStringLiteral("Keywords"), QStringLiteral("LensMake"), QStringLiteral("LensModel"),
        QStringLiteral("LensSerialNumber"), QStringLiteral("Make"), QStringLiteral("MakerNote"),
        QStringLiteral("Model"), QStringLiteral("ObjectName"), QStringLiteral("OffsetTimeDigitized"),
        QStringLiteral("OffsetTimeOriginal"), QStringLiteral("OwnerName"), QStringLiteral("Province-State"),
        QStringLiteral("RelatedSoundFile"), QStringLiteral("SerialNumber"), QStringLiteral("ShutterSpeedValue"),
        QStringLiteral("Software"), QStringLiteral("State"), QStringLiteral("Sub-location"),
        QStringLiteral("TimeZoneOffset"), QStringLiteral("UserComment"), QStringLiteral("Writer-Editor"),
    };
    // Character-code order (QString's operator< compares UTF-16 code units).
    std::sort(m_tagList.begin(), m_tagList.end());

    // Holds rows for tags whose display name differs from the tag name, plus "Country" and "City",
    // which map to themselves just as the fallback would. Keep the display texts on the right
    // distinct, since tagName() searches them backwards and can return only one key for a text.
    // "ExifVersion" has a row here though it is not in the tag list.
    m_displayNameForTagName = {
        {QStringLiteral("ExifVersion"), QStringLiteral("EXIF Version")},
        {QStringLiteral("By-line"), QStringLiteral("IPTC By-line (Creator)")},
        {QStringLiteral("By-lineTitle"), QStringLiteral("IPTC By-line Title (Creator's Job)")},
        {QStringLiteral("Caption-Abstract"), QStringLiteral("IPTC Description")},
        {QStringLiteral("Country-PrimaryLocationCode"), QStringLiteral("IPTC Country Code")},
        {QStringLiteral("Country-PrimaryLocationName"), QStringLiteral("IPTC Country Name")},
        {QStringLiteral("CopyrightNotice"), QStringLiteral("IPTC Copyright Notice")},
        {QStringLiteral("Headline"), QStringLiteral("IPTC Headline")},
        {QStringLiteral("Writer-Editor"), QStringLiteral("IPTC Description Writer")},
        {QStringLiteral("ObjectName"), QStringLiteral("IPTC Title")},
        {QStringLiteral("Country"), QStringLiteral("Country")},
        {QStringLiteral("Province-State"), QStringLiteral("State / Province")},
        {QStringLiteral("City"), QStringLiteral("City")},
        {QStringLiteral("Creator"), QStringLiteral("IPTC Creator")},
        {QStringLiteral("CreatorAddress"), QStringLiteral("IPTC Creator Address")},
        {QStringLiteral("CreatorCountry"), QStringLiteral("IPTC Creator Country")},
        {QStringLiteral("CreatorPostalCode"), QStringLiteral("IPTC Creator Postal Code")},
        {QStringLiteral("CreatorRegion"), QStringLiteral("IPTC Creator State/Province")},
        {QStringLiteral("CreatorWorkEmail"), QStringLiteral("IPTC Creator Work Email")},
        {QStringLiteral("CreatorWorkTelephone"), QStringLiteral("IPTC Creator Work Telephone")},
        {QStringLiteral("CreditLine"), QStringLiteral("IPTC Credit Line")},
        {QStringLiteral("Contact"), QStringLiteral("IPTC Contact")},
        {QStringLiteral("Sub-location"), QStringLiteral("IPTC Sub-Location")},
        {QStringLiteral("TimeZoneOffset"), QStringLiteral("Timezone Offset")},
        {QStringLiteral("OffsetTimeOriginal"), QStringLiteral("DT Original Timezone Offset")},
        {QStringLiteral("OffsetTimeDigitized"), QStringLiteral("DT Digitized Timezone Offset")},
    };

    // Sample values by tag name. Each name in the tag list has a row; "GPS" has one too without
    // being in that list.
    m_placeholderForTagName = {
        {QStringLiteral("ApertureValue"), QStringLiteral("8.0")},
        {QStringLiteral("Artist"), examplePerson},
        {QStringLiteral("By-line"), examplePerson + QStringLiteral("  (aka IPTC By-Line)")},
        {QStringLiteral("By-lineTitle"), QStringLiteral("President (aka IPTC By-LineTitle / Creator's Job Title)")},
        {QStringLiteral("Caption-Abstract"), QStringLiteral("Description (aka IPTC Caption-Abstract)")},
        {QStringLiteral("City"), QStringLiteral("Cupertino")},
        {QStringLiteral("Contact"), exampleEmail + QStringLiteral(" (free form)")},
        {QStringLiteral("Copyright"), QStringLiteral("Copyright ") + examplePerson + QStringLiteral(" 2021. All Rights Reserved.")},
        {QStringLiteral("CopyrightNotice"), QStringLiteral("©2008 ") + examplePerson},
        {QStringLiteral("Country"), QStringLiteral("Sweden")},
        {QStringLiteral("Country-PrimaryLocationCode"), QStringLiteral("2-3 letter ISO 3166 Country Code (Country-Primary Location Code)")},
        {QStringLiteral("Country-PrimaryLocationName"), QStringLiteral("Sweden (Country-PrimaryLocationName)")},
        {QStringLiteral("Creator"), examplePerson},
        {QStringLiteral("CreatorAddress"), QStringLiteral("12, Example Street")},
        {QStringLiteral("CreatorCountry"), QStringLiteral("United Kingdom")},
        {QStringLiteral("CreatorPostalCode"), QStringLiteral("AB1 2CD")},
        {QStringLiteral("CreatorRegion"), QStringLiteral("Exampleshire")},
        {QStringLiteral("CreatorWorkEmail"), exampleEmail},
        {QStringLiteral("CreatorWorkTelephone"), QStringLiteral("+0000 000 000 000")},
        {QStringLiteral("CreditLine"), QStringLiteral("(c) 1972. ") + examplePerson + QStringLiteral(".")},
        {QStringLiteral("ExposureTime"), QStringLiteral("1/512")},
        {QStringLiteral("FNumber"), QStringLiteral("8")},
        {QStringLiteral("FocalLength"), QStringLiteral("35.0 mm")},
        {QStringLiteral("GPS"), QStringLiteral("East")},
        {QStringLiteral("GPSCoordinates"), QStringLiteral("42 deg 29' 11.88\" N, 10 deg 4' 49.89\" W")},
        {QStringLiteral("GPSLatitude"), QStringLiteral("46 deg 49' 14.56\"")},
        {QStringLiteral("GPSLatitudeRef"), QStringLiteral("North")},
        {QStringLiteral("GPSLongitude"), QStringLiteral("6 deg 21' 38.21\"")},
        {QStringLiteral("GPSLongitudeRef"), QStringLiteral("East")},
        {QStringLiteral("Headline"), QStringLiteral("Headline")},
        {QStringLiteral("ISO"), QStringLiteral("400")},
        {QStringLiteral("ImageDescription"), QStringLiteral("Moonless Night at Yellowstone National Park")},
        {QStringLiteral("ImageUniqueID"), QStringLiteral("e7c6a80f56dbaa4795243eaf8310bf0d")},
        {QStringLiteral("Keywords"), QStringLiteral("first keyword, second keyword")},
        {QStringLiteral("LensMake"), QStringLiteral("Sony")},
        {QStringLiteral("LensModel"), QStringLiteral("XF80mm Macro")},
        {QStringLiteral("LensSerialNumber"), QStringLiteral("0000133cf3")},
        {QStringLiteral("Make"), QStringLiteral("Apple")},
        {QStringLiteral("MakerNote"), QString()},
        {QStringLiteral("Model"), QStringLiteral("iPhone X")},
        {QStringLiteral("ObjectName"), QStringLiteral("Sunrise at Beach (aka IPTC ObjectName)")},
        {QStringLiteral("OffsetTimeDigitized"), QStringLiteral("-07:00")},
        {QStringLiteral("OffsetTimeOriginal"), QStringLiteral("-07:00")},
        {QStringLiteral("OwnerName"), examplePerson},
        {QStringLiteral("Province-State"), QStringLiteral("Texas")},
        {QStringLiteral("RelatedSoundFile"), QStringLiteral("2801.wav")},
        {QStringLiteral("SerialNumber"), QStringLiteral("72M509009")},
        {QStringLiteral("ShutterSpeedValue"), QStringLiteral("1/76")},
        {QStringLiteral("Software"), QStringLiteral("Varnelle")},
        {QStringLiteral("State"), QStringLiteral("Lazio")},
        {QStringLiteral("Sub-location"), QStringLiteral("Parliament Square")},
        {QStringLiteral("TimeZoneOffset"), QStringLiteral("+01:00")},
        {QStringLiteral("UserComment"), QStringLiteral("What a comment!")},
        {QStringLiteral("Writer-Editor"), examplePerson},
    };
}

// Returns a reference to one shared set, made on the first call and destroyed at program exit,
// unlike the instance above.
const QSet<QString> &TagLibrary::locationTagNames()
{
    // The names are written out rather than matched by a "GPS" prefix, so a further location tag
    // counts as one only once it is added here as well as to the tag list. "GPS" itself, which has
    // a placeholder, is not a member.
    static const QSet<QString> names = {
        QStringLiteral("GPSCoordinates"), QStringLiteral("GPSLatitude"), QStringLiteral("GPSLatitudeRef"),
        QStringLiteral("GPSLongitude"),   QStringLiteral("GPSLongitudeRef"),
    };
    return names;
}

// Exact match on the tag name. None of the five location tags has a display name row, so their
// displayName() text gives the same answer.
bool TagLibrary::isLocationTag(const QString &tagName)
{
    return locationTagNames().contains(tagName);
}

// The reverse of displayName(): "IPTC Title" gives "ObjectName".
QString TagLibrary::tagName(const QString &displayName) const
{
    // The table is keyed by tag name, so finding a display text means walking its rows. The texts
    // are all different, so the first match is the only one; with a repeated text the result would
    // depend on the iteration order.
    for (auto it = m_displayNameForTagName.constBegin(); it != m_displayNameForTagName.constEnd(); ++it)
        if (it.value() == displayName)
            return it.key();
    // No row has this text, so it is taken to be a tag name already: "ISO" and "ObjectName" both
    // come back unchanged. Unknown text comes back the same way, so the result is no proof that
    // the tag exists.
    return displayName;
}

// The second argument of value() is the fallback: "ObjectName" gives "IPTC Title", while "ISO",
// which has no row, gives "ISO". For each name in the tag list, tagName() turns the result back
// into that name.
QString TagLibrary::displayName(const QString &tagName) const
{
    return m_displayNameForTagName.value(tagName, tagName);
}

// Expects a tag name, not a display name: "ObjectName" finds a row, "IPTC Title" does not. A
// caller holding a display name must pass it through tagName() first.
std::optional<QString> TagLibrary::placeholder(const QString &tagName) const
{
    // One lookup by iterator both tells whether the row exists and gives its text. A plain value()
    // call would return an empty string for a missing row, which could not be told from a row
    // whose text is empty.
    const auto it = m_placeholderForTagName.constFind(tagName);
    if (it == m_placeholderForTagName.constEnd())
        return std::nullopt;
    return it.value();
}

} // namespace varnelle
