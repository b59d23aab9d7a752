/*
 * Creates controls and walls, puts each into a target view with its constraints, and resolves
 * insets and control sizes through the chain of enclosing walls. A single pointer to the current
 * factory links this to the constraint makers: adding a brick makes its factory current and moves
 * that factory's last brick to previous, and only then runs the constraints closure. previous()
 * and place() inside the closure read that state, so the order inside internalAddBrick matters.
 */
#include "bricks/walls/BricksFactory.h"

#include "bricks/controls/Buttons.h"
#include "bricks/controls/ChoiceControls.h"
#include "bricks/controls/Labels.h"
#include "bricks/controls/TextFields.h"
#include "bricks/controls/ValueControls.h"
#include "bricks/walls/Wall.h"
#include "platform/layout/AutoLayout.h"
#include "shell/controls/ControlFactories.h"
#include "shell/controls/IntegerValidatingNumberFormatter.h"
#include "shell/controls/IntegerTextField.h"
#include "shell/controls/SectionHeaderMenuItem.h"
#include "shell/controls/ViewWithInstrinsicSize.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace varnelle {

namespace {

// Null before the first factory exists and after the current one is destroyed. It has no lock, so
// factories must stay on one thread, as widgets do.
BricksFactory *currentFactory = nullptr;

} // namespace

// A new factory takes over as current at once, even before it adds a brick. One made inside a
// constraints closure therefore diverts later previous() and place() calls in that closure to
// itself.
BricksFactory::BricksFactory()
{
    makeCurrent();
}

BricksFactory::~BricksFactory()
{
    // A factory that is not current leaves the pointer alone. When the current one goes, no
    // earlier factory is put back: current() answers null until another factory is made or becomes
    // current.
    if (currentFactory == this)
        currentFactory = nullptr;
}

BricksFactory *BricksFactory::current()
{
    return currentFactory;
}

BricksFactory &BricksFactory::topLevel()
{
    // Made on first use, which can happen in the middle of a constraints closure (resolving an inset):
    // the factory that was current stays current, or the closure's previous() would lose its brick.
    static BricksFactory *factory = [] {
        BricksFactory *wasCurrent = currentFactory;
        // release() gives up ownership, so this factory is never destroyed and references to it
        // stay valid until the process ends.
        BricksFactory *made = createTopLevelFactory().release();
        // If none was current before, the new factory stays current, as its constructor left it.
        if (wasCurrent)
            currentFactory = wasCurrent;
        return made;
    }();
    return *factory;
}

// Sets both insets, so a lookup that climbs this far finds a number. The brick size is not set
// here.
std::unique_ptr<BricksFactory> BricksFactory::createTopLevelFactory()
{
    auto factory = std::make_unique<BricksFactory>();
    factory->setHorizontalInset(8.0);
    factory->setVerticalInset(8.0);
    return factory;
}

BricksFactory &BricksFactory::factoryFor(QWidget *containerView)
{
    // The walk starts at the view itself: a Wall passed in answers with its own factory, otherwise
    // the nearest enclosing Wall does. A null view skips the loop and gets the top-level factory.
    for (QWidget *view = containerView; view; view = view->parentWidget())
        if (auto *wall = qobject_cast<Wall *>(view))
            return wall->factory();
    return topLevel();
}

// The view serves twice: as container it is where the search for inherited insets and sizes
// starts, as creation target it becomes the parent of the bricks. The new factory is also current
// on return.
std::unique_ptr<BricksFactory> BricksFactory::makeFactory(QWidget *view)
{
    auto factory = std::make_unique<BricksFactory>();
    factory->setContainerView(view);
    factory->setElementCreationTarget(view);
    return factory;
}

const BricksFactory *BricksFactory::superFactory() const
{
    // The top-level factory ends the chain; null tells the callers to use their built-in fallback.
    if (this == &topLevel())
        return nullptr;
    if (!m_containerView || !m_containerView->parentWidget())
        return &topLevel();
    // Starts at the container's parent. If the container is a Wall that owns this factory,
    // starting at the container would return this same factory and the inherited lookups would
    // recurse without end.
    return &factoryFor(m_containerView->parentWidget());
}

// The factory's own inset wins, even when it is 0; otherwise the nearest factory up the chain that
// has one decides. With none set here and 4 set on the enclosing wall's factory, the result is 4.
double BricksFactory::internalHorizontalInset() const
{
    if (m_horizontalInset)
        return *m_horizontalInset;
    const BricksFactory *parent = superFactory();
    return parent ? parent->internalHorizontalInset() : 8.0;
}

