/*
 * Deletes groups of embedded date tags from a file, with one checkbox for each group. The table in
 * options() drives the whole action: one index selects the parameter key, the title and the tags,
 * and the same index reads the parallel arrays of help texts and capture names. The execute step
 * gathers the tags of the ticked groups and hands them to the ExifTool manager in a single call.
 * Parameters stored under two older keys are translated before the base class receives them.
 */
#include "actions/declarative/RemoveContentDateAction.h"

#include "actions/declarative/DeclarativeLocalizable.h"
#include "actions/declarative/ParameterWallAssembly.h"
#include "bricks/controls/Buttons.h"
#include "bricks/controls/Labels.h"
#include "bricks/framework/LayoutRecipe.h"
#include "bricks/walls/BricksFactory.h"
#include "bricks/walls/ContainerDirectives.h"
#include "core/actions/ActionParameterStore.h"
#include "core/actions/ErrorMessageHelper.h"
#include "core/preview/PreviewData.h"
#include "metadata/attributes/CustomFileManager.h"
#include "metadata/dates/EmbeddedDateField.h"
#include "metadata/filetypes/FileExtensionHelper.h"
#include "metadata/writers/ExifToolManager.h"
#include "shell/help/HelpManager.h"

namespace varnelle {

namespace B = BuildDirectivesNamespace;
using namespace LayoutRecipeNamespace;

namespace {

// These two keys occur only in older stored parameters. No entry of the options() table uses them,
// and setParameterList() replaces them when either flag is set.
constexpr const char *legacyMediaCreateDate = "mediaCreateDate";
constexpr const char *legacyQuickTimeCreateDate = "quickTimeCreateDate";

bool shootingDateWritable(const QString &path)
{
    return FileExtensionHelper::shared().isExifTimestampWritingCompatibleFormat(path);
}

// A legacy flag counts only as a number whose truth value is true.
bool shootingDateLegacyFlag(const QVariantMap &parameters, const char *key)
{
    const QVariant value = parameters.value(QString::fromLatin1(key));
    // A missing key yields an invalid QVariant, which lands in the default branch and counts as
    // false. So does a string such as "1" or "true", while the numbers 1 and -1 both count as
    // true.
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return value.toDouble() != 0;
    default:
        return false;
    }
}

// The order must match options(), since both are read with the same index. Too few texts would
// still compile and leave null pointers at the end of the array.
const char *const shootingDateHelpTexts[RemoveContentDateAction::optionCount] = {
    "The date a photo was taken (e.g. DateTimeOriginal), as recorded by the camera. The most commonly used ‘date "
    "taken’ field.",
    "The date a digital version of the photo was created, e.g. DateTimeDigitized. On digital cameras this usually "
    "equals the shooting date; on scans it is the scanner date.",
    "IPTC timestamps used by news organisations, stock photography, and photo cataloguing applications.",
    "File-level creation and modification dates written by editing software. These reflect when the file was last "
    "saved, not when the photo was taken.",
    "The date shown for videos in Apple Photos and Finder’s Get Info window.",
    "All other internal QuickTime timestamps (create, modify, track, and media dates) found inside .mov, .mp4 and "
    "similar video files.",
};

// Capture names by option index, parallel to the table. The view builder registers the views under
// these names and the layout looks them up again.
const char *const shootingDateCheckboxes[RemoveContentDateAction::optionCount] = {
    "cbDateTimeOriginal", "cbDateTimeDigitized", "cbIptc", "cbFileEditDates", "cbContentCreation", "cbVideoTimestamps"};
const char *const shootingDateHelpCaptures[RemoveContentDateAction::optionCount] = {
    "helpDateTimeOriginal", "helpDateTimeDigitized", "helpIptc", "helpFileEditDates", "helpContent", "helpVideo"};

} // namespace

