#pragma once

#include <QString>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace varnelle {

class IntegerTextField;

// A one-line label: not editable, not selectable, no frame, transparent background.
QLabel *standardLabel(const QString &title);
// A right-aligned whole-number field showing `initialValue`, whose formatter is both its validator and its
// numberFormatter; the formatter's minimum stays 0 unless `minValue` is given.
IntegerTextField *integerTextField(int initialValue, std::optional<qint64> minValue, std::optional<qint64> maxValue);
// Lets the label wrap onto several lines; returns it.
QLabel *useMultiLineMode(QLabel *label);
// Right-aligns the text; returns the same widget.
QLabel *rightAligned(QLabel *label);
QLineEdit *rightAligned(QLineEdit *field);
// A button titled `title` that opens a menu of commands (initially empty) when pressed.
QPushButton *standardPullDownButton(const QString &title);

} // namespace varnelle