double BricksFactory::internalVerticalInset() const
{
    // Looked up apart from the horizontal inset, so a factory can set one and inherit the other.
    if (m_verticalInset)
        return *m_verticalInset;
    const BricksFactory *parent = superFactory();
    return parent ? parent->internalVerticalInset() : 8.0;
}

// The result is never BrickSize::inherited: the climb stops at the first factory with a size of
// its own, or with standard when the top-level factory has none.
BrickSize BricksFactory::internalGetInheritedBrickSize() const
{
    if (m_brickSize != BrickSize::inherited)
        return m_brickSize;
    const BricksFactory *parent = superFactory();
    return parent ? parent->internalGetInheritedBrickSize() : BrickSize::standard;
}

// The sign moves an edge inwards: with a horizontal inset of 8, left gives 8 and right gives -8.
// Attributes other than these edges get 0, so no inset shifts them.
double BricksFactory::insetFor(LayoutAttribute attribute) const
{
    switch (attribute) {
    case LayoutAttribute::left:
    case LayoutAttribute::leading: return internalHorizontalInset();
    case LayoutAttribute::right:
    case LayoutAttribute::trailing: return -internalHorizontalInset();
    case LayoutAttribute::top: return internalVerticalInset();
    case LayoutAttribute::bottom: return -internalVerticalInset();
    default: return 0.0;
    }
}

void BricksFactory::makeCurrent()
{
    currentFactory = this;
}

namespace {

QString accessibilityTextOf(QWidget *brick)
{
    // currentIndex() is -1 when nothing is selected; the maximum turns that into the first item,
    // and the count test covers an empty list.
    if (auto *combo = qobject_cast<QComboBox *>(brick))
        return combo->count() > 0 ? combo->itemText(std::max(0, combo->currentIndex())) : QString();
    if (auto *button = qobject_cast<QAbstractButton *>(brick))
        return button->text();
    if (auto *label = qobject_cast<QLabel *>(brick))
        return label->text();
    // An editable field gives no text, so what the user types does not become its accessible name.
    if (auto *field = qobject_cast<QLineEdit *>(brick))
        return field->isReadOnly() ? field->text() : QString();
    return QString();
}

} // namespace

// The creation methods set up a brick before they call this, because its accessible name is read
// from its text here, once; a text set later does not change that name.
void BricksFactory::internalAddBrick(QWidget *brick, const Constraints &constraints)
{
    setTranslatesAutoresizingMaskIntoConstraints(brick, false);
    // Must come before the constraints closure runs: another factory may have become current since
    // this one's last brick, and previous() would then answer with that factory's brick.
    makeCurrent();
    // After A and then B are added, B is the current view and A the previous one while B's closure
    // runs. The first brick has nothing to move, so m_previous stays as it was.
    if (m_currentView)
        m_previous = m_currentView;
    m_currentView = brick;
    // Without a target the brick gets no parent and its constraints are not used; placing and
    // owning it is then up to the caller.
    if (m_elementCreationTarget) {
        brick->setParent(m_elementCreationTarget);
        // setParent() hides a widget, so a brick added to a view already on screen needs its own
        // show(). In a view not yet visible it appears together with its parent.
        if (m_elementCreationTarget->isVisible())
            brick->show();
        // Constraints may be absent, or present but empty; both mean that none are added.
        if (constraints && *constraints)
            addConstraints(m_elementCreationTarget, makeConstraints(brick, *constraints));
    }
    // A name or an identifier set beforehand blocks both assignments, so a caller's choice is not
    // overwritten.
    if (brick->accessibleName().isEmpty() && brick->property("accessibilityIdentifier").toString().isEmpty()) {
        const QString text = accessibilityTextOf(brick);
        if (!text.isEmpty()) {
            brick->setProperty("accessibilityIdentifier", text);
            brick->setAccessibleName(text);
        }
    }
    // Resolved at the moment of adding; a size set on a factory later does not reach bricks
    // already added.
    const BrickSize size = m_brickSize == BrickSize::inherited ? internalGetInheritedBrickSize() : m_brickSize;
    // A BrickType is asked to shrink itself, while the plain Qt controls get a font and a size
    // mark from applyControlSize(). Standard size leaves either kind as it was built.
    if (auto *typed = dynamic_cast<BrickType *>(brick)) {
        if (size == BrickSize::small)
            typed->small();
    } else if (qobject_cast<QAbstractButton *>(brick) || qobject_cast<QComboBox *>(brick)
               || qobject_cast<QLineEdit *>(brick) || qobject_cast<QLabel *>(brick)) {
        if (size == BrickSize::mini)
            applyControlSize(brick, ControlSize::mini);
        else if (size == BrickSize::small)
            applyControlSize(brick, ControlSize::small);
    }
}