const std::array<RemoveContentDateAction::Option, RemoveContentDateAction::optionCount> &RemoveContentDateAction::options()
{
    // Built once, on the first call, and shared by all instances. The order of the entries
    // matters: the parallel arrays above follow it, and the view places its divider between
    // entries 3 and 4. The keys "fileEditDates" and "videoTimestamps" are also spelled out in
    // setParameterList(), so renaming one here means renaming it there.
    static const std::array<Option, optionCount> table{{
        {"dateTimeOriginal",
         "Remove Shooting Date",
         {"EXIF:DateTimeOriginal", "EXIF:OffsetTimeOriginal", "EXIF:SubSecTimeOriginal", "XMP:DateTimeOriginal",
          "XMP-photoshop:DateCreated"}},
        {"dateTimeDigitized",
         "Remove Digitization Date",
         {"EXIF:CreateDate", "EXIF:OffsetTimeDigitized", "EXIF:SubSecTimeDigitized", "XMP:DateTimeDigitized",
          "XMP:CreateDate"}},
        {"iptc",
         "Remove IPTC Creation Date",
         {"IPTC:DateCreated", "IPTC:TimeCreated", "IPTC:DigitalCreationDate", "IPTC:DigitalCreationTime"}},
        {"fileEditDates", "Remove File Edit Dates", {"EXIF:ModifyDate", "EXIF:OffsetTime", "XMP:ModifyDate"}},
        {"contentCreationDate", "Remove Content Creation Date", {"QuickTime:ContentCreateDate", "ContentCreateDate"}},
        {"videoTimestamps",
         "Remove QuickTime Video Dates",
         {embeddedDateField(ExifToolWriteFlag::quickTimeCreateDate).tag(), "QuickTime:CreationDate",
          "QuickTime:ModifyDate", "QuickTime:MediaCreateDate", "QuickTime:MediaModifyDate", "QuickTime:TrackCreateDate",
          "QuickTime:TrackModifyDate"}},
    }};
    return table;
}

QString RemoveContentDateAction::tooltipForTags(const QStringList &tags)
{
    // For the tags IPTC:DateCreated and IPTC:TimeCreated the untranslated text becomes "Removes:
    // IPTC:DateCreated, IPTC:TimeCreated".
    return localizable("Removes: %@", "RemoveContentDate: checkbox tooltip, lists tags")
        .replace(QStringLiteral("%@"), tags.join(QStringLiteral(", ")));
}

RemoveContentDateAction::RemoveContentDateAction() : ExifToolWritingAction(Writes::embeddedTimestamps)
{
    // Touches each option once so that all parameters are set up under their keys before a stored
    // list is applied or the view is built.
    for (int i = 0; i < optionCount; ++i)
        option(i);
}

QString RemoveContentDateAction::actionName() const
{
    return QStringLiteral("remove shooting date");
}

std::shared_ptr<ClosureBackedVariable<bool>> RemoveContentDateAction::option(int index)
{
    // The index is not checked and must lie between 0 and optionCount - 1, because it goes
    // straight into two arrays. Each option is on by default.
    return booleanParameter(m_options[index], options()[index].key, true);
}

QStringList RemoveContentDateAction::chosenTags()
{
    QStringList tags;
    // Going by index keeps the tags in table order. With no option ticked the list stays empty,
    // which both callers treat as nothing to do.
    for (int i = 0; i < optionCount; ++i)
        if (option(i)->value())
            tags += options()[i].tags;
    return tags;
}

void RemoveContentDateAction::setParameterList(const QVariantMap &stored)
{
    // The stored map is const, so the translation works on a copy.
    QVariantMap migrated = stored;
    const bool media = shootingDateLegacyFlag(stored, legacyMediaCreateDate);
    const bool quickTime = shootingDateLegacyFlag(stored, legacyQuickTimeCreateDate);
    // When neither old flag is true, the map goes on to the base class unchanged, old keys
    // included. With mediaCreateDate = 1 and quickTimeCreateDate = 0, both old keys go and only
    // videoTimestamps is switched on; with quickTimeCreateDate = 1, fileEditDates is switched on
    // as well.
    if (media || quickTime) {
        migrated.remove(QString::fromLatin1(legacyMediaCreateDate));
        migrated.remove(QString::fromLatin1(legacyQuickTimeCreateDate));
        // insert() overwrites, so a true old flag wins over a value already stored under the new
        // key.
        migrated.insert(QStringLiteral("videoTimestamps"), true);
        if (quickTime)
            migrated.insert(QStringLiteral("fileEditDates"), true);
    }
    ParameterStoreAction::setParameterList(migrated);
}

QString RemoveContentDateAction::prepareWithInputContext(const QVariantMap &input)
{
    // With no option chosen nothing would change: the file is ignored rather than counted as done.
    const bool anyChosen = !chosenTags().isEmpty();
    // The choice is evaluated once and captured by value, so the predicate itself depends only on
    // the path and that flag.
    return proceedWhen(input, [anyChosen](const QString &path) { return anyChosen && shootingDateWritable(path); });
}

void RemoveContentDateAction::executeWithInputContext(const QVariantMap &input, QVariantMap &output)
{
    const std::optional<QString> path = textInputPath(input);
    // The format is checked again here, and a file that fails the check is left alone without an
    // error.
    if (!path || !shootingDateWritable(*path))
        return;
    const QStringList tags = chosenTags();
    // The empty test comes first, so the writer is not started without tags. All chosen groups go
    // into one deleteTags() call, and a failure is reported once for the file rather than per tag.
    if (!tags.isEmpty() && !ExifToolManager::sharedInstance().deleteTags(tags, *path))
        ErrorMessageHelper::shared().addExifDateCouldNotBeChangedError(*path, output);
}

