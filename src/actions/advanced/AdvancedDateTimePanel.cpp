/*
 * Builds the settings panel of the action as a vertical stack of fragments in a scroller, and
 * shows or hides fragments as the parameters change. Controls are bound to the typed variables in
 * the shared parameters object, so data passes through those variables, not from control to
 * control. Listeners on the same variables decide which fragments are visible, while menus and
 * buttons write to a variable and leave the display to its binding. The wall is created on first
 * use: the stack comes first, then the fragments from top to bottom, and the visibility listeners
 * last, because they need the finished fragments. The bindings live in a list owned by the caller,
 * and the destructor unbinds them before the wall goes.
 */
#include "actions/advanced/AdvancedDateTimePanel.h"

#include "actions/advanced/AdvancedDateTimePanelArt.h"
#include "actions/advanced/AdvancedDateTimePanelTables.h"
#include "actions/advanced/AdvancedDateTimeParameters.h"
#include "actions/advanced/ParameterScrollView.h"
#include "bricks/controls/Buttons.h"
#include "bricks/controls/ChoiceControls.h"
#include "bricks/controls/TextFields.h"
#include "bricks/controls/ValueControls.h"
#include "bricks/walls/BricksFactory.h"
#include "bricks/walls/FragmentStackView.h"
#include "bricks/walls/Wall.h"
#include "platform/AppText.h"
#include "platform/layout/AutoLayout.h"
#include "platform/layout/ConstraintLayout.h"
#include "shell/controls/AlertPresenter.h"
#include "shell/controls/IntegerTextField.h"
#include "shell/help/HelpManager.h"
#include "shell/help/HelpTopic.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionFrame>
#include <QStyledItemDelegate>

#include <algorithm>

namespace varnelle {

namespace {

using A = LayoutAttribute;
using D = SmartLayoutDirectionsType;
using R = LayoutRelation;

// Between a label and the control it names, and between neighbouring controls.
constexpr double inset = 8.0;
// What controls keep free at the fragment's right edge.
constexpr double rightMargin = 21.0;
// The labels of the label column.
constexpr const char *columnLabelTexts[] = {"Use:",  "Overwrite:", "For Images:", "For Movies:", "Change:",     "First:",
                                            "Then:", "Date:",      "From:",       "Lift:",       "Take Dates:", "Extension(s):"};

// The right edge of the label column, from the fragment's left edge: 88 points, or where the widest label
// ends 2 points from the fragment's left edge in a font that needs more (its text was cut at the left).
double labelColumn()
{
    // Measured on each call with the application font, after translation, so the column follows
    // the language and the font in use when the panel is built.
    const QFontMetrics metrics(QApplication::font());
    int widest = 0;
    for (const char *text : columnLabelTexts)
        widest = std::max(widest, metrics.horizontalAdvance(localized(text)));
    // The first 2 is the gap at the fragment's left edge, the second is slack beside the text. A
    // widest label of 84 points or less gives 2 + 84 + 2 = 88 and keeps the usual column; one of
    // 100 points moves it to 104. A label used with columnLabel() should also be listed in
    // columnLabelTexts, or its width is not counted here.
    return std::max(88.0, 2.0 + widest + 2.0);
}

// Where controls without a label start.
double controlColumn()
{
    // With the usual column this is 88 + 8 = 96 points, the same place where a control set after a
    // column label begins.
    return labelColumn() + inset;
}
// The adjust fragment's amount fields.
constexpr double fieldWidth = 40.0;
// Measured from the right edge of one amount field to the left edge of the next; the unit's label
// stands in this gap.
constexpr double fieldDelta = 100.0;

// Reads as "item.attribute relation other.otherAttribute + constant", with the multiplier fixed at
// 1. The constraint is only made here, not installed, so a caller can keep it and add or remove it
// later, as the month names field does.
LayoutConstraintPtr panelRelation(QWidget *item, A attribute, R relation, QWidget *other, A otherAttribute, double constant,
                             LayoutPriority priority = layoutPriorityRequired)
{
    LayoutConstraintPtr constraint =
        LayoutConstraint::constraintWithItem(item, attribute, relation, other, otherAttribute, 1.0, constant);
    constraint->setPriority(priority);
    return constraint;
}

// Installs one constraint on the fragment that holds both views.
void panelConstrain(QWidget *fragment, QWidget *item, A attribute, R rel, QWidget *other, A otherAttribute, double constant,
               LayoutPriority priority = layoutPriorityRequired)
{
    // The fragment must contain both views, or be one of them, because a constraint is installed
    // on a common ancestor of the views it relates.
    addConstraint(fragment, panelRelation(item, attribute, rel, other, otherAttribute, constant, priority));
}

// A label in the label column: right-aligned text whose right edge lies on the column.
QLabel *columnLabel(Wall *fragment, const char *text)
{
    // The right edge is pinned at a distance from the fragment's left edge, so the label does not
    // move when the panel gets wider.
    QLabel *label = fragment->factory().label(localized(text), [fragment](LayoutConstraintMaker &m) {
        m.and_(fragment).pin(A::right, A::left, labelColumn());
    });
    // The alignment matters when the label is laid out wider than its text: the text then still
    // ends at the column.
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A long translation grows to the left, not over the control.
    panelConstrain(fragment, label, A::left, R::greaterThanOrEqual, fragment, A::left, 2.0);
    return label;
}

// A column label `gap` points below `above`: below its top when `above` is the fragment, else below its
// bottom.
QLabel *columnLabel(Wall *fragment, const char *text, QWidget *above, double gap)
{
    QLabel *label = columnLabel(fragment, text);
    // The choice of attribute lets one call serve both the first row and later rows: a gap of 12
    // from the fragment starts 12 points inside it, while a gap of 8 from a control starts 8
    // points under that control.
    panelConstrain(fragment, label, A::top, R::equal, above, above == fragment ? A::top : A::bottom, gap);
    return label;
}

// The control that a label names: after the label, on its text baseline, short of the right margin.
void placeAfterLabel(QWidget *fragment, QWidget *control, QWidget *label,
                     LayoutPriority horizontalPriority = layoutPriorityRequired)
{
    // Callers can pass a priority below required for the gap, so that it gives way before the
    // required right margin does when space is short.
    panelConstrain(fragment, control, A::left, R::equal, label, A::right, inset, horizontalPriority);
    panelConstrain(fragment, control, A::firstBaseline, R::equal, label, A::firstBaseline, 0);
    // An upper limit and not an equality: the control keeps its own width in a wide panel and is
    // held back only when it would enter the margin. Constants at the right edge are negative
    // because they count inwards.
    panelConstrain(fragment, control, A::right, R::lessThanOrEqual, fragment, A::right, -rightMargin);
}

// The fragment ends `gap` points below the view.
void bottomBelow(QWidget *fragment, QWidget *view, double gap)
{
    // This ties the fragment's height to its content. Each fragment needs such a constraint on its
    // lowest control, or nothing in the layout says where it ends.
    panelConstrain(fragment, fragment, A::bottom, R::equal, view, A::bottom, gap);
}

// A field whose text may be longer than the field shows the text's start when the text is set for it
// (typing leaves the cursor where it is).
void showStartOfText(SmartTextField *field)
{
    // QLineEdit clears its modified flag in setText() and sets it when the user edits, so the flag
    // tells a value set by code or by a binding from typing. Moving the cursor during typing would
    // send each new character to the front.
    QObject::connect(field, &QLineEdit::textChanged, field, [field] {
        if (!field->isModified())
            field->setCursorPosition(0);
    });
    // Covers text that was already in the field when the connection was made. Callers here use
    // this function after keep(), when the binding may have filled the field.
    field->setCursorPosition(0);
}

// An amount field's width: the layout's width, or more where the field's font needs it to show the largest
// amount whole (a "999999" cut to "99999" reads as another number).
double amountFieldWidth(QLineEdit *field, qint64 maximum)
{
    // As QLineEdit measures its own size: the text, its margins and the two-pixel margin it keeps on each
    // side, one pixel for the cursor, then the style's frame around that.
    constexpr int lineEditMargin = 2;
    // Style sheets and the style may change the font and the margins when the widget is polished.
    // Measuring earlier could use values that no longer hold once the field is shown.
    field->ensurePolished();
    const QFontMetrics metrics(field->font());
    const QMargins text = field->textMargins();
    const QMargins contents = field->contentsMargins();
    // With digits 7 pixels wide and no margins of its own, a maximum of 999999 needs 6 * 7 + 2 * 2
    // + 1 = 47 pixels before the frame is added, which is already more than the 40 points of the
    // layout.
    const int inner = metrics.horizontalAdvance(QString::number(maximum)) + 2 * lineEditMargin + 1 + text.left()
                      + text.right() + contents.left() + contents.right();
    QStyleOptionFrame option;
    option.initFrom(field);
    // A field without a frame must not be charged for one, so its line width is zero and the style
    // adds no border for it.
    option.lineWidth = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    const QSize needed = field->style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(inner, metrics.height()), field);
    // The layout's width is a lower bound: small fonts leave the fields at 40, larger ones widen
    // them.
    return std::max(fieldWidth, double(needed.width()));
}

// A fragment that draws the separator line of a new group behind its controls.
class SeparatorFragmentWall : public HideableFragmentWall {
public:
    using HideableFragmentWall::HideableFragmentWall;

protected:
    // The separator is painted first so that whatever the base class draws lies over it.
    void paintEvent(QPaintEvent *event) override
    {
        {
            // The inner block ends this painter before the base class paints. Two painters may not
            // be active on one widget at the same time.
            QPainter painter(this);
            // The drawing function is supplied by the panel art and may be empty; the fragment
            // then paints without a separator.
            if (const auto &draw = advancedDateTimePanelArt().drawSeparator)
                draw(painter, QRectF(rect()));
        }
        HideableFragmentWall::paintEvent(event);
    }
};

// Sort-order items: the title in the control's font, then the subtitle smaller and in the secondary text
// colour.
constexpr int subtitleRole = Qt::UserRole + 40;

// Paints a list row in two passes: the style draws the row without text, then the title and the
// subtitle are drawn by hand, since a normal item has a single font and colour. The subtitle comes
// from subtitleRole, which createSortingFragment() fills for each row.
class SubtitleItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Rows without a subtitle take the normal path, so the delegate can also serve lists that
        // mix both kinds.
        const QString subtitle = index.data(subtitleRole).toString();
        if (subtitle.isEmpty()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem base = option;
        initStyleOption(&base, index);
        const QString title = base.text;
        // The text is kept in title and removed from the option, so the style paints the
        // background, the selection and any icon but no text. Otherwise the title would be painted
        // twice.
        base.text.clear();
        QStyle *style = base.widget ? base.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &base, painter, base.widget);
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &base, base.widget);
        const bool selected = option.state & QStyle::State_Selected;
        // The view uses one painter for its rows, so the font and pen set below must be undone
        // before the next row is drawn.
        painter->save();
        painter->setFont(option.font);
        painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        // The space belongs to the measured string, so the subtitle begins one space after the
        // title without a separate gap constant.
        const QString titleWithSpace = title + QLatin1Char(' ');
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, titleWithSpace);
        QFont small = option.font;
        // Two points smaller than the title, so 13 becomes 11. The lower bound of 1 is there
        // because setPointSizeF() needs a size above zero.
        small.setPointSizeF(std::max(1.0, small.pointSizeF() - 2.0));
        painter->setFont(small);
        // On a selected row both parts use the highlighted text colour, since the dimmed
        // placeholder colour is meant for the normal background and may be hard to read on the
        // highlight.
        painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::PlaceholderText));
        // Must be measured with the title's font and not the small one; otherwise the subtitle
        // would start too far left and overlap the title.
        const int titleWidth = QFontMetrics(option.font).horizontalAdvance(titleWithSpace);
        painter->drawText(textRect.adjusted(titleWidth, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, subtitle);
        painter->restore();
    }
};

