#pragma once

#include "actions/classic/MultiLineView.h"

#include <functional>

namespace varnelle {

// The tag list editor for embedded metadata tags: the tag library's display names and example values,
// warnings for values that do not fit the tag (rational, decimal and integer camera values, GPS
// coordinates, which depend on the other rows), small controls, and a callback after every change of the
// rows.
class EditTagMultiLineView : public MultiLineView {
    Q_OBJECT
public:
    explicit EditTagMultiLineView(QWidget *parent = nullptr);

    QString displayNameForLabel(const QString &label) const override;
    std::optional<QString> placeholderValueForLabel(const QString &label) const override;
    std::optional<QString> warningMessageForValue(const QString &value, const QString &displayName) override;
    void decorate(ItemLineView *row) override;

    void setLabelsAndValues(const QVariantList &list) override;
    void itemLabelHasChanged(ItemLineView *row) override;
    void addItem(ItemLineView *row) override;
    void removeItem(ItemLineView *row) override;

    // The tag names of the rows, top to bottom.
    QStringList currentLabels() const;
    std::function<void()> labelsDidChange() const { return m_labelsDidChange; }
    void setLabelsDidChange(std::function<void()> callback) { m_labelsDidChange = std::move(callback); }
    void notifyLabelsDidChange();
    // Every row's tool tip and warning again; a refresh asked for during one is dropped.
    void refreshRowWarningsAndToolTips();
    // One refresh on the main thread's queue, unless one is running.
    void scheduleRowWarningRefresh();

    // An empty text passes each.
    // Digits with at most one "/" that is neither first nor last: 1/250, 2.
    static bool stringIsRational(const QString &text);
    // Digits with at most one "." that is neither first nor last: 2.8, 11.
    static bool stringIsDecimalNumber(const QString &text);
    // Digits only: 50, 800.
    static bool stringIsShort(const QString &text);

private:
    void configureAppearance();
    std::function<void()> m_labelsDidChange;
    bool m_isRefreshingRowWarnings = false;
    bool m_refreshQueued = false;
};

// The same editor without value fields, listing the tags to delete.
class DeleteTagMultiLineView : public EditTagMultiLineView {
    Q_OBJECT
public:
    using EditTagMultiLineView::EditTagMultiLineView;
    bool showsEditingField() const override { return false; }
    double proportionalWidth() const override { return 1.0; }
};

} // namespace varnelle
