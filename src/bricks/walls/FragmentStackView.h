#pragma once

// Panels that change shape with the user's choices are a vertical run of fragments: walls that a stack
// shows and hides without rebuilding the panel. A hidden fragment takes no room; the others close up.

#include "bricks/framework/Binding.h"
#include "bricks/variables/AnyVariable.h"
#include "bricks/variables/KVOResponder.h"
#include "bricks/walls/Wall.h"
#include "platform/layout/LayoutConstraint.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <map>
#include <tuple>
#include <memory>
#include <optional>
#include <vector>

namespace varnelle {

class FragmentWall;

// A stack of arranged views along one orientation (horizontal unless set), aligned at the left (or top),
// 8 points apart. Each arranged view has a visibility priority: 0 hides it and closes the gap, anything
// else shows it.
class FragmentStackView : public QWidget {
    Q_OBJECT
public:
    explicit FragmentStackView(const QRect &frame = QRect(), QWidget *parent = nullptr);
    ~FragmentStackView() override;

    const std::function<void(const QRectF &)> &backgroundDrawingFunc() const { return m_backgroundDrawingFunc; }
    void setBackgroundDrawingFunc(std::function<void(const QRectF &)> f) { m_backgroundDrawingFunc = std::move(f); }
    const std::optional<QColor> &backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const std::optional<QColor> &color) { m_backgroundColor = color; }
    bool inheritsFlipped() const { return m_inheritsFlipped; }
    void setInheritsFlipped(bool on) { m_inheritsFlipped = on; }
    bool isFlipped() const { return m_inheritsFlipped; }

    Qt::Orientation orientation() const { return m_orientation; }
    void setOrientation(Qt::Orientation orientation);
    double spacing() const { return m_spacing; }
    void setSpacing(double spacing);
    QList<QWidget *> arrangedSubviews() const;
    void addArrangedSubview(QWidget *view);
    void insertArrangedSubview(QWidget *view, int index);
    void removeArrangedSubview(QWidget *view);
    float visibilityPriority(QWidget *view) const;
    void setVisibilityPriority(float priority, QWidget *view);

    // Vertical content hugging 750: the stack is as tall as its visible fragments.
    void hugContent();
    void addFragment(FragmentWall *fragment);
    void insertFragmentAtTop(FragmentWall *fragment);
    // Before the last two fragments (at 0 for a stack of fewer than three).
    void insertFragmentAsSecondLast(FragmentWall *fragment);
    void hideFragment(QWidget *fragment);
    void showFragment(QWidget *fragment);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Arranged {
        QPointer<QWidget> view;
        float visibility = 1000.0f;
    };
    // The constraints that place the visible views, replaced whenever the arrangement changes.
    void arrange();
    void rearrange();

    std::function<void(const QRectF &)> m_backgroundDrawingFunc;
    std::optional<QColor> m_backgroundColor;
    bool m_inheritsFlipped = false;
    Qt::Orientation m_orientation = Qt::Horizontal;
    double m_spacing = 8.0;
    std::vector<Arranged> m_arranged;
    // Keyed by what each constraint joins, so that a change replaces only the constraints it touches.
    std::map<std::tuple<int, const QWidget *, const QWidget *>, LayoutConstraintPtr> m_arrangement;
};

// A wall that knows when a stack takes it in.
class FragmentWall : public Wall {
    Q_OBJECT
public:
    explicit FragmentWall(const QRect &frame = QRect(), QWidget *parent = nullptr);
    // Called by the stack whenever it takes the fragment in; a plain fragment does nothing.
    virtual void install(FragmentStackView *parentStackView);
};

// A fragment that hides itself while Boolean settings say so, and follows later changes of them (made by
// this process or another one).
class HideableFragmentWall : public FragmentWall {
    Q_OBJECT
public:
    using HideExpression = std::function<bool(const QStringList &)>;

    explicit HideableFragmentWall(const QRect &frame = QRect(), QWidget *parent = nullptr);
    // One key: a true value hides the fragment; the default registered for it is isHiddenByDefault.
    HideableFragmentWall(const QString &storageKey, bool isHiddenByDefault);
    ~HideableFragmentWall() override;

    // True when every key reads true from the standard defaults (an empty list gives true).
    static bool And(const QStringList &keys);

    const QStringList &storageKeys() const { return m_storageKeys; }
    void setStorageKeys(const QStringList &keys) { m_storageKeys = keys; }
    const HideExpression &shouldHideExpression() const { return m_shouldHideExpression; }
    void setShouldHideExpression(HideExpression expression) { m_shouldHideExpression = std::move(expression); }
    FragmentStackView *parentStackView() const { return m_parentStackView; }
    const QList<std::optional<bool>> &initialValues() const { return m_initialValues; }
    void setInitialValues(const QList<std::optional<bool>> &values) { m_initialValues = values; }
    void configure(const QString &storageKey, std::optional<bool> initialValue);

    void install(FragmentStackView *parentStackView) override;

    static HideableFragmentWall *embedViewInHideableFragment(QWidget *view, const QStringList &storageKeys,
                                                             const QList<std::optional<bool>> &initialValues,
                                                             HideExpression shouldHideWhen);
    static HideableFragmentWall *embedViewInHideableFragment(QWidget *view, const QString &storageKey,
                                                             bool isHiddenByDefault, bool withOffset);

private:
    void update();

    QStringList m_storageKeys;
    HideExpression m_shouldHideExpression = [](const QStringList &) { return false; };
    QPointer<FragmentStackView> m_parentStackView;
    QList<std::optional<bool>> m_initialValues;
    std::vector<std::unique_ptr<KVOResponder>> m_kvoResponders;
};

// Shows or hides a fragment from a variable, once activated; it stays with the variable.
template <typename T> class FragmentWallBinding : public Binding {
public:
    FragmentWallBinding(FragmentWall *fragmentWall, std::shared_ptr<ReadOnlyVariableType<T>> variable,
                        std::function<bool(const T &)> shouldHideClosure);

    std::shared_ptr<Binding> activate() override
    {
        // The listener holds what it needs, not the binding: the binding holds the variable, and a listener
        // holding the binding would keep both alive for good.
        m_variable->addHotListener([fragmentWall = m_fragmentWall, shouldHide = m_shouldHideClosure](const T &value) {
            QWidget *fragment = fragmentWall.data();
            auto *stack = fragment ? qobject_cast<FragmentStackView *>(fragment->parentWidget()) : nullptr;
            if (!stack)
                return;
            if (shouldHide(value))
                stack->hideFragment(fragment);
            else
                stack->showFragment(fragment);
        });
        return shared_from_this();
    }

private:
    QPointer<FragmentWall> m_fragmentWall;
    std::shared_ptr<ReadOnlyVariableType<T>> m_variable;
    std::function<bool(const T &)> m_shouldHideClosure;
};

void logFragmentWallBindingInit(int step);

template <typename T>
FragmentWallBinding<T>::FragmentWallBinding(FragmentWall *fragmentWall, std::shared_ptr<ReadOnlyVariableType<T>> variable,
                                            std::function<bool(const T &)> shouldHideClosure)
{
    logFragmentWallBindingInit(1);
    m_fragmentWall = fragmentWall;
    logFragmentWallBindingInit(2);
    m_variable = std::move(variable);
    logFragmentWallBindingInit(3);
    m_shouldHideClosure = std::move(shouldHideClosure);
}

} // namespace varnelle
