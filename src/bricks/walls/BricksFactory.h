#pragma once

// The imperative way of filling a wall: each creator makes one control (a brick), adds it to the wall,
// lets the caller's constraints closure place it, applies the brick size and returns it. The factory
// remembers its last two bricks for relative placement, and supplies the spacing (insets) that placement
// uses; insets and brick size left unset are inherited from the nearest enclosing wall, and from a
// process-wide top-level factory (8 points, standard size) at the end of the chain.

#include "bricks/framework/LayoutConstraintMaker.h"

#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QIcon;
class QLabel;
class QPushButton;

namespace varnelle {

class CheckBoxBrick;
class DatePickerBrick;
class IntegerTextField;
class PopUpButtonBrick;
class PullDownButtonBrick;
class PushButtonBrick;
class SegmentedControlBrick;
class SingleLineLabel;
class SliderBrick;
class SmartTextField;
class TabWall;
class ViewWithInstrinsicSize;
class Wall;
class WallWithSpecialEffectsView;
class WallWithUnconfiguredSpecialEffectsView;

enum class BrickSize { standard, mini, small, inherited };

class BricksFactory {
public:
    using Constraints = std::optional<ConstraintMakerBody>;

    // Makes the new factory the current one.
    BricksFactory();
    ~BricksFactory();
    BricksFactory(const BricksFactory &) = delete;
    BricksFactory &operator=(const BricksFactory &) = delete;

    // The current factory: the one created or used for an add last; none once that one is gone.
    static BricksFactory *current();
    // Created once, on first use, with both insets 8.
    static BricksFactory &topLevel();
    static std::unique_ptr<BricksFactory> createTopLevelFactory();
    // The factory of the nearest wall at or above the view; the top-level factory when there is none.
    static BricksFactory &factoryFor(QWidget *containerView);
    static std::unique_ptr<BricksFactory> makeFactory(QWidget *view);

    BrickSize brickSize() const { return m_brickSize; }
    void setBrickSize(BrickSize size) { m_brickSize = size; }
    std::optional<double> horizontalInset() const { return m_horizontalInset; }
    void setHorizontalInset(std::optional<double> inset) { m_horizontalInset = inset; }
    std::optional<double> verticalInset() const { return m_verticalInset; }
    void setVerticalInset(std::optional<double> inset) { m_verticalInset = inset; }
    QWidget *currentView() const { return m_currentView; }
    QWidget *previous() const { return m_previous; }
    QWidget *containerView() const { return m_containerView; }
    void setContainerView(QWidget *view) { m_containerView = view; }
    QWidget *elementCreationTarget() const { return m_elementCreationTarget; }
    void setElementCreationTarget(QWidget *view) { m_elementCreationTarget = view; }

    // The signed inset for an attribute: +h for left and leading, -h for right and trailing, +v for top,
    // -v for bottom, 0 for any other; resolved now.
    double insetFor(LayoutAttribute attribute) const;
    void makeCurrent();
    // Adds a view made elsewhere: the common step of every creator.
    void internalAddBrick(QWidget *brick, const Constraints &constraints);

    CheckBoxBrick *smartCheckBoxButton(const QString &title, std::function<void(bool)> action = {},
                                       const Constraints &constraints = {});
    PushButtonBrick *pushButton(const QString &title, std::function<void()> action, const Constraints &constraints = {});
    SegmentedControlBrick *segmentedControl(const QStringList &titles, std::function<void(int)> action,
                                            const Constraints &constraints = {});
    PushButtonBrick *borderlessButton(const QString &title, std::function<void()> action,
                                      const Constraints &constraints = {});
    PushButtonBrick *helpButton(std::function<void()> action, const Constraints &constraints = {});
    SmartTextField *textField(const std::optional<QString> &title = {}, const Constraints &constraints = {});
    IntegerTextField *integerTextField(int initialValue, std::optional<qint64> minValue,
                                       std::optional<qint64> maxValue, const Constraints &constraints = {});
    DatePickerBrick *datePickerBrick(const Constraints &constraints = {});
    QLabel *label(const QString &title, const Constraints &constraints = {});
    SingleLineLabel *singleLinelabel(const QString &title, const Constraints &constraints = {});
    PopUpButtonBrick *popupButton(const Constraints &constraints = {});
    QPushButton *pullDownButton(const QString &title, const Constraints &constraints = {});
    PullDownButtonBrick *pullDownButtonBrick(const QString &title, const Constraints &constraints = {});
    PullDownButtonBrick *smartPullDownButton(const QString &title, const Constraints &constraints = {});
    PullDownButtonBrick *smartPullDownButton(const QIcon &image, const Constraints &constraints = {});
    PullDownButtonBrick *pullDownButton(const QIcon &image, const Constraints &constraints = {});
    ViewWithInstrinsicSize *viewWithIntrinicSize(const QSize &size, const Constraints &constraints = {});
    Wall *wall(const std::optional<QSize> &size = {}, const Constraints &constraints = {});
    WallWithSpecialEffectsView *specialEffectWall(const std::optional<QSize> &size = {},
                                                  const Constraints &constraints = {});
    WallWithUnconfiguredSpecialEffectsView *unconfiguredSpecialEffectWall(const std::optional<QSize> &size = {},
                                                                          const Constraints &constraints = {});
    SliderBrick *slider(std::function<float(float)> action, bool zeroTicksRectHack, const ConstraintMakerBody &constraints);
    TabWall *tabWall(const ConstraintMakerBody &constraints);

private:
    const BricksFactory *superFactory() const;
    double internalHorizontalInset() const;
    double internalVerticalInset() const;
    BrickSize internalGetInheritedBrickSize() const;
    template <class W> W *addWall(W *wall, const std::optional<QSize> &size, const Constraints &constraints);

    BrickSize m_brickSize = BrickSize::inherited;
    std::optional<double> m_horizontalInset;
    std::optional<double> m_verticalInset;
    QPointer<QWidget> m_currentView;
    QPointer<QWidget> m_previous;
    QPointer<QWidget> m_containerView;
    QPointer<QWidget> m_elementCreationTarget;
};

} // namespace varnelle
