#pragma once

// Suggested texts beside free text entry: ComboBoxBrick (an editable combo box whose list carries
// section headers, disabled and highlighted entries) and FakeComboBoxButtonBrick (a push button that
// pops up a menu of titles and section headers and reports the chosen title).

#include "bricks/controls/Buttons.h"

#include <QComboBox>
#include <QMenu>

class QStandardItemModel;

namespace varnelle {

class ComboBoxBrick : public QComboBox {
    Q_OBJECT
public:
    struct Item {
        QString displayString;
        QString internalTitle;
        bool enabled = true;
        bool special = false;
    };

    explicit ComboBoxBrick(QWidget *parent = nullptr);
    ~ComboBoxBrick() override;

    QColor specialTextColor() const { return m_specialTextColor; }
    void setSpecialTextColor(const QColor &color);
    // True while the list of any combo box of the program is open.
    bool isPopupOpen() const { return m_isPopupOpen; }
    std::function<void(const QString &)> textChangedAction;

    void addItem(const std::optional<QString> &internalTitle, const QString &displayString, bool enabled, bool special);
    void addSectionHeader(const std::optional<QString> &internalTitle, const QString &displayString);
    void removeAllItems();
    const QList<Item> &items() const { return m_items; }
    void internalAction();
    void showPopup() override;
    void hidePopup() override;

private:
    void styleItem(int row);
    static void setPopupOpenEverywhere(bool open);

    QColor m_specialTextColor;
    bool m_isPopupOpen = false;
    QList<Item> m_items;
    QStandardItemModel *m_model;
};

class ComboBoxBrickBinding : public BrickBinding<ComboBoxBrick, QString> {
public:
    using BrickBinding::BrickBinding;
    std::shared_ptr<Binding> activate() override;
};

// A button that pops up a menu of titles; choosing one reports it.
class FakeComboBoxButtonBrick : public PushButtonBrick {
    Q_OBJECT
public:
    FakeComboBoxButtonBrick();

    std::function<void(const QString &, QAction *)> menuItemFunc;
    void showMenu();
    void removeAllItems();
    QAction *addItem(const QString &title, std::function<void()> customAction = {});
    QAction *addSectionHeader(const QString &title);
    void triggerAction(const QString &title, QAction *item);
    QMenu *itemsMenu() const { return m_menu; }

private:
    QMenu *m_menu;
};

class FakeComboBoxButtonBrickStringBinding : public BrickBinding<FakeComboBoxButtonBrick, QString> {
public:
    using BrickBinding::BrickBinding;
    std::shared_ptr<Binding> activate() override;
};

namespace BuildDirectivesNamespace {

class ComboBox : public LeafDirective<ComboBox, ComboBoxBrick, ComboBoxBrickBinding> {
public:
    explicit ComboBox(std::shared_ptr<ReadWriteVariableType<QString>> variable) : variable(std::move(variable)) {}
    std::pair<BindingPtr, QWidget *> buildLeaf() const override;
    std::shared_ptr<ReadWriteVariableType<QString>> variable;
};

class FakeComboBoxButton
    : public LeafDirective<FakeComboBoxButton, FakeComboBoxButtonBrick, FakeComboBoxButtonBrickStringBinding> {
public:
    explicit FakeComboBoxButton(std::shared_ptr<ReadWriteVariableType<QString>> variable) : variable(std::move(variable)) {}
    std::pair<BindingPtr, QWidget *> buildLeaf() const override;
    std::shared_ptr<ReadWriteVariableType<QString>> variable;
};

} // namespace BuildDirectivesNamespace

} // namespace varnelle
