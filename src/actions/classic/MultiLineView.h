#pragma once

#include <QHash>
#include <QPointer>
#include <QVariantList>
#include <QWidget>

#include <optional>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace varnelle {

class MultiLineView;

// One row of the tag list editor: a label pop-up, a value field with its warning marker, and "-" and "+".
class ItemLineView : public QWidget {
    Q_OBJECT
public:
    explicit ItemLineView(QWidget *parent = nullptr);

    // Builds the row's controls for the editor.
    void finishInitialization(MultiLineView *editor);
    // Rebuilds the pop-up with one item per label, in the given order.
    void setLabelOptions(const QStringList &labels);
    QStringList labelOptions() const { return m_labelOptions; }
    // The offered labels become the unused ones plus the row's own, sorted by display name.
    void updateLabelOptionsWithUnusedLabels(const QStringList &unusedLabels);
    // Selects the label (a label not among the offered ones is added for this row, so it is never lost).
    void setLabel(const QString &label);
    void setValue(const QString &text);
    void setOptionalPlaceholderValue(const std::optional<QString> &text);
    QString getLabelAsString() const;
    QString getValueAsString() const;
    bool showTextField() const { return m_showTextField; }
    void setShowTextField(bool show);
    void enablePlusButton(bool plus, bool minus);
    void updateWarning();
    // The warning shown by the marker; empty when none.
    QString warningText() const;

    QComboBox *labelPopUpButton() const { return m_labelPopUpButton; }
    QLineEdit *textField() const { return m_textField; }
    QToolButton *warningButton() const { return m_warningButton; }
    QPushButton *minusButton() const { return m_minusButton; }
    QPushButton *plusButton() const { return m_plusButton; }

    // The pop-up's action: the new label's remembered value and placeholder, then the editor refreshes the
    // other rows.
    void popupMenuSelectionHasChanged();
    // The value field's change: remembered under the row's label, then the warning.
    void controlTextDidChange();

private:
    void rebuildMenu(const QStringList &labels, const QString &selected);

    QPointer<MultiLineView> m_parent;
    QStringList m_labelOptions;
    bool m_showTextField = true;
    QComboBox *m_labelPopUpButton = nullptr;
    QWidget *m_textFieldAndWarningContainerView = nullptr;
    QLineEdit *m_textField = nullptr;
    QToolButton *m_warningButton = nullptr;
    QPushButton *m_minusButton = nullptr;
    QPushButton *m_plusButton = nullptr;
};

// An editor of (label, value) rows in which each label is used by at most one row. It remembers the last
// value typed for each label, and exchanges its content as a tag list: one {label: value} map per row, top
// to bottom. Subclasses change display names, placeholders, warnings, decoration, whether values are shown
// and the pop-up's width through the hooks. Main thread only.
class MultiLineView : public QWidget {
    Q_OBJECT
public:
    explicit MultiLineView(QWidget *parent = nullptr);

    // Hooks.
    virtual QString displayNameForLabel(const QString &label) const;
    virtual std::optional<QString> placeholderValueForLabel(const QString &label) const;
    virtual std::optional<QString> warningMessageForValue(const QString &value, const QString &displayName);
    virtual void decorate(ItemLineView *row);
    virtual bool showsEditingField() const { return true; }
    virtual double proportionalWidth() const { return 0.5; }

    // Sorted case-insensitively by display name; existing rows get the list in the caller's order.
    void setLabelOptions(const QStringList &labels);
    QStringList labelOptions() const { return m_labelOptions; }
    // Rebuilds every row from the list. The label options must be set first (else the program stops).
    virtual void setLabelsAndValues(const QVariantList &list);
    QVariantList labelsAndValues() const;

    // The "+" of a row: a new row below it with the first unused label and its remembered value.
    virtual void addItem(ItemLineView *row);
    // The "-" of a row.
    virtual void removeItem(ItemLineView *row);
    // A row picked another label.
    virtual void itemLabelHasChanged(ItemLineView *row);

    QString lastValueForLabel(const QString &label) const;
    void setLastValue(const QString &value, const QString &label);
    QStringList labelsNotUsedByAnyItemCurrently() const;
    void updateItemLabels();
    void updatePlusMinusButtons();

    const std::vector<ItemLineView *> &itemViews() const { return m_itemViews; }

    double sideInset() const { return m_sideInset; }
    void setSideInset(double inset) { m_sideInset = inset; }
    double dividerInset() const { return m_dividerInset; }
    void setDividerInset(double inset) { m_dividerInset = inset; }
    double lineHeight() const { return m_lineHeight; }
    void setLineHeight(double height) { m_lineHeight = height; }
    double topOffset() const { return m_topOffset; }
    void setTopOffset(double offset);

protected:
    ItemLineView *buildItemLine();
    void insertView(ItemLineView *row, int position);
    void addViewAtBottom(ItemLineView *row);
    void removeView(ItemLineView *row);
    void removeAllViews();

private:
    std::vector<ItemLineView *> m_itemViews;
    QStringList m_labelOptions;
    QHash<QString, QString> m_lastValueForLabel;
    QVBoxLayout *m_layout = nullptr;
    double m_sideInset = 20;
    double m_dividerInset = 20;
    double m_lineHeight = 40;
    double m_topOffset = 8;
};

} // namespace varnelle