// The name of the dynamic property that leads from a wall back to its panel. createParameterWall()
// writes it and of() reads it, so both must use this constant.
constexpr const char *panelProperty = "varnelleAdvancedDateTimePanel";

// A static inside a function is made on first use, which avoids any dependence on the order in
// which statics are initialised. There is one chooser for the process, shared by all panels.
AdvancedDateTimePanel::ItemChooser &itemChooser()
{
    static AdvancedDateTimePanel::ItemChooser chooser;
    return chooser;
}

} // namespace

// Replaces the file dialog in chooseItem() for all panels, including those that already exist,
// because the chooser is looked up at each call. Setting an empty function brings the dialog back.
void AdvancedDateTimePanel::setItemChooser(ItemChooser chooser)
{
    itemChooser() = std::move(chooser);
}

// Creates no widgets; that waits for parameterWall(). The parameters and the list of bindings are
// taken by reference and must outlive the panel. The action meets this by declaring its panel
// after both members, so that the panel is destroyed first.
AdvancedDateTimePanel::AdvancedDateTimePanel(AdvancedDateTimeParameters &parameters,
                                             std::shared_ptr<StraightVariable<bool>> isValid,
                                             std::vector<std::shared_ptr<Unbindable>> &bindings, Services services,
                                             QObject *parent)
    : QObject(parent), m_parameters(parameters), m_isValid(std::move(isValid)), m_services(std::move(services)),
      m_bindings(bindings)
{
}

// Bindings are undone first so that the controls no longer act on the parameters. The wall itself
// goes through deleteLater() and can therefore live on until the event loop runs, after this
// object is gone, which is one reason why callbacks below check a QPointer before they call back
// into the panel.
AdvancedDateTimePanel::~AdvancedDateTimePanel()
{
    for (const std::shared_ptr<Unbindable> &binding : m_bindings)
        binding->unbind();
    if (m_parameterWall)
        m_parameterWall->deleteLater();
}

// Finds the panel that made a wall. The result is null for a null pointer, for a widget without
// the property, and for a property object of another class, because qobject_cast checks the type.
AdvancedDateTimePanel *AdvancedDateTimePanel::of(const QWidget *parameterWall)
{
    return parameterWall ? qobject_cast<AdvancedDateTimePanel *>(parameterWall->property(panelProperty).value<QObject *>())
                         : nullptr;
}

// Builds the wall on the first call and returns the same one afterwards, so the controls and their
// listeners are not set up twice.
Wall *AdvancedDateTimePanel::parameterWall()
{
    if (!m_parameterWall)
        m_parameterWall = createParameterWall();
    return m_parameterWall;
}

// Starts a binding and stores it in the shared list, which keeps it alive and lets the destructor
// unbind it. Pop-ups in this code get their items before they come here, so the choices exist when
// the binding becomes active.
template <class B> void AdvancedDateTimePanel::keep(const std::shared_ptr<B> &binding)
{
    binding->activate();
    m_bindings.push_back(binding);
}

// Needs m_parameterStackView to exist already. The fragment joins the stack before it is
// constrained, since the constraint is installed on the stack and relates the stack to a view
// inside it.
void AdvancedDateTimePanel::addFragment(FragmentWall *fragment)
{
    m_parameterStackView->addFragment(fragment);
    // Every fragment spans the panel's width, so that its controls can reach the right margin.
    panelConstrain(m_parameterStackView, fragment, A::right, R::equal, m_parameterStackView, A::right, 0);
}