CheckBoxBrick *BricksFactory::smartCheckBoxButton(const QString &title, std::function<void(bool)> action,
                                                  const Constraints &constraints)
{
    auto *brick = new CheckBoxBrick(title, std::move(action));
    internalAddBrick(brick, constraints);
    return brick;
}

PushButtonBrick *BricksFactory::pushButton(const QString &title, std::function<void()> action,
                                           const Constraints &constraints)
{
    auto *brick = new PushButtonBrick(title, std::move(action));
    internalAddBrick(brick, constraints);
    return brick;
}

SegmentedControlBrick *BricksFactory::segmentedControl(const QStringList &titles, std::function<void(int)> action,
                                                       const Constraints &constraints)
{
    auto *brick = new SegmentedControlBrick;
    // The count is set first, so that each index labelled below lies within it.
    brick->setSegmentCount(int(titles.size()));
    for (int i = 0; i < titles.size(); ++i)
        brick->setLabel(i, titles[i]);
    brick->setSelectionChangedFunction(std::move(action));
    internalAddBrick(brick, constraints);
    return brick;
}

PushButtonBrick *BricksFactory::borderlessButton(const QString &title, std::function<void()> action,
                                                 const Constraints &constraints)
{
    auto *brick = new PushButtonBrick(title, std::move(action));
    brick->setFlat(true);
    internalAddBrick(brick, constraints);
    return brick;
}

PushButtonBrick *BricksFactory::helpButton(std::function<void()> action, const Constraints &constraints)
{
    // The title is empty, so no accessible name comes from it unless makeHelpButton() sets a text.
    auto *brick = new PushButtonBrick(QString(), std::move(action));
    brick->makeHelpButton();
    internalAddBrick(brick, constraints);
    return brick;
}

SmartTextField *BricksFactory::textField(const std::optional<QString> &title, const Constraints &constraints)
{
    auto *brick = new SmartTextField;
    // An absent title leaves the field as constructed; an empty string is still set as its text.
    if (title)
        brick->setText(*title);
    internalAddBrick(brick, constraints);
    return brick;
}

IntegerTextField *BricksFactory::integerTextField(int initialValue, std::optional<qint64> minValue,
                                                  std::optional<qint64> maxValue, const Constraints &constraints)
{
    // The qualifier selects the free function; without it the name would find this method.
    IntegerTextField *brick = varnelle::integerTextField(initialValue, minValue, maxValue);
    internalAddBrick(brick, constraints);
    return brick;
}

DatePickerBrick *BricksFactory::datePickerBrick(const Constraints &constraints)
{
    auto *brick = DatePickerBrick::datePicker();
    internalAddBrick(brick, constraints);
    return brick;
}

QLabel *BricksFactory::label(const QString &title, const Constraints &constraints)
{
    QLabel *brick = standardLabel(title);
    internalAddBrick(brick, constraints);
    return brick;
}

SingleLineLabel *BricksFactory::singleLinelabel(const QString &title, const Constraints &constraints)
{
    auto *brick = new SingleLineLabel(title);
    internalAddBrick(brick, constraints);
    return brick;
}

PopUpButtonBrick *BricksFactory::popupButton(const Constraints &constraints)
{
    auto *brick = new PopUpButtonBrick;
    internalAddBrick(brick, constraints);
    return brick;
}

QPushButton *BricksFactory::pullDownButton(const QString &title, const Constraints &constraints)
{
    QPushButton *brick = standardPullDownButton(title);
    internalAddBrick(brick, constraints);
    return brick;
}

PullDownButtonBrick *BricksFactory::pullDownButtonBrick(const QString &title, const Constraints &constraints)
{
    auto *brick = new PullDownButtonBrick(title);
    internalAddBrick(brick, constraints);
    return brick;
}

PullDownButtonBrick *BricksFactory::smartPullDownButton(const QString &title, const Constraints &constraints)
{
    return pullDownButtonBrick(title, constraints);
}

PullDownButtonBrick *BricksFactory::smartPullDownButton(const QIcon &image, const Constraints &constraints)
{
    auto *brick = new PullDownButtonBrick(image);
    internalAddBrick(brick, constraints);
    return brick;
}

PullDownButtonBrick *BricksFactory::pullDownButton(const QIcon &image, const Constraints &constraints)
{
    return smartPullDownButton(image, constraints);
}

ViewWithInstrinsicSize *BricksFactory::viewWithIntrinicSize(const QSize &size, const Constraints &constraints)
{
    auto *brick = new ViewWithInstrinsicSize(QRect(QPoint(0, 0), size));
    internalAddBrick(brick, constraints);
    return brick;
}

