/*
 * Draws a one-line text label with Qt and connects labels to string variables. The label's
 * settings are plain fields that its modifiers store; sizeHint, displayedText and paintEvent work
 * everything out from them on each call, sharing currentFont for the font and textRect for the
 * space inside the insets. A binding does nothing until activate is called, which registers a
 * listener that passes each reported text to the label. The leaf directives at the end create the
 * widget and return it with its binding, or with a null binding when the text is fixed.
 */
#include "bricks/controls/Labels.h"

#include "shell/controls/ControlFactories.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>

namespace varnelle {

namespace {

// Starts from the application font and changes only the point size, so family and style follow the
// application.
QFont labelFont(ControlSize size)
{
    QFont font = QApplication::font();
    font.setPointSizeF(systemFontSize(size));
    return font;
}

} // namespace

SingleLineLabel::SingleLineLabel(const QString &title) : Wall(), m_stringValue(title) {}

// The three size fonts are function-local statics, made on first use and shared by every label.
// The first call needs a running QApplication, and a later change of the application font does not
// reach them.
const QFont &SingleLineLabel::regularFont()
{
    static const QFont font = labelFont(ControlSize::regular);
    return font;
}

const QFont &SingleLineLabel::smallFont()
{
    static const QFont font = labelFont(ControlSize::small);
    return font;
}

const QFont &SingleLineLabel::miniFont()
{
    static const QFont font = labelFont(ControlSize::mini);
    return font;
}

const QFont &SingleLineLabel::currentFont() const
{
    switch (m_size) {
    case ControlSize::small: return smallFont();
    case ControlSize::mini: return miniFont();
    case ControlSize::regular: break;
    }
    return regularFont();
}

// Each modifier stores one setting and returns the same label, so calls can be chained. None of
// them schedules a repaint, so they suit set-up before the label is shown.
SingleLineLabel *SingleLineLabel::small()
{
    m_size = ControlSize::small;
    return this;
}

SingleLineLabel *SingleLineLabel::regular()
{
    m_size = ControlSize::regular;
    return this;
}

SingleLineLabel *SingleLineLabel::mini()
{
    m_size = ControlSize::mini;
    return this;
}

SingleLineLabel *SingleLineLabel::leftAligned()
{
    m_textAlignment = Qt::AlignLeft;
    return this;
}

SingleLineLabel *SingleLineLabel::rightAligned()
{
    m_textAlignment = Qt::AlignRight;
    return this;
}

SingleLineLabel *SingleLineLabel::centered()
{
    m_textAlignment = Qt::AlignHCenter;
    return this;
}

SingleLineLabel *SingleLineLabel::truncateHead()
{
    m_lineBreakMode = Qt::ElideLeft;
    return this;
}

SingleLineLabel *SingleLineLabel::truncateTail()
{
    m_lineBreakMode = Qt::ElideRight;
    return this;
}

SingleLineLabel *SingleLineLabel::truncateMiddle()
{
    m_lineBreakMode = Qt::ElideMiddle;
    return this;
}

SingleLineLabel *SingleLineLabel::noTruncation()
{
    m_lineBreakMode = Qt::ElideNone;
    return this;
}

// The new text is readable through stringValue at once, while the repaint waits for the event
// loop. Several calls in one turn therefore end up painting the last text.
void SingleLineLabel::setStringValue(const QString &text)
{
    m_stringValue = text;
    QPointer<SingleLineLabel> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->update();
    });
}

// With the default insets, a label of 100 by 24 gives a rectangle at (0, 2) that is 100 wide and
// 20 high.
QRectF SingleLineLabel::textRect() const
{
    // The insets are named as drawn: Qt counts from the top, so the top inset is the one at y = 0.
    return QRectF(m_textInsets.left(), m_textInsets.top(), width() - m_textInsets.left() - m_textInsets.right(),
                  height() - m_textInsets.top() - m_textInsets.bottom());
}

QString SingleLineLabel::displayedText() const
{
    if (m_lineBreakMode == Qt::ElideNone)
        return m_stringValue;
    const QFontMetricsF metrics(currentFont());
    // A label narrower than its side insets has a negative text width, which is raised to zero
    // before eliding.
    return metrics.elidedText(m_stringValue, m_lineBreakMode, std::max(0.0, textRect().width()));
}

QSize SingleLineLabel::sizeHint() const
{
    const QFontMetricsF metrics(currentFont());
    // A width of -1 tells Qt there is no preferred width. The height is rounded up so that no part
    // of a line is lost: a font height of 16.4 with insets of 2 and 2 gives 20.4, hence 21.
    return QSize(-1, int(std::ceil(metrics.height() + m_textInsets.top() + m_textInsets.bottom())));
}

