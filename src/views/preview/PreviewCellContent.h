#pragma once

#include "core/model/Node.h"
#include "core/preview/PreviewData.h"
#include "views/preview/PreviewColumns.h"

#include <QMetaType>
#include <QString>

#include <optional>
#include <utility>

namespace varnelle {

// The colours a cell's text can take; the delegate turns them into the palette's colours.
enum class TextTone { standard, secondary, lightGrey, grey, blue, white };

// A dual-date cell: the current value on top, the new value below, each on up to two lines.
struct DualDateCell {
    QString oldLine1, oldLine2, newLine1, newLine2;
    bool oldLabelDisabled = true;
    bool newValueDifferentFromOldValue = false;
    bool newValueIsNote = false;
    std::optional<QString> newValueToolTip;

    // Colours of the current-value lines and of the new-value lines.
    std::pair<TextTone, TextTone> tones(bool highlighted) const;
};

enum class SupportedMark { none, ok, notOK };

// Everything a cell shows, read from its node and the preview store at one moment. The delegate
// paints it; no widget is made per cell.
struct PreviewCellContent {
    PreviewCellKind kind = PreviewCellKind::singleValue;
    // Single-value, where-from, name and path cells.
    QString text;
    TextTone tone = TextTone::standard;
    // Name cells.
    bool isFolder = false;
    bool bold = false;
    bool notWritable = false;
    // Label cells: the image's name, empty for none.
    QString labelImageName;
    // Supported cells.
    SupportedMark supported = SupportedMark::none;
    DualDateCell dual;
    std::optional<QString> toolTip;

    // The text colour of a single-value, name or path cell.
    TextTone singleTone(bool highlighted) const { return highlighted ? TextTone::white : tone; }
};

// A value's two display lines: split at line feeds, empty parts dropped. A value of more than two
// lines keeps its first line and joins the rest on the second, so no text is lost.
std::pair<QString, QString> splitStringAtNewLine(const QString &text);

// The fixed texts of the waiting, not-present and not-applicable states.
QString waitingText();
QString notPresentText();
QString notApplicableText();

// The single-value rule: text and colour for each state.
std::pair<QString, TextTone> describeSingleValue(const PreviewDisplayStringWrapper &value);
// The dual-date rule. `newValue` is absent for a column without a new-value key.
DualDateCell describeDualDate(const PreviewDisplayStringWrapper &current,
                              const std::optional<PreviewDisplayStringWrapper> &newValue,
                              const std::optional<QString> &newValueToolTip);
// The image of a label value ("1" to "7"; anything else is "noneLabel").
QString labelImageNameForValue(const QString &value);

// A cell's tool tip: its whole text (which a narrow column may cut), then what the cell itself explains.
// Empty for a cell without text or explanation.
QString cellToolTip(const PreviewCellContent &content);

// Reads one cell of the row of `node` in the column `identifier` (a column raw value or any row key).
// `supportedToolTips` gives the current action's tool tips for "yes" and "no".
PreviewCellContent describeCell(const QString &identifier, const Node &node, const PreviewData &data,
                                const std::pair<QString, QString> &supportedToolTips = {});

} // namespace varnelle

Q_DECLARE_METATYPE(varnelle::PreviewCellContent)