template <class W>
W *BricksFactory::addWall(W *wall, const std::optional<QSize> &size, const Constraints &constraints)
{
    // Checked before the wall is registered, since the size constraints below are added to the
    // target and cannot do without one.
    if (size && !m_elementCreationTarget)
        qFatal("BricksFactory: a wall of a fixed size needs a factory that adds to a view");
    internalAddBrick(wall, constraints);
    // Runs after internalAddBrick() has made the wall a child of the target. These constraints
    // join those of the caller's closure, so that closure should not ask for another width or
    // height. QSize(200, 100) gives width 200 and height 100.
    if (size)
        addConstraints(m_elementCreationTarget, makeConstraints(wall, [size](LayoutConstraintMaker &maker) {
                           maker.width(size->width()).height(size->height());
                       }));
    return wall;
}

Wall *BricksFactory::wall(const std::optional<QSize> &size, const Constraints &constraints)
{
    return addWall(new Wall, size, constraints);
}

WallWithSpecialEffectsView *BricksFactory::specialEffectWall(const std::optional<QSize> &size,
                                                             const Constraints &constraints)
{
    return addWall(new WallWithSpecialEffectsView, size, constraints);
}

WallWithUnconfiguredSpecialEffectsView *BricksFactory::unconfiguredSpecialEffectWall(const std::optional<QSize> &size,
                                                                                     const Constraints &constraints)
{
    return addWall(new WallWithUnconfiguredSpecialEffectsView, size, constraints);
}

SliderBrick *BricksFactory::slider(std::function<float(float)> action, bool zeroTicksRectHack,
                                   const ConstraintMakerBody &constraints)
{
    auto *brick = new SliderBrick(std::move(action));
    brick->setReturnZeroRectForTickMarks(zeroTicksRectHack);
    internalAddBrick(brick, constraints);
    return brick;
}

TabWall *BricksFactory::tabWall(const ConstraintMakerBody &constraints)
{
    auto *brick = new TabWall;
    internalAddBrick(brick, constraints);
    return brick;
}

// ---------------------------------------------------------------------------------------------------------
// Control sizes and relative placement

void applyControlSize(QWidget *control, ControlSize size)
{
    QFont font = control->font();
    font.setPointSizeF(systemFontSize(size));
    control->setFont(font);
    // Recorded on the widget for controlSizeOf() to read back.
    control->setProperty("controlSize", int(size));
    // Comes after the font change, because the intrinsic size depends on the font and a layout
    // would otherwise go on using the old measurement.
    invalidateIntrinsicContentSize(control);
}

ControlSize controlSizeOf(const QWidget *control)
{
    const QVariant size = control->property("controlSize");
    // A control that was never given a size has no such property and counts as regular.
    return size.isValid() ? ControlSize(size.toInt()) : ControlSize::regular;
}

// Meant for use inside a constraints closure, while the factory adding the brick is current. With
// no current factory, or no earlier brick, there is nothing to relate to and the program stops.
LayoutConstraintMakerWithRelation LayoutConstraintMaker::previous()
{
    BricksFactory *factory = BricksFactory::current();
    if (!factory || !factory->previous())
        qFatal("previous called but does not exist");
    return LayoutConstraintMakerWithRelation(this, factory->previous());
}

// These four directions join opposite edges, leaving a gap of one inset. With a vertical inset of
// 8, below pins the subject's top to the other view's bottom with 8, and above pins its bottom to
// the other's top with -8.
LayoutConstraintMakerWithRelation &LayoutConstraintMakerWithRelation::place(SmartLayoutDirectionsType direction)
{
    using D = SmartLayoutDirectionsType;
    switch (direction) {
    case D::below: return place(LayoutAttribute::top, LayoutAttribute::bottom);
    case D::above: return place(LayoutAttribute::bottom, LayoutAttribute::top);
    case D::before: return place(LayoutAttribute::right, LayoutAttribute::left);
    case D::after: return place(LayoutAttribute::left, LayoutAttribute::right);
    default: break;
    }
    // The remaining directions use the same attribute on both views; where it is left, the subject
    // starts one inset inside the other view's left edge.
    const LayoutAttribute attribute = translateSmartLayoutDirectionsToNSLayoutAttribute(direction);
    return place(attribute, attribute);
}

LayoutConstraintMakerWithRelation &LayoutConstraintMakerWithRelation::place(LayoutAttribute subjectAttribute,
                                                                            LayoutAttribute relationAttribute)
{
    BricksFactory *factory = BricksFactory::current();
    if (!factory)
        qFatal("place called without a current factory");
    // The subject's attribute picks the inset and its sign, and the amount comes from the factory
    // current now, whichever one made the related view.
    return pin(subjectAttribute, relationAttribute, factory->insetFor(subjectAttribute));
}

} // namespace varnelle
