/*
 * Rewrites the embedded dates of photos and movies so that each keeps its moment but is expressed
 * in one chosen time zone, with the offset recorded. Field tables say which tags to read; every
 * date found becomes a plan holding the current value and, if its moment can be determined, the
 * new text. Preview and execution both start from these plans, so they follow the same rules.
 * Execution checks all selected plans before the first write, then treats its rewrites as one
 * change that is undone when one of them fails.
 */
#include "actions/declarative/StandardizeTimeZoneAction.h"

#include "actions/declarative/DeclarativeLocalizable.h"
#include "core/actions/ActionParameterStore.h"
#include "core/actions/ErrorMessageHelper.h"
#include "core/preview/PreviewData.h"
#include "metadata/attributes/CustomFileManager.h"
#include "metadata/filetypes/FileExtensionHelper.h"
#include "metadata/writers/ExifToolManager.h"
#include "metadata/writers/WholeChange.h"

#include <QCoreApplication>
#include <QTimeZone>

#include <algorithm>

namespace varnelle {

namespace {

// Serves as the default of the target zone parameter and as the stand-by for the zone index once
// the action is gone.
QString tzCurrentZoneIdentifier()
{
    return QString::fromUtf8(QTimeZone::systemTimeZoneId());
}

// Prepare, execution and preview share this test, so they agree on which files are supported.
bool tzWritesEmbeddedDates(const QString &path)
{
    return FileExtensionHelper::shared().isExifTimestampWritingCompatibleFormat(path);
}

// AVIF shares the movie container but is a still image: its dates are EXIF dates.
bool tzUsesMovieFields(const QString &path)
{
    return FileExtensionHelper::shared().isMovieContentCreationWritingCompatibleFormatExtensions(path)
           && FileExtensionHelper::lowerCaseExtension(path) != QLatin1String("avif");
}

// A field of the table below: what it writes, its mode word and preview keys come from the embedded-date
// table.
StandardizeTimeZoneAction::Field tzField(QString tag, QStringList groups, QString offsetTag,
                                         std::vector<StandardizeTimeZoneAction::Field::Copy> xmpFallbacks,
                                         ExifToolWriteFlag target)
{
    const EmbeddedDateField &field = embeddedDateField(target);
    return {std::move(tag),     std::move(groups), std::move(offsetTag), std::move(xmpFallbacks),
            target,             field.modeWord,    field.previewKey,     field.newPreviewKey};
}

// The IPTC copy of an image's shooting or digitization date, a date tag and a time tag (the time with its
// offset). The writer's modes leave IPTC alone, so the copy is rewritten here, tag by tag as the file has
// them, when it holds the same wall clock as the date that changes: an IPTC date of another moment is no
// copy and stays as it is. "tag, value" pairs for the tag writer; none when there is nothing to change.
QStringList tzIptcCopyChanges(const StandardizeTimeZoneAction::FieldPlan &plan, const QString &path)
{
    using F = ExifToolWriteFlag;
    const F target = plan.field->target;
    // Only the two image dates have an IPTC counterpart here, and a plan without a new value
    // changes nothing.
    if (!plan.newValue || (target != F::dateTimeOriginal && target != F::dateTimeDigitized))
        return {};
    const QString dateTag = target == F::dateTimeOriginal ? QStringLiteral("DateCreated") : QStringLiteral("DigitalCreationDate");
    const QString timeTag = target == F::dateTimeOriginal ? QStringLiteral("TimeCreated") : QStringLiteral("DigitalCreationTime");
    CustomFileManager &files = CustomFileManager::instance();
    const QStringList iptc{QStringLiteral("IPTC")};
    const std::optional<QString> date = files.exifToolRawValueForTag(dateTag, iptc, false, path);
    const std::optional<QString> time = files.exifToolRawValueForTag(timeTag, iptc, false, path);
    // "yyyy:MM:dd HH:mm:ss": the date is the first ten characters, the time the eight after the blank.
    const QString &wallClock = plan.current.wallClock;
    // One mismatch rejects the pair as a whole. For the wall clock "2024:05:01 14:30:00", a date
    // "2024:05:01" with a time "14:30:00+02:00" is a copy, since only the first eight characters
    // of the time are compared; with "15:00:00+02:00" neither tag is touched.
    if ((!date && !time) || (date && date->trimmed() != wallClock.left(10))
        || (time && time->trimmed().left(8) != wallClock.mid(11, 8)))
        return {};
    QStringList changes;
    // Each tag is written only if the file already has it, so none is added. From "2024:05:01
    // 12:30:00+00:00" the date tag gets "2024:05:01" and the time tag "12:30:00+00:00", offset
    // included.
    if (date)
        changes << QStringLiteral("IPTC:") + dateTag << plan.newValue->left(10);
    if (time)
        changes << QStringLiteral("IPTC:") + timeTag << plan.newValue->mid(11);
    return changes;
}

} // namespace

StandardizeTimeZoneAction::StandardizeTimeZoneAction()
{
    // The results are dropped: the calls are there to set up the five parameters with their
    // defaults. The zone index is left out because it is derived from the zone identifier.
    pTargetMode();
    pTargetOffset();
    pTargetZoneIdentifier();
    pMissingMode();
    pMissingOffset();
}

QString StandardizeTimeZoneAction::actionName() const
{
    return QStringLiteral("standardize time zone");
}

std::shared_ptr<ClosureBackedVariable<StandardizeTimeZoneAction::TargetZoneMode>> StandardizeTimeZoneAction::pTargetMode()
{
    return rawParameter(m_targetMode, targetModeKey, TargetZoneMode::currentZone);
}

std::shared_ptr<ClosureBackedVariable<StandardizeTimeZoneAction::OffsetMinutes>> StandardizeTimeZoneAction::pTargetOffset()
{
    return rawParameter(m_targetOffset, targetOffsetKey, OffsetMinutes{0});
}

std::shared_ptr<ClosureBackedVariable<QString>> StandardizeTimeZoneAction::pTargetZoneIdentifier()
{
    return stringParameter(m_targetZoneIdentifier, targetZoneKey, tzCurrentZoneIdentifier());
}

std::shared_ptr<ClosureBackedVariable<StandardizeTimeZoneAction::MissingOffsetMode>> StandardizeTimeZoneAction::pMissingMode()
{
    return rawParameter(m_missingMode, missingModeKey, MissingOffsetMode::assumeCurrentZone);
}

std::shared_ptr<ClosureBackedVariable<StandardizeTimeZoneAction::OffsetMinutes>> StandardizeTimeZoneAction::pMissingOffset()
{
    return rawParameter(m_missingOffset, missingOffsetKey, OffsetMinutes{0});
}

std::shared_ptr<ClosureBackedVariable<StandardizeTimeZoneAction::ZoneIndex>> StandardizeTimeZoneAction::zoneIndexVariable()
{
    // Presents the stored zone identifier as a position in zoneIdentifiers(). The index has no
    // storage of its own: reading looks the identifier up, and setting writes the identifier.
    if (!m_zoneIndex) {
        // The closures live in a shared variable that may outlast the action, so they hold a weak
        // pointer and test it before use.
        QPointer<StandardizeTimeZoneAction> weak(this);
        m_zoneIndex = std::make_shared<ClosureBackedVariable<ZoneIndex>>(
            [weak]() -> ZoneIndex {
                const QString identifier = weak ? weak->pTargetZoneIdentifier()->value() : tzCurrentZoneIdentifier();
                // indexOf() returns -1 for an identifier that is not in the list. That becomes 0,
                // so the first zone is shown while the stored identifier stays as it is.
                return ZoneIndex{std::max<qint64>(0, zoneIdentifiers().indexOf(identifier))};
            },
            [weak](const ZoneIndex &index) {
                // An index outside the list, such as -1 for no selection, is ignored and does not
                // overwrite the stored zone.
                if (weak && index.rawValue >= 0 && index.rawValue < zoneIdentifiers().size())
                    weak->pTargetZoneIdentifier()->setValue(zoneIdentifiers().at(index.rawValue));
            });
    }
    return m_zoneIndex;
}

void StandardizeTimeZoneAction::setParameterList(const QVariantMap &parameterList)
{
    ParameterStoreAction::setParameterList(parameterList);
    // The reload has to follow the base call, because the index is computed from the identifier
    // that call has just replaced.
    zoneIndexVariable()->reload();
}

QString StandardizeTimeZoneAction::confirmedCompatibleToolTipText()
{
    return ErrorMessageHelper::shared().confirmedCompatibleToolTipForEXIFWriting();
}

QString StandardizeTimeZoneAction::confirmedIncompatibleToolTipText()
{
    return ErrorMessageHelper::shared().confirmedIncompatibleToolTipForEXIFWriting();
}

// --- Tables ------------------------------------------------------------------------------------------------

const std::vector<StandardizeTimeZoneAction::Field> &StandardizeTimeZoneAction::imageFields()
{
    using F = ExifToolWriteFlag;
    // The order counts: execution expects the original date before the digitized one when it
    // writes both at once, and the preview takes its offset from the first suitable plan. Copies
    // are tried in the order listed. The table is static because plans keep pointers to its
    // entries.
    static const std::vector<Field> fields{
        tzField(QStringLiteral("DateTimeOriginal"), {QStringLiteral("ExifIFD"), QStringLiteral("IFD0")},
                QStringLiteral("OffsetTimeOriginal"),
                {{QStringLiteral("DateTimeOriginal"), {QStringLiteral("XMP-exif")}},
                 {QStringLiteral("DateCreated"), {QStringLiteral("XMP-photoshop")}}},
                F::dateTimeOriginal),
        tzField(QStringLiteral("CreateDate"), {QStringLiteral("ExifIFD"), QStringLiteral("IFD0")},
                QStringLiteral("OffsetTimeDigitized"),
                {{QStringLiteral("DateTimeDigitized"), {QStringLiteral("XMP-exif")}},
                 {QStringLiteral("CreateDate"), {QStringLiteral("XMP-xmp")}}},
                F::dateTimeDigitized),
    };
    return fields;
}

const std::vector<StandardizeTimeZoneAction::Field> &StandardizeTimeZoneAction::movieFields()
{
    using F = ExifToolWriteFlag;
    // Movie dates have no separate offset tag. The empty QString makes planField() skip that
    // lookup, so an offset comes from the date's own text or from a copy.
    static const std::vector<Field> fields{
        tzField(QStringLiteral("CreationDate"), {QStringLiteral("Keys")}, QString(),
                {{QStringLiteral("ContentCreateDate"),
                  {QStringLiteral("ItemList"), QStringLiteral("UserData"), QStringLiteral("QuickTime")}}},
                F::contentCreationDate),
        tzField(QStringLiteral("DateTimeOriginal"), {QStringLiteral("UserData")}, QString(),
                {{QStringLiteral("DateTimeOriginal"), {QStringLiteral("XMP-exif")}}}, F::dateTimeOriginal),
    };
    return fields;
}

const QStringList &StandardizeTimeZoneAction::allPreviewKeys()
{
    // Holds the keys of image and movie fields together, so the preview can give every row the
    // same columns whatever the file type.
    static const QStringList keys = [] {
        QStringList list;
        using F = ExifToolWriteFlag;
        for (const F flag : {F::dateTimeOriginal, F::dateTimeDigitized, F::contentCreationDate})
            list << embeddedDateField(flag).previewKey << embeddedDateField(flag).newPreviewKey;
        return list << QStringLiteral("timeZoneOffset") << QStringLiteral("new_timeZoneOffset");
    }();
    return keys;
}

const QStringList &StandardizeTimeZoneAction::zoneIdentifiers()
{
    static const QStringList identifiers = [] {
        QStringList list;
        for (const QByteArray &id : QTimeZone::availableTimeZoneIds())
            list << QString::fromUtf8(id);
        // std::unique() removes only neighbouring duplicates, so the sort has to come first. The
        // list is built once, which keeps the positions used by the zone index stable while the
        // program runs.
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
        return list;
    }();
    return identifiers;
}

const std::vector<qint64> &StandardizeTimeZoneAction::offsetChoices()
{
    static const std::vector<qint64> choices = [] {
        std::vector<qint64> list;
        // Half-hour steps from -12:00 to +14:00 give 53 values. The three added below are the
        // quarter-hour offsets +5:45, +8:45 and +12:45; none is a multiple of 30, so the 56
        // entries hold no duplicate.
        for (qint64 minutes = -720; minutes <= 840; minutes += 30)
            list.push_back(minutes);
        list.insert(list.end(), {345, 525, 765});
        std::sort(list.begin(), list.end());
        return list;
    }();
    return choices;
}

// --- Zones and plans ---------------------------------------------------------------------------------------

TimestampZone StandardizeTimeZoneAction::targetZone()
{
    // The offset parameter is in minutes and the zone takes seconds: 330 becomes 19800, or +05:30.
    // An offset or a name that yields no zone falls back to the system zone, as does a stored mode
    // outside the listed cases.
    switch (pTargetMode()->value()) {
    case TargetZoneMode::utc:
        return TimestampZone::utc();
    case TargetZoneMode::fixedOffset:
        return TimestampZone::fixedOffset(pTargetOffset()->value().rawValue * 60).value_or(TimestampZone::system());
    case TargetZoneMode::otherZone:
        return TimestampZone::named(pTargetZoneIdentifier()->value()).value_or(TimestampZone::system());
    case TargetZoneMode::currentZone:
        break;
    }
    return TimestampZone::system();
}

std::optional<TimestampZone> StandardizeTimeZoneAction::assumedZoneForMissingOffset()
{
    // An empty result means that dates without an offset are left alone. It is not a failure: an
    // offset that yields no zone gives the system zone instead.
    switch (pMissingMode()->value()) {
    case MissingOffsetMode::assumeUTC:
        return TimestampZone::utc();
    case MissingOffsetMode::assumeFixedOffset:
        return TimestampZone::fixedOffset(pMissingOffset()->value().rawValue * 60).value_or(TimestampZone::system());
    case MissingOffsetMode::leaveUnchanged:
        return std::nullopt;
    case MissingOffsetMode::assumeCurrentZone:
        break;
    }
    return TimestampZone::system();
}

std::optional<QString> StandardizeTimeZoneAction::rawValue(const QString &tag, const QStringList &groups,
                                                           const QString &path) const
{
    return CustomFileManager::instance().exifToolRawValueForTag(tag, groups, false, path);
}

// Returns nothing when the file has no readable date for the field, and a plan without a new value
// when there is a date but its moment is unknown. The offset is sought in the date itself, then in
// the offset tag, then in the copies, and only then is the assumed zone used.
std::optional<StandardizeTimeZoneAction::FieldPlan>
StandardizeTimeZoneAction::planField(const Field &field, const QString &path, const TimestampZone &target,
                                     const std::optional<TimestampZone> &assumed) const
{
    // A value that is present but cannot be parsed is treated like an absent one, so the search
    // moves on to the copies.
    auto parsed = [&](const QString &tag, const QStringList &groups) -> std::optional<EmbeddedTimestamp> {
        const std::optional<QString> raw = rawValue(tag, groups, path);
        return raw ? EmbeddedTimestamp::parse(*raw) : std::nullopt;
    };
    std::optional<EmbeddedTimestamp> current = parsed(field.tag, field.groups);
    if (current && !current->offsetSeconds && !field.offsetTag.isEmpty()) {
        if (const std::optional<QString> offset = rawValue(field.offsetTag, field.groups, path))
            current->offsetSeconds = EmbeddedTimestamp::parseOffset(*offset);
    }
    if (!current || !current->offsetSeconds) {
        // A copy plays one of two parts. Without a date so far, the first readable copy supplies
        // it, and the search goes on only if it lacks an offset. With a date, a copy may lend its
        // offset only if its wall clock is the same: "14:30:00" takes +02:00 from "14:30:00+02:00"
        // but nothing from "15:00:00+02:00", which is another moment.
        for (const Field::Copy &copy : field.xmpFallbacks) {
            const std::optional<EmbeddedTimestamp> found = parsed(copy.tag, copy.groups);
            if (!found)
                continue;
            if (!current) {
                current = found;
                if (current->offsetSeconds)
                    break;
            } else if (found->offsetSeconds && found->wallClock == current->wallClock) {
                current->offsetSeconds = found->offsetSeconds;
                break;
            }
        }
    }
    if (!current)
        return std::nullopt;

    std::optional<Date> instant;
    // An offset found in the file outranks the assumed zone. If it yields no zone, the moment
    // stays unknown; the assumed zone does not step in, as it would contradict what the file
    // records.
    if (current->offsetSeconds) {
        if (const std::optional<TimestampZone> own = TimestampZone::fixedOffset(*current->offsetSeconds))
            instant = current->instant(*own);
    } else if (assumed) {
        instant = current->instant(*assumed);
    }
    FieldPlan plan;
    plan.field = &field;
    plan.current = *current;
    // The target's offset is taken at this very moment, so daylight saving time is respected: New
    // York gives -04:00 for a July date and -05:00 for a January one. With UTC as the target,
    // 14:30:00+02:00 becomes 12:30:00+00:00.
    if (instant)
        plan.newValue = target.wallClockAt(*instant) + offsetString(target.offsetAt(*instant));
    // Returned even without a new value, so that the preview can still show the current date.
    return plan;
}

std::vector<StandardizeTimeZoneAction::FieldPlan> StandardizeTimeZoneAction::plans(const QString &path)
{
    CustomFileManager &files = CustomFileManager::instance();
    // Makes sure the file's ExifTool values are in the store before they are looked up.
    files.fileDateTimeOriginal(path);
    // Both zones are worked out once per file, so all its fields are converted by the same
    // settings.
    const TimestampZone target = targetZone();
    const std::optional<TimestampZone> assumed = assumedZoneForMissingOffset();
    std::vector<FieldPlan> result;
    // Plans keep the order of the table, and fields without a date drop out. A file is read by one
    // table only, never by both.
    for (const Field &field : tzUsesMovieFields(path) ? movieFields() : imageFields())
        if (std::optional<FieldPlan> plan = planField(field, path, target, assumed))
            result.push_back(std::move(*plan));
    return result;
}

// --- Processing --------------------------------------------------------------------------------------------

QString StandardizeTimeZoneAction::prepareWithInputContext(const QVariantMap &input)
{
    return proceedWhen(input, tzWritesEmbeddedDates);
}

void StandardizeTimeZoneAction::executeWithInputContext(const QVariantMap &input, QVariantMap &output)
{
    const std::optional<QString> inputPath = textInputPath(input);
    // Directories and unsupported formats are passed over without an error entry.
    if (!inputPath || !tzWritesEmbeddedDates(*inputPath) || CustomFileManager::instance().isDirectory(*inputPath))
        return;
    const QString &path = *inputPath;

    // Plans with nothing to write are dropped here. Everything below dereferences newValue without
    // a test, so needsWriting() may hold only for plans that have one.
    std::vector<FieldPlan> selected;
    for (FieldPlan &plan : plans(path))
        if (plan.needsWriting())
            selected.push_back(std::move(plan));
    if (selected.empty())
        return; // already standardized

    // Embedded dates hold offsets in whole minutes: a zone whose offset on that date has seconds (local
    // mean time before standard zones) cannot be written exactly, so nothing is written.
    for (const FieldPlan &plan : selected) {
        // Parses the new text back before anything is written. All selected plans go through these
        // checks first, so one unusable date keeps the whole file unchanged.
        const std::optional<EmbeddedTimestamp> written = EmbeddedTimestamp::parse(*plan.newValue);
        // Embedded dates hold the years 1 to 9999: a moment the target zone shows outside them (9999-12-31
        // 23:00 at -05:00 is 10000-01-01 in UTC) cannot be written, whichever end it falls off.
        if (!written) {
            ErrorMessageHelper::shared().addExifDateCouldNotBeChangedError(path, output);
            ErrorMessageHelper::appendErrorDetail(
                localizable("In the target time zone the date %1 falls on %2, outside the years 1 to 9999 that "
                            "embedded dates hold. Nothing was changed.",
                            "StandardizeTimeZone: error detail")
                    .arg(plan.current.text(), *plan.newValue),
                output);
            return;
        }
        // An offset of 3208 seconds (+00:53:28) leaves 28 and is refused, while 3600 leaves 0. The
        // comparison with 0 also works for negative offsets, where the remainder is negative or
        // zero.
        if (written->offsetSeconds && *written->offsetSeconds % 60 != 0) {
            ErrorMessageHelper::shared().addExifDateCouldNotBeChangedError(path, output);
            ErrorMessageHelper::appendErrorDetail(
                localizable("On that date the target time zone is %1 from UTC, which embedded dates cannot record "
                   "(they hold whole minutes). Nothing was changed.",
                   "StandardizeTimeZone: error detail")
                    .arg(EmbeddedTimestamp::offsetString(*written->offsetSeconds)),
                output);
            return;
        }
    }

    ExifToolManager &writer = ExifToolManager::sharedInstance();
    // The dates, the Keys copy and the IPTC copies are one change of the item, made in several rewrites:
    // the first that fails stops the rest and undoes those made before it.
    WholeChange change(path);
    // No rewrite starts unless the change reports kept(), because a later failure relies on it for
    // the undo.
    if (!change.kept()) {
        ErrorMessageHelper::shared().addExifDateCouldNotBeChangedError(path, output);
        return;
    }
    // Hands the result through and reports each successful rewrite to the change. Every write
    // below has to pass through it, or the change would not know of that rewrite.
    const auto write = [&](bool written) {
        if (written)
            change.written();
        return written;
    };
    bool failed = false;
    using F = ExifToolWriteFlag;
    // When both image dates get the same text, one call writes them together. The fixed positions
    // 0 and 1 rely on the order of imageFields(). Differing dates, a single date and movie fields
    // take the loop.
    if (selected.size() == 2 && selected[0].field->target == F::dateTimeOriginal
        && selected[1].field->target == F::dateTimeDigitized && *selected[0].newValue == *selected[1].newValue) {
        failed = !write(writer.setEmbeddedDate(path, *selected[0].newValue, {F::dateTimeOriginal, F::dateTimeDigitized}));
    } else {
        for (const FieldPlan &plan : selected) {
            // The conditions run in order: write the date, then for a content-creation date look
            // for the Keys date, then write that as well. A file without a Keys date gets none,
            // and that is not a failure.
            if (!write(writer.setEmbeddedDate(path, *plan.newValue, {plan.field->target})))
                failed = true;
            // The content-creation date's write leaves the Keys creation date that phones record beside
            // it; it is written too, so that no copy keeps the old offset.
            else if (plan.field->target == F::contentCreationDate
                     && rawValue(plan.field->tag, plan.field->groups, path)
                     && !write(writer.setEmbeddedDate(path, *plan.newValue, {F::quickTimeCreationDate})))
                failed = true;
            if (failed)
                break;
        }
    }
    // The IPTC copies come after the main dates but are compared with the wall clock held in the
    // plan, which is still the old one. The changes of both dates are gathered and written in a
    // single rewrite.
    if (!failed && !tzUsesMovieFields(path)) {
        QStringList iptcChanges;
        for (const FieldPlan &plan : selected)
            iptcChanges += tzIptcCopyChanges(plan, path);
        if (!iptcChanges.isEmpty() && !write(writer.setTagsOfFileAtPath(path, iptcChanges)))
            failed = true;
    }
    if (!failed)
        return;
    // Reached only when a rewrite has failed. The error is entered first, then the rewrites
    // already made are undone.
    ErrorMessageHelper::shared().addExifDateCouldNotBeChangedError(path, output);
    ErrorMessageHelper::undoAfterFailure(&change, output);
}

void StandardizeTimeZoneAction::addPreviewDataFor(const QString &path, QVariantMap &row)
{
    BaseAction::addPreviewDataFor(path, row);
    // Every column starts as "not applicable" and is overwritten only for dates the file has, so
    // unsupported files and absent fields keep that text.
    for (const QString &key : allPreviewKeys())
        PreviewData::utilityAddNotApplicable(key, row);
    if (!tzWritesEmbeddedDates(path)) {
        row.insert(QStringLiteral("supported"), QStringLiteral("no"));
        return;
    }
    row.insert(QStringLiteral("supported"), QStringLiteral("yes"));
    const QString noOffset = localizable("none", "StandardizeTimeZone: preview, timestamp without time zone offset");

    const std::vector<FieldPlan> found = plans(path);
    for (const FieldPlan &plan : found) {
        const QString current = plan.current.displayString(noOffset);
        row.insert(plan.field->oldKey, current);
        const std::optional<EmbeddedTimestamp> next =
            plan.newValue ? EmbeddedTimestamp::parse(*plan.newValue) : std::nullopt;
        // A date without a new value, or with one that cannot be parsed, such as a moment outside
        // the years 1 to 9999, shows its current text in the new column. Execution does not write
        // such a date either.
        row.insert(plan.field->newKey, next ? next->displayString(noOffset) : current);
    }
    // Without any date there is no offset to show, and both offset columns stay "not applicable".
    if (found.empty())
        return;
    // A row has one pair of offset columns for possibly two dates, so the first date that will
    // change is shown. If the original date is already at +00:00 and the digitized one is at
    // +02:00, a UTC target shows +02:00 turning into +00:00. If nothing changes, the first date
    // found is used.
    auto picked = std::find_if(found.begin(), found.end(), [](const FieldPlan &p) { return p.needsWriting(); });
    const FieldPlan &plan = picked != found.end() ? *picked : found.front();
    const QString currentOffset =
        plan.current.offsetSeconds ? offsetString(*plan.current.offsetSeconds) : noOffset;
    row.insert(QStringLiteral("timeZoneOffset"), currentOffset);
    // Starts from the current offset, so the two columns differ only when a readable new date
    // brings an offset of its own.
    QString newOffset = currentOffset;
    if (plan.needsWriting())
        if (const std::optional<EmbeddedTimestamp> next = EmbeddedTimestamp::parse(*plan.newValue);
            next && next->offsetSeconds)
            newOffset = offsetString(*next->offsetSeconds);
    row.insert(QStringLiteral("new_timeZoneOffset"), newOffset);
}

} // namespace varnelle
