/*
 * Turns a line edit's key presses and edits into closure calls, and supplies closures that carry
 * the text into a variable. An edit runs from textEdited through controlTextDidChange() to the
 * commit closure and on to the variable. A value set elsewhere comes back through the hot
 * listener, which does not write when the field already shows it, so the round trip ends there.
 * Nothing flows until activate() has run, because bind() and buildLeaf() only create the binding.
 */
#include "bricks/controls/TextFields.h"

#include "bricks/controls/Labels.h"

#include <QKeyEvent>
#include <QPainter>

namespace varnelle {

SmartTextField::SmartTextField(QWidget *parent) : QLineEdit(parent)
{
    setTranslatesAutoresizingMaskIntoConstraints(this, false);
    setFrame(true);
    // textEdited is sent for the user's edits and not for setText(), so a value written in from
    // the variable does not start another commit.
    connect(this, &QLineEdit::textEdited, this, &SmartTextField::controlTextDidChange);
    // No width of its own: constraints give it one.
    setIntrinsicContentSize(this, QSizeF(-1, QLineEdit::sizeHint().height()));
}

void SmartTextField::controlTextDidChange()
{
    // The commit runs before textChangedAction, so a bound variable has already been given the new
    // text when textChangedAction is called.
    if (callsReturnKeyFunctionOnTextHasChanged && returnKeyActionFunction)
        returnKeyActionFunction();
    if (textChangedAction)
        textChangedAction(text());
}

SmartTextField *SmartTextField::bezeled()
{
    setFrame(true);
    return this;
}

SmartTextField *SmartTextField::small()
{
    applyControlSize(this, ControlSize::small);
    // The height is measured again because the one stored by the constructor was taken before the
    // control size changed.
    setIntrinsicContentSize(this, QSizeF(-1, QLineEdit::sizeHint().height()));
    return this;
}

SmartTextField *SmartTextField::mini()
{
    applyControlSize(this, ControlSize::mini);
    setIntrinsicContentSize(this, QSizeF(-1, QLineEdit::sizeHint().height()));
    return this;
}

std::shared_ptr<TextFieldBinding> SmartTextField::bind(std::shared_ptr<ReadWriteVariableType<QString>> variable)
{
    return std::make_shared<TextFieldBinding>(this, std::move(variable));
}

// Answers whether the key is one of the four clipboard keys. With perform false it has no effect,
// which lets event() claim the key first and keyPressEvent() act on it once.
bool SmartTextField::handleClipboardShortcut(QKeyEvent *event, bool perform)
{
    if (!(event->modifiers() & Qt::ControlModifier) || !hasFocus())
        return false;
    switch (event->key()) {
    case Qt::Key_V:
        if (perform)
            paste();
        return true;
    case Qt::Key_C:
        if (perform)
            copy();
        return true;
    case Qt::Key_X:
        if (perform)
            cut();
        return true;
    case Qt::Key_A:
        if (perform)
            selectAll();
        return true;
    default: return false;
    }
}

bool SmartTextField::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // The clipboard keys belong to the field while it is edited, with any further modifier held.
        if (handleClipboardShortcut(static_cast<QKeyEvent *>(event), false)) {
            // An accepted ShortcutOverride makes Qt deliver the key as a normal key press instead
            // of firing a matching shortcut, such as a menu's copy command.
            event->accept();
            return true;
        }
    }
    // Tab has to be caught here: QWidget::event() uses it to move the focus before keyPressEvent()
    // would see it.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Shift-Tab can arrive as Key_Backtab or as Key_Tab with Shift held. Both count as
        // backTab, which also keeps tabBehaviour from running for them.
        const bool backTab = key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
        if (backTab && backTabBehaviour && backTabBehaviour())
            return true;
        if (!backTab && key->key() == Qt::Key_Tab && tabBehaviour && tabBehaviour())
            return true;
        // Otherwise focus moves on, and leaving the field commits (focusOutEvent).
    }
    return QLineEdit::event(event);
}

void SmartTextField::keyPressEvent(QKeyEvent *event)
{
    if (handleClipboardShortcut(event, true)) {
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (returnKeyActionFunction) {
            // Commits once and stays in the field; nothing else hears the key.
            returnKeyActionFunction();
            event->accept();
            return;
        }
        break;
    case Qt::Key_Up:
        if (upArrowBehaviour && upArrowBehaviour()) {
            event->accept();
            return;
        }
        break;
    case Qt::Key_Down:
        if (downArrowBehaviour && downArrowBehaviour()) {
            event->accept();
            return;
        }
        break;
    default: break;
    }
    QLineEdit::keyPressEvent(event);
}

