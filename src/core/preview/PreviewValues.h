#pragma once

// Where a value of the preview becomes text: the named date styles, the text of a stored value for each
// way it is shown, and the split of a value an action writes into a preview row.

#include "metadata/dates/DisplayDateFormatter.h"
#include "metadata/store/MetadataStorage.h"
#include "platform/Date.h"

#include <QLocale>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <optional>

namespace varnelle {

class MetadataItemFormatterType;

// The display value of one preview cell.
class PreviewDisplayStringWrapper {
public:
    enum class Kind { Present, Note, Waiting, NotPresent, NotApplicable };

    PreviewDisplayStringWrapper() = default; // Waiting
    static PreviewDisplayStringWrapper present(QString text) { return {Kind::Present, std::move(text)}; }
    static PreviewDisplayStringWrapper note(QString text) { return {Kind::Note, std::move(text)}; }
    static PreviewDisplayStringWrapper waiting() { return {Kind::Waiting, {}}; }
    static PreviewDisplayStringWrapper notPresent() { return {Kind::NotPresent, {}}; }
    static PreviewDisplayStringWrapper notApplicable() { return {Kind::NotApplicable, {}}; }

    Kind kind() const { return m_kind; }
    // The text of Present and Note; empty otherwise.
    const QString &text() const { return m_text; }
    bool operator==(const PreviewDisplayStringWrapper &) const = default;

private:
    PreviewDisplayStringWrapper(Kind kind, QString text) : m_kind(kind), m_text(std::move(text)) {}
    Kind m_kind = Kind::Waiting;
    QString m_text;
};

// The date styles of the preview: the languages of the one display date formatter.
using PreviewDateStyle = DisplayDateFormatter::Language;

// Dates in one style, the time on a line of its own as table cells show them.
class PreviewDateFormatter : public DisplayDateFormatter {
public:
    explicit PreviewDateFormatter(PreviewDateStyle style, const QLocale &userLocale = QLocale())
        : DisplayDateFormatter(style, Layout::twoLines, userLocale)
    {
    }
    // The user-language style for the given locale.
    explicit PreviewDateFormatter(const QLocale &userLocale = QLocale())
        : PreviewDateFormatter(PreviewDateStyle::userLanguage, userLocale)
    {
    }
    // The one pattern of every preview date.
    static QString format() { return DisplayDateFormatter::format(Layout::twoLines); }
};

// How a stored value is shown: where the rules differ, they differ by use.
enum class PreviewValueUse {
    nodeCell,     // a node's value in a table cell: line breaks and tabs escaped; no date for the distant past
    nodeString,   // a node's value asked for as a string: texts as they are, every date, "Null" for no value
    computedCell, // a value an action computed: "----" and the distant past show as no value
};

// The text of a stored value, or no text where the cell shows "not present". Integers are byte counts
// under the key "size" and plain numbers otherwise.
std::optional<QString> previewValueText(const WrappedMetaDataValue &value, const QString &key, PreviewValueUse use,
                                        const MetadataItemFormatterType &formatter);

// What the metadata store files for a value an action put into a preview row: None for a ready display
// value and for a kind a row cannot hold.
WrappedMetaDataValue previewStoredValue(const QVariant &value);
// How a cell shows such a value once filed.
PreviewDisplayStringWrapper computedValueDisplay(const WrappedMetaDataValue &stored, const QString &key,
                                                 const MetadataItemFormatterType &formatter);

// One value an action put into a preview row: what the metadata store files (None for a ready display
// value) and what the cell shows (none for a kind a row cannot hold: it is neither filed nor shown).
struct PreviewRowValue {
    WrappedMetaDataValue stored;
    std::optional<PreviewDisplayStringWrapper> display;
};
PreviewRowValue previewRowValue(const QString &key, const QVariant &value, const MetadataItemFormatterType &formatter);

} // namespace varnelle

Q_DECLARE_METATYPE(varnelle::PreviewDisplayStringWrapper)
