#pragma once

#include "metadata/dates/EmbeddedDateField.h"
#include "platform/Date.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace varnelle {

class Node;

// One row of the info pane: a label and either a text or a date (the distant past when the file has
// none).
struct InfoPaneRow {
    QString label;
    QString text;
    std::optional<Date> date;

    // Missing or empty: shown as "n/a" (texts) or "----" (dates), never a link.
    bool hasValue() const { return date ? !date->isDistantPast() : !text.isEmpty(); }
    bool operator==(const InfoPaneRow &) const = default;
};

// The labels of the fixed rows, as the user reads them.
namespace InfoPaneLabel {
QString name();
QString path();
QString creationDate();
QString modificationDate();
QString dateTimeOriginal();
QString dateTimeDigitized();
QString contentCreationDate();
QString quickTimeCreateDate();
QString compositeCreateDate();
QString exifVersion();
inline const char *const quickTimeCreationDate =
    embeddedDateField(ExifToolWriteFlag::quickTimeCreationDate).infoPaneLabel;
inline constexpr const char *quickTimeModifyDate = "QT Modify Date/ EXIF DateTime";
inline const char *const mediaCreateDate = embeddedDateField(ExifToolWriteFlag::mediaCreateDate).infoPaneLabel;
inline constexpr const char *whereFroms = "WhereFroms";
} // namespace InfoPaneLabel

// Every row for the item: its name and path, file dates, embedded dates (by what its format can hold),
// the EXIF version, its tags (sorted by label, case aside) and its where-from record. Reads the
// file and may run the extraction: never on the main thread.
std::vector<InfoPaneRow> infoPaneRowsFor(const std::shared_ptr<Node> &node);
// What the pane shows before the values have arrived: the name and the path.
std::vector<InfoPaneRow> infoPaneFirstRowsFor(const std::shared_ptr<Node> &node);
// With nothing selected: five labelled rows without values.
std::vector<InfoPaneRow> infoPaneBlankRows();
// The text shown for a row's value.
QString infoPaneValueText(const InfoPaneRow &row);

} // namespace varnelle
