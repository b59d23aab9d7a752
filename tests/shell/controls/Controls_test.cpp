/*
 * Exercises the shell's menu items, number fields, control factories, view controllers, alerts and
 * event monitor as live Qt objects, through their methods and through events sent to them. Key
 * presses go through pressKey, which delivers them before it returns, so a test can check the
 * outcome on its next line. Alerts are read in a real modal box: askReading runs a timer inside
 * the box's own event loop, since ask does not return until the box is answered. Callbacks write
 * to locals captured by reference, and the tests read those locals afterwards.
 */
#include "shell/controls/AlertPresenter.h"
#include "shell/controls/ControlFactories.h"
#include "shell/controls/IntegerTextField.h"
#include "shell/controls/IntegerValidatingNumberFormatter.h"
#include "shell/controls/LocalEventMonitor.h"
#include "shell/controls/NiblessViewController.h"
#include "shell/controls/SectionHeaderMenuItem.h"
#include "shell/controls/SmartMenuItem.h"
#include "shell/controls/ViewWithInstrinsicSize.h"

#include "support/TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QUrl>
#include <QLineEdit>
#include <QMenu>
#include <QAbstractButton>
#include <QKeySequence>
#include <QMessageBox>
#include <QTimer>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>

using namespace varnelle;

namespace {
// sendEvent runs the widget's handlers before it returns, so the event can live on the stack and
// needs no event loop. A line edit inserts the event's text and not its key code: a letter that is
// to be typed needs `text`, an arrow key or Return does not.
void pressKey(QWidget *widget, int key, const QString &text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(widget, &press);
}
} // namespace

TEST(SmartMenuItem, ActionUpdateAndValidation)
{
    int pressed = 0;
    int updated = 0;
    // The update closure is handed the item itself, so a title can be worked out just before the
    // menu shows it.
    SmartMenuItem item(QStringLiteral("Do It"), [&] { ++pressed; }, [&](SmartMenuItem &i) {
        ++updated;
        i.setText(QStringLiteral("Do It Now"));
    });
    EXPECT_TRUE(item.shortcut().isEmpty());
    item.trigger();
    EXPECT_EQ(pressed, 1);
    item.updateBeforeDisplay();
    EXPECT_EQ(updated, 1);
    EXPECT_EQ(item.text(), QStringLiteral("Do It Now"));

    SmartMenuItem plain;
    plain.trigger(); // does nothing, harmlessly
    plain.updateBeforeDisplay();
    EXPECT_TRUE(plain.validateMenuItem());
}

TEST(SmartMenuItem, MenuValidationEnablesByTheValidateFunction)
{
    QMenu menu;
    auto *always = new SmartMenuItem(QStringLiteral("always"), [] {}, {}, &menu);
    auto *never = new SmartMenuItem(QStringLiteral("never"), [] {}, {}, &menu);
    // Captured by reference below, so the same item can give a different answer at the second
    // validation.
    bool allow = false;
    auto *sometimes = new SmartMenuItem(QStringLiteral("sometimes"), [] {}, {}, &menu);
    never->setTraditionalValidateFunc([](SmartMenuItem &) { return false; });
    sometimes->setTraditionalValidateFunc([&](SmartMenuItem &) { return allow; });
    auto *ordinary = menu.addAction(QStringLiteral("ordinary"));
    // Disabled beforehand so that a validation which enabled everything in the menu would be
    // noticed.
    ordinary->setEnabled(false);
    menu.addActions({always, never, sometimes});

    // Installing twice on one menu has to leave the same end state as installing once.
    installMenuValidation(&menu);
    installMenuValidation(&menu);
    // Invoking the signal by name emits it without putting the menu on screen, which shows that
    // validation runs from aboutToShow.
    QMetaObject::invokeMethod(&menu, "aboutToShow");
    EXPECT_TRUE(always->isEnabled());
    EXPECT_FALSE(never->isEnabled());
    EXPECT_FALSE(sometimes->isEnabled());
    EXPECT_FALSE(ordinary->isEnabled()) << "plain items are left as they are";
    // The new answer takes effect when validation runs again, here by a direct call without the
    // signal.
    allow = true;
    validateMenuItems(&menu);
    EXPECT_TRUE(sometimes->isEnabled());
}

