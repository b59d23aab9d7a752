/*
 * Adapts stock Qt controls so that a user's change reaches a closure as a date, colour or float,
 * while values set by code do not. The picker needs a flag for this, since its change signal also
 * fires for code; the well and the slider listen to signals their setters do not send. A date goes
 * on into the variable and returns through the listener, whereas the slider's closure hands back
 * the value to show.
 */
#include "bricks/controls/ValueControls.h"

#include "platform/Log.h"

#include <QColorDialog>
#include <QPainter>
#include <QStyleOptionSlider>

#include <cmath>
#include <cstdio>

namespace varnelle {

DatePickerBrick::DatePickerBrick(QWidget *parent) : QDateTimeEdit(parent)
{
    setTranslatesAutoresizingMaskIntoConstraints(this, false);
    setTimeSpec(Qt::LocalTime);
    connect(this, &QDateTimeEdit::dateTimeChanged, this, [this] {
        if (!m_settingFromCode)
            actionMethod();
    });
}

DatePickerBrick *DatePickerBrick::datePicker()
{
    return new DatePickerBrick;
}

Date DatePickerBrick::dateValue() const
{
    return Date::fromQDateTime(dateTime());
}

void DatePickerBrick::setDateValue(const Date &date)
{
    m_settingFromCode = true;
    // The signal is sent from inside setDateTime(), so the flag has to be up for the whole call.
    // The conversion matches the local time the picker works in.
    setDateTime(date.toQDateTime().toLocalTime());
    m_settingFromCode = false;
}

void DatePickerBrick::actionMethod()
{
    if (dateValueChangedFunc)
        dateValueChangedFunc(dateValue());
}

DatePickerBrick *DatePickerBrick::small()
{
    applyControlSize(this, ControlSize::small);
    return this;
}

DatePickerBrick *DatePickerBrick::mini()
{
    applyControlSize(this, ControlSize::mini);
    return this;
}

std::shared_ptr<DatePickerBrickBinding> DatePickerBrick::bind(std::shared_ptr<ReadWriteVariableType<Date>> variable)
{
    return std::make_shared<DatePickerBrickBinding>(this, std::move(variable));
}

std::shared_ptr<Binding> DatePickerBrickBinding::activate()
{
    DatePickerBrick *picker = brick();
    if (!picker || !m_variable)
        return shared_from_this();
    auto self = this->self();
    picker->setDateValue(m_variable->value());
    m_variable->addHotListener([self](const Date &) {
        DatePickerBrick *p = self->brick();
        auto variable = self->variable();
        if (!p || !variable)
            return;
        // The variable is read again instead of using the argument, so that the picker shows the
        // value held now even if it has changed since the notification began.
        const Date current = variable->value();
        p->setDateValue(current);
        std::printf("%s\n", qPrintable(current.toQDateTime().toString(Qt::ISODateWithMs)));
        std::fflush(stdout);
    });
    // The stored date comes back through the listener above, where setDateValue() keeps it from
    // being reported again; this ends the loop.
    picker->dateValueChangedFunc = [self](const Date &) {
        DatePickerBrick *p = self->brick();
        if (auto variable = self->variable(); p && variable)
            variable->setValue(p->dateValue());
    };
    return self;
}

ColorWellBrick::ColorWellBrick(QWidget *parent) : QPushButton(parent)
{
    setTranslatesAutoresizingMaskIntoConstraints(this, false);
    setMinimumSize(44, 23);
    connect(this, &QPushButton::clicked, this, &ColorWellBrick::openPanel);
}

void ColorWellBrick::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void ColorWellBrick::openPanel()
{
    // The panel is made at the first click and reused later. The guarded pointer turns null if the
    // dialog is deleted, and the next click then makes a new one.
    if (!m_panel) {
        m_panel = new QColorDialog(m_color, this);
        // Without buttons there is no confirming step: each colour chosen in the panel is applied
        // and reported at once.
        m_panel->setOption(QColorDialog::NoButtons);
        connect(m_panel, &QColorDialog::currentColorChanged, this, [this](const QColor &chosen) {
            setColor(chosen);
            colorChangedCallBack();
        });
    }
    m_panel->show();
}

void ColorWellBrick::colorChangedCallBack()
{
    if (valueChangedFunc)
        valueChangedFunc(m_color);
}

ColorWellBrick *ColorWellBrick::small()
{
    systemLog(QStringLiteral("ColorWellBrick can not support small size"));
    return this;
}

ColorWellBrick *ColorWellBrick::mini()
{
    systemLog(QStringLiteral("ColorWellBrick can not support mini size"));
    return this;
}

void ColorWellBrick::paintEvent(QPaintEvent *event)
{
    QPushButton::paintEvent(event);
    QPainter painter(this);
    // The inset leaves the button's edge visible around the colour. At the minimum size of 44 by
    // 23 the patch is 32 by 13.
    painter.fillRect(rect().adjusted(6, 5, -6, -5), m_color);
}

SliderBrick::SliderBrick(std::function<float(float)> action, QWidget *parent) : QSlider(Qt::Horizontal, parent)
{
    setTranslatesAutoresizingMaskIntoConstraints(this, false);
    // The qualified call sets the integer positions; the class's own setRange() hides it and only
    // sets the values that the ends stand for.
    QSlider::setRange(0, steps);
    if (action)
        m_sliderValueChangedFunc = std::move(action);
    connect(this, &QSlider::actionTriggered, this, [this] {
        // The position the action moves to is only known once the slider has taken it.
        QMetaObject::invokeMethod(this, &SliderBrick::actionMethod, Qt::QueuedConnection);
    });
    connect(this, &QSlider::sliderReleased, this, &SliderBrick::actionMethod);
}

void SliderBrick::setRange(float minValue, float maxValue)
{
    // The handle's position stays, so its value changes: position 5000 is 0.5 in 0 to 1 and 50 in
    // 0 to 100. Set the range before the value.
    m_minValue = minValue;
    m_maxValue = maxValue;
}

float SliderBrick::floatValue() const
{
    return m_minValue + (m_maxValue - m_minValue) * float(value()) / float(steps);
}

void SliderBrick::setFloatValue(float newValue)
{
    const float span = m_maxValue - m_minValue;
    // An empty or reversed range puts the handle at the start and avoids dividing by zero. In 10
    // to 20, 12.5 gives 0.25 and position 2500; 25 is clamped to the far end.
    const float fraction = span > 0 ? (newValue - m_minValue) / span : 0.0f;
    setValue(int(std::lround(std::clamp(fraction, 0.0f, 1.0f) * steps)));
}

QRect SliderBrick::rectOfTickMark(int index) const
{
    if (m_returnZeroRectForTickMarks || tickInterval() <= 0)
        return QRect();
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    // Tick intervals count in slider steps. With interval 1000, index 3 is step 3000, which lies
    // 60 pixels along a groove 200 wide.
    const int position = QStyle::sliderPositionFromValue(minimum(), maximum(), index * tickInterval(), groove.width());
    return QRect(groove.left() + position, groove.bottom(), 1, 4);
}

void SliderBrick::actionMethod()
{
    const float current = floatValue();
    // Without a closure the slider keeps what the user set.
    const float corrected = m_sliderValueChangedFunc ? m_sliderValueChangedFunc(current) : current;
    if (std::isnan(corrected))
        return; // not a position the slider can show
    // An unchanged value is not set again. A correction does not call the closure a second time,
    // because setValue() sends neither of the signals connected in the constructor.
    if (corrected != current || std::isnan(current))
        setFloatValue(corrected);
}

SliderBrick *SliderBrick::small()
{
    applyControlSize(this, ControlSize::small);
    return this;
}

SliderBrick *SliderBrick::mini()
{
    applyControlSize(this, ControlSize::mini);
    return this;
}

} // namespace varnelle