void RemoveContentDateAction::addPreviewDataFor(const QString &path, QVariantMap &row)
{
    BaseAction::addPreviewDataFor(path, row);
    if (shootingDateWritable(path)) {
        const Date date = CustomFileManager::instance().fileCompositeContentCreationDate(path);
        // A distant past date stands for no date found. The row then gets no date entry at all,
        // whereas an unsupported file below gets an explicit "not applicable" entry.
        if (!date.isDistantPast())
            row.insert(QStringLiteral("compositeContentCreationDate"), date.toQDateTime());
        row.insert(QStringLiteral("supported"), QStringLiteral("yes"));
    } else {
        PreviewData::utilityAddNotApplicable(QStringLiteral("compositeContentCreationDate"), row);
        row.insert(QStringLiteral("supported"), QStringLiteral("no"));
    }
}

QWidget *RemoveContentDateAction::buildParameterView()
{
    const QFont helpFont = SingleLineLabel::smallFont();
    // Builds the checkbox and help text of one option as a pair. The tooltip and the font are
    // captured by value, so the style functions do not depend on the locals of this call.
    auto optionViews = [&](int i) {
        const Option &o = options()[i];
        return BuildDirectiveBuilder::buildBlock(
            B::Checkbox(localizable(o.title, "RemoveContentDate: checkbox"), option(i))
                .style([tip = tooltipForTags(o.tags)](CheckBoxBrick *box) { box->setToolTip(tip); })
                .capture(V[shootingDateCheckboxes[i]]),
            B::MultilineText(localizable(shootingDateHelpTexts[i], "RemoveContentDate: help text"))
                .style([helpFont](QLabel *label) { wrapsToItsWidth(label)->setFont(helpFont); })
                .capture(V[shootingDateHelpCaptures[i]]));
    };
    // The divider sits between option 3 and option 4, which separates the two groups of QuickTime
    // dates from the rest. The layout below repeats this split with its test for i == 4.
    const BuildDirectiveList directives = makeBuildDirectives([&] {
        return BuildDirectiveBuilder::buildBlock(B::Wall([&] {
                                                      return BuildDirectiveBuilder::buildBlock(
                                                          optionViews(0), optionViews(1), optionViews(2),
                                                          optionViews(3), B::HorizontalDivider().capture(V["separator"]),
                                                          optionViews(4), optionViews(5));
                                                  }).capture(V["container"]));
    });
    auto layout = [this] {
        LayoutDirectiveList inner;
        // One constraint expression can expand to several directives, so its parts are moved one
        // by one into the flat list.
        auto add = [&inner](const LayoutDirectiveConvertible &d) {
            for (LayoutDirectivePtr &p : d.asLayoutDirective())
                inner.push_back(std::move(p));
        };
        for (int i = 0; i < optionCount; ++i) {
            const auto box = V[shootingDateCheckboxes[i]];
            const auto help = V[shootingDateHelpCaptures[i]];
            // The first checkbox is tied to the top and the fifth to the divider; the others
            // follow the help text before them. For i = 5 that is helpContent, with a gap of 12.
            if (i == 0)
                add(box.top(20));
            else if (i == 4)
                add(box.below(V["separator"], 8));
            else
                add(box.below(V[shootingDateHelpCaptures[i - 1]], 12));
            add(box.left(91));
            add(help.below(box, 4));
            add(help.left(89));
            add(help.right(-8));
        }
        // Closes the gap in the chain between options 3 and 4: help text 3, then 8, the divider,
        // then 8, and checkbox 4.
        add(V["separator"].below(V[shootingDateHelpCaptures[3]], 8));
        add(V["separator"].left(91));
        add(V["separator"].right(-8));
        // The list is local to this function, so the inner function takes its own copy instead of
        // a reference.
        return LayoutDirectiveBuilder::buildBlock(Block(V["container"], [inner] { return inner; }));
    };
    Wall *wall = buildParameterWall(directives, layout, m_paramAssembly);
    using D = SmartLayoutDirectionsType;
    // The help button is added once the wall exists and brings its own constraints, so it takes no
    // part in the captured names or the chain above.
    wall->factory().helpButton([] { HelpManager::shared().open(HelpTopic::removeContentDateAction); },
                               [](LayoutConstraintMaker &maker) { maker.container().pin(D::right, -12).pin(D::bottom, -12); });
    return wall;
}

} // namespace varnelle
