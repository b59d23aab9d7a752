#pragma once

#include <QColor>
#include <QTableView>

#include <functional>
#include <optional>

namespace varnelle {

// The preview table. With rows it draws like any table; without rows it invites the user to drop
// files (when nothing was added) or says that the processing settings leave no item. Grid lines are
// drawn by the cell delegate in gridColor(), solid between columns and dashed between rows.
class DragAndDropTableView : public QTableView {
    Q_OBJECT
public:
    explicit DragAndDropTableView(QWidget *parent = nullptr);

    QColor gridColor() const { return m_gridColor; }
    void setGridColor(const QColor &colour);
    // Whether the user's source list has entries (decides which empty state shows).
    void setSourceEntriesSource(std::function<bool()> source) { m_hasSourceEntries = std::move(source); }
    // Whether a preview pass has shown its rows for the current list: until then no pass has found that nothing
    // matches, so the table says nothing.
    void setRowsShownSource(std::function<bool()> source) { m_rowsShown = std::move(source); }
    // The sentence an empty table shows over its entries, or an empty text when it shows none.
    QString emptyStateText() const;
    // Whether the application shows the dark appearance.
    void setDarkModeSource(std::function<bool()> source) { m_isDarkMode = std::move(source); }

    static QImage dragHereImage();
    static QString noMatchingItemsText();

    // The rows a table squeezed by its window still shows whole, under its header.
    static constexpr int leastVisibleRows = 2;
    // Room for the header and leastVisibleRows rows of the current height: a preview of one row (or
    // none) hides what Apply would do to the other items.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void paintEmptyState();

    QColor m_gridColor;
    // Set by setGridColor(); until then the grid takes the palette's mid tone, also after a palette change.
    bool m_gridColorChosen = false;
    // The grid colour from before an empty state hid the grid; put back once rows show again.
    std::optional<QColor> m_gridColorHiddenByEmptyState;
    std::function<bool()> m_hasSourceEntries;
    std::function<bool()> m_rowsShown;
    std::function<bool()> m_isDarkMode;
};

} // namespace varnelle