Wall *AdvancedDateTimePanel::createParameterWall()
{
    Wall *wall = newRootWall();
    // Stored as a QObject pointer because of() reads the property back as that type. The QVariant
    // does not own the panel.
    wall->setProperty(panelProperty, QVariant::fromValue(static_cast<QObject *>(this)));
    wall->setMinimumHeight(30);
    applyConstraints(wall, [](LayoutConstraintMaker &m) { m.minHeight(30); });

    m_parameterStackView = new FragmentStackView;
    m_parameterStackView->setOrientation(Qt::Vertical);
    m_parameterStackView->setSpacing(0);
    m_parameterStackView->setInheritsFlipped(true);
    m_parameterStackView->hugContent();
    // Leaves the stack's place and size to constraints. As in Auto Layout, constraints derived
    // from the view's current frame would otherwise compete with those set here.
    setTranslatesAutoresizingMaskIntoConstraints(m_parameterStackView, false);

    // The stack is the scroller's document: a panel taller than its space scrolls instead of being cut
    // off or squeezed.
    m_scrollView = new ParameterScrollView;
    wall->factory().internalAddBrick(m_scrollView, [](LayoutConstraintMaker &m) { m.fillContainer(); });
    m_scrollView->setDocumentView(m_parameterStackView);
    // Where the window has room, the panel asks for its whole height.
    addConstraint(wall, panelRelation(wall, A::height, R::equal, m_parameterStackView, A::height, 0,
                                 layoutPriorityFittingSizeCompression));

    // The order of these pairs is the order of the fragments from top to bottom. Each create
    // function sets its member, and addFragment() then puts it in the stack. Fragments that depend
    // on the source stand between the source and the destination, and those that depend on the
    // change mode follow the change pop-up.
    createSourceFragment();
    addFragment(m_sourceFragment);
    createSpecificDateFragment();
    addFragment(m_specificDateFragment);
    createDateAndTimePatternModeFragment();
    addFragment(m_dateAndTimePatternModeFragment);
    createDateOnlyPatternModeFragment();
    addFragment(m_dateOnlyPatternModeFragment);
    createDateMonthsFragment();
    addFragment(m_dateMonthsFragment);
    createTimeModeFragment();
    addFragment(m_timeModeFragment);
    createStaticTimePickerFragment();
    addFragment(m_staticTimePickerFragment);
    createDateTakenFromADifferentHierarchyFragment();
    addFragment(m_dateTakenFromADifferentHierarchyFragment);
    createDateTakenFromADifferentHierarchyFileExtensionsFragment();
    addFragment(m_dateTakenFromADifferentHierarchyFileExtensionsFragment);
    createDestinationFragment();
    addFragment(m_destinationFragment);
    createChangeFragment();
    addFragment(m_changeFragmentWall);
    createSortingFragment();
    addFragment(m_sortingFragment);
    createAdjustFragment();
    addFragment(m_adjustFragment);

    m_parameterWall = wall;
    // Has to come after the fragments are made: setFragmentShown() skips a null fragment without a
    // word, so a visibility update before this point would be lost.
    configureFragmentShowingAndHidding();
    return wall;
}

// --- visibility ----------------------------------------------------------------------------------------------

void AdvancedDateTimePanel::setFragmentShown(QWidget *fragment, bool shown)
{
    // Makes the call harmless before the stack or the fragment has been built.
    if (!fragment || !m_parameterStackView)
        return;
    if (shown)
        m_parameterStackView->showFragment(fragment);
    else
        m_parameterStackView->hideFragment(fragment);
}

// Connects the parameters to the visibility rules. Three variables lead to the same function
// because the fragments for a source depend on their combination; the change mode stands alone.
void AdvancedDateTimePanel::configureFragmentShowingAndHidding()
{
    const QPointer<AdvancedDateTimePanel> self(this);
    AdvancedDateTimeParameters &p = m_parameters;
    // The listener belongs to the variable, which can outlive the panel, hence the QPointer check.
    // It passes on the value it was given and reads the other input from its variable.
    p.sourceMode->addHotListener([self, &p](const SourceModeType &mode) {
        if (self)
            self->reconfigureSourceAndPatternModeStack(mode, p.dateTakenFromExtensionMode->value());
    });
    // The new pattern mode is not passed on, because reconfigureSourceAndPatternModeStack() reads
    // it from the parameters itself.
    p.embeddedPatternMode->addHotListener([self, &p](const EmbeddedDatePatternMode &) {
        if (self)
            self->reconfigureSourceAndPatternModeStack(p.sourceMode->value(), p.dateTakenFromExtensionMode->value());
    });
    p.dateTakenFromExtensionMode->addHotListener([self, &p](const DateTakenFromExtensionMode &mode) {
        if (self)
            self->reconfigureSourceAndPatternModeStack(p.sourceMode->value(), mode);
    });
    p.changeMode->addHotListener([self](const ChangeModeType &mode) {
        if (self)
            self->applyChangeMode(mode);
    });
}

// Sets the state of all eight fragments that depend on the source, so nothing from the previous
// source stays visible. For example, a date from the file name with the date-only pattern shows
// the date-only pattern, the months and the static time, and hides the other five.
void AdvancedDateTimePanel::reconfigureSourceAndPatternModeStack(SourceModeType sourceMode,
                                                                 DateTakenFromExtensionMode extensionMode)
{
    const bool specific = sourceMode == SourceModeType::specificDate;
    const bool fromName = sourceMode == SourceModeType::embeddedInFileName;
    const bool otherTree = sourceMode == SourceModeType::dateTakenFromDifferentHierarchy;
    const bool dateAndTime = m_parameters.embeddedPatternMode->value() == EmbeddedDatePatternMode::dateAndTime;
    setFragmentShown(m_specificDateFragment, specific);
    setFragmentShown(m_dateAndTimePatternModeFragment, fromName && dateAndTime);
    setFragmentShown(m_dateOnlyPatternModeFragment, fromName && !dateAndTime);
    // Month settings apply to both pattern modes. The clock choice and the static time exclude
    // each other: the first belongs to a pattern with a time, the second to one without.
    setFragmentShown(m_dateMonthsFragment, fromName);
    setFragmentShown(m_timeModeFragment, fromName && dateAndTime);
    setFragmentShown(m_staticTimePickerFragment, fromName && !dateAndTime);
    setFragmentShown(m_dateTakenFromADifferentHierarchyFragment, otherTree);
    // Needs both conditions, because the extension mode keeps its value while another source is
    // selected and would otherwise show this fragment out of place.
    setFragmentShown(m_dateTakenFromADifferentHierarchyFileExtensionsFragment,
                     otherTree && extensionMode == DateTakenFromExtensionMode::differentExtension);
}

// The amounts serve three of the change modes. Adding or subtracting shows the amounts alone,
// incrementing by sort order shows the sort orders and the amounts, and keeping the date shows
// neither.
void AdvancedDateTimePanel::applyChangeMode(ChangeModeType mode)
{
    setFragmentShown(m_sortingFragment, mode == ChangeModeType::incrementBySortOrder);
    setFragmentShown(m_adjustFragment, mode != ChangeModeType::same);
}

// --- always shown -------------------------------------------------------------------------------------------

void AdvancedDateTimePanel::createSourceFragment()
{
    auto *fragment = new FragmentWall;
    m_sourceFragment = fragment;
    QLabel *label = columnLabel(fragment, "Use:", fragment, 12);
    PopUpButtonBrick *popUp = fragment->factory().popupButton();
    popUp->setObjectName(QStringLiteral("sourceMode"));
    // The gap to the label is set below required here, so a narrow panel can bend it instead of
    // breaking the right margin.
    placeAfterLabel(fragment, popUp, label, layoutPriorityDefaultHigh);
    auto binding = popUp->bind<SourceModeType>(m_parameters.sourceMode);
    // The menu's order and its separators come from the table. Items of the existing-timestamp
    // kind carry only the kind of date; the others name their source mode directly.
    for (const SourcePopupMenuEntry &entry : sourcePopupMenuEntries()) {
        switch (entry.kind) {
        case SourcePopupMenuEntry::Kind::separator:
            binding->addSeparator();
            break;
        case SourcePopupMenuEntry::Kind::item:
            binding->addItem(localized(entry.title), entry.sourceMode);
            break;
        case SourcePopupMenuEntry::Kind::existingTimestamp:
            // The service turns a kind of date into the source mode that reads it. If the service
            // is not set, or knows no mode for the kind, the entry is left out of the menu.
            if (m_services.sourceModeForKind)
                if (const std::optional<SourceModeType> mode = m_services.sourceModeForKind(entry.timestampKind))
                    binding->addItem(localized(entry.title), *mode);
            break;
        }
    }
    keep(binding);
    bottomBelow(fragment, popUp, inset);

    AdvancedDateTimeParameters &p = m_parameters;
    // The topic is picked at the click from the current source, so one button serves both sources
    // that have help. For other sources the click does nothing, and the listener below hides the
    // button.
    PushButtonBrick *help = fragment->factory().helpButton([&p] {
        switch (p.sourceMode->value()) {
        case SourceModeType::embeddedInFileName:
            HelpManager::shared().open(HelpTopic::EmbeddedDateFormats);
            break;
        case SourceModeType::dateTakenFromDifferentHierarchy:
            HelpManager::shared().open(HelpTopic::LiftFileDatesFromDifferentHierarchy);
            break;
        default:
            break;
        }
    });
    help->setObjectName(QStringLiteral("sourceHelp"));
    help->small();
    panelConstrain(fragment, help, A::left, R::equal, popUp, A::right, 4);
    panelConstrain(fragment, help, A::centerY, R::equal, popUp, A::centerY, 0);
    // The button may enter the 21-point margin that the pop-up respects. With the pop-up at its
    // limit, the button starts 21 - 4 = 17 points from the edge and has 13 points up to this
    // bound; a wider button makes the pop-up give way.
    panelConstrain(fragment, help, A::right, R::lessThanOrEqual, fragment, A::right, -4);
    m_sourceHelpButton = help;
    const QPointer<PushButtonBrick> guardedHelp(help);
    // This list of modes must match the cases in the click handler above: a mode added only there
    // would have help but no visible button.
    p.sourceMode->addHotListener([guardedHelp](const SourceModeType &mode) {
        if (guardedHelp)
            guardedHelp->setVisible(mode == SourceModeType::embeddedInFileName
                                    || mode == SourceModeType::dateTakenFromDifferentHierarchy);
    });
}

