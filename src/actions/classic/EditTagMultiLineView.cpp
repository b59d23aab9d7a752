/*
 * Gives a label-and-value row editor its knowledge of metadata tags: display names, example
 * values, tool tips and warnings for values that don't fit. The overrides that change rows let the
 * base class act first and then call notifyLabelsDidChange, which refreshes the rows before it
 * runs the callback. A GPS coordinate is judged together with the other rows, so checking one
 * queues a refresh of them all. Two flags keep that refresh from starting itself again or being
 * queued twice.
 */
#include "actions/classic/EditTagMultiLineView.h"

#include "metadata/gps/GPSTagValueHelper.h"
#include "metadata/tags/TagLibrary.h"
#include "platform/AppText.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace varnelle {

namespace {

// Only digits, with at most one separator that is neither the first nor the last character.
bool digitsWithOneSeparator(const QString &text, QChar separator)
{
    // This test has to come first, because front() and back() below need a non-empty string.
    if (text.isEmpty())
        return true;
    // With "/" as separator, "1/250" passes, while "/250", "1/", "1/2/3" and a lone "/" fail.
    if (text.contains(separator)
        && (text.front() == separator || text.back() == separator || text.count(separator) > 1))
        return false;
    // The range is compared directly, so digits of other scripts fail, as do signs and spaces:
    // "-2" and "1 /2" are refused.
    for (const QChar c : text)
        if (c != separator && (c < QLatin1Char('0') || c > QLatin1Char('9')))
            return false;
    return true;
}

bool isOneOf(const QString &label, std::initializer_list<const char *> tags)
{
    for (const char *tag : tags)
        if (label == QLatin1String(tag))
            return true;
    return false;
}

} // namespace

EditTagMultiLineView::EditTagMultiLineView(QWidget *parent) : MultiLineView(parent)
{
    configureAppearance();
}

void EditTagMultiLineView::configureAppearance()
{
    setDividerInset(8);
    setLineHeight(30);
    setSideInset(2);
    setTopOffset(8);
}

QString EditTagMultiLineView::displayNameForLabel(const QString &label) const
{
    return TagLibrary::sharedInstance().displayName(label);
}

std::optional<QString> EditTagMultiLineView::placeholderValueForLabel(const QString &label) const
{
    return TagLibrary::sharedInstance().placeholder(label);
}

std::optional<QString> EditTagMultiLineView::warningMessageForValue(const QString &value, const QString &displayName)
{
    if (value.isEmpty() || displayName.isEmpty())
        return std::nullopt;
    const QString tag = TagLibrary::sharedInstance().tagName(displayName);
    if (GPSTagValueHelper::isCoordinateTag(tag)) {
        // A coordinate's warning depends on the other rows: each is looked at again, once.
        scheduleRowWarningRefresh();
        // The whole list goes along because the verdict on one coordinate can hang on another row.
        return GPSTagValueHelper::warning(value, tag, labelsAndValues());
    }
    if (isOneOf(displayName, {"ShutterSpeedValue", "ExposureTime"}) && !stringIsRational(value))
        return tr("%1 values should be rational numbers like 1, 2, 1/2, 1/250, 1/2000, etc.").arg(displayName);
    if (isOneOf(displayName, {"ApertureValue", "FNumber"}) && !stringIsDecimalNumber(value))
        return tr("%1 values should be decimal numbers like 2.3, 1.5, etc.").arg(displayName);
    if (isOneOf(displayName, {"ISO"}) && !stringIsShort(value))
        return tr("%1 values should be integers like 50, 100, 200, 400, 800, etc.").arg(displayName);
    return std::nullopt;
}

void EditTagMultiLineView::decorate(ItemLineView *row)
{
    for (QPushButton *button : {row->minusButton(), row->plusButton()}) {
        button->setFixedSize(22, 22);
        QFont font = button->font();
        font.setBold(true);
        button->setFont(font);
        // The radius of 11 is half the fixed size of 22, which makes the button round; change both
        // together.
        button->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid palette(mid); border-radius: 11px; "
                                             "padding: 0px; } QPushButton:disabled { color: palette(mid); }"));
    }
    // The new size is taken from the row's current font: 10 points become 9, and a second call on
    // the same row would make them 8.1. Decorate a row once.
    QFont small = row->labelPopUpButton()->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    row->labelPopUpButton()->setFont(small);
    row->textField()->setFont(small);
}

void EditTagMultiLineView::setLabelsAndValues(const QVariantList &list)
{
    // The base call comes first so that the refresh and the callback meet the new rows, not the
    // old ones.
    MultiLineView::setLabelsAndValues(list);
    notifyLabelsDidChange();
}

void EditTagMultiLineView::itemLabelHasChanged(ItemLineView *row)
{
    MultiLineView::itemLabelHasChanged(row);
    notifyLabelsDidChange();
}

void EditTagMultiLineView::addItem(ItemLineView *row)
{
    MultiLineView::addItem(row);
    notifyLabelsDidChange();
}

void EditTagMultiLineView::removeItem(ItemLineView *row)
{
    MultiLineView::removeItem(row);
    notifyLabelsDidChange();
}

QStringList EditTagMultiLineView::currentLabels() const
{
    QStringList labels;
    for (const ItemLineView *row : itemViews()) {
        const QString label = row->getLabelAsString();
        // Rows without a label are skipped, so an index into the result need not be the index of a
        // row. Duplicate labels are kept.
        if (!label.isEmpty())
            labels << label;
    }
    return labels;
}

void EditTagMultiLineView::notifyLabelsDidChange()
{
    // Warnings are brought up to date before the callback, which may then read the rows in their
    // new state.
    refreshRowWarningsAndToolTips();
    if (m_labelsDidChange)
        m_labelsDidChange();
}

void EditTagMultiLineView::refreshRowWarningsAndToolTips()
{
    // While the flag is up, scheduleRowWarningRefresh returns at once. Otherwise a coordinate
    // checked from inside the loop would queue another refresh, and that one the next, without
    // end.
    if (m_isRefreshingRowWarnings)
        return;
    m_isRefreshingRowWarnings = true;
    for (ItemLineView *row : itemViews()) {
        // A label without a tool tip sets an empty one, which clears the text left by the row's
        // earlier label.
        row->textField()->setToolTip(GPSTagValueHelper::toolTip(row->getLabelAsString()).value_or(QString()));
        row->updateWarning();
    }
    m_isRefreshingRowWarnings = false;
}

void EditTagMultiLineView::scheduleRowWarningRefresh()
{
    // If three coordinates are checked in a row, the first queues the refresh and the other two
    // return here.
    if (m_isRefreshingRowWarnings || m_refreshQueued)
        return;
    m_refreshQueued = true;
    // The zero timer fires once control is back in the event loop, after the current edit is done.
    // With the view as context object, the call is dropped if the view is destroyed first.
    QTimer::singleShot(0, this, [this] {
        m_refreshQueued = false;
        refreshRowWarningsAndToolTips();
    });
}

bool EditTagMultiLineView::stringIsRational(const QString &text)
{
    return digitsWithOneSeparator(text, QLatin1Char('/'));
}

bool EditTagMultiLineView::stringIsDecimalNumber(const QString &text)
{
    return digitsWithOneSeparator(text, QLatin1Char('.'));
}

bool EditTagMultiLineView::stringIsShort(const QString &text)
{
    // Just the characters are looked at, not the size of the number: "99999" passes, "1.5" and
    // "-50" do not.
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

} // namespace varnelle
