#pragma once

// Value bricks: a date picker bound to a date variable, a colour well, and a slider whose closure may
// correct the value the user sets.

#include "bricks/controls/BrickSupport.h"
#include "platform/Date.h"

#include <QColor>
#include <QColorDialog>
#include <QDateTimeEdit>
#include <QPushButton>
#include <QSlider>



namespace varnelle {

class DatePickerBrickBinding;

class DatePickerBrick : public QDateTimeEdit, public BrickType {
    Q_OBJECT
public:
    explicit DatePickerBrick(QWidget *parent = nullptr);
    // A new picker, as the factory makes it.
    static DatePickerBrick *datePicker();

    std::function<void(const Date &)> dateValueChangedFunc;
    Date dateValue() const;
    // Shows the date without reporting it as a user change.
    void setDateValue(const Date &date);
    void actionMethod();
    DatePickerBrick *small() override;
    DatePickerBrick *mini() override;
    std::shared_ptr<DatePickerBrickBinding> bind(std::shared_ptr<ReadWriteVariableType<Date>> variable);

private:
    bool m_settingFromCode = false;
};

// The picker shows the variable and stores every user change; like every other binding it stops at
// unbind().
class DatePickerBrickBinding : public BrickBinding<DatePickerBrick, Date> {
public:
    using BrickBinding::BrickBinding;
    std::shared_ptr<Binding> activate() override;
};

// A button showing a colour; clicking it opens a colour panel whose choice becomes the well's colour.
class ColorWellBrick : public QPushButton, public BrickType {
    Q_OBJECT
public:
    explicit ColorWellBrick(QWidget *parent = nullptr);

    std::function<void(const QColor &)> valueChangedFunc;
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    // The colour panel, open after a click; none before.
    QColorDialog *panel() const { return m_panel; }
    void colorChangedCallBack();
    // A colour well has one size: asking for another one keeps the regular size.
    ColorWellBrick *small() override;
    ColorWellBrick *mini() override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void openPanel();
    QColor m_color = Qt::white;
    QPointer<QColorDialog> m_panel;
};

// A slider over 0 to 1 (or the range set); after each user move the closure gets the value and returns
// the value the slider is to show. Without a closure the slider keeps what the user set.
class SliderBrick : public QSlider, public BrickType {
    Q_OBJECT
public:
    explicit SliderBrick(std::function<float(float)> action = {}, QWidget *parent = nullptr);

    const std::function<float(float)> &sliderValueChangedFunc() const { return m_sliderValueChangedFunc; }
    void setSliderValueChangedFunc(std::function<float(float)> f) { m_sliderValueChangedFunc = std::move(f); }
    bool returnZeroRectForTickMarks() const { return m_returnZeroRectForTickMarks; }
    void setReturnZeroRectForTickMarks(bool on) { m_returnZeroRectForTickMarks = on; }
    float minValue() const { return m_minValue; }
    float maxValue() const { return m_maxValue; }
    void setRange(float minValue, float maxValue);
    float floatValue() const;
    void setFloatValue(float value);
    QRect rectOfTickMark(int index) const;
    void actionMethod();
    SliderBrick *small() override;
    SliderBrick *mini() override;

private:
    static constexpr int steps = 10000;
    std::function<float(float)> m_sliderValueChangedFunc;
    bool m_returnZeroRectForTickMarks = true;
    float m_minValue = 0.0f;
    float m_maxValue = 1.0f;
};

} // namespace varnelle
