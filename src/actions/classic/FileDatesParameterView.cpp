/*
 * Builds the parameter panes for changing and for removing an item's file dates. In the first,
 * each control is bound to a variable whose closures read from and write to the action, so the
 * parameters themselves stay there. When a parameter changes elsewhere, an observer reloads the
 * variable that belongs to its key, and the bound control follows. The observer and the bindings
 * are handed to the wall, which ends them when it goes. The pane for removing dates is explanatory
 * text without controls.
 */
#include "actions/classic/FileDatesParameterView.h"

#include "actions/classic/ChangeCreationDateAction.h"
#include "bricks/controls/Buttons.h"
#include "bricks/controls/ValueControls.h"
#include "bricks/variables/ClosureBackedVariable.h"
#include "bricks/walls/BricksFactory.h"
#include "bricks/walls/Wall.h"
#include "platform/AppText.h"
#include "platform/layout/ConstraintLayout.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLocale>
#include <QPointer>

#include <algorithm>

namespace varnelle {

namespace {

using Direction = SmartLayoutDirectionsType;

// The locale's short date with the full year: a two-digit year would hide the century being set.
QString dateDisplayFormat()
{
    // A short format such as "dd.MM.yy" becomes "dd.MM.yyyy". The test for "yyyy" is needed
    // because the replacement would match twice inside a full year and turn it into eight letters.
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

} // namespace

QWidget *buildFileDatesParameterView(ChangeCreationDateAction &action, const QString &title)
{
    using A = ChangeCreationDateAction;
    Wall *wall = newRootWall();
    BricksFactory &f = wall->factory();

    // The controls reach the action through a guard: an event already queued for the view when the action
    // goes must find nothing rather than a dead action.
    const QPointer<A> guard(&action);
    // Makes an on/off variable for one integer parameter: a missing key reads as 0 and so as off,
    // as does an action that is gone. The closures keep the bare key pointer, so pass one of the
    // action's key constants and not a temporary string.
    const auto flag = [guard](const char *key) {
        return std::make_shared<ClosureBackedVariable<bool>>(
            [guard, key] { return guard && guard->getParamInt(QString::fromLatin1(key), 0) != 0; },
            [guard, key](const bool &on) {
                if (guard)
                    guard->setValue(on, QString::fromLatin1(key));
            });
    };
    const auto press = [guard](void (A::*method)()) {
        // The method is called through data() because QPointer has no operator for member
        // pointers. Once the action is gone, a press does nothing.
        return [guard, method] {
            if (guard)
                (guard.data()->*method)();
        };
    };
    auto changeDate = flag(A::changeDateKey);
    auto changeTime = flag(A::changeTimeKey);
    auto automatic = flag(A::automaticResolutionKey);
    // Without a stored date, or without the action, the pickers are given the present moment;
    // reading it here does not store it as a parameter.
    auto combined = std::make_shared<ClosureBackedVariable<Date>>(
        [guard] { return (guard ? guard->combinedDate() : std::nullopt).value_or(Date::now()); },
        [guard](const Date &when) {
            if (guard)
                guard->setCombinedDate(when);
        });

    QLabel *heading = f.label(title, [](LayoutConstraintMaker &m) {
        m.container().place(Direction::top).place(Direction::left);
    });
    CheckBoxBrick *dateBox = f.smartCheckBoxButton(tr("Day:"), {}, [heading](LayoutConstraintMaker &m) {
        m.and_(heading).place(Direction::below);
        m.container().place(Direction::left);
    });
    CheckBoxBrick *timeBox = f.smartCheckBoxButton(tr("Time:"), {}, [dateBox](LayoutConstraintMaker &m) {
        m.and_(dateBox).place(Direction::below);
        m.container().place(Direction::left);
    });
    // Both pickers start where the wider check box ends.
    const double pickerLeft = std::max(dateBox->sizeHint().width(), timeBox->sizeHint().width())
                              + 2 * f.insetFor(LayoutAttribute::left);

    // With check boxes 60 and 66 wide and an inset of 8, the pickers start at 66 + 16 = 82. A
    // fixed number would let a longer translation of either label run into them.
    DatePickerBrick *dayPicker = f.datePickerBrick([dateBox, pickerLeft](LayoutConstraintMaker &m) {
        m.container().pin(Direction::left, pickerLeft);
        m.and_(dateBox).pin(Direction::centerY, 0);
    });
    dayPicker->setDisplayFormat(dateDisplayFormat());
    dayPicker->setCalendarPopup(true);
    // previous() means the control created just before this one, so the order of these calls is
    // the order within the row. A control inserted between them would draw the button to itself.
    f.pushButton(tr("Today"), press(&A::nowDate), [](LayoutConstraintMaker &m) {
        m.previous().place(Direction::after).place(Direction::centerY);
    });

    // Left edge and width come from the day picker, which keeps the two in one column although
    // their formats differ in length.
    DatePickerBrick *timePicker = f.datePickerBrick([timeBox, dayPicker](LayoutConstraintMaker &m) {
        m.and_(dayPicker).pin(Direction::left, 0).width(1);
        m.and_(timeBox).pin(Direction::centerY, 0);
    });
    // "HH" gives a 24-hour clock whatever the locale, and the seconds are shown so that the effect
    // of the button that clears them can be seen.
    timePicker->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    // These buttons only call the action. The pickers pick up the result through the observer
    // below, when the key of the combined date is reported.
    f.pushButton(tr("Now"), press(&A::nowTime), [](LayoutConstraintMaker &m) {
        m.previous().place(Direction::after).place(Direction::centerY);
    });
    f.pushButton(tr("Zero seconds"), press(&A::zeroSeconds), [](LayoutConstraintMaker &m) {
        m.previous().place(Direction::after).place(Direction::centerY);
    });
    f.pushButton(tr("Zero minutes"), press(&A::zeroMinutes), [](LayoutConstraintMaker &m) {
        m.previous().place(Direction::after).place(Direction::centerY);
    });

    PushButtonBrick *browse = f.pushButton(tr("Take from an item…"), press(&A::browse),
                                           [timeBox, pickerLeft](LayoutConstraintMaker &m) {
                                               m.and_(timeBox).place(Direction::below);
                                               m.container().pin(Direction::left, pickerLeft);
                                           });
    // This last row is tied to the bottom of the container, which closes the chain that starts at
    // the heading and lets the content set the height of the pane.
    CheckBoxBrick *automaticBox = f.smartCheckBoxButton(
        tr("Resolve dates in the future and creation dates after modification dates without asking"), {},
        [browse](LayoutConstraintMaker &m) {
            m.and_(browse).place(Direction::below);
            m.container().place(Direction::left).place(Direction::bottom);
        });
    f.helpButton(press(&A::showInconsistentDateHelp), [automaticBox](LayoutConstraintMaker &m) {
        m.and_(automaticBox).place(Direction::after).place(Direction::centerY);
    });

    // Both pickers are bound to the same combined date, so a day chosen in one and a time chosen
    // in the other end up in one parameter. Each binding is kept in the list so that it can be
    // undone later.
    std::vector<std::shared_ptr<Unbindable>> bindings{
        std::static_pointer_cast<CheckBoxBrickBinding>(dateBox->bind(changeDate)->activate()),
        std::static_pointer_cast<CheckBoxBrickBinding>(timeBox->bind(changeTime)->activate()),
        std::static_pointer_cast<CheckBoxBrickBinding>(automaticBox->bind(automatic)->activate()),
        std::static_pointer_cast<DatePickerBrickBinding>(dayPicker->bind(combined)->activate()),
        std::static_pointer_cast<DatePickerBrickBinding>(timePicker->bind(combined)->activate()),
    };
    // A part that is not changed keeps each item's own: its picker has nothing to say.
    changeDate->addHotListener([dayPicker](const bool &on) { dayPicker->setEnabled(on); });
    // Switching a part off greys out its picker but leaves the combined date as it is, so the
    // entered value is back when the part is switched on again.
    changeTime->addHotListener([timePicker](const bool &on) { timePicker->setEnabled(on); });

    // Parameters also change from outside the view (saved settings, the info pane's links, the buttons).
    auto observation = std::make_shared<KeyValueObservation>(action.observeKey(
        KeyValueObserverList::everyKey(), [changeDate, changeTime, automatic, combined](KeyValueObservable *, const QString &key) {
            // The handler uses the key alone and lets the variable fetch the value through its
            // getter, so the fallbacks given there apply here too. Keys without a control in this
            // pane are ignored; a new control needs a branch of its own.
            if (key == QLatin1String(A::changeDateKey))
                changeDate->reload();
            else if (key == QLatin1String(A::changeTimeKey))
                changeTime->reload();
            else if (key == QLatin1String(A::automaticResolutionKey))
                automatic->reload();
            else if (key == QLatin1String(A::combinedDateKey))
                combined->reload();
        }));
    // The closure shares ownership of the observer and the bindings, so they last as long as the
    // wall does although this function has returned.
    wall->endOfLifeBag().add([observation, bindings] {
        // The observer is ended first, so that a parameter changing during the unbinding no longer
        // reloads a variable.
        observation->reset();
        for (const auto &binding : bindings)
            binding->unbind();
    });
    return wall;
}

// The flag chooses the text and nothing else: no parameter is read or written here, so the caller
// must pass the value that matches what its action removes.
QWidget *buildRemoveDatesParameterView(bool modificationDateToo)
{
    Wall *wall = newRootWall();
    QLabel *text = wall->factory().label(
        modificationDateToo ? tr("The creation and modification dates of every item are removed. The preview shows "
                                 "them as empty.")
                            : tr("The creation date of every item is removed; the modification date stays as it "
                                 "is. The preview shows a removed date as empty."),
        [](LayoutConstraintMaker &m) {
            m.container().place(Direction::top).place(Direction::left).place(Direction::right).place(Direction::bottom);
        });
    // Without wrapping, the label would ask for the width of the whole text on one line and force
    // the pane that wide.
    text->setWordWrap(true);
    return wall;
}

} // namespace varnelle
