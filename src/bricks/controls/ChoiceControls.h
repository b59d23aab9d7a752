#pragma once

// Choice bricks: the pop-up (a combo box whose items carry their value's raw value as data, the tag),
// the pull-down (a tool button with a menu that is refreshed each time it opens) and the segmented
// control. The pop-up and the segmented control bind to a variable holding one value per item.

#include "bricks/controls/BrickSupport.h"
#include "shell/controls/SmartMenuItem.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QIcon>
#include <QMenu>
#include <QToolButton>

namespace varnelle {

template <typename T> class PopUpButtonBrickBinding;

class PopUpButtonBrick : public QComboBox, public BrickType {
    Q_OBJECT
public:
    explicit PopUpButtonBrick(QWidget *parent = nullptr);
    ~PopUpButtonBrick() override;

    // Runs each time the menu is about to open, before the items' update closures.
    std::function<void()> buttonPressFunction;

    PopUpButtonBrick *small() override;
    PopUpButtonBrick *mini() override;

    // Appends an item whose tag is `tag`; choosing it runs the item's action. The brick owns the item.
    SmartMenuItem *addMenuItem(const QString &title, qint64 tag, SmartMenuItem::ActionFunc action);
    QAction *addSeparatorItem();
    SmartMenuItem *item(int index) const;
    qint64 tag(int index) const;
    // The first item with the tag becomes the selection; a tag no item has leaves nothing selected.
    void selectItemWithTag(qint64 tag);
    qint64 selectedTag() const;
    // A new binding of the pop-up to a variable of values with integer raw values; not yet activated.
    template <typename T> std::shared_ptr<PopUpButtonBrickBinding<T>> bind(std::shared_ptr<ReadWriteVariableType<T>> variable);
    // The refresh before the menu opens: the press closure, then each smart item's update closure.
    void menuWillOpen();
    void showPopup() override;

private:
    void syncItem(int index);
    std::vector<QPointer<QAction>> m_items;
};

template <typename T> class PopUpButtonBrickBinding;

// A pull-down: a face title or image, and a menu of commands.
class PullDownButtonBrick : public QToolButton, public BrickType {
    Q_OBJECT
public:
    explicit PullDownButtonBrick(const QString &title = QString());
    explicit PullDownButtonBrick(const QIcon &image);

    std::function<void()> buttonPressFunction;
    QMenu *pullDownMenu() const { return m_menu; }
    // The press closure, then the update closures of the menu's smart items; submenus the same way.
    void menuWillOpen(QMenu *menu);
    PullDownButtonBrick *small() override;
    PullDownButtonBrick *mini() override;
    PullDownButtonBrick *regular();
    // Room for the menu's arrow, which the style draws in the bottom-right corner over a centred title.
    QSize sizeHint() const override;

private:
    QMenu *m_menu;
};

// Segments in a row, one selected; each segment carries a tag.
class SegmentedControlBrick : public QWidget, public BrickType {
    Q_OBJECT
public:
    explicit SegmentedControlBrick(QWidget *parent = nullptr);