TEST(SectionHeaderMenuItem, IsADisabledTitle)
{
    SectionHeaderMenuItem header(QStringLiteral("Dates"), ControlSize::small);
    EXPECT_TRUE(header.isSectionHeader());
    EXPECT_FALSE(header.isEnabled());
    EXPECT_EQ(header.text(), QStringLiteral("Dates"));
    // The two sizes are compared with each other, not with fixed numbers, because the base font
    // differs between systems. Both fonts have to be sized in points, as pointSizeF is -1 for one
    // sized in pixels.
    EXPECT_LT(header.font().pointSizeF(), SectionHeaderMenuItem(QStringLiteral("x"), ControlSize::regular).font().pointSizeF());
}

TEST(IntegerValidatingNumberFormatter, WhatTypingMayProduce)
{
    struct Row {
        const char *text;
        bool valid;
    };
    // A text is taken if it is empty, so that the field can be cleared, or if it is an optional
    // sign and ASCII digits. A lone sign, spaces, an exponent and digits of other scripts are
    // refused. The last two rows lie on either side of the smallest 64-bit integer, -2^63.
    const Row rows[] = {
        {"", true},        {"-7", true},    {"+5", true},     {"0", true},      {"10", true},
        {"-", false},      {"+", false},    {"1.5", false},   {"12a", false},   {"11", false},
        {" 5", false},     {"5 ", false},   {"1e3", false},   {"--1", false},   {"\xD9\xA1", false}, // Arabic-Indic one
        {"-9223372036854775808", true},     {"-9223372036854775809", false},
    };
    IntegerValidatingNumberFormatter formatter;
    // The minimum stays at its default of 0, yet -7 passes: typing is held to the maximum alone,
    // so 11 is refused at once. A value under the minimum is raised later, when Return is pressed.
    formatter.setMaximum(10);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(formatter.isPartialStringValid(QString::fromUtf8(row.text)), row.valid);
    }
    IntegerValidatingNumberFormatter unbounded;
    EXPECT_EQ(unbounded.minimum(), std::optional<qint64>(0));
    // Without a maximum the range of a 64-bit integer is still the limit: 2^63 - 1 passes and one
    // more does not.
    EXPECT_TRUE(unbounded.isPartialStringValid(QStringLiteral("9223372036854775807")));
    EXPECT_FALSE(unbounded.isPartialStringValid(QStringLiteral("9223372036854775808")));
    QString typed = QStringLiteral("1.5");
    int pos = 0;
    // Qt's line edit drops an edit its validator calls Invalid but lets an Intermediate one stand,
    // so the exact state matters here. validate takes both arguments by reference, hence the two
    // variables.
    EXPECT_EQ(unbounded.validate(typed, pos), QValidator::Invalid) << "the field refuses the keystroke";
}

TEST(IntegerTextField, ArrowKeysStepWithinBounds)
{
    struct Row {
        const char *name;
        std::optional<qint64> min, max;
        qint64 start;
        int key;
        // Whether the step method claims the key, which is not the same as whether the value
        // changed.
        bool handled;
        qint64 after;
    };
    // At its bound a key is claimed but moves nothing: up from 10 with a maximum of 10 stays at 10
    // and answers true. With no bound in the key's direction the step is declined: up from 5
    // without a maximum stays at 5 and answers false, although the minimum is set.
    const Row rows[] = {
        {"up below the maximum", 0, 10, 5, Qt::Key_Up, true, 6},
        {"up at the maximum", 0, 10, 10, Qt::Key_Up, true, 10},
        {"down above the minimum", 2, 10, 5, Qt::Key_Down, true, 4},
        {"down at the minimum", 2, 10, 2, Qt::Key_Down, true, 2},
        {"up without a maximum", 0, std::nullopt, 5, Qt::Key_Up, false, 5},
        {"down without a minimum", std::nullopt, 10, 5, Qt::Key_Down, false, 5},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        IntegerTextField field;
        field.installFormatter(row.min, row.max);
        field.setIntegerValue(row.start);
        int calls = 0;
        field.setReturnKeyActionFunction([&] { ++calls; });
        field.setCallsReturnKeyFunctionOnTextHasChanged(true);
        EXPECT_EQ(row.key == Qt::Key_Up ? field.increment() : field.decrement(), row.handled);
        EXPECT_EQ(field.integerValue(), row.after);
        // The closure runs for a change and not for a key: going from 5 to 6 calls it once,
        // staying at 10 does not call it.
        EXPECT_EQ(calls, row.after != row.start ? 1 : 0);
        // Back to the start, so that the real key press covers the same step as the direct call.
        // The count was checked before this, so calls made from here on do not matter.
        field.setIntegerValue(row.start);
        pressKey(&field, row.key);
        EXPECT_EQ(field.integerValue(), row.after);
    }
    IntegerTextField bare;
    bare.setIntegerValue(3);
    EXPECT_FALSE(bare.increment()) << "without a formatter the key is left to the field";
    EXPECT_EQ(bare.integerValue(), 3);
}

