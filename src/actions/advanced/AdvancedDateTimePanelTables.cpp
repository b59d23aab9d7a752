/*
 * Supplies the menu rows and month names as lists that are each built once, on first use, in a
 * function-local static and then shared by const reference. Rows keep the order in which they are
 * written, and a default-constructed row is a separator in each of the menu lists. Month-name rows
 * carry only a language and a cut length; their text is put together from the name lists when
 * monthList is called.
 */
#include "actions/advanced/AdvancedDateTimePanelTables.h"

namespace varnelle {

namespace {
using SourceEntry = SourcePopupMenuEntry;

// The timestamp kind passed here is only a filler. The entry's kind is item, so the mode alone
// tells which source is meant.
SourceEntry sourceItem(const char *title, SourceModeType mode)
{
    return SourceEntry{SourceEntry::Kind::item, title, mode, TimestampKind::creationDate};
}
// Every row built here carries the same mode, specificDate, which is also the mode of the
// "Specific date" item. A reader therefore has to look at kind first and then at timestampKind;
// going by sourceMode alone would confuse the two.
SourceEntry sourceExisting(const char *title, TimestampKind kind)
{
    return SourceEntry{SourceEntry::Kind::existingTimestamp, title, SourceModeType::specificDate, kind};
}
// Relies on the member defaults of the struct: kind is separator and the title is null, so a
// reader must test kind before using the title.
SourceEntry sourceSeparator()
{
    return SourceEntry{};
}
} // namespace

const std::vector<SourcePopupMenuEntry> &sourcePopupMenuEntries()
{
    using K = TimestampKind;
    // Separators are placed by hand. None stands first or last and no two are adjacent, which has
    // to be kept when rows are added or removed.
    static const std::vector<SourceEntry> entries{
        sourceItem("Specific date", SourceModeType::specificDate),
        sourceSeparator(),
        sourceExisting("Existing file creation date", K::creationDate),
        sourceExisting("Existing file modification date", K::modificationDate),
        sourceSeparator(),
        sourceExisting("Existing DateTimeOriginal date", K::dateTimeOriginal),
        sourceExisting("Existing DateTimeDigitized date", K::dateTimeDigitized),
        sourceSeparator(),
        sourceExisting("Existing Content Creation date", K::contentCreationDate),
        sourceExisting("Existing Media Create date", K::mediaCreateDate),
        sourceExisting("Existing QuickTime Create date", K::quickTimeCreateDate),
        sourceExisting("Existing QuickTime Modify Date/ EXIF DateTime", K::quickTimeModifyDate),
        sourceExisting("Existing QuickTime Creation Date", K::quickTimeCreationDate),
        sourceSeparator(),
        sourceExisting("Existing Composite Content Creation date", K::compositeContentCreationDate),
        sourceSeparator(),
        sourceExisting("Existing Spotlight content creation date", K::spotlightContentCreation),
        sourceExisting("Existing Spotlight content modification date", K::spotlightContentModification),
        sourceExisting("Existing Spotlight added date", K::spotlightAdded),
        sourceExisting("Existing Spotlight download date", K::spotlightDownload),
        sourceSeparator(),
        sourceExisting("Enclosing Folder Creation Date", K::enclosingFolderCreationDate),
        sourceExisting("Enclosing Folder Modification Date", K::enclosingFolderModificationDate),
        sourceSeparator(),
        sourceItem("Current Date and Time", SourceModeType::currentDateAndCurrentTime),
        sourceSeparator(),
        sourceItem("Date embedded in the file or folder name", SourceModeType::embeddedInFileName),
        sourceSeparator(),
        sourceItem("Date taken from a file of the same name in a different hierarchy",
             SourceModeType::dateTakenFromDifferentHierarchy),
    };
    return entries;
}

const std::vector<PatternPreset> &patternPresets()
{
    // The lambda runs once, when the static is initialised. Nine groups of three patterns with a
    // separator between neighbours give 27 + 8 = 35 rows.
    static const std::vector<PatternPreset> presets = [] {
        // Three spellings (spaces, dashes, underscores) of each order, groups apart.
        struct Group {
            EmbeddedDatePatternMode mode;
            // The rows copy these pointers, not the characters. That works because string literals
            // live as long as the program; a pattern assembled at run time would leave the rows
            // dangling.
            const char *patterns[3];
        };
        using M = EmbeddedDatePatternMode;
        static const Group groups[] = {
            {M::dateOnly, {"DD MM YYYY", "DD-MM-YYYY", "DD_MM_YYYY"}},
            {M::dateOnly, {"MM DD YYYY", "MM-DD-YYYY", "MM_DD_YYYY"}},
            {M::dateOnly, {"YYYY MM DD", "YYYY-MM-DD", "YYYY_MM_DD"}},
            {M::dateAndTime, {"DD MM YYYY hh mm", "DD-MM-YYYY hh-mm", "DD_MM_YYYY hh_mm"}},
            {M::dateAndTime, {"MM DD YYYY hh mm", "MM-DD-YYYY hh-mm", "MM_DD_YYYY hh_mm"}},
            {M::dateAndTime, {"YYYY MM DD hh mm", "YYYY-MM-DD hh-mm", "YYYY_MM_DD hh_mm"}},
            {M::dateAndTime, {"DD MM YYYY hh mm ss", "DD-MM-YYYY hh-mm-ss", "DD_MM_YYYY hh_mm_ss"}},
            {M::dateAndTime, {"MM DD YYYY hh mm ss", "MM-DD-YYYY hh-mm-ss", "MM_DD_YYYY hh_mm_ss"}},
            {M::dateAndTime, {"YYYY MM DD hh mm ss", "YYYY-MM-DD hh-mm-ss", "YYYY_MM_DD hh_mm_ss"}},
        };
        std::vector<PatternPreset> rows;
        for (const Group &group : groups) {
            // The separator goes in front of a group, not behind it. On the first pass rows is
            // still empty, so the list has no leading separator, and none follows the last group.
            if (!rows.empty())
                rows.push_back(PatternPreset{});
            for (const char *pattern : group.patterns)
                rows.push_back(PatternPreset{group.mode, pattern});
        }
        return rows;
    }();
    return presets;
}

// Index 0 is January in each list, in calendar order. The first call builds all three lists,
// whichever language it asks for, and the returned reference stays valid afterwards.
const QStringList &monthNames(MonthNameLanguage language)
{
    static const QStringList english{QStringLiteral("January"), QStringLiteral("February"), QStringLiteral("March"),
                                     QStringLiteral("April"),   QStringLiteral("May"),      QStringLiteral("June"),
                                     QStringLiteral("July"),    QStringLiteral("August"),   QStringLiteral("September"),
                                     QStringLiteral("October"), QStringLiteral("November"), QStringLiteral("December")};
    // Precomposed accented letters, as names typed on any keyboard arrive.
    static const QStringList french{
        QStringLiteral("janvier"), QStringLiteral("f\u00e9vrier"),  QStringLiteral("mars"),     QStringLiteral("avril"),
        QStringLiteral("mai"),     QStringLiteral("juin"),          QStringLiteral("juillet"),  QStringLiteral("ao\u00fbt"),
        QStringLiteral("septembre"), QStringLiteral("octobre"),     QStringLiteral("novembre"), QStringLiteral("d\u00e9cembre")};
    static const QStringList german{QStringLiteral("Januar"),  QStringLiteral("Februar"),   QStringLiteral("M\u00e4rz"),
                                    QStringLiteral("April"),   QStringLiteral("Mai"),       QStringLiteral("Juni"),
                                    QStringLiteral("Juli"),    QStringLiteral("August"),    QStringLiteral("September"),
                                    QStringLiteral("Oktober"), QStringLiteral("November"),  QStringLiteral("Dezember")};
    switch (language) {
    case MonthNameLanguage::french: return french;
    case MonthNameLanguage::german: return german;
    // English leaves the switch and shares the final return, which thus also answers a value
    // outside the enumeration. With no default label, a compiler can warn when a new language has
    // no case.
    case MonthNameLanguage::english: break;
    }
    return english;
}

QString monthNameString(const QStringList &list, int length)
{
    QStringList cut;
    cut.reserve(list.size());
    for (const QString &name : list)
        cut << name.left(length);
    return cut.join(QStringLiteral(", "));
}

// Presence of letters decides, not its value, so a stored 0 would still count as a cut. A
// separator row has the default language and no letters and would yield the full English names, so
// callers should test isSeparator first. The separator here is a comma and a space, while the
// default list in the settings uses a bare comma; the two texts are not equal.
QString MonthNamePreset::monthList() const
{
    const QStringList &names = monthNames(language);
    return letters ? monthNameString(names, *letters) : names.join(QStringLiteral(", "));
}

const std::vector<MonthNamePreset> &monthNamePresets()
{
    using L = MonthNameLanguage;
    // The longest name in each language has nine letters, and it is the only one a cut to 8
    // changes: "September" becomes "Septembe". The French rows end at 4 because "juin" and
    // "juillet" would both become "jui" at 3, while at 4 they are "juin" and "juil". The English
    // and German names are still distinct at 3.
    static const std::vector<MonthNamePreset> presets{
        {"Add full English month names", L::english, std::nullopt},
        {"Add full French month names", L::french, std::nullopt},
        {"Add full German month names", L::german, std::nullopt},
        {},
        {"Add 8 letter English month names", L::english, 8},
        {"Add 7 letter English month names", L::english, 7},
        {"Add 6 letter English month names", L::english, 6},
        {"Add 5 letter English month names", L::english, 5},
        {"Add 4 letter English month names", L::english, 4},
        {"Add 3 letter English month names", L::english, 3},
        {},
        {"Add 8 letter French month names", L::french, 8},
        {"Add 7 letter French month names", L::french, 7},
        {"Add 6 letter French month names", L::french, 6},
        {"Add 5 letter French month names", L::french, 5},
        {"Add 4 letter French month names", L::french, 4},
        {},
        {"Add 8 letter German month names", L::german, 8},
        {"Add 7 letter German month names", L::german, 7},
        {"Add 6 letter German month names", L::german, 6},
        {"Add 5 letter German month names", L::german, 5},
        {"Add 4 letter German month names", L::german, 4},
        {"Add 3 letter German month names", L::german, 3},
    };
    return presets;
}

const std::vector<LiftMenuEntry> &liftFromFileMenuEntries()
{
    using M = TimestampLiftingMode;
    // An empty row has neither title nor mode, so code walking the list has to check the mode
    // before reading either.
    static const std::vector<LiftMenuEntry> entries{
        {"Lift file creation date", M::creationDate},
        {"Lift file modification date", M::modificationDate},
        {},
        {"Lift composite content creation date", M::compositeContentCreationDate},
        {},
        {"Lift DateTimeOriginal timestamp", M::dateTimeOriginal},
        {"Lift DateTimeDigitized timestamp", M::dateTimeDigitized},
        {},
        {"Lift content creation date", M::contentCreationDate},
        {"Lift Media Create date", M::mediaCreateDate},
        {"Lift QuickTime Create date", M::quickTimeCreateDate},
        {"Lift QuickTime Creation date", M::quickTimeCreationDate},
    };
    return entries;
}

const std::vector<LiftMenuEntry> &liftFromOtherTreeMenuEntries()
{
    using M = TimestampLiftingMode;
    // The order differs from the list above: Media Create comes before content creation here, and
    // the composite date is last. From the fourth row on, the same position never means the same
    // entry in both menus, so a choice must be carried by its mode and not by its index.
    static const std::vector<LiftMenuEntry> entries{
        {"Use file creation date", M::creationDate},
        {"Use file modification date", M::modificationDate},
        {},
        {"Use DateTimeOriginal", M::dateTimeOriginal},
        {"Use DateTimeDigitized", M::dateTimeDigitized},
        {},
        {"Use Media Create date", M::mediaCreateDate},
        {"Use content creation date", M::contentCreationDate},
        {},
        {"Use composite content creation date", M::compositeContentCreationDate},
    };
    return entries;
}

} // namespace varnelle
