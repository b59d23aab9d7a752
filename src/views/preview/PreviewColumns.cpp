/*
 * Keeps one constant table of the preview columns and answers questions about it. A key string is
 * first turned into a PreviewColumnId, whose number then picks the row; a key that names no column
 * comes back unchanged or gets a fallback kind. The width fitting stands apart: it reads no table
 * and works from the widths and limits passed in.
 */
#include "views/preview/PreviewColumns.h"
#include "views/preview/PreviewCellContent.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDate>

namespace varnelle {

namespace {
using C = PreviewColumnId;
using K = PreviewCellKind;
using N = PreviewNewValueKey;
constexpr auto none = std::nullopt;

const char *const toolTipContext = "PreviewTable";
} // namespace

const std::array<PreviewColumnLayout, 24> &previewColumnLayouts()
{
    // A row must stand at the position that equals the number of its id, because
    // previewColumnLayout indexes by that number; a row out of order would give one column the
    // texts and widths of another. The three numbers are minimum, maximum and width, so equal
    // limits such as 85, 85 fix a column.
    static const std::array<PreviewColumnLayout, 24> specs{{
        {C::currentName, "Name", "File Name.", 100, 1000, 100, K::fileName, none},
        {C::path, "Path", "File Path.", 100, 1000, 100, K::path, none},
        {C::compositeContentCreationDate, "Composite",
         "Composite Content Creation Date (derived from EXIF DateTimeOriginal, DateTimeDigitized, video content creation "
         "and Media Create date).",
         95, 95, 95, K::dualDate, none},
        {C::dateTimeOriginal, "DT Original", "EXIF DateTimeOriginal Field.", 85, 85, 85, K::dualDate, N::newDateTimeOriginal},
        {C::dateTimeDigitized, "DT Digitized", "EXIF DateTimeDigitized Field.", 85, 85, 85, K::dualDate, N::newDateTimeDigitized},
        {C::contentCreationDate, "Content", "Content Creation Date Field. Available on some movie file formats.", 85, 85, 85,
         K::dualDate, N::newContentCreationDate},
        {C::mediaCreateDate, "Media Create", "Media Create Date Field. Available on some movie file formats.", 85, 85, 85,
         K::dualDate, N::newMediaCreateDate},
        {C::quickTimeCreateDate, "QuickTime Cr.", "QuickTime Create Date Field. Available on some movie file formats.", 85, 85,
         85, K::dualDate, N::newQuickTimeCreateDate},
        {C::timeZoneOffset, "Offset", "Time zone offset of the embedded timestamps before and after the change.", 65, 65, 65,
         K::dualDate, N::newTimeZoneOffset},
        {C::quickTimeCreationDate, "QT Creation", "QuickTime Creation Date Field. Available on some movie file formats.", 85,
         85, 85, K::dualDate, none, true},
        {C::quickTimeModifyDate, "QT Modify", "QuickTime Modify Date/ EXIF DateTime Field. Available on some movie file formats.",
         85, 85, 85, K::dualDate, none, true},
        {C::spotlightContentCreation, "SL Created", "Spotlight Content Creation Date.", 85, 85, 85, K::dualDate, none},
        {C::spotlightContentModification, "SL Modified", "Spotlight Content Modification Date.", 85, 85, 85, K::dualDate, none},
        {C::spotlightAdded, "SL Added", "Spotlight Date Added.", 85, 85, 85, K::dualDate, none},
        {C::spotlightDownload, "SL Download", "Spotlight Download Date.", 85, 85, 85, K::dualDate, none},
        {C::creationDate, "Created", "File Creation Date.", 85, 85, 85, K::dualDate, N::newCreationDate},
        {C::modificationDate, "Modified", "File Modification Date.", 85, 85, 85, K::dualDate, N::newModificationDate},
        {C::lock, "Lock", "Lock Flag.", 65, 65, 0, K::singleValue, none},
        {C::creatorType, "Creator", "Creator Code.", 65, 65, 0, K::singleValue, none},
        {C::typeType, "Type", "Type Code.", 65, 65, 0, K::singleValue, none},
        {C::showExtension, "Extension", "File Extension Visible?", 80, 80, 80, K::singleValue, none},
        {C::label, "Label", "Finder Label.", 50, 50, 50, K::label, none},
        {C::whereFroms, "WhereFroms", "Spotlight WhereFroms Field.", 250, 500, 250, K::whereFroms, none},
        {C::supported, " ", nullptr, 30, 30, 30, K::supported, none},
    }};
    return specs;
}

const PreviewColumnLayout &previewColumnLayout(PreviewColumnId id)
{
    return previewColumnLayouts()[std::size_t(id)];
}

PreviewCellKind previewCellKindForIdentifier(const QString &identifier)
{
    const std::optional<PreviewColumnId> id = previewColumnIdFromRawValue(identifier);
    return id ? previewColumnLayout(*id).kind : PreviewCellKind::singleValue;
}

QString translateColumnName(const QString &key)
{
    const std::optional<PreviewColumnId> id = previewColumnIdFromRawValue(key);
    if (!id)
        return key;
    const PreviewColumnLayout &columnLayout = previewColumnLayout(*id);
    if (columnLayout.titleAsWritten)
        return QString::fromUtf8(columnLayout.title);
    // The last argument is Qt's disambiguation: the same English word can have one translation as
    // a title and another as a tool tip.
    return QCoreApplication::translate(toolTipContext, columnLayout.title, "column display name");
}

QString translateColumnTooltip(const QString &key)
{
    const std::optional<PreviewColumnId> id = previewColumnIdFromRawValue(key);
    // The supported column has no tool tip text, so it takes this way out too.
    if (!id || !previewColumnLayout(*id).toolTip)
        return key;
    return QCoreApplication::translate(toolTipContext, previewColumnLayout(*id).toolTip, "column tooltip");
}

QStringList previewColumnSampleTexts(PreviewColumnId id, const QLocale &locale)
{
    const PreviewColumnLayout &columnLayout = previewColumnLayout(id);
    const QString arrow = QStringLiteral("→ ");
    // The states any value cell may show.
    QStringList samples{waitingText(), notPresentText(), notApplicableText()};
    switch (columnLayout.kind) {
    case PreviewCellKind::dualDate:
        if (id == PreviewColumnId::timeZoneOffset) {
            for (const QString &offset : {QStringLiteral("+00:00"), QStringLiteral("none")})
                samples << offset << arrow + offset;
            return samples;
        }
        // Dates: the day line (each month's name), with and without the arrow of a new value; the time
        // line, alone or with an embedded offset or the mark of a missing one.
        for (int month = 1; month <= 12; ++month) {
            // Day 28 exists in every month and has two digits, so each sample is as long as a day
            // line gets. The loop gives 24 texts; with the three states and the three time lines a
            // date column has 30.
            const QString day = locale.toString(QDate(2000, month, 28), QStringLiteral("d MMM yyyy"));
            samples << day << arrow + day;
        }
        samples << QStringLiteral("00:00:00") << QStringLiteral("00:00:00 +00:00") << QStringLiteral("00:00:00 (none)");
        return samples;
    case PreviewCellKind::singleValue:
        samples << QCoreApplication::translate("App", "Not Locked") << QCoreApplication::translate("App", "Locked")
                << QCoreApplication::translate("App", "Hidden") << QCoreApplication::translate("App", "Shown")
                << QStringLiteral("WWWW");
        return samples;
    default:
        // The state texts gathered above are dropped here as well, which keeps the result empty
        // for these kinds.
        return {};
    }
}

std::vector<int> fittedColumnWidths(const std::vector<ColumnWidthLimits> &columns, int available)
{
    std::vector<int> widths;
    widths.reserve(columns.size());
    long total = 0;
    for (const ColumnWidthLimits &column : columns) {
        // std::clamp needs a lower bound no greater than the upper one, so a maximum below the
        // minimum counts as the minimum. A width of 0 with limits 65, 65 starts at 65.
        widths.push_back(std::clamp(column.width, column.minWidth, std::max(column.minWidth, column.maxWidth)));
        total += widths.back();
    }
    long remaining = long(available) - total;
    // Each round shares what is left among the columns that can still move in that direction; a column that
    // reaches its limit drops out, so a few rounds settle it.
    while (remaining != 0) {
        // A round either hands out all that remains or brings at least one column to its limit, so
        // the list of movable columns shrinks until the loop ends.
        std::vector<std::size_t> movable;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const int limit = remaining > 0 ? std::max(columns[i].minWidth, columns[i].maxWidth) : columns[i].minWidth;
            if (widths[i] != limit)
                movable.push_back(i);
        }
        if (movable.empty())
            break;
        // Division truncates towards zero and the remainder keeps the sign of `remaining`, so
        // shrinking works like growing: -7 over three columns gives a share of -2 and an extra of
        // -1, hence steps of -3, -2 and -2.
        const long share = remaining / long(movable.size());
        long extra = remaining % long(movable.size()); // the first columns take the odd points, one each
        long moved = 0;
        for (const std::size_t i : movable) {
            long step = share;
            if (extra != 0) {
                step += extra > 0 ? 1 : -1;
                extra += extra > 0 ? -1 : 1;
            }
            const int limit = remaining > 0 ? std::max(columns[i].minWidth, columns[i].maxWidth) : columns[i].minWidth;
            // Example: widths 100 (limits 100 to 1000), 250 (250 to 500) and 85 (fixed) for 1000
            // points leave 565. The steps are 283 and 282; the first column reaches 383, the
            // second stops at 500, and 533 points are used. The next round gives the other 32 to
            // the first column, which ends at 415.
            const long target = remaining > 0 ? std::min<long>(widths[i] + step, limit) : std::max<long>(widths[i] + step, limit);
            moved += target - widths[i];
            widths[i] = int(target);
        }
        if (moved == 0)
            break;
        remaining -= moved;
    }
    return widths;
}

} // namespace varnelle