// Lays out two check boxes for the file's own dates and two pop-ups for the embedded dates of
// images and movies. These are independent parameters, so any combination of destinations can be
// chosen.
void AdvancedDateTimePanel::createDestinationFragment()
{
    auto *fragment = new FragmentWall;
    m_destinationFragment = fragment;
    BricksFactory &f = fragment->factory();
    QLabel *overwrite = columnLabel(fragment, "Overwrite:", fragment, 12);

    CheckBoxBrick *creation = f.smartCheckBoxButton(localized("File creation date"));
    creation->setObjectName(QStringLiteral("overwriteCreationDate"));
    placeAfterLabel(fragment, creation, overwrite);
    CheckBoxBrick *modification =
        f.smartCheckBoxButton(localized("File modification date (will be modified if it becomes illegal)"));
    modification->setObjectName(QStringLiteral("overwriteModificationDate"));
    // Aligned with the box above and not with a label of its own, so both boxes read as answers to
    // the one label "Overwrite:".
    panelConstrain(fragment, modification, A::left, R::equal, creation, A::left, 0);
    panelConstrain(fragment, modification, A::top, R::equal, creation, A::bottom, 4);
    keep(creation->bind(m_parameters.overwriteCreationDate));
    keep(modification->bind(m_parameters.overwriteModificationDate));

    PushButtonBrick *inconsistentHelp =
        f.helpButton([] { HelpManager::shared().open(HelpTopic::InconsistentFileDates); });
    inconsistentHelp->mini();
    panelConstrain(fragment, inconsistentHelp, A::left, R::equal, modification, A::right, inset);
    panelConstrain(fragment, inconsistentHelp, A::centerY, R::equal, modification, A::centerY, 0);
    panelConstrain(fragment, inconsistentHelp, A::right, R::lessThanOrEqual, fragment, A::right, -rightMargin);

    // Takes its right edge from the "Overwrite:" label, which keeps it in the same column. It sets
    // no vertical position; each caller adds that.
    const auto smallLabel = [&](const char *text) {
        QLabel *label = f.label(localized(text));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        panelConstrain(fragment, label, A::right, R::equal, overwrite, A::right, 0);
        panelConstrain(fragment, label, A::left, R::greaterThanOrEqual, fragment, A::left, 2.0);
        return label;
    };
    QLabel *images = smallLabel("For Images:");
    panelConstrain(fragment, images, A::top, R::equal, modification, A::bottom, 12);
    PopUpButtonBrick *imagePopUp = f.popupButton()->small();
    imagePopUp->setObjectName(QStringLiteral("imageMode"));
    placeAfterLabel(fragment, imagePopUp, images);
    auto imageBinding = imagePopUp->bind<ImageDestinationDateMode>(m_parameters.imageMode);
    // The table gives the order of the items and title() gives their text, so the order on screen
    // does not depend on the values of the enum.
    for (ImageDestinationDateMode mode : imageDestinationMenuOrder())
        imageBinding->addItem(localized(title(mode)), mode);
    keep(imageBinding);

    QLabel *movies = smallLabel("For Movies:");
    // The row hangs from the label above, not from the pop-up, so the distance between the two
    // rows is measured from label to label.
    panelConstrain(fragment, movies, A::top, R::equal, images, A::bottom, 12);
    PopUpButtonBrick *moviePopUp = f.popupButton()->small();
    moviePopUp->setObjectName(QStringLiteral("movieMode"));
    placeAfterLabel(fragment, moviePopUp, movies);
    auto movieBinding = moviePopUp->bind<MovieDestinationDateMode>(m_parameters.movieMode);
    for (MovieDestinationDateMode mode : movieDestinationMenuOrder())
        movieBinding->addItem(localized(title(mode)), mode);
    keep(movieBinding);
    // The movie pop-up is the lowest control, so it sets the fragment's end.
    bottomBelow(fragment, moviePopUp, inset);

    PushButtonBrick *destinationsHelp =
        f.helpButton([] { HelpManager::shared().open(HelpTopic::ContentCreationDateDestinations); });
    destinationsHelp->small();
    // One help button beside the image pop-up covers the destinations of both lists. Because both
    // pop-ups share one width, it also stands clear of the movie row.
    panelConstrain(fragment, destinationsHelp, A::left, R::equal, imagePopUp, A::right, inset);
    panelConstrain(fragment, destinationsHelp, A::centerY, R::equal, imagePopUp, A::centerY, 0);
    panelConstrain(fragment, destinationsHelp, A::right, R::lessThanOrEqual, fragment, A::right, -rightMargin);
    // The movie pop-up is as wide as the image pop-up: the wider list sets both.
    addConstraint(fragment, LayoutConstraint::constraintWithItem(moviePopUp, A::width, R::equal, imagePopUp, A::width, 1, 0));
}

// This fragment stays visible in every mode, since its pop-up is the control that brings the
// sorting and amount fragments into view through applyChangeMode().
void AdvancedDateTimePanel::createChangeFragment()
{
    auto *fragment = new FragmentWall;
    m_changeFragmentWall = fragment;
    QLabel *label = columnLabel(fragment, "Change:", fragment, 14);
    PopUpButtonBrick *popUp = fragment->factory().popupButton();
    popUp->setObjectName(QStringLiteral("changeMode"));
    placeAfterLabel(fragment, popUp, label, layoutPriorityDefaultHigh);
    auto binding = popUp->bind<ChangeModeType>(m_parameters.changeMode);
    // Each item carries its enum value, so titles can be translated and separators added without
    // any effect on what is stored.
    binding->addItem(localized("Keep unchanged"), ChangeModeType::same);
    binding->addSeparator();
    binding->addItem(localized("Add time"), ChangeModeType::addTime);
    binding->addItem(localized("Subtract time"), ChangeModeType::removeTime);
    binding->addSeparator();
    binding->addItem(localized("Increment by sort order"), ChangeModeType::incrementBySortOrder);
    keep(binding);
    bottomBelow(fragment, popUp, inset);
}

// --- sorting and adjustment ----------------------------------------------------------------------------------