TEST(IntegerTextField, ReturnRaisesToTheMinimumBeforeTheClosure)
{
    IntegerTextField field;
    field.installFormatter(5, 100);
    // -7 is a text the formatter lets stand, so the field really holds a value under its minimum
    // of 5 when Return arrives.
    field.setText(QStringLiteral("-7"));
    qint64 seen = 0;
    // The closure reads the field while it runs, so `seen` is 5 only if the value was raised
    // first. As `seen` starts at 0, a closure that never ran would also be noticed.
    field.setReturnKeyActionFunction([&] { seen = field.integerValue(); });
    pressKey(&field, Qt::Key_Return);
    EXPECT_EQ(seen, 5);
    EXPECT_EQ(field.text(), QStringLiteral("5"));

    IntegerTextField withoutFunction;
    int returnPressed = 0;
    QObject::connect(&withoutFunction, &QLineEdit::returnPressed, [&] { ++returnPressed; });
    // Without a closure insertNewline declines and must not emit returnPressed itself: the count
    // of 1 below covers both this call and the key press after it.
    EXPECT_FALSE(withoutFunction.insertNewline());
    pressKey(&withoutFunction, Qt::Key_Return);
    EXPECT_EQ(returnPressed, 1) << "Return is left to the field itself";
}

TEST(IntegerTextField, EditsAndFocusLossReportWhenAsked)
{
    IntegerTextField field;
    int calls = 0;
    field.setReturnKeyActionFunction([&] { ++calls; });
    // With the switch still off, a reported edit leaves the closure alone.
    field.controlTextDidChange();
    EXPECT_EQ(calls, 0);
    field.setCallsReturnKeyFunctionOnTextHasChanged(true);
    pressKey(&field, Qt::Key_4, QStringLiteral("4")); // typing is an edit
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(field.text(), QStringLiteral("4"));

    // This switch is separate from the one for edits. The count goes from 1 to exactly 2, so
    // losing focus must not be reported as an edit as well.
    field.setCallsReturnKeyFunctionOnResigningFirstResponder(true);
    // Sent directly, so the field needs neither a window nor the real keyboard focus.
    QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(&field, &focusOut);
    EXPECT_EQ(calls, 2);
}

TEST(ControlFactories, IntegerTextField)
{
    // The arguments are value, minimum and maximum. A missing minimum becomes 0, while a missing
    // maximum, as in the second field, stays missing.
    std::unique_ptr<IntegerTextField> field(integerTextField(5, std::nullopt, 10));
    ASSERT_TRUE(field->numberFormatter());
    // One object fills both roles, so typing is checked against the same bounds that the formatter
    // reports.
    EXPECT_EQ(field->validator(), field->numberFormatter());
    EXPECT_EQ(field->numberFormatter()->minimum(), std::optional<qint64>(0));
    EXPECT_EQ(field->numberFormatter()->maximum(), std::optional<qint64>(10));
    EXPECT_EQ(field->integerValue(), 5);
    // Tested as a bit, because an alignment usually carries a vertical flag too.
    EXPECT_TRUE(field->alignment() & Qt::AlignRight);

    std::unique_ptr<IntegerTextField> bounded(integerTextField(-3, -5, std::nullopt));
    EXPECT_EQ(bounded->numberFormatter()->minimum(), std::optional<qint64>(-5));
    EXPECT_FALSE(bounded->numberFormatter()->maximum());
}