    std::function<void(int)> selectionChangedFunction() const { return m_selectionChangedFunction; }
    void setSelectionChangedFunction(std::function<void(int)> f) { m_selectionChangedFunction = std::move(f); }
    int segmentCount() const;
    void setSegmentCount(int count);
    void setLabel(int segment, const QString &label);
    QString label(int segment) const;
    void setTag(int segment, qint64 tag);
    qint64 tag(int segment) const;
    int selectedSegment() const;
    void setSelectedSegment(int segment);
    bool selectSegmentWithTag(qint64 tag);
    QAbstractButton *segmentButton(int segment) const;
    void selectionChangedCallBack();
    SegmentedControlBrick *small() override;
    SegmentedControlBrick *mini() override;

private:
    std::function<void(int)> m_selectionChangedFunction;
    QButtonGroup *m_group;
    QList<QToolButton *> m_segments;
};

// ---------------------------------------------------------------------------------------------------------

template <typename T> class EnumPopupButtonConfigurator {
public:
    virtual ~EnumPopupButtonConfigurator() = default;
    virtual void configure(PopUpButtonBrickBinding<T> &) {}
};

// A pop-up standing for a variable: each item stands for one value; choosing an item stores its value,
// and the variable selects the item of its value (none when no item stands for it).
template <typename T> class PopUpButtonBrickBinding : public BrickBinding<PopUpButtonBrick, T> {
public:
    using BrickBinding<PopUpButtonBrick, T>::BrickBinding;

    std::shared_ptr<Binding> activate() override
    {
        auto self = this->self();
        if (this->m_variable)
            this->m_variable->addHotListener([self](const T &value) {
                if (PopUpButtonBrick *brick = self->brick())
                    brick->selectItemWithTag(rawValueOf(value));
            });
        return self;
    }
    void configure(EnumPopupButtonConfigurator<T> &configurator) { configurator.configure(*this); }
    SmartMenuItem *addItem(const QString &title, const T &value)
    {
        PopUpButtonBrick *brick = this->brick();
        if (!brick)
            return nullptr;
        auto self = std::static_pointer_cast<PopUpButtonBrickBinding<T>>(this->shared_from_this());
        return brick->addMenuItem(title, rawValueOf(value), [self, value] {
            if (auto variable = self->variable())
                variable->setValue(value);
        });
    }
    QAction *addSeparator()
    {
        PopUpButtonBrick *brick = this->brick();
        return brick ? brick->addSeparatorItem() : nullptr;
    }
};

using PopUpButtonBrickSimpleIntBinding = PopUpButtonBrickBinding<qint64>;

template <typename T>
std::shared_ptr<PopUpButtonBrickBinding<T>> PopUpButtonBrick::bind(std::shared_ptr<ReadWriteVariableType<T>> variable)
{
    return std::make_shared<PopUpButtonBrickBinding<T>>(this, std::move(variable));
}

template <typename T> class SegmentedControlBrickBinding;
template <typename T> class EnumSegmentedControlConfigurator {
public:
    virtual ~EnumSegmentedControlConfigurator() = default;
    virtual void configure(SegmentedControlBrickBinding<T> &) {}
};

void logSegmentedControl(const char *line);

template <typename T> class SegmentedControlBrickBinding : public BrickBinding<SegmentedControlBrick, T> {
public:
    SegmentedControlBrickBinding(SegmentedControlBrick *brick, std::shared_ptr<ReadWriteVariableType<T>> variable)
        : BrickBinding<SegmentedControlBrick, T>((logSegmentedControl("SegmentedControlBrickBinding - init [start]"), brick),
                                                 std::move(variable))
    {
        logSegmentedControl("SegmentedControlBrickBinding - init [1]");
        logSegmentedControl("SegmentedControlBrickBinding - init [end]");
    }
    void configure(EnumSegmentedControlConfigurator<T> &configurator) { configurator.configure(*this); }
    std::shared_ptr<Binding> activate() override
    {
        auto self = this->self();
        if (this->m_variable)
            this->m_variable->addHotListener([self](const T &value) {
                if (SegmentedControlBrick *brick = self->brick())
                    brick->selectSegmentWithTag(rawValueOf(value));
            });
        if (SegmentedControlBrick *brick = this->brick())
            brick->setSelectionChangedFunction([self](int index) {
                auto variable = self->variable();
                // A segment whose index names no value (segments not tagged 0, 1, 2 ... in order) stores
                // nothing.
                if (std::optional<T> value = valueFromRaw<T>(index); variable && value)
                    variable->setValue(*value);
            });
        return self;
    }
    void addItem(const QString &title, const T &value)
    {
        SegmentedControlBrick *brick = this->brick();
        if (!brick)
            return;
        const int n = brick->segmentCount();
        brick->setSegmentCount(n + 1);
        brick->setLabel(n, title);
        brick->setTag(n, rawValueOf(value));
    }
};

// ---------------------------------------------------------------------------------------------------------

void logChoiceDirective(const QString &line);

namespace BuildDirectivesNamespace {

class PopupButton : public LeafDirective<PopupButton, PopUpButtonBrick, PopUpButtonBrickSimpleIntBinding> {
public:
    explicit PopupButton(std::shared_ptr<ReadWriteVariableType<qint64>> variable) : variable(std::move(variable)) {}
    std::pair<BindingPtr, QWidget *> buildLeaf() const override;
    std::shared_ptr<ReadWriteVariableType<qint64>> variable;
};

template <typename T>
class PopupButtonWithEnum : public LeafDirective<PopupButtonWithEnum<T>, PopUpButtonBrick, PopUpButtonBrickBinding<T>> {
public:
    using Closure = std::function<void(PopUpButtonBrick *, std::shared_ptr<PopUpButtonBrickBinding<T>>, Assembly *)>;