void AdvancedDateTimePanel::createSortingFragment()
{
    auto *fragment = new HideableFragmentWall;
    m_sortingFragment = fragment;
    BricksFactory &f = fragment->factory();
    QLabel *first = columnLabel(fragment, "First:", fragment, 6);
    PopUpButtonBrick *firstPopUp = f.popupButton();
    firstPopUp->setObjectName(QStringLiteral("firstSortOrder"));
    placeAfterLabel(fragment, firstPopUp, first);
    // The low priority asks the pop-up to reach the margin if there is room, while the limit from
    // placeAfterLabel() stays required. Together they stretch the pop-up in a wide panel without
    // letting it run past the margin.
    panelConstrain(fragment, firstPopUp, A::right, R::equal, fragment, A::right, -rightMargin, layoutPriorityDefaultLow);
    PopUpButtonBrick *secondPopUp = f.popupButton();
    secondPopUp->setObjectName(QStringLiteral("secondSortOrder"));
    // Both edges follow the first pop-up, so the second needs no margin or stretch rule of its own
    // and the two stay equally wide.
    panelConstrain(fragment, secondPopUp, A::left, R::equal, firstPopUp, A::left, 0);
    panelConstrain(fragment, secondPopUp, A::right, R::equal, firstPopUp, A::right, 0);
    panelConstrain(fragment, secondPopUp, A::top, R::equal, firstPopUp, A::bottom, inset);
    bottomBelow(fragment, secondPopUp, 4);

    auto firstBinding = firstPopUp->bind<SortingOrderType>(m_parameters.firstSortOrder);
    auto secondBinding = secondPopUp->bind<SortingOrderType>(m_parameters.secondSortOrder);
    // The view does not take ownership of a delegate, so the view is also given as the parent,
    // which deletes it. Each pop-up has its own delegate.
    for (PopUpButtonBrick *popUp : {firstPopUp, secondPopUp})
        popUp->view()->setItemDelegate(new SubtitleItemDelegate(popUp->view()));
    for (SortingOrderType order : sortingOrderChoices()) {
        const QString title = sortingOrderTitle(order);
        const QString subtitle = sortingOrderSubtitle(order);
        // Both pop-ups are filled in the same pass and so offer the same orders in the same
        // sequence. Nothing here stops the user from choosing one order in both.
        for (const auto &binding : {firstBinding, secondBinding}) {
            SmartMenuItem *item = binding->addItem(title, order);
            // The closed pop-up shows the whole text; the open list draws the subtitle smaller.
            item->setText(title + QLatin1Char(' ') + subtitle);
            PopUpButtonBrick *popUp = binding->brick();
            // Must directly follow addItem(): the subtitle goes to the last row, which is the one
            // just added. With three rows in the pop-up, for example, count() - 1 is row 2.
            popUp->setItemData(popUp->count() - 1, subtitle, subtitleRole);
        }
    }
    keep(firstBinding);
    keep(secondBinding);

    // Uses the columnLabel() form without a gap, because this label is placed by the baseline of
    // the second pop-up instead of by a distance from the view above.
    QLabel *then = columnLabel(fragment, "Then:");
    panelConstrain(fragment, then, A::firstBaseline, R::equal, secondPopUp, A::firstBaseline, 0);
    // Decides what shrinks in a narrow panel. The labels resist strongly and the pop-ups, further
    // down, weakly, so the long sort-order texts are shortened before the label text is.
    for (QWidget *label : {static_cast<QWidget *>(first), static_cast<QWidget *>(then)})
        setContentCompressionResistancePriority(label, layoutPriorityDefaultHigh, Qt::Horizontal);
    // Both labels already end at the column; with equal widths they also begin at the same place.
    addConstraint(fragment, LayoutConstraint::constraintWithItem(first, A::width, R::equal, then, A::width, 1, 0));
    for (QWidget *popUp : {static_cast<QWidget *>(firstPopUp), static_cast<QWidget *>(secondPopUp)})
        setContentCompressionResistancePriority(popUp, layoutPriorityDefaultLow, Qt::Horizontal);
}

// Arranges six amount fields in two rows of three, hours to seconds above and days to years below.
// The loop derives each position from the field before it, so the order of the table is also the
// order on screen.
void AdvancedDateTimePanel::createAdjustFragment()
{
    auto *fragment = new HideableFragmentWall;
    m_adjustFragment = fragment;
    BricksFactory &f = fragment->factory();
    // One row of the table below. The key becomes the field's object name, label is the
    // untranslated unit, and maximum limits what the field accepts.
    struct Amount {
        const char *key;
        const char *label;
        std::shared_ptr<StraightVariable<qint64>> variable;
        qint64 maximum;
    };
    AdvancedDateTimeParameters &p = m_parameters;
    // Each unit is its own amount and is not carried into the next. Hours go up to 99, so more
    // than a day can be entered as hours, while minutes and seconds stop at 59.
    const Amount amounts[] = {
        {advancedkeys::hours, "Hours", p.hours, 99},        {advancedkeys::minutes, "Minutes", p.minutes, 59},
        {advancedkeys::seconds, "Seconds", p.seconds, 59},  {advancedkeys::days, "Days", p.days, 999999},
        {advancedkeys::months, "Months", p.months, 9999},   {advancedkeys::years, "Years", p.years, 99},
    };
    // The result is 999999, from the days. It is passed to amountFieldWidth() for each field, so
    // even a field limited to 59 is wide enough for six digits.
    qint64 largestAmount = 0;
    for (const Amount &amount : amounts)
        largestAmount = std::max(largestAmount, amount.maximum);
    IntegerTextField *rowStart = nullptr;
    IntegerTextField *previous = nullptr;
    // The count of 6 has to match the table, and index 3 starts the second row. With a control
    // column at 96 and fields 40 wide, the first row's fields start at 96, then 96 + 40 + 100 =
    // 236, then 376.
    for (int i = 0; i < 6; ++i) {
        const Amount &amount = amounts[i];
        IntegerTextField *field = f.integerTextField(0, 0, amount.maximum);
        field->setObjectName(QString::fromLatin1(amount.key));
        // One width for all six keeps the two rows' columns aligned.
        const double width = amountFieldWidth(field, largestAmount);
        applyConstraints(field, [width](LayoutConstraintMaker &m) { m.width(width); });
        if (i == 0) {
            panelConstrain(fragment, field, A::left, R::equal, fragment, A::left, controlColumn());
            panelConstrain(fragment, field, A::top, R::equal, fragment, A::top, 4);
            rowStart = field;
        } else if (i == 3) {
            // The second row hangs from the first field of the first row, not from the previous
            // field, which is at the far right by now.
            panelConstrain(fragment, field, A::left, R::equal, rowStart, A::left, 0);
            panelConstrain(fragment, field, A::top, R::equal, rowStart, A::bottom, inset);
        } else {
            panelConstrain(fragment, field, A::left, R::equal, previous, A::right, fieldDelta);
            panelConstrain(fragment, field, A::firstBaseline, R::equal, previous, A::firstBaseline, 0);
        }
        // The qualified name matters: the shared_ptr argument would make an unqualified call also
        // consider std::bind.
        keep(varnelle::bind(field, amount.variable));
        QLabel *label = f.label(localized(amount.label));
        panelConstrain(fragment, label, A::left, R::equal, field, A::right, inset);
        panelConstrain(fragment, label, A::firstBaseline, R::equal, field, A::firstBaseline, 0);
        previous = field;
    }
    // After the loop, previous is the years field. It lies in the second row, so the fragment ends
    // below both rows.
    bottomBelow(fragment, previous, inset);
}

// --- specific date, other tree, extensions -------------------------------------------------------------------

