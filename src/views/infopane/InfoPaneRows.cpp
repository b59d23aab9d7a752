/*
 * Turns a node into the ordered list of label and value rows for the info pane. infoPaneRowsFor()
 * starts with the rows of infoPaneFirstRowsFor(), then adds file dates, embedded dates, the EXIF
 * version, sorted tags and the where-from text. Each row carries either a date or a text, and
 * infoPaneValueText() later formats it by that difference. Date rows are kept even without a
 * value, whereas the version and where-from rows are left out when there is nothing to show.
 */
#include "views/infopane/InfoPaneRows.h"

#include "core/model/Node.h"
#include "metadata/attributes/CustomFileManager.h"
#include "metadata/filetypes/FileExtensionHelper.h"
#include "metadata/store/MetadataStorage.h"
#include "metadata/tags/TagLibrary.h"

#include <QCoreApplication>

#include <algorithm>

namespace varnelle {

namespace {
// Looks the text up in the shared "App" translation context, since these free functions have no
// class context of their own.
QString app(const char *text)
{
    return QCoreApplication::translate("App", text);
}
QString embeddedDateLabel(ExifToolWriteFlag field)
{
    return app(embeddedDateField(field).infoPaneLabel);
}
// The where-from reader's answer for an item without a record.
constexpr const char *noWhereFroms = "Null";
} // namespace

namespace InfoPaneLabel {
QString name() { return app("Name"); }
QString path() { return app("Path"); }
QString creationDate() { return app("Creation Date"); }
QString modificationDate() { return app("Modification Date"); }
QString dateTimeOriginal() { return embeddedDateLabel(ExifToolWriteFlag::dateTimeOriginal); }
QString dateTimeDigitized() { return embeddedDateLabel(ExifToolWriteFlag::dateTimeDigitized); }
QString contentCreationDate() { return embeddedDateLabel(ExifToolWriteFlag::contentCreationDate); }
QString quickTimeCreateDate() { return embeddedDateLabel(ExifToolWriteFlag::quickTimeCreateDate); }
QString compositeCreateDate() { return app("Composite Create Date"); }
QString exifVersion() { return app("EXIF Version"); }
} // namespace InfoPaneLabel

std::vector<InfoPaneRow> infoPaneBlankRows()
{
    using namespace InfoPaneLabel;
    return {{name(), {}, {}}, {path(), {}, {}}, {creationDate(), {}, {}}, {modificationDate(), {}, {}},
            {compositeCreateDate(), {}, {}}};
}

std::vector<InfoPaneRow> infoPaneFirstRowsFor(const std::shared_ptr<Node> &node)
{
    if (!node)
        return infoPaneBlankRows();
    return {{InfoPaneLabel::name(), node->name(), {}}, {InfoPaneLabel::path(), node->absolutePath(), {}}};
}

std::vector<InfoPaneRow> infoPaneRowsFor(const std::shared_ptr<Node> &node)
{
    using namespace InfoPaneLabel;
    if (!node)
        return infoPaneBlankRows();
    const QString filePath = node->absolutePath();
    CustomFileManager &files = CustomFileManager::instance();
    const FileExtensionHelper &types = FileExtensionHelper::shared();
    // Both tests go by the path and are made once; they decide below which embedded dates are read
    // at all.
    const bool exifFormat = types.isExifTimestampReadingCompatibleFormat(filePath);
    const bool movieFormat = types.isMovieContentCreationReadingCompatibleFormatExtensions(filePath);

    // The same two rows the pane can show in advance, so the full list extends them and does not
    // move them.
    std::vector<InfoPaneRow> rows = infoPaneFirstRowsFor(node);
    // A date the file system no longer answers (the item vanished) is an empty value.
    auto fileDate = [&](const QString &label, std::optional<Date> date) {
        rows.push_back(date ? InfoPaneRow{label, {}, *date} : InfoPaneRow{label, {}, {}});
    };
    // A value the format cannot hold is an empty text ("n/a"); a date the file lacks is "----".
    auto embedded = [&](const QString &label, bool applies, auto read) {
        // The reader is passed as a callable and runs only when the format applies, so an
        // unsuitable file is not queried for that date.
        rows.push_back(applies ? InfoPaneRow{label, {}, read()} : InfoPaneRow{label, {}, {}});
    };
    // The order of these calls is the order of the rows; the sort further down does not touch
    // them.
    fileDate(creationDate(), files.fileCreationDate(filePath));
    fileDate(modificationDate(), files.fileModificationDate(filePath));
    embedded(dateTimeOriginal(), exifFormat, [&] { return files.fileDateTimeOriginal(filePath); });
    embedded(dateTimeDigitized(), exifFormat, [&] { return files.fileDateTimeDigitized(filePath); });
    embedded(contentCreationDate(), movieFormat, [&] { return files.fileContentCreationDate(filePath); });
    embedded(quickTimeCreateDate(), movieFormat, [&] { return files.fileQuickTimeCreateDate(filePath); });
    embedded(QString::fromLatin1(quickTimeCreationDate), movieFormat,
             [&] { return files.fileQuickTimeCreationDate(filePath); });
    embedded(QString::fromLatin1(quickTimeModifyDate), exifFormat,
             [&] { return files.fileQuickTimeModifyDate(filePath); });
    embedded(compositeCreateDate(), exifFormat, [&] { return files.fileCompositeContentCreationDate(filePath); });
    embedded(QString::fromLatin1(mediaCreateDate), movieFormat, [&] { return files.fileMediaCreateDate(filePath); });
    if (const std::optional<QString> version = files.exifVersion(filePath); version && !version->isEmpty())
        rows.push_back({InfoPaneLabel::exifVersion(), *version, {}});

    // Tags: "Group:Tag" keys of the extraction whose tag the library knows.
    MetadataStorage &store = MetadataStorage::shared();
    const TagLibrary &library = TagLibrary::sharedInstance();
    std::vector<InfoPaneRow> tagRows;
    for (const QString &key : store.getKeysForAllAvailableStringValues(filePath, MetadataSource::exifTool)) {
        // Splits at the first colon: "EXIF:Model#" gives the group "EXIF" and, once the mark is
        // removed, the tag "Model". A key without a colon is all tag and gets no group suffix.
        const qsizetype colon = key.indexOf(QLatin1Char(':'));
        const QString group = colon < 0 ? QString() : key.left(colon);
        QString tag = colon < 0 ? key : key.mid(colon + 1);
        // The extraction files each value under its raw-value name, "Group:Tag#".
        if (tag.endsWith(QLatin1Char('#')))
            tag.chop(1);
        // Must come after the mark is removed, because the library is asked for the bare tag name.
        if (!library.tagList().contains(tag))
            continue;
        // A tag without a display name is shown under its own name. The group in brackets keeps
        // apart equal tags from different groups, as in "Model [EXIF]".
        QString label = library.displayName(tag);
        if (label.isEmpty())
            label = tag;
        if (!group.isEmpty())
            label = QStringLiteral("%1 [%2]").arg(label, group);
        // The value is fetched with the untouched key, since the store files it under the full
        // name including group and mark. A value that is missing becomes an empty text and is
        // shown as "n/a".
        tagRows.push_back({label, store.getStringValue(filePath, key, MetadataSource::exifTool).value_or(QString()), {}});
    }
    // Sorted in a vector of its own so that the fixed rows stay on top. The stable sort leaves
    // labels that differ only in case in the order the store gave them.
    std::stable_sort(tagRows.begin(), tagRows.end(), [](const InfoPaneRow &a, const InfoPaneRow &b) {
        return a.label.compare(b.label, Qt::CaseInsensitive) < 0;
    });
    rows.insert(rows.end(), tagRows.begin(), tagRows.end());

    // The reader reports a missing record as the word "Null", so that word is tested as well as
    // the empty text.
    const QString whereFroms = node->getStringValueSync(QStringLiteral("wherefroms"));
    if (whereFroms != QLatin1String(noWhereFroms) && !whereFroms.isEmpty())
        rows.push_back({QString::fromLatin1(InfoPaneLabel::whereFroms), whereFroms, {}});
    return rows;
}

QString infoPaneValueText(const InfoPaneRow &row)
{
    // A date that is present wins over the text, even the distant past; only a row without a date
    // can become "n/a".
    if (row.date)
        return CustomFileManager::instance().formatDateForPreview(*row.date);
    return row.text.isEmpty() ? app("n/a") : row.text;
}

} // namespace varnelle