void SmartTextField::focusOutEvent(QFocusEvent *event)
{
    // The base class finishes its own focus handling first, so the commit runs on a field that no
    // longer has the focus.
    QLineEdit::focusOutEvent(event);
    if (callsReturnKeyFunctionOnResigningFirstResponder && returnKeyActionFunction)
        returnKeyActionFunction();
}

QRectF SmartTextField::borderStrokeRect() const
{
    // A pen is centred on its path, so the inset of half a width keeps the stroke inside. With
    // width 3 in a 100 by 22 field the path is 97 by 19, starting at 1.5, 1.5.
    const double half = m_borderWidth / 2.0;
    return QRectF(rect()).adjusted(half, half, -half, -half);
}

void SmartTextField::paintEvent(QPaintEvent *event)
{
    // The base class has to finish first: the border goes on top of its drawing, and two painters
    // cannot be active on one widget.
    QLineEdit::paintEvent(event);
    if (!m_borderColor)
        return;
    QPainter painter(this);
    painter.setPen(QPen(*m_borderColor, m_borderWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(borderStrokeRect());
}

std::shared_ptr<Binding> TextFieldBinding::activate()
{
    SmartTextField *field = brick();
    if (!field || !m_variable)
        return shared_from_this();
    auto self = this->self();
    // The closure replaces any commit function set before. It holds a shared pointer to the
    // binding and asks for field and variable at each call, doing nothing when either is null.
    field->returnKeyActionFunction = [self] {
        if (SmartTextField *f = self->brick())
            if (auto variable = self->variable())
                variable->setValue(f->text());
    };
    field->callsReturnKeyFunctionOnResigningFirstResponder = true;
    field->callsReturnKeyFunctionOnTextHasChanged = true;
    m_variable->addHotListener([self](const QString &value) {
        SmartTextField *f = self->brick();
        // Setting the same text again would move the cursor to the end and drop the undo history.
        if (f && f->text() != value)
            f->setText(value);
    });
    return self;
}

namespace {

// The number the text begins with ("12a" is 12, "-" and "" are 0), as the text system reads a field's
// integer value.
qint64 leadingInteger(const QString &text)
{
    // For " -12a" the trimmed text is "-12a"; the sign moves end to 1 and the digits to 3, so
    // "-12" is converted. For "a5" end stays 0 and the empty text fails to convert, which gives 0.
    const QString trimmed = text.trimmed();
    qsizetype end = 0;
    if (end < trimmed.size() && (trimmed[end] == QLatin1Char('-') || trimmed[end] == QLatin1Char('+')))
        ++end;
    while (end < trimmed.size() && trimmed[end].isDigit())
        ++end;
    bool ok = false;
    // Digits beyond the range of qint64 also fail to convert and give 0, not the nearest limit.
    const qint64 value = trimmed.left(end).toLongLong(&ok);
    return ok ? value : 0;
}

} // namespace

std::shared_ptr<Binding> IntegerTextFieldBinding::activate()
{
    IntegerTextField *field = brick();
    if (!field || !m_variable)
        return shared_from_this();
    auto self = this->self();
    field->setReturnKeyActionFunction([self] {
        IntegerTextField *f = self->brick();
        auto variable = self->variable();
        if (!f || !variable)
            return;
        variable->setValue(leadingInteger(f->text()));
    });
    field->setCallsReturnKeyFunctionOnResigningFirstResponder(true);
    field->setCallsReturnKeyFunctionOnTextHasChanged(true);
    m_variable->addHotListener([self](const qint64 &value) {
        IntegerTextField *f = self->brick();
        if (!f)
            return;
        // With the focus in the field, "007" stays as typed for the value 7. A call that comes
        // after the focus has left goes on to the text comparison below and rewrites it as "7".
        if (f->hasFocus() && leadingInteger(f->text()) == value)
            return; // the text being typed already stands for the value: leave it as typed
        if (f->text() != QString::number(value))
            f->setIntegerValue(value);
    });
    return self;
}

std::shared_ptr<IntegerTextFieldBinding> bind(IntegerTextField *field, std::shared_ptr<ReadWriteVariableType<qint64>> variable)
{
    return std::make_shared<IntegerTextFieldBinding>(field, std::move(variable));
}

namespace BuildDirectivesNamespace {

std::pair<BindingPtr, QWidget *> StringInputField::buildLeaf() const
{
    auto *field = new SmartTextField;
    regular(field);
    return {std::make_shared<TextFieldBinding>(field, string), field};
}

std::pair<BindingPtr, QWidget *> IntegerInputField::buildLeaf() const
{
    auto *field = new IntegerTextField;
    // SmartTextField does this in its own constructor; for the whole-number field it is done here.
    setTranslatesAutoresizingMaskIntoConstraints(field, false);
    return {std::make_shared<IntegerTextFieldBinding>(field, string), field};
}

} // namespace BuildDirectivesNamespace

} // namespace varnelle
