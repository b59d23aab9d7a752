// The parameter view of "standardize time zone": its pop-ups show and edit the parameters, the optional
// rows follow the pop-ups and loaded settings, and it is laid out on the grid; screenshots in light and
// dark appearance are saved for a person to look at.

#include "DeclarativeTestSupport.h"

#include "actions/declarative/ActionBenefitCard.h"
#include "actions/declarative/StandardizeTimeZoneAction.h"
#include "bricks/controls/ChoiceControls.h"
#include "platform/layout/AutoLayout.h"
#include "support/UiTestHelpers.h"

#include <QApplication>
#include <QTimeZone>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {

// The action's view in a window of the main window's width, laid out.
struct TzViewWindow : ViewWindow {
    StandardizeTimeZoneAction &action;

    explicit TzViewWindow(StandardizeTimeZoneAction &a) : ViewWindow(a.parameterView(), 640), action(a) {}
    QWidget *captured(const char *name) const { return action.captures().getView(QString::fromLatin1(name)); }
    PopUpButtonBrick *popUp(const char *name) const { return qobject_cast<PopUpButtonBrick *>(captured(name)); }
    bool shown(const char *name) const { return !captured(name)->isHidden(); }
    void choose(const char *popUpName, int index)
    {
        PopUpButtonBrick *p = popUp(popUpName);
        p->setCurrentIndex(index);
        emit p->activated(index);
        relayout();
    }
    QRect frame(const char *name) const
    {
        QWidget *w = captured(name);
        return QRect(w->mapTo(view, QPoint(0, 0)), w->size());
    }
};

QStringList tzItems(const PopUpButtonBrick *popUp)
{
    QStringList items;
    for (int i = 0; i < popUp->count(); ++i)
        items << popUp->itemText(i);
    return items;
}

} // namespace

TEST(StandardizeTimeZoneView, PopUpsShowEditAndFollowTheParameters)
{
    StandardizeTimeZoneAction action;
    action.setParameterList({{"targetMode", 2}, {"targetOffsetMinutes", 345}, {"missingOffsetMode", 3}});
    TzViewWindow w(action);

    EXPECT_TRUE(w.shown("fragmentFixed"));
    EXPECT_FALSE(w.shown("fragmentZone"));
    EXPECT_FALSE(w.shown("fragmentAssumed"));
    const QStringList offsets = tzItems(w.popUp("popupFixed"));
    ASSERT_EQ(offsets.size(), 56);
    EXPECT_EQ(offsets.first(), "UTC-12:00");
    EXPECT_EQ(offsets.last(), "UTC+14:00");
    EXPECT_EQ(offsets.indexOf("UTC+05:45"), offsets.indexOf("UTC+05:30") + 1);
    EXPECT_EQ(offsets.indexOf("UTC+06:00"), offsets.indexOf("UTC+05:45") + 1);
    EXPECT_EQ(w.popUp("popupFixed")->currentText(), "UTC+05:45");
    EXPECT_EQ(w.popUp("popupMissing")->currentText(), "leave the file unchanged");
    const QString zone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    EXPECT_EQ(tzItems(w.popUp("popupTarget")),
              (QStringList{"this Mac's time zone (" + zone + ")", "UTC", "a fixed UTC offset", "another time zone"}));

    // Choosing another zone hides the fixed offset and shows the zone list.
    w.choose("popupTarget", 3);
    EXPECT_EQ(action.parameterValueForKey("targetMode").toLongLong(), 3);
    EXPECT_FALSE(w.shown("fragmentFixed"));
    EXPECT_TRUE(w.shown("fragmentZone"));
    const QStringList zones = tzItems(w.popUp("popupZone"));
    const qint64 newYork = StandardizeTimeZoneAction::zoneIdentifiers().indexOf("America/New_York");
    ASSERT_GE(newYork, 0);
    const int offsetNow = QTimeZone("America/New_York").offsetFromUtc(QDateTime::currentDateTimeUtc());
    EXPECT_EQ(zones.at(newYork), "America/New York (UTC" + StandardizeTimeZoneAction::offsetString(offsetNow) + ")");
    w.choose("popupZone", int(newYork));
    EXPECT_EQ(action.parameterValueForKey("targetZoneIdentifier").toString(), "America/New_York");

    // Loading stored settings moves every pop-up and the optional rows with them.
    action.setParameterList({{"targetMode", 0}, {"missingOffsetMode", 2}, {"missingOffsetMinutes", -300}});
    w.relayout();
    EXPECT_EQ(w.popUp("popupTarget")->currentIndex(), 0);
    EXPECT_FALSE(w.shown("fragmentZone"));
    EXPECT_TRUE(w.shown("fragmentAssumed"));
    EXPECT_EQ(w.popUp("popupAssumed")->currentText(), "UTC-05:00");
    w.choose("popupAssumed", 0);
    EXPECT_EQ(action.parameterValueForKey("missingOffsetMinutes").toLongLong(), -720);
}

TEST(StandardizeTimeZoneView, LaidOutOnTheGridAndSavedForALook)
{
    StandardizeTimeZoneAction action;
    action.setParameterList({{"targetMode", 2}, {"missingOffsetMode", 2}});
    TzViewWindow w(action);

    EXPECT_EQ(w.frame("card").topLeft(), QPoint(12, 12));
    EXPECT_EQ(w.frame("card").right(), w.view->width() - 13);
    EXPECT_EQ(w.frame("labelTarget").left(), 91);
    EXPECT_EQ(w.frame("popupTarget").left(), 107);
    EXPECT_EQ(w.frame("labelFixed").left(), 107);
    EXPECT_EQ(w.frame("popupFixed").left(), w.frame("labelFixed").right() + 1 + 6);
    EXPECT_EQ(w.frame("popupMissing").left(), 107);
    EXPECT_EQ(w.frame("helpButton").right(), w.view->width() - 13);
    EXPECT_LT(w.frame("footer").right(), w.frame("helpButton").left());
    // Top to bottom, nothing overlapping.
    const char *order[] = {"card", "labelTarget", "popupTarget", "popupFixed", "separator", "labelMissing",
                           "popupMissing", "popupAssumed", "separator2", "footer"};
    for (size_t i = 1; i < std::size(order); ++i)
        EXPECT_GE(w.frame(order[i]).top(), w.frame(order[i - 1]).bottom()) << order[i];
    auto *card = qobject_cast<ActionBenefitCard *>(w.captured("card"));
    ASSERT_TRUE(card);
    EXPECT_GT(card->captures().getView("body")->height(), 3 * card->captures().getView("title")->height())
        << "the card's text wraps over several lines";

    ASSERT_TRUE(saveScreenshot(&w.window, "standardize-time-zone"));
    w.window.setPalette(darkPalette(w.window.palette()));
    w.relayout();
    ASSERT_TRUE(saveScreenshot(&w.window, "standardize-time-zone-dark"));
}
