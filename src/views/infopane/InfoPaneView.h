#pragma once

#include "views/infopane/InfoPaneRows.h"

#include <QObject>
#include <QWidget>

#include <atomic>
#include <memory>
#include <vector>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace varnelle {

class InfoPaneFilePreviewView;
class Node;

// Who decides which rows are links and what a pressed link does: the main controller.
class TagTableButtonPressDelegate {
public:
    virtual ~TagTableButtonPressDelegate() = default;
    virtual bool infoPaneCanChangeLabel(const QString &label, const QString &path) = 0;
    // The value is a text, or a date as a UTC QDateTime.
    virtual void selectLabel(const QString &label, const QVariant &value) = 0;
};

// The observable list of rows the pane shows; each change replaces every row at once.
class TagValueCollection : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const std::vector<InfoPaneRow> &tagsAndValues() const { return m_rows; }
    void setContentBasedOnLabelAndValuesArray(std::vector<InfoPaneRow> rows);

signals:
    void tagsAndValuesChanged();

private:
    std::vector<InfoPaneRow> m_rows;
};

// One row: the label, the value (cut in the middle when long) and the link button.
class TagTableCellView : public QWidget {
    Q_OBJECT
public:
    explicit TagTableCellView(QWidget *parent = nullptr);
    void setObjectValue(const InfoPaneRow &row, const QString &currentPath);
    const InfoPaneRow &objectValue() const { return m_row; }
    QLabel *labelTextField() const { return m_label; }
    QLabel *valueTextField() const { return m_value; }
    QToolButton *button() const { return m_button; }
    // The whole value text, before it is cut to the cell's width.
    const QString &valueText() const { return m_valueText; }

    virtual double sideInset() const { return 3.0; }
    virtual double proportionalWidth() const { return 1.0; }
    virtual TagTableButtonPressDelegate *buttonPressDelegate() const { return nullptr; }
    virtual QString stringRepresentationForValue(const InfoPaneRow &row) const;
    virtual bool shouldShowLinkButton(const QString &currentPath) const;
    virtual void decorate();
    void finishInitialization();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void buttonPressed();
    void elideValue();

    InfoPaneRow m_row;
    QString m_valueText;
    QLabel *m_label = nullptr;
    QLabel *m_value = nullptr;
    QToolButton *m_button = nullptr;
};

// The pane's cells: small type, links through the main controller.
class CustomTagTableCellView : public TagTableCellView {
    Q_OBJECT
public:
    explicit CustomTagTableCellView(TagTableButtonPressDelegate *delegate, QWidget *parent = nullptr);
    double proportionalWidth() const override { return 0.9; }
    TagTableButtonPressDelegate *buttonPressDelegate() const override { return m_delegate; }
    QString stringRepresentationForValue(const InfoPaneRow &row) const override;
    bool shouldShowLinkButton(const QString &currentPath) const override;
    void decorate() override;

private:
    TagTableButtonPressDelegate *m_delegate;
};

// The info pane below the preview table: the selected item's picture and its rows. Selecting an item
// shows its name and path at once; the other values are read on a worker (they may need the file
// read or the extraction run) and fill in when they arrive, unless another item was selected since.
class InfoPaneView : public QWidget {
    Q_OBJECT
public:
    explicit InfoPaneView(QWidget *parent = nullptr);
    ~InfoPaneView() override;
    // The program is ending: the panes' value reads and picture decoding stop (the ones at work finish).
    static void shutDownBackgroundWork();

    void showInfo(const std::shared_ptr<Node> &node);
    void showBlank();
    const QString &currentPath() const { return m_currentPath; }
    TagValueCollection *tagValueCollection() const { return m_collection; }
    InfoPaneFilePreviewView *imagePreview() const { return m_imagePreview; }
    void setButtonPressDelegate(TagTableButtonPressDelegate *delegate) { m_delegate = delegate; }
    // The cells, in row order (for the main window's tests and accessibility).
    std::vector<TagTableCellView *> cells() const;

signals:
    // Every row of the latest selection has arrived.
    void rowsReady();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void reloadCells();

    TagValueCollection *m_collection;
    InfoPaneFilePreviewView *m_imagePreview;
    QWidget *m_rowsWidget;
    QVBoxLayout *m_rowsLayout;
    QString m_currentPath;
    TagTableButtonPressDelegate *m_delegate = nullptr;
    std::shared_ptr<std::atomic<quint64>> m_generation;
};

} // namespace varnelle
