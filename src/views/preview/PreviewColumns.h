#pragma once

#include "core/preview/PreviewColumnKeys.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace varnelle {

// How the cells of a column show their value.
enum class PreviewCellKind {
    fileName,   // the item's name with its icon (a property of the node)
    path,       // the folder that holds the item (a property of the node)
    dualDate,   // current value above, new value below
    singleValue,
    label,
    whereFroms, // a single value that wraps
    supported,
};

// One column of the preview table: its title, header tool tip, widths (0 where not set) and cells.
struct PreviewColumnLayout {
    PreviewColumnId id;
    const char *title;
    const char *toolTip; // nullptr: no entry (the key itself is shown)
    int minWidth;
    int maxWidth;
    int width;
    PreviewCellKind kind;
    // The row key of the new value of a dual-date cell, when it has one.
    std::optional<PreviewNewValueKey> newValueKey;
    // The title is shown as written, without a translation lookup.
    bool titleAsWritten = false;
};

// The 24 columns in column order.
const std::array<PreviewColumnLayout, 24> &previewColumnLayouts();
const PreviewColumnLayout &previewColumnLayout(PreviewColumnId id);
// The cell kind for a column identifier; an identifier that names no column gets a single-value cell.
PreviewCellKind previewCellKindForIdentifier(const QString &identifier);

// One visible column's width and limits, for fitting the columns to the table's width.
struct ColumnWidthLimits {
    int width;
    int minWidth;
    int maxWidth;
};

// The widths that make the columns fill `available` points: the difference from today's total is shared
// equally among the columns that can still grow or shrink, each kept within its limits. When the limits
// cannot reach `available`, every column stops at the limit it reached.
std::vector<int> fittedColumnWidths(const std::vector<ColumnWidthLimits> &columns, int available);

// The widest texts a column's cells show, one line each, digits standing for any digit: a column at least
// as wide as the widest of them in the cells' font never cuts a value so that it reads as another. Empty
// for the columns that show pictures or wrap their text.
QStringList previewColumnSampleTexts(PreviewColumnId id, const QLocale &locale);

// Titles and header tool tips by column key; the key itself when there is none.
QString translateColumnName(const QString &key);
QString translateColumnTooltip(const QString &key);

} // namespace varnelle