TEST(ControlFactories, LabelsAndPullDown)
{
    std::unique_ptr<QLabel> label(standardLabel(QStringLiteral("Name:")));
    EXPECT_EQ(label->text(), QStringLiteral("Name:"));
    EXPECT_FALSE(label->wordWrap());
    EXPECT_EQ(label->textInteractionFlags(), Qt::NoTextInteraction);
    EXPECT_EQ(label->frameShape(), QFrame::NoFrame);
    EXPECT_FALSE(label->autoFillBackground());
    // The helpers change the label they are given and return that same pointer, so calls can be
    // nested around a factory's result.
    EXPECT_EQ(useMultiLineMode(label.get()), label.get());
    EXPECT_TRUE(label->wordWrap());
    EXPECT_EQ(rightAligned(label.get()), label.get());
    EXPECT_TRUE(label->alignment() & Qt::AlignRight);

    std::unique_ptr<QPushButton> button(standardPullDownButton(QStringLiteral("Pattern")));
    EXPECT_EQ(button->text(), QStringLiteral("Pattern"));
    // Asserted because the next line dereferences it. The menu is there from the start but empty,
    // for the caller to fill.
    ASSERT_TRUE(button->menu());
    EXPECT_TRUE(button->menu()->actions().isEmpty());
}

namespace {
// Counts its builds in an int owned by the test and takes its label's text from a field of its
// own. That text comes out right only if build runs after this constructor has finished: a virtual
// call from the base constructor would not reach this override, and m_label would not exist yet.
// Hence the tests create it through make.
class RecordingController : public NiblessViewController {
public:
    explicit RecordingController(bool delayed, int *builds) : NiblessViewController(delayed), m_builds(builds), m_label(QStringLiteral("ready")) {}
    void build() override
    {
        ++*m_builds;
        // The subclass's own fields are set when its build runs.
        m_built = new QLabel(m_label);
        setView(m_built);
    }
    // The label is created without a parent, so the subclass deletes it. If no build ran the
    // pointer is null and the delete does nothing.
    ~RecordingController() override { delete m_built; }

private:
    // Points at the test's counter, which has to outlive the controller.
    int *m_builds;
    QString m_label;
    QLabel *m_built = nullptr;
};
} // namespace

TEST(NiblessViewController, BuildsOnceUnlessDelayed)
{
    int builds = 0;
    // make has already built by the time it returns, so the count and the view can be checked
    // straight away.
    auto controller = NiblessViewController::make<RecordingController>(false, &builds);
    EXPECT_EQ(builds, 1);
    ASSERT_TRUE(controller->view());
    EXPECT_EQ(static_cast<QLabel *>(controller->view())->text(), QStringLiteral("ready"));

    // With the delay asked for, make leaves the building undone: the count stays at the 1 from the
    // first controller and there is no view.
    auto delayed = NiblessViewController::make<RecordingController>(true, &builds);
    EXPECT_EQ(builds, 1);
    EXPECT_FALSE(delayed->view());

    int calls = 0;
    // A controller given a function runs it once during construction. It then reports a delayed
    // build and holds no function, so nothing is left that could run it a second time.
    NiblessViewController withFunction([&] { ++calls; });
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(withFunction.delayedBuild());
    EXPECT_FALSE(withFunction.buildFunc()) << "the build function is not kept";
}

TEST(ViewWithInstrinsicSize, KeepsItsSize)
{
    ViewWithInstrinsicSize view(QRect(0, 0, 120, 34));
    EXPECT_EQ(view.sizeHint(), QSize(120, 34));
    // The hint comes from the rectangle given at construction, so making the widget smaller must
    // not alter it.
    view.resize(10, 10);
    EXPECT_EQ(view.sizeHint(), QSize(120, 34));
}

