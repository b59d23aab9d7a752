/*
 * Turns a node and its values in the preview store into a PreviewCellContent, the plain record
 * that the delegate paints later. describeCell() derives the cell's kind from the column
 * identifier, and that kind decides which fields are filled; the others keep their defaults. Store
 * values arrive as wrappers with a state, which describeSingleValue() and describeDualDate() turn
 * into texts, flags and tones. Tones are names for colours, so nothing here depends on a palette.
 * cellToolTip() works from the finished record alone and does not read the store again.
 */
#include "views/preview/PreviewCellContent.h"

#include "metadata/store/MetadataStorage.h"

#include <QCoreApplication>

#include <tuple>

namespace varnelle {

namespace {
// The labels share one context and one disambiguation, and a translation has to be filed under
// both; otherwise the source text comes back unchanged.
QString cellText(const char *text)
{
    return QCoreApplication::translate("PreviewTable", text, "table cell label");
}
} // namespace

QString waitingText()
{
    return cellText("waiting…");
}
QString notPresentText()
{
    return cellText(noValueText);
}
QString notApplicableText()
{
    return cellText("n/a");
}

// For example "a\n\nb" gives ("a", "b"), "a\nb\nc" gives ("a", "b c"), and an empty text or a lone
// line feed gives two empty strings. A second line therefore never comes with an empty first one.
std::pair<QString, QString> splitStringAtNewLine(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    switch (parts.size()) {
    case 0:
        return {};
    case 1:
        return {parts[0], QString()};
    case 2:
        return {parts[0], parts[1]};
    default:
        return {parts[0], parts.mid(1).join(QLatin1Char(' '))};
    }
}

std::pair<QString, TextTone> describeSingleValue(const PreviewDisplayStringWrapper &value)
{
    using Kind = PreviewDisplayStringWrapper::Kind;
    switch (value.kind()) {
    case Kind::Present:
        return {value.text(), TextTone::standard};
    case Kind::Note: {
        // A note is flattened, so "a\nb" reads "a b". A present value keeps its line feeds,
        // because where-from cells come through here too and break their lines at them.
        QString text = value.text();
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        return {text, TextTone::secondary};
    }
    case Kind::Waiting:
        return {waitingText(), TextTone::lightGrey};
    case Kind::NotPresent:
        return {notPresentText(), TextTone::grey};
    case Kind::NotApplicable:
        return {notApplicableText(), TextTone::grey};
    }
    // Reached only for a value outside the enumeration; it gives an empty text in the standard
    // tone.
    return {};
}

DualDateCell describeDualDate(const PreviewDisplayStringWrapper &current,
                              const std::optional<PreviewDisplayStringWrapper> &newValue,
                              const std::optional<QString> &newValueToolTip)
{
    using Kind = PreviewDisplayStringWrapper::Kind;
    DualDateCell cell;
    switch (current.kind()) {
    case Kind::Present:
    case Kind::Note:
        std::tie(cell.oldLine1, cell.oldLine2) = splitStringAtNewLine(current.text());
        // The flag starts as true and is cleared here for a present value alone, so notes,
        // waiting, not-present and not-applicable states all count as disabled.
        cell.oldLabelDisabled = current.kind() == Kind::Note;
        break;
    case Kind::Waiting:
        cell.oldLine1 = waitingText();
        break;
    case Kind::NotPresent:
        cell.oldLine1 = notPresentText();
        break;
    case Kind::NotApplicable:
        cell.oldLine1 = notApplicableText();
        break;
    }
    if (!newValue)
        return cell; // no new-value key: the lower lines stay empty and nothing counts as different
    switch (newValue->kind()) {
    case Kind::Present: {
        const auto [first, second] = splitStringAtNewLine(newValue->text());
        // The arrow marks an actual new value; notes and state texts go without it. "5 May\n10:30"
        // becomes "→ 5 May" above "10:30".
        cell.newLine1 = QStringLiteral("→ ") + first;
        cell.newLine2 = second;
        break;
    }
    case Kind::Note:
        std::tie(cell.newLine1, cell.newLine2) = splitStringAtNewLine(newValue->text());
        cell.newValueIsNote = true;
        break;
    case Kind::Waiting:
        cell.newLine1 = waitingText();
        break;
    case Kind::NotPresent:
        cell.newLine1 = notPresentText();
        break;
    // The lower lines stay empty, but the tool tip below is still carried over.
    case Kind::NotApplicable:
        break;
    }
    cell.newValueToolTip = newValueToolTip;
    // The whole stored texts are compared, not the split lines, so the arrow plays no part.
    // Normalising to form C makes an accented letter equal to the same letter followed by a
    // combining accent. A present new value over a current value in any other state counts as
    // different.
    if (newValue->kind() == Kind::Present)
        cell.newValueDifferentFromOldValue =
            current.kind() != Kind::Present ||
            current.text().normalized(QString::NormalizationForm_C) != newValue->text().normalized(QString::NormalizationForm_C);
    return cell;
}

// Gives the tones for the upper and lower lines from the flags set by describeDualDate(). For a
// disabled current value and a differing new one the result is light grey and blue, or light grey
// for both when the row is selected.
std::pair<TextTone, TextTone> DualDateCell::tones(bool highlighted) const
{
    if (!highlighted) {
        const TextTone current = oldLabelDisabled ? TextTone::lightGrey : TextTone::standard;
        const TextTone next = newValueIsNote ? TextTone::secondary
                              : newValueDifferentFromOldValue ? TextTone::blue
                                                              : TextTone::lightGrey;
        return {current, next};
    }
    const TextTone current = oldLabelDisabled ? TextTone::lightGrey : TextTone::white;
    // Selection drops the blue of a changed value, and a note stays white even above a disabled
    // current value.
    const TextTone next = oldLabelDisabled && !newValueIsNote ? TextTone::lightGrey : TextTone::white;
    return {current, next};
}

QString cellToolTip(const PreviewCellContent &content)
{
    QStringList parts;
    if (content.kind == PreviewCellKind::dualDate) {
        QStringList lines;
        for (const QString &line : {content.dual.oldLine1, content.dual.oldLine2, content.dual.newLine1, content.dual.newLine2})
            if (!line.isEmpty())
                lines << line;
        if (!lines.isEmpty())
            parts << lines.join(QLatin1Char('\n'));
    } else if (content.kind != PreviewCellKind::label && content.kind != PreviewCellKind::supported && !content.text.isEmpty()) {
        parts << content.text;
    }
    // The explanation follows the text after an empty line. If one of the two is missing, join()
    // adds no separator.
    if (content.toolTip && !content.toolTip->isEmpty())
        parts << *content.toolTip;
    return parts.join(QStringLiteral("\n\n"));
}

QString labelImageNameForValue(const QString &value)
{
    static const char *const names[] = {"greyLabel", "greenLabel", "purpleLabel", "blueLabel",
                                        "yellowLabel", "redLabel", "orangeLabel"};
    bool ok = false;
    const int number = value.toInt(&ok);
    // The size test turns away forms such as "03" or "+3", which toInt() reads as 3. The plain "3"
    // picks names[2], purpleLabel.
    if (ok && value.size() == 1 && number >= 1 && number <= 7)
        return QString::fromLatin1(names[number - 1]);
    return QStringLiteral("noneLabel");
}

PreviewCellContent describeCell(const QString &identifier, const Node &node, const PreviewData &data,
                                const std::pair<QString, QString> &supportedToolTips)
{
    PreviewCellContent content;
    content.kind = previewCellKindForIdentifier(identifier);
    const QString &path = node.absolutePathRef();
    switch (content.kind) {
    case PreviewCellKind::fileName:
        content.isFolder = node.isFolder();
        content.bold = node.isRoot();
        content.text = node.name();
        content.notWritable = !node.isWritable();
        if (content.notWritable)
            content.toolTip = QCoreApplication::translate("PreviewTable", "File/Folder is not writable.", "tooltip text");
        return content;
    case PreviewCellKind::path:
        content.text = node.absoluteParentPath();
        return content;
    case PreviewCellKind::singleValue:
    case PreviewCellKind::whereFroms:
        std::tie(content.text, content.tone) = describeSingleValue(data.getCurrentData(path, identifier));
        return content;
    case PreviewCellKind::label: {
        const PreviewDisplayStringWrapper value = data.getCurrentData(path, identifier);
        // Any state but present leaves the name empty, so no image is drawn; a present value
        // outside 1 to 7 still gets the noneLabel image.
        if (value.kind() == PreviewDisplayStringWrapper::Kind::Present)
            content.labelImageName = labelImageNameForValue(value.text());
        return content;
    }
    case PreviewCellKind::supported: {
        const PreviewDisplayStringWrapper value = data.getCurrentData(path, identifier);
        // Without a present value the mark stays none, and so it does for a text other than the
        // two compared below.
        if (value.kind() != PreviewDisplayStringWrapper::Kind::Present)
            return content;
        if (value.text() == QLatin1String("yes")) {
            content.supported = SupportedMark::ok;
            if (!supportedToolTips.first.isEmpty())
                content.toolTip = supportedToolTips.first;
        } else if (value.text() == QLatin1String("no")) {
            content.supported = SupportedMark::notOK;
            if (!supportedToolTips.second.isEmpty())
                content.toolTip = supportedToolTips.second;
        }
        return content;
    }
    case PreviewCellKind::dualDate: {
        // A dual-date kind is taken to mean that the identifier is a column's raw value, so the
        // lookup has to yield an id here.
        const PreviewColumnLayout &columnLayout = previewColumnLayout(*previewColumnIdFromRawValue(identifier));
        std::optional<PreviewDisplayStringWrapper> newValue;
        std::optional<QString> toolTip;
        // Without a new-value key newValue stays absent, which leaves the lower lines empty. A key
        // whose value is not present is a different case and shows the not-present text.
        if (columnLayout.newValueKey) {
            const QString newKey = rawValue(*columnLayout.newValueKey);
            newValue = data.getCurrentData(path, newKey);
            // The tool tip is stored as a value of its own, under a key derived from the new
            // value's key.
            const PreviewDisplayStringWrapper tip = data.getCurrentData(path, previewTooltipKey(newKey));
            if (tip.kind() == PreviewDisplayStringWrapper::Kind::Present)
                toolTip = tip.text();
        }
        content.dual = describeDualDate(data.getCurrentData(path, identifier), newValue, toolTip);
        // Copied up because cellToolTip() reads the explanation from the content and not from its
        // dual part.
        content.toolTip = content.dual.newValueToolTip;
        return content;
    }
    }
    return content;
}

} // namespace varnelle
