/*
 * Checks that a date picker, a slider and a colour well pass changes on correctly, with calls or
 * clicks taking the place of the user. For the picker both directions are tested, first bound and
 * then unbound. The slider and the colour well have no variable here: the slider is tested through
 * its closure and its own value, the well through a callback that collects the colours it reports.
 */
#include "bricks/controls/ValueControls.h"
#include "bricks/variables/StraightVariable.h"
#include "bricks/walls/Wall.h"
#include "bricks/walls/BricksFactory.h"
#include "support/QtTestHelpers.h"

#include <QColorDialog>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace varnelle;

namespace {

// Noon keeps the calendar day the same in time zones less than twelve hours from UTC, so the date
// searched for in the printed text does not shift with the local zone.
Date noonUtc(int year, int month, int dayOfMonth)
{
    return Date::fromQDateTime(QDateTime(QDate(year, month, dayOfMonth), QTime(12, 0), Qt::UTC));
}

} // namespace

TEST(DatePickerBrickBinding, showsTheVariableStoresUserChangesAndStopsAtUnbind)
{
    auto date = std::make_shared<StraightVariable<Date>>(noonUtc(2020, 5, 17));
    DatePickerBrick picker;
    auto binding = picker.bind(date);
    // Capturing starts before activation and ends after the change, since the new date is expected
    // on standard output as well as in the picker.
    testing::internal::CaptureStdout();
    binding->activate();
    date->setValue(noonUtc(2021, 1, 2));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(picker.dateValue().secondsSinceReferenceDate, noonUtc(2021, 1, 2).secondsSinceReferenceDate);
    EXPECT_NE(printed.find("2021-01-02"), std::string::npos);

    picker.setDateTime(noonUtc(2022, 3, 4).toQDateTime()); // as the user's edit reports it
    EXPECT_EQ(date->value().secondsSinceReferenceDate, noonUtc(2022, 3, 4).secondsSinceReferenceDate);

    // Unbinding must cut both directions: the picker's 2023 date does not reach the variable, and
    // the variable's 2024 date does not reach the picker.
    binding->unbind();
    picker.setDateTime(noonUtc(2023, 6, 7).toQDateTime());
    EXPECT_EQ(date->value().secondsSinceReferenceDate, noonUtc(2022, 3, 4).secondsSinceReferenceDate);
    date->setValue(noonUtc(2024, 8, 9));
    EXPECT_EQ(picker.dateValue().secondsSinceReferenceDate, noonUtc(2023, 6, 7).secondsSinceReferenceDate);
}

TEST(DatePickerBrickBinding, withoutBrickOrVariableDoesNothing)
{
    auto date = std::make_shared<StraightVariable<Date>>(noonUtc(2020, 5, 17));
    auto binding = std::make_shared<DatePickerBrickBinding>(nullptr, date);
    // Activating without a brick still returns the binding itself, so calls can be chained on the
    // result.
    EXPECT_EQ(binding->activate(), binding);
    date->setValue(noonUtc(2021, 1, 1)); // nothing listens
}

TEST(SliderBrick, theClosureCorrectsTheValueTheUserSets)
{
    Wall wall;
    SliderBrick *snapping = wall.factory().slider(
        [](float value) { return std::round(value / 0.25f) * 0.25f; }, true, [](LayoutConstraintMaker &) {});
    // 0.47 / 0.25 is 1.88, which rounds to 2 and gives 0.5, the nearest quarter.
    snapping->setFloatValue(0.47f);
    snapping->actionMethod();
    EXPECT_FLOAT_EQ(snapping->floatValue(), 0.5f);
    EXPECT_TRUE(snapping->rectOfTickMark(0).isNull());
}

TEST(SliderBrick, withoutAClosureKeepsWhatTheUserSet)
{
    SliderBrick slider;
    slider.resize(200, 20);
    QTest::mouseClick(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(190, 10));
    // Waits for the value instead of reading it at once, and asks just for more than zero, so the
    // exact result of a click near the right end does not matter.
    EXPECT_TRUE(test::spinUntil([&] { return slider.floatValue() > 0.0f; }));
}

TEST(ColorWellBrick, reportsTheChosenColourAndStaysRegularWhenAskedSmaller)
{
    Wall wall;
    auto *well = new ColorWellBrick;
    wall.factory().setBrickSize(BrickSize::small);
    wall.factory().internalAddBrick(well, {});
    EXPECT_EQ(controlSizeOf(well), ControlSize::regular);
    QList<QColor> reported;
    well->valueChangedFunc = [&reported](const QColor &colour) { reported.append(colour); };
    well->click();
    // The lines below use the panel pointer, so the test ends here if the click opened none.
    ASSERT_TRUE(well->panel());
    well->panel()->setCurrentColor(QColor(Qt::green));
    EXPECT_EQ(well->color(), QColor(Qt::green));
    EXPECT_EQ(reported, QList<QColor>{QColor(Qt::green)});
    well->panel()->close();
}