    explicit PopupButtonWithEnum(std::shared_ptr<ReadWriteVariableType<T>> variable,
                                 std::shared_ptr<EnumPopupButtonConfigurator<T>> configurator = nullptr)
    {
        logChoiceDirective(QStringLiteral("PopupButtonWithEnum init [start] variable configurator"));
        this->variable = std::move(variable);
        this->configurator = std::move(configurator);
        logChoiceDirective(QStringLiteral("PopupButtonWithEnum init [end]"));
    }
    std::pair<BindingPtr, QWidget *> buildLeaf() const override
    {
        logChoiceDirective(QStringLiteral("PopupButtonWithEnum buildLeaf ") + this->description());
        auto *brick = new PopUpButtonBrick;
        auto binding = brick->template bind<T>(variable);
        if (configurator)
            binding->configure(*configurator);
        return {binding, brick};
    }
    // A copy that runs the closure with the typed brick and binding in the phase (the prepare phase adds
    // the items before the binding first selects one).
    PopupButtonWithEnum code1(CodeExecutionPhase phase, Closure closure) const
    {
        logChoiceDirective(QStringLiteral("code1"));
        return this->code(phase, std::move(closure));
    }

    std::shared_ptr<ReadWriteVariableType<T>> variable;
    std::shared_ptr<EnumPopupButtonConfigurator<T>> configurator;
};

template <typename T>
class SegmentedControlWithEnum
    : public LeafDirective<SegmentedControlWithEnum<T>, SegmentedControlBrick, SegmentedControlBrickBinding<T>> {
public:
    using Closure = std::function<void(SegmentedControlBrick *, std::shared_ptr<SegmentedControlBrickBinding<T>>, Assembly *)>;

    explicit SegmentedControlWithEnum(std::shared_ptr<ReadWriteVariableType<T>> variable,
                                      std::shared_ptr<EnumSegmentedControlConfigurator<T>> configurator = nullptr)
        : variable(std::move(variable)), configurator(std::move(configurator))
    {
    }
    std::pair<BindingPtr, QWidget *> buildLeaf() const override
    {
        logChoiceDirective(QStringLiteral("SegmentedControlWithEnum - buildLeaf [start]"));
        auto *brick = new SegmentedControlBrick;
        logChoiceDirective(QStringLiteral("SegmentedControlWithEnum - buildLeaf [1]"));
        logSegmentedControl("SegmentedControlBrick - bind [start]");
        auto binding = std::make_shared<SegmentedControlBrickBinding<T>>(brick, variable);
        logSegmentedControl("SegmentedControlBrick - bind [end]");
        logChoiceDirective(QStringLiteral("SegmentedControlWithEnum - buildLeaf [2]"));
        if (configurator) {
            logChoiceDirective(QStringLiteral("SegmentedControlWithEnum - buildLeaf [3]"));
            binding->configure(*configurator);
        }
        logChoiceDirective(QStringLiteral("SegmentedControlWithEnum - buildLeaf [end]"));
        return {binding, brick};
    }
    SegmentedControlWithEnum code1(CodeExecutionPhase phase, Closure closure) const
    {
        return this->code(phase, std::move(closure));
    }

    std::shared_ptr<ReadWriteVariableType<T>> variable;
    std::shared_ptr<EnumSegmentedControlConfigurator<T>> configurator;
};

class PullDownButton : public LeafDirective<PullDownButton, PullDownButtonBrick> {
public:
    std::pair<BindingPtr, QWidget *> buildLeaf() const override;
};

} // namespace BuildDirectivesNamespace

} // namespace varnelle