namespace {
// Asks the alert through a real message box: `read` sees the box once it is up, then its first button is pressed.
AlertPresenter::Answer askReading(const AlertPresenter::Alert &alert, const std::function<void(QMessageBox &)> &read,
                                  QWidget *parent = nullptr)
{
    // ask blocks in the box's event loop, so the box can be reached only from code which that loop
    // runs. The timer looks for it every 10 ms.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // The active modal widget may be absent, another dialog such as a progress sheet, or a box
        // not yet visible. In each case the next tick tries again.
        if (!box || !box->isVisible())
            return;
        // Stopped before reading, so that a tick arriving while events are handled cannot read or
        // click a second time.
        poll.stop();
        read(*box);
        // The click ends the box and lets ask return. The box must have at least one button, even
        // for an alert that names none.
        box->buttons().first()->click();
    });
    poll.start();
    AlertPresenter presenter;
    return presenter.ask(alert, parent);
}

} // namespace

// A file's name is shown as it is written, in the title and in the text, whatever it looks like: "<i>" or
// "&lt;" in a name is no markup.
TEST(AlertPresenter, NamesInTheTitleAndTextAreShownAsWritten)
{
    // Between them the two strings hold a tag, an entity and a line break, which rich text would
    // each show differently from how they are written.
    const QString title = QStringLiteral("The file '<i>draft&lt;2>.txt' could not be changed.");
    const QString text = QStringLiteral("'<b>a\nb.txt' was left as it was.");
    QStringList shown;
    AlertPresenter::Alert alert;
    alert.title = title;
    alert.text = text;
    const AlertPresenter::Answer answer = askReading(alert, [&](QMessageBox &box) {
        // All labels in the box are collected, so the test does not depend on which one holds the
        // title. A label in any format but PlainText, automatic detection included, gets a suffix,
        // so its entry cannot equal the expected string and the failure message shows why.
        for (const QLabel *label : box.findChildren<QLabel *>())
            if (!label->text().isEmpty())
                shown << label->text() + (label->textFormat() == Qt::PlainText ? QString() : QStringLiteral(" (markup)"));
    });
    EXPECT_EQ(answer.button, 0);
    EXPECT_TRUE(shown.contains(title)) << shown.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(shown.contains(text)) << shown.join(QLatin1Char('|')).toStdString();
}

// Where nothing opens a file, the alert names its path on a line of its own, whole, to be opened by hand.
TEST(AlertPresenter, APathToOpenByHandStandsOnALineOfItsOwn)
{
    // Takes the place of the message box: it notes the text and answers at once, so nothing
    // blocks.
    class TextRecorder : public AlertPresenter {
    public:
        Answer ask(const Alert &alert, QWidget *) override
        {
            texts << alert.text;
            return {0, false};
        }
        QStringList texts;
    } recorder;
    // The current presenter is shared by the whole process and the recorder lives on this stack.
    // It is therefore taken out again right after the call, ahead of the ASSERT, which would leave
    // the test early.
    AlertPresenter::setCurrent(&recorder);
    const QString path = QStringLiteral("/home/someone/.local/share/Varnelle/a folder/Error Report.txt");
    EXPECT_FALSE(AlertPresenter::openOrTell(QUrl::fromLocalFile(path)));
    AlertPresenter::setCurrent(nullptr);
    ASSERT_EQ(recorder.texts.size(), 1);
    // Comparing whole lines catches a path that is quoted, broken at one of its spaces or followed
    // by a full stop.
    EXPECT_TRUE(recorder.texts[0].split(QLatin1Char('\n')).contains(path)) << recorder.texts[0].toStdString();
}