void AdvancedDateTimePanel::createSpecificDateFragment()
{
    auto *fragment = new HideableFragmentWall;
    m_specificDateFragment = fragment;
    BricksFactory &f = fragment->factory();
    QLabel *label = columnLabel(fragment, "Date:", fragment, 8);
    DatePickerBrick *picker = f.datePickerBrick();
    picker->setObjectName(QStringLiteral("specificDate"));
    picker->setCalendarPopup(true);
    // Seconds are part of the format, so a date taken from a file can be seen and corrected to the
    // second.
    picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd  HH:mm:ss"));
    panelConstrain(fragment, picker, A::left, R::equal, label, A::right, inset);
    panelConstrain(fragment, picker, A::firstBaseline, R::equal, label, A::firstBaseline, 0);
    bottomBelow(fragment, picker, inset);
    keep(picker->bind(m_parameters.specificDate));

    AdvancedDateTimeParameters &p = m_parameters;
    // Writes to the variable and not to the picker; the picker follows through its binding. The
    // current time is read at the click, not when the panel is built.
    PushButtonBrick *now = f.pushButton(localized("Now"), [&p] { p.specificDate->setValue(Date::now()); });
    now->setObjectName(QStringLiteral("now"));
    panelConstrain(fragment, now, A::left, R::equal, picker, A::right, inset);
    panelConstrain(fragment, now, A::firstBaseline, R::equal, picker, A::firstBaseline, 0);

    PullDownButtonBrick *browse = f.pullDownButtonBrick(localized("Browse…"));
    browse->setObjectName(QStringLiteral("liftMenu"));
    panelConstrain(fragment, browse, A::left, R::equal, now, A::right, inset);
    panelConstrain(fragment, browse, A::centerY, R::equal, now, A::centerY, 0);
    panelConstrain(fragment, browse, A::right, R::lessThanOrEqual, fragment, A::right, -rightMargin);
    const QPointer<AdvancedDateTimePanel> self(this);
    for (const LiftMenuEntry &entry : liftFromFileMenuEntries()) {
        // An entry without a mode stands for a separator, so the mode may be read only after this
        // check.
        if (!entry.mode) {
            browse->pullDownMenu()->addSeparator();
            continue;
        }
        // Copied out of the entry because the menu action runs long after the loop has moved on.
        const TimestampLiftingMode mode = *entry.mode;
        browse->pullDownMenu()->addAction(new SmartMenuItem(localized(entry.title), [self, mode] {
            if (self)
                self->lift(mode);
        }, {}, browse->pullDownMenu()));
    }
}

