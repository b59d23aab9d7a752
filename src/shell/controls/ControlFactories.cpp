/*
 * Builds labels, number fields and pull-down buttons with their settings already made. The
 * factories return new widgets without a parent, so the caller must give each one a parent, for
 * instance through a layout, or delete it. The wrapping and alignment helpers change the widget
 * they are given and hand it back, so calls can be nested around a factory.
 */
#include "shell/controls/ControlFactories.h"

#include "shell/controls/IntegerTextField.h"
#include "shell/controls/IntegerValidatingNumberFormatter.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>

namespace varnelle {

QLabel *standardLabel(const QString &title)
{
    auto *label = new QLabel(title);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(false);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setFrameShape(QFrame::NoFrame);
    label->setAutoFillBackground(false);
    return label;
}

IntegerTextField *integerTextField(int initialValue, std::optional<qint64> minValue, std::optional<qint64> maxValue)
{
    auto *field = new IntegerTextField;
    auto *formatter = new IntegerValidatingNumberFormatter(field);
    if (maxValue)
        formatter->setMaximum(maxValue);
    // An empty `minValue` is not passed on: it would erase the formatter's own minimum of 0, and
    // the down arrow would stop stepping.
    if (minValue)
        formatter->setMinimum(minValue);
    field->setNumberFormatter(formatter);
    field->setValidator(formatter);
    // The validator does not hold back a text set by code, so an `initialValue` outside the bounds
    // is still shown.
    field->setIntegerValue(initialValue);
    field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return field;
}

QLabel *useMultiLineMode(QLabel *label)
{
    label->setWordWrap(true);
    return label;
}

QLabel *rightAligned(QLabel *label)
{
    label->setAlignment(Qt::AlignRight | (label->alignment() & Qt::AlignVertical_Mask));
    return label;
}

QLineEdit *rightAligned(QLineEdit *field)
{
    field->setAlignment(Qt::AlignRight | (field->alignment() & Qt::AlignVertical_Mask));
    return field;
}

QPushButton *standardPullDownButton(const QString &title)
{
    auto *button = new QPushButton(title);
    button->setMenu(new QMenu(button));
    return button;
}

} // namespace varnelle