// A button's title with "&" in it is drawn with the "&", and no letter after it is taken for a shortcut;
// the alert's window is titled with its title.
TEST(AlertPresenter, AnAmpersandInAButtonTitleIsShownAsWritten)
{
    const QStringList titles{QStringLiteral("Launch Existing Version"), QStringLiteral("Copy & Launch This Version")};
    QStringList buttonTexts;
    QString windowTitle;
    AlertPresenter::Alert alert;
    alert.title = QStringLiteral("Another copy is installed.");
    alert.buttons = titles;
    askReading(alert, [&](QMessageBox &box) {
        windowTitle = box.windowTitle();
        // A text with a mnemonic is left out, so its title would be missing below. In Qt a doubled
        // "&" stands for a plain one: "Copy && Launch This Version" has no mnemonic and is folded
        // back to the title as given. The copy is needed because replace works in place.
        for (const QAbstractButton *button : box.buttons())
            if (QKeySequence::mnemonic(button->text()).isEmpty())
                buttonTexts << QString(button->text()).replace(QStringLiteral("&&"), QStringLiteral("&"));
    });
    EXPECT_EQ(windowTitle, alert.title);
    for (const QString &title : titles)
        EXPECT_TRUE(buttonTexts.contains(title)) << buttonTexts.join(QLatin1Char('|')).toStdString();
}

// An alert for a window that shows a modal dialog of its own (a progress sheet) belongs to the dialog: modal
// to the window alone it would block the dialog as well, and the keys would reach neither. Without such a
// dialog it belongs to the window.
TEST(AlertPresenter, AnAlertForAWindowShowingADialogBelongsToTheDialog)
{
    QWidget window;
    window.show();
    QDialog sheet(&window);
    sheet.setWindowModality(Qt::WindowModal);
    // It has no parent, so although it is modal it is not a dialog of `window`, and the alert must
    // still go to the window.
    QDialog elsewhere;
    elsewhere.setWindowModality(Qt::ApplicationModal);
    struct Case {
        QDialog *shown;
        QWidget *owner;
    };
    for (const Case &c : {Case{nullptr, &window}, Case{&sheet, &sheet}, Case{&elsewhere, &window}}) {
        if (c.shown)
            c.shown->show();
        QWidget *owner = nullptr;
        AlertPresenter::Alert alert;
        alert.title = QStringLiteral("Could not change the date of file 'a.txt'.");
        // The parent is read while the box is up and compared as a pointer after it has closed.
        askReading(alert, [&](QMessageBox &box) { owner = box.parentWidget(); }, &window);
        EXPECT_EQ(owner, c.owner);
        // Otherwise the sheet would still be showing in the third case and would be the rightful
        // owner there.
        if (c.shown)
            c.shown->hide();
    }
}

// A monitor sees its kinds of event before their receiver, may take them, and stops seeing them once gone.
TEST(LocalEventMonitor, SeesItsKindsFirstAndStopsWhenGone)
{
    QLineEdit field;
    QList<QEvent::Type> seen;
    bool take = false;
    // The closure reads `take` at each event, so the test can switch from watching to taking
    // without a new monitor.
    auto monitor = std::make_unique<LocalEventMonitor>(QSet<QEvent::Type>{QEvent::KeyPress},
                                                       [&](QObject *receiver, QEvent *event) {
                                                           // The monitor is not tied to one receiver, so events
                                                           // for other objects are kept out of the list.
                                                           if (receiver == &field)
                                                               seen << event->type();
                                                           return take;
                                                       });
    pressKey(&field, Qt::Key_A, QStringLiteral("a"));
    EXPECT_TRUE(seen.isEmpty()) << "nothing is watched before start()";
    monitor->start();
    EXPECT_TRUE(monitor->isMonitoring());
    pressKey(&field, Qt::Key_B, QStringLiteral("b"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
    QCoreApplication::sendEvent(&field, &release);
    EXPECT_EQ(seen, QList<QEvent::Type>{QEvent::KeyPress}) << "only the kinds in the mask";
    EXPECT_EQ(field.text(), QStringLiteral("ab"));
    take = true;
    pressKey(&field, Qt::Key_C, QStringLiteral("c"));
    EXPECT_EQ(field.text(), QStringLiteral("ab")) << "a taken event never reaches its receiver";
    // `take` is still true here, so the "d" can arrive in the field only if the destroyed monitor
    // no longer steps in.
    monitor.reset();
    seen.clear();
    pressKey(&field, Qt::Key_D, QStringLiteral("d"));
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_EQ(field.text(), QStringLiteral("abd"));
}

