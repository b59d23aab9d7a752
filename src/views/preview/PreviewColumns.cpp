#include "views/preview/PreviewColumns.h"

#include <QCoreApplication>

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
    return QCoreApplication::translate(toolTipContext, columnLayout.title, "column display name");
}

QString translateColumnTooltip(const QString &key)
{
    const std::optional<PreviewColumnId> id = previewColumnIdFromRawValue(key);
    if (!id || !previewColumnLayout(*id).toolTip)
        return key;
    return QCoreApplication::translate(toolTipContext, previewColumnLayout(*id).toolTip, "column tooltip");
}

} // namespace varnelle