// Asks for one file or one folder and returns its path, or an empty string if the user cancels.
// Both callers take an empty string as "leave everything as it is".
QString AdvancedDateTimePanel::chooseItem(bool folder)
{
    // The window becomes the dialog's parent, which keeps the dialog in front of it. Without a
    // wall the dialog has no parent.
    QWidget *parent = m_parameterWall ? m_parameterWall->window() : nullptr;
    // An installed chooser answers in place of the dialog and gets the same parent and the same
    // kind of request.
    if (itemChooser())
        return itemChooser()(parent, folder);
    QFileDialog dialog(parent);
    dialog.setFileMode(folder ? QFileDialog::Directory : QFileDialog::ExistingFile);
    if (folder)
        dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

// Reads a date of the given kind from a file the user picks and makes it the specific date. The
// file supplies the date once; later changes to the file have no effect on the setting.
void AdvancedDateTimePanel::lift(TimestampLiftingMode mode)
{
    const QString path = chooseItem(false);
    if (path.isEmpty())
        return;
    std::optional<Date> date;
    // A missing service leaves the date empty, so the user gets the same message as for a file
    // that lacks this kind of date.
    if (m_services.liftDate)
        date = m_services.liftDate(mode, path);
    if (date) {
        // Reached only with a date in hand, so a failed attempt keeps the date that was set
        // before.
        m_parameters.specificDate->setValue(*date);
        return;
    }
    AlertPresenter::Alert alert;
    alert.text = localized("This file does not have the specified kind of date.");
    alert.style = AlertPresenter::Style::warning;
    AlertPresenter::current().ask(alert, m_parameterWall ? m_parameterWall->window() : nullptr);
}

// Lets the user pick the root folder of the other tree. Cancelling keeps the folder chosen earlier
// instead of clearing it.
void AdvancedDateTimePanel::browse()
{
    const QString path = chooseItem(true);
    if (!path.isEmpty())
        m_parameters.dateTakenSourcePath->setValue(path);
}

void AdvancedDateTimePanel::createDateTakenFromADifferentHierarchyFragment()
{
    auto *fragment = new SeparatorFragmentWall;
    m_dateTakenFromADifferentHierarchyFragment = fragment;
    BricksFactory &f = fragment->factory();
    const QPointer<HideableFragmentWall> guarded(fragment);
    // Repaints the fragment when the extension mode changes, because that mode also decides
    // whether the extensions fragment follows directly below. The cast makes sure that
    // QWidget::update() is called, whatever the wall class may declare under that name.
    m_parameters.dateTakenFromExtensionMode->addColdListener([guarded](const DateTakenFromExtensionMode &) {
        if (guarded)
            static_cast<QWidget *>(guarded.data())->update();
    });

    QLabel *from = columnLabel(fragment, "From:", fragment, 12);
    SmartTextField *path = f.textField(QString());
    path->setObjectName(QStringLiteral("dateTakenSourcePath"));
    path->small();
    // The path cannot be typed. browse() writes the variable, and the binding brings the new path
    // into the field.
    path->setReadOnly(true);
    path->setPlaceholderText(localized("<none>"));
    panelConstrain(fragment, path, A::left, R::equal, from, A::right, inset);
    panelConstrain(fragment, path, A::centerY, R::equal, from, A::centerY, 0);
    keep(path->bind(m_parameters.dateTakenSourcePath));
    showStartOfText(path);

    const QPointer<AdvancedDateTimePanel> self(this);
    PushButtonBrick *browseButton = f.pushButton(localized("Browse…"), [self] {
        if (self)
            self->browse();
    });
    browseButton->setObjectName(QStringLiteral("browse"));
    browseButton->small();
    panelConstrain(fragment, browseButton, A::left, R::equal, path, A::right, inset);
    panelConstrain(fragment, browseButton, A::centerY, R::equal, path, A::centerY, 0);
    PushButtonBrick *help =
        f.helpButton([] { HelpManager::shared().open(HelpTopic::LiftFileDatesFromDifferentHierarchy); });
    help->small();
    // The row is chained from the label through the path and both buttons to the right margin,
    // with a fixed gap at each step. The path field is the part that is meant to take up the
    // remaining width.
    panelConstrain(fragment, help, A::left, R::equal, browseButton, A::right, inset);
    panelConstrain(fragment, help, A::centerY, R::equal, browseButton, A::centerY, 0);
    panelConstrain(fragment, help, A::right, R::equal, fragment, A::right, -rightMargin);

    QLabel *lift = columnLabel(fragment, "Lift:", path, inset);
    PopUpButtonBrick *liftPopUp = f.popupButton();
    liftPopUp->setObjectName(QStringLiteral("dateTakenFromDifferentHierarchyExtractionMode"));
    // The pop-ups below start at the left edge of the path field, so all three controls of the
    // fragment share one line.
    panelConstrain(fragment, liftPopUp, A::left, R::equal, path, A::left, 0);
    panelConstrain(fragment, liftPopUp, A::centerY, R::equal, lift, A::centerY, 0);
    panelConstrain(fragment, liftPopUp, A::right, R::lessThanOrEqual, fragment, A::right, -rightMargin);
    auto liftBinding = liftPopUp->bind<TimestampLiftingMode>(m_parameters.dateTakenFromDifferentHierarchyExtractionMode);
    // This menu has its own table, separate from the one behind "Browse…" for a specific date. The
    // choice is stored as a parameter and used for each item later, whereas the other menu reads a
    // file at once.
    for (const LiftMenuEntry &entry : liftFromOtherTreeMenuEntries()) {
        if (entry.mode)
            liftBinding->addItem(localized(entry.title), *entry.mode);
        else
            liftBinding->addSeparator();
    }
    keep(liftBinding);

    QLabel *take = columnLabel(fragment, "Take Dates:", liftPopUp, inset);
    PopUpButtonBrick *takePopUp = f.popupButton();
    takePopUp->setObjectName(QStringLiteral("dateTakenFromExtensionMode"));
    panelConstrain(fragment, takePopUp, A::left, R::equal, liftPopUp, A::left, 0);
    panelConstrain(fragment, takePopUp, A::centerY, R::equal, take, A::centerY, 0);
    panelConstrain(fragment, takePopUp, A::right, R::lessThanOrEqual, fragment, A::right, -rightMargin);
    bottomBelow(fragment, takePopUp, inset);
    auto takeBinding = takePopUp->bind<DateTakenFromExtensionMode>(m_parameters.dateTakenFromExtensionMode);
    takeBinding->addItem(localized("From file of the same name & the same file extension"),
                         DateTakenFromExtensionMode::sameExtension);
    // Choosing this item brings up the extensions fragment, through the listener on the same
    // variable in configureFragmentShowingAndHidding().
    takeBinding->addItem(localized("From file of the same name but different file extension(s)"),
                         DateTakenFromExtensionMode::differentExtension);
    keep(takeBinding);
}

// Continues the fragment above it, hence the small gap of 2 points at the top and the lack of a
// separator. The list is bound as plain text; splitting it into extensions is not done here.
void AdvancedDateTimePanel::createDateTakenFromADifferentHierarchyFileExtensionsFragment()
{
    auto *fragment = new HideableFragmentWall;
    m_dateTakenFromADifferentHierarchyFileExtensionsFragment = fragment;
    QLabel *label = columnLabel(fragment, "Extension(s):", fragment, 2);
    SmartTextField *field = fragment->factory().textField();
    field->setObjectName(QStringLiteral("dateTakenFileExtensions"));
    field->setPlaceholderText(localized("Comma separated list of one or more file extensions, e.g. .tiff, .jpg"));
    panelConstrain(fragment, field, A::left, R::equal, label, A::right, inset);
    panelConstrain(fragment, field, A::centerY, R::equal, label, A::centerY, 0);
    // An equality, unlike the limit used for pop-ups, so the field fills the row and has room for
    // a longer list.
    panelConstrain(fragment, field, A::right, R::equal, fragment, A::right, -rightMargin);
    bottomBelow(fragment, field, 6);
    keep(field->bind(m_parameters.dateTakenFileExtensions));
}

// --- file-name patterns ----------------------------------------------------------------------------------------

void AdvancedDateTimePanel::createDateAndTimePatternModeFragment()
{
    // Each pattern mode has a fragment with its own field and its own variable. Switching the mode
    // swaps the fragments and leaves the other mode's pattern untouched.
    m_dateAndTimePatternModeFragment = createPatternFragment(true);
}

void AdvancedDateTimePanel::createDateOnlyPatternModeFragment()
{
    m_dateOnlyPatternModeFragment = createPatternFragment(false);
}

// Builds one of the two pattern fragments; the flag selects the variable, the object name and the
// mode of the field. Both have the same layout, so swapping them looks like a change of text
// within one row.
HideableFragmentWall *AdvancedDateTimePanel::createPatternFragment(bool dateAndTime)
{
    auto *fragment = new SeparatorFragmentWall;
    BricksFactory &f = fragment->factory();
    PopUpButtonBrick *mode = f.popupButton();
    panelConstrain(fragment, mode, A::left, R::equal, fragment, A::left, controlColumn());
    panelConstrain(fragment, mode, A::top, R::equal, fragment, A::top, 12);
    mode->setObjectName(QString::fromLatin1(advancedkeys::embeddedPatternMode));
    // The mode pop-up exists in both fragments, bound to one variable. Picking the other mode
    // therefore hides the fragment in use, and the twin that replaces it shows the new mode in its
    // own pop-up.
    auto modeBinding = mode->bind<EmbeddedDatePatternMode>(m_parameters.embeddedPatternMode);
    modeBinding->addItem(localized("Date & Time"), EmbeddedDatePatternMode::dateAndTime);
    modeBinding->addItem(localized("Date only"), EmbeddedDatePatternMode::dateOnly);
    keep(modeBinding);

    QLabel *extract = f.label(localized("Extract:"));
    extract->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Ends 8 points before the control column, which is the label column: 96 - 8 = 88 in the usual
    // case. The label is tied to the pop-up because the pop-up is the view that fixes this row's
    // position.
    panelConstrain(fragment, extract, A::right, R::equal, mode, A::left, -inset);
    panelConstrain(fragment, extract, A::firstBaseline, R::equal, mode, A::firstBaseline, 0);
    panelConstrain(fragment, extract, A::left, R::greaterThanOrEqual, fragment, A::left, 2.0);

    SmartTextField *pattern = f.textField(QString());
    pattern->setObjectName(QString::fromLatin1(dateAndTime ? advancedkeys::embeddedDateAndTimePattern
                                                           : advancedkeys::embeddedDateOnlyPattern));
    panelConstrain(fragment, pattern, A::left, R::equal, mode, A::right, inset);
    panelConstrain(fragment, pattern, A::firstBaseline, R::equal, mode, A::firstBaseline, 0);
    // Leaves room for the two small controls at the right. The mark ends 41 points from the edge
    // and is 12 wide, so it starts at 53, 6 points after the field. The presets end at 21 and
    // start at 33, 8 points after the mark.
    panelConstrain(fragment, pattern, A::right, R::equal, fragment, A::right, -59);
    bottomBelow(fragment, pattern, 1);
    const auto &patternVariable =
        dateAndTime ? m_parameters.embeddedDateAndTimePattern : m_parameters.embeddedDateOnlyPattern;
    keep(pattern->bind(patternVariable));
    showStartOfText(pattern);

    // The mark doubles as a button: a click opens the help on date formats, where a rejected
    // pattern can be looked up.
    PushButtonBrick *mark = f.borderlessButton(QString(), [] { HelpManager::shared().open(HelpTopic::EmbeddedDateFormats); });
    mark->setObjectName(QStringLiteral("validityMark"));
    mark->setFlat(true);
    mark->setIconSize(QSize(12, 12));
    applyConstraints(mark, [](LayoutConstraintMaker &m) { m.width(12).height(12); });
    panelConstrain(fragment, mark, A::right, R::equal, fragment, A::right, -41);
    panelConstrain(fragment, mark, A::centerY, R::equal, pattern, A::centerY, 0);
    const QPointer<PushButtonBrick> guardedMark(mark);
    // One validity variable feeds the marks of both fragments. Without it, or without a drawing
    // function in the panel art, the mark keeps an empty icon.
    if (m_isValid)
        m_isValid->addHotListener([guardedMark](const bool &valid) {
            if (guardedMark && advancedDateTimePanelArt().validityMark)
                guardedMark->setIcon(advancedDateTimePanelArt().validityMark(valid));
        });

    PullDownButtonBrick *presets = f.pullDownButtonBrick(QString());
    presets->setObjectName(QStringLiteral("patternPresets"));
    presets->setAutoRaise(true);
    applyConstraints(presets, [](LayoutConstraintMaker &m) { m.width(12); });
    panelConstrain(fragment, presets, A::right, R::equal, fragment, A::right, -rightMargin);
    panelConstrain(fragment, presets, A::centerY, R::equal, pattern, A::centerY, 0);
    populatePatternPullDown(presets, pattern,
                            dateAndTime ? EmbeddedDatePatternMode::dateAndTime : EmbeddedDatePatternMode::dateOnly);
    return fragment;
}

// Fills the menu with ready-made patterns. The menu offers presets of both modes, so fieldMode
// tells the action whether the chosen pattern belongs in the field beside it.
void AdvancedDateTimePanel::populatePatternPullDown(PullDownButtonBrick *pullDown, SmartTextField *patternField,
                                                    EmbeddedDatePatternMode fieldMode)
{
    QMenu *menu = pullDown->pullDownMenu();
    const QPointer<SmartTextField> field(patternField);
    AdvancedDateTimeParameters &p = m_parameters;
    for (const PatternPreset &preset : patternPresets()) {
        if (preset.isSeparator()) {
            menu->addSeparator();
            continue;
        }
        // Safe to read only after the separator check above. The mode and the text are copied so
        // that the action does not refer to the loop's entry.
        const EmbeddedDatePatternMode mode = *preset.mode;
        const QString pattern = QString::fromLatin1(preset.pattern);
        menu->addAction(new SmartMenuItem(pattern, [field, &p, mode, pattern, fieldMode] {
            // A preset of the other mode goes to the other mode's pattern only: committing it in this
            // field would overwrite this mode's pattern with it.
            if (field && mode == fieldMode) {
                // Setting the text by code is not an edit by the user, so the field's Return
                // action is called to commit it as if it had been typed. The action may be unset,
                // and is then skipped.
                field->setText(pattern);
                if (field->returnKeyActionFunction)
                    field->returnKeyActionFunction();
            }
            // Runs for presets of either mode. A date-only preset chosen beside the date-and-time
            // field leaves that field alone, switches the mode, which swaps the fragments, and
            // then stores the pattern in the date-only variable.
            p.embeddedPatternMode->setValue(mode);
            if (mode == EmbeddedDatePatternMode::dateAndTime)
                p.embeddedDateAndTimePattern->setValue(pattern);
            else
                p.embeddedDateOnlyPattern->setValue(pattern);
        }, {}, menu));
    }
}

// Holds the choice between month numbers and names, plus a field for the names that appears only
// when they are used. The fragment changes its height with that choice by adding and removing
// constraints in a listener.
void AdvancedDateTimePanel::createDateMonthsFragment()
{
    auto *fragment = new HideableFragmentWall;
    m_dateMonthsFragment = fragment;
    BricksFactory &f = fragment->factory();
    PopUpButtonBrick *mode = f.popupButton();
    mode->setObjectName(QStringLiteral("embeddedMonthsMode"));
    panelConstrain(fragment, mode, A::left, R::equal, fragment, A::left, controlColumn());
    panelConstrain(fragment, mode, A::top, R::equal, fragment, A::top, 4);
    auto modeBinding = mode->bind<EmbeddedDateMonthsMode>(m_parameters.embeddedMonthsMode);
    modeBinding->addItem(localized("Use month numbers"), EmbeddedDateMonthsMode::numeric);
    modeBinding->addItem(localized("Use month names"), EmbeddedDateMonthsMode::listOfNames);
    keep(modeBinding);
    // The fragment is never shorter than its pop-up, whether the names field shows or not.
    panelConstrain(fragment, fragment, A::bottom, R::greaterThanOrEqual, mode, A::bottom, 1);
    // The weak half of the height rule: it closes the fragment right under the pop-up as long as
    // nothing stronger applies. Once the names field shows, its required constraint overrides this
    // one, while the lower bound above still holds.
    panelConstrain(fragment, fragment, A::bottom, R::equal, mode, A::bottom, 1, layoutPriorityFittingSizeCompression);

    SmartTextField *names = f.textField(QString());
    names->setObjectName(QStringLiteral("embeddedMonthsList"));
    names->small();
    panelConstrain(fragment, names, A::left, R::equal, mode, A::right, inset);
    panelConstrain(fragment, names, A::top, R::equal, mode, A::top, 0);
    // There is no validity mark in this row, so the field ends at 41, which is 8 points before the
    // 12-point presets button that ends at 21.
    panelConstrain(fragment, names, A::right, R::equal, fragment, A::right, -41);
    keep(names->bind(m_parameters.embeddedMonthsList));
    showStartOfText(names);

    PullDownButtonBrick *presets = f.pullDownButtonBrick(QString());
    presets->setObjectName(QStringLiteral("monthNamePresets"));
    presets->setAutoRaise(true);
    applyConstraints(presets, [](LayoutConstraintMaker &m) { m.width(12); });
    panelConstrain(fragment, presets, A::right, R::equal, fragment, A::right, -rightMargin);
    // Aligned at the top and not at the centre, since the names field is 48 points high and the
    // button should stay level with its first line.
    panelConstrain(fragment, presets, A::top, R::equal, names, A::top, 0);
    AdvancedDateTimeParameters &p = m_parameters;
    for (const MonthNamePreset &preset : monthNamePresets()) {
        if (preset.isSeparator()) {
            presets->pullDownMenu()->addSeparator();
            continue;
        }
        // Built once while the menu is filled and captured by value, so the click only copies
        // finished text to the variable.
        const QString list = preset.monthList();
        presets->pullDownMenu()->addAction(new SmartMenuItem(localized(preset.title), [&p, list] {
            p.embeddedMonthsList->setValue(list);
        }, {}, presets->pullDownMenu()));
    }

    // Month names take a taller field; the fragment's bottom follows the field only while it shows.
    const LayoutConstraintPtr bottomOnField = panelRelation(fragment, A::bottom, R::equal, names, A::bottom, 1);
    const QPointer<AdvancedDateTimePanel> self(this);
    const QPointer<SmartTextField> guardedNames(names);
    const QPointer<PullDownButtonBrick> guardedPresets(presets);
    const QPointer<HideableFragmentWall> guardedFragment(fragment);
    // With a pop-up 24 points high, numbers give a fragment of 4 + 24 + 1 = 29 points, and names
    // give 4 + 48 + 1 = 53. The guards stop the listener once any of the widgets or the panel is
    // gone.
    p.embeddedMonthsMode->addHotListener([self, guardedNames, guardedPresets, guardedFragment,
                                          bottomOnField](const EmbeddedDateMonthsMode &monthsMode) {
        if (!self || !guardedNames || !guardedPresets || !guardedFragment)
            return;
        // The stored height constraint also records that both constraints are installed. Removing
        // them before looking at the new mode means that a repeated call for names does not
        // install them twice.
        if (self->m_currentMonthsFieldHeightLayoutConstraint) {
            removeConstraint(guardedNames, self->m_currentMonthsFieldHeightLayoutConstraint);
            removeConstraint(guardedFragment, bottomOnField);
            self->m_currentMonthsFieldHeightLayoutConstraint.reset();
        }
        const bool useNames = monthsMode == EmbeddedDateMonthsMode::listOfNames;
        guardedNames->setVisible(useNames);
        guardedPresets->setVisible(useNames);
        if (useNames) {
            // A fixed height involves no second view, hence the null item and notAnAttribute; the
            // constant 48 alone sets it.
            LayoutConstraintPtr height = LayoutConstraint::constraintWithItem(guardedNames, A::height, R::equal, nullptr,
                                                                              A::notAnAttribute, 1, 48);
            addConstraint(guardedNames, height);
            addConstraint(guardedFragment, bottomOnField);
            // Remembered so that the next call can remove exactly this constraint; a new one is
            // made each time names are chosen.
            self->m_currentMonthsFieldHeightLayoutConstraint = height;
        }
    });
}

// Offers the choice of clock for names that contain a time. reconfigureSourceAndPatternModeStack()
// shows it only together with the date-and-time pattern.
void AdvancedDateTimePanel::createTimeModeFragment()
{
    auto *fragment = new HideableFragmentWall;
    m_timeModeFragment = fragment;
    PopUpButtonBrick *clock = fragment->factory().popupButton();
    clock->setObjectName(QStringLiteral("embeddedTimeMode"));
    panelConstrain(fragment, clock, A::left, R::equal, fragment, A::left, controlColumn());
    panelConstrain(fragment, clock, A::top, R::equal, fragment, A::top, 4);
    bottomBelow(fragment, clock, 6);
    auto binding = clock->bind<EmbeddedDateTimeMode>(m_parameters.embeddedTimeMode);
    binding->addItem(localized("24 Hour clock"), EmbeddedDateTimeMode::clock24);
    binding->addItem(localized("12 Hour clock"), EmbeddedDateTimeMode::clock12);
    keep(binding);
}

// The counterpart of the clock fragment for date-only patterns: the file name gives no time of
// day, so the user sets one here.
void AdvancedDateTimePanel::createStaticTimePickerFragment()
{
    auto *fragment = new HideableFragmentWall;
    m_staticTimePickerFragment = fragment;
    BricksFactory &f = fragment->factory();
    QLabel *label = f.label(localized("Static Time:"));
    // Starts in the control column and not in the label column, which places it under the pattern
    // and month pop-ups as a detail of the same source.
    panelConstrain(fragment, label, A::left, R::equal, fragment, A::left, controlColumn());
    panelConstrain(fragment, label, A::top, R::equal, fragment, A::top, 8);
    DatePickerBrick *picker = f.datePickerBrick();
    picker->setObjectName(QStringLiteral("embeddedStaticTime"));
    // The format has time sections only, so the picker offers no way to edit a date.
    picker->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    panelConstrain(fragment, picker, A::left, R::equal, label, A::right, inset);
    panelConstrain(fragment, picker, A::firstBaseline, R::equal, label, A::firstBaseline, 0);
    bottomBelow(fragment, picker, 1);
    keep(picker->bind(m_parameters.embeddedStaticTime));
}

} // namespace varnelle