void SingleLineLabel::paintEvent(QPaintEvent *event)
{
    // The wall paints first, so that the text lies on top of it.
    Wall::paintEvent(event);
    QPainter painter(this);
    painter.setFont(currentFont());
    painter.setPen(textColor());
    // The clip matters most with Qt::ElideNone, where the full string may be wider than the label
    // and would run into the insets.
    painter.setClipRect(textRect());
    painter.drawText(textRect(), int(m_textAlignment | Qt::AlignTop) | Qt::TextSingleLine, displayedText());
}

namespace {

// Hands the field back so that the size functions can wrap the expression that creates it.
QWidget *resize(QWidget *field, ControlSize size)
{
    applyControlSize(field, size);
    return field;
}

} // namespace

QWidget *small(QWidget *field)
{
    return resize(field, ControlSize::small);
}

QWidget *regular(QWidget *field)
{
    return resize(field, ControlSize::regular);
}

QWidget *mini(QWidget *field)
{
    return resize(field, ControlSize::mini);
}

SingleLineLabelBinding::SingleLineLabelBinding(SingleLineLabel *label, std::shared_ptr<ReadOnlyVariableType<QString>> variable)
    : m_brick(label), m_variable(std::move(variable))
{
}

std::shared_ptr<Binding> SingleLineLabelBinding::activate()
{
    // Both parts are required at activation; qFatal ends the program if either is null.
    if (!m_brick || !m_variable)
        qFatal("SingleLineLabelBinding activated without its label or its variable");
    // The listener holds the binding itself, so the binding lives as long as the variable keeps
    // that listener. It reads m_brick at each change, which is how unbind silences it.
    auto self = std::static_pointer_cast<SingleLineLabelBinding>(shared_from_this());
    m_variable->addHotListener([self](const QString &text) {
        if (self->m_brick)
            self->m_brick->setStringValue(text);
    });
    return self;
}

void SingleLineLabelBinding::unbind()
{
    // Clearing m_brick turns the listener into a no-op, and dropping the variable breaks the
    // ownership loop from binding to variable to listener and back.
    m_brick = nullptr;
    m_variable.reset();
}

NSTextFieldReadOnlyBinding::NSTextFieldReadOnlyBinding(QLabel *field, std::shared_ptr<ReadOnlyVariableType<QString>> variable)
    : m_field(field), m_variable(std::move(variable))
{
}

std::shared_ptr<Binding> NSTextFieldReadOnlyBinding::activate()
{
    if (!m_field || !m_variable)
        qFatal("NSTextFieldReadOnlyBinding activated without its field or its variable");
    // The listener captures a guarded pointer to the label and not the binding, so a change that
    // arrives after the label is destroyed is ignored.
    QPointer<QLabel> field = m_field;
    m_variable->addHotListener([field](const QString &text) {
        if (field)
            field->setText(text);
    });
    return shared_from_this();
}

void NSTextFieldReadOnlyBinding::unbind()
{
    m_field = nullptr;
    m_variable.reset();
}

QString localizedLabelTitle(const QString &title)
{
    return QCoreApplication::translate("Localizable", title.toUtf8().constData());
}

namespace BuildDirectivesNamespace {

std::pair<BindingPtr, QWidget *> StaticLabel::buildLeaf() const
{
    return {nullptr, standardLabel(localizedLabelTitle(title))};
}

std::pair<BindingPtr, QWidget *> RightAlignedStaticLabel::buildLeaf() const
{
    return {nullptr, rightAligned(standardLabel(localizedLabelTitle(title)))};
}

std::pair<BindingPtr, QWidget *> MultilineText::buildLeaf() const
{
    QLabel *label = useMultiLineMode(standardLabel(localizedLabelTitle(title)));
    // Low horizontal resistance lets the layout make the label narrower than its text, leaving the
    // multi-line mode to wrap it.
    setContentCompressionResistancePriority(label, layoutPriorityDefaultLow, Qt::Horizontal);
    return {nullptr, label};
}

std::pair<BindingPtr, QWidget *> DynamicLabel::buildLeaf() const
{
    // The label starts empty; its text comes from the variable once the returned binding has been
    // activated.
    QLabel *label = standardLabel(QString());
    return {std::make_shared<NSTextFieldReadOnlyBinding>(label, titleVariable), label};
}

std::pair<BindingPtr, QWidget *> DynamicSingleLineLabel::buildLeaf() const
{
    auto *label = new SingleLineLabel(QString());
    return {std::make_shared<SingleLineLabelBinding>(label, titleVariable), label};
}

} // namespace BuildDirectivesNamespace

} // namespace varnelle
