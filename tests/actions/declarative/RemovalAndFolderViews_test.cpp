// The parameter views of "remove wherefroms", "remove shooting date", "file dates from folder" and "strip
// metadata": built on the grid, bound both ways to the parameters, and saved as screenshots.

#include "DeclarativeTestSupport.h"

#include "actions/declarative/FileDatesFromFolderAction.h"
#include "actions/declarative/RemoveAllMetadataAction.h"
#include "actions/declarative/RemoveContentDateAction.h"
#include "actions/declarative/RemoveWhereFromAction.h"
#include "actions/declarative/DeclarativeActions.h"
#include "actions/declarative/FolderDatesFromFilesAction.h"
#include "actions/declarative/RemoveInvisiblesAction.h"
#include "bricks/controls/Buttons.h"
#include "bricks/controls/ChoiceControls.h"
#include "core/actions/ActionList.h"
#include "platform/layout/AutoLayout.h"
#include "support/UiTestHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {

// Shows the view in a window of the main window's width and returns the frames of its controls.
struct RemovalViewWindow : ViewWindow {
    explicit RemovalViewWindow(QWidget *v) : ViewWindow(v, 560) {}
    // A control may sit inside nested containers, where its own position is relative to its
    // parent; mapping to the view gives coordinates that can be compared with each other.
    QRect frame(const QWidget *w) const { return QRect(w->mapTo(view, QPoint(0, 0)), w->size()); }
    // Only check boxes, labels, combo boxes and push buttons are measured, subclasses included;
    // plain containers are passed over.
    void expectInside() const
    {
        for (QWidget *child : view->findChildren<QWidget *>()) {
            // isVisibleTo asks whether the child would show if the view did, so controls that are
            // hidden on purpose are left out of the check.
            if (!child->isVisibleTo(view) || qobject_cast<QWidget *>(child->parent()) == nullptr)
                continue;
            if (child->parentWidget() && !child->parentWidget()->isVisibleTo(view) && child->parentWidget() != view)
                continue;
            if (qobject_cast<QCheckBox *>(child) || qobject_cast<QLabel *>(child) || qobject_cast<QComboBox *>(child)
                || qobject_cast<QPushButton *>(child)) {
                // The whole frame must lie within the view, so a control that is cut off at an
                // edge fails too.
                EXPECT_TRUE(QRect(QPoint(0, 0), view->size()).contains(frame(child)))
                    << child->metaObject()->className() << " " << frame(child).x() << "," << frame(child).y();
            }
        }
    }
};

// Searches nested children as well and counts subclasses of T. An index past the end gives
// nullptr, which callers check before using the result.
template <class T> T *removalViewChild(QWidget *view, int index = 0)
{
    const QList<T *> all = view->findChildren<T *>();
    return index < all.size() ? all.at(index) : nullptr;
}

} // namespace

// In each block the window is declared after its action and is therefore destroyed first, while
// the action still exists.
TEST(RemovalAndFolderViews, BuiltOnTheGridBoundAndSaved)
{
    {
        RemoveWhereFromAction action;
        RemovalViewWindow w(action.parameterView());
        QLabel *description = removalViewChild<QLabel>(w.view);
        ASSERT_TRUE(description);
        EXPECT_EQ(w.frame(description).topLeft(), QPoint(88, 15));
        // QRect::right() is the last pixel inside the frame, hence the extra 1: 720 - 21 - 1 =
        // 698.
        EXPECT_EQ(w.frame(description).right(), 720 - 21 - 1);
        QLabel *note = removalViewChild<QLabel>(w.view, 1);
        ASSERT_TRUE(note);
        EXPECT_GT(w.frame(note).top(), w.frame(description).bottom());
        EXPECT_TRUE(note->wordWrap());
        ASSERT_TRUE(saveScreenshot(&w.window, "remove-wherefroms"));
    }
    {
        RemoveContentDateAction action;
        RemovalViewWindow w(action.parameterView());
        auto *first = qobject_cast<QCheckBox *>(action.captures().getView("cbDateTimeOriginal"));
        ASSERT_TRUE(first);
        EXPECT_EQ(w.frame(first).topLeft(), QPoint(91, 20));
        EXPECT_TRUE(first->isChecked());
        EXPECT_EQ(first->toolTip(), RemoveContentDateAction::tooltipForTags(RemoveContentDateAction::options()[0].tags));
        // The click must carry the new state from the box to the parameter; setting the parameter
        // back to true then tests the other direction.
        first->click();
        EXPECT_EQ(action.parameterValueForKey("dateTimeOriginal"), QVariant(false));
        action.setParameterList({{"dateTimeOriginal", true}});
        EXPECT_TRUE(first->isChecked());
        w.expectInside();
        ASSERT_TRUE(saveScreenshot(&w.window, "remove-shooting-date"));
    }
    {
        FileDatesFromFolderAction action;
        RemovalViewWindow w(action.parameterView());
        auto *popUp = removalViewChild<PopUpButtonBrick>(w.view, 1);
        ASSERT_TRUE(popUp);
        EXPECT_EQ(popUp->currentText(), "from folder's modification date");
        popUp->setCurrentIndex(0);
        // Qt emits activated only when a user picks an entry, not for setCurrentIndex, so the
        // signal is sent by hand to stand for the choice.
        emit popUp->activated(0);
        EXPECT_EQ(action.parameterValueForKey("modificationSource").toLongLong(), 0);
        auto *box = removalViewChild<QCheckBox>(w.view);
        EXPECT_EQ(w.frame(box).topLeft(), QPoint(91, 20));
        // The pop-up is indented under its check box by 107 - 91 = 16.
        EXPECT_EQ(w.frame(removalViewChild<PopUpButtonBrick>(w.view)).left(), 107);
        w.expectInside();
        ASSERT_TRUE(saveScreenshot(&w.window, "file-dates-from-folder"));
    }
    {
        RemoveAllMetadataAction action;
        // The parameter is set before the view is built, so this checks that a new view takes over
        // a value that is already there.
        action.setParameterList({{"preserveICCProfile", false}});
        RemovalViewWindow w(action.parameterView());
        auto *box = removalViewChild<QCheckBox>(w.view);
        ASSERT_TRUE(box);
        EXPECT_FALSE(box->isChecked());
        EXPECT_EQ(w.frame(box).left(), 91);
        EXPECT_EQ(w.frame(removalViewChild<QLabel>(w.view)).topLeft(), QPoint(89, 20));
        box->click();
        EXPECT_EQ(action.parameterValueForKey("preserveICCProfile"), QVariant(true));
        w.expectInside();
        ASSERT_TRUE(saveScreenshot(&w.window, "strip-metadata"));
    }
}

// A wrapping text is as tall as its lines at the width it gets: neither cut off when narrow nor leaving
// empty rows above and below it when wide.
TEST(RemovalAndFolderViews, WrappingTextsTakeTheHeightOfTheirLines)
{
    FolderDatesFromFilesAction folderDates;
    folderDates.foldersSwitchedOn()->setValue(true);
    RemoveInvisiblesAction invisibles;
    // The list type is written out because pointers to two different action classes would give no
    // common type to deduce.
    for (BaseAction *action : std::initializer_list<BaseAction *>{&folderDates, &invisibles}) {
        SCOPED_TRACE(action->actionName().toStdString());
        RemovalViewWindow w(action->parameterView());
        // The same view goes from narrow to wide, so heights that grew for 580 must shrink again
        // at 1400.
        for (const int width : {580, 1400}) {
            w.window.resize(width, 560);
            // The height a wrapping label needs depends on the width it is given, so a second pass
            // runs with the widths of the first in place.
            w.relayout();
            w.relayout();
            int wrapping = 0;
            for (QLabel *label : w.view->findChildren<QLabel *>()) {
                if (!label->wordWrap() || !label->isVisibleTo(w.view))
                    continue;
                ++wrapping;
                // Equality covers both faults: a smaller height would cut lines off and a larger
                // one would leave empty rows.
                EXPECT_EQ(label->height(), label->heightForWidth(label->width()))
                    << width << ": " << label->text().left(40).toStdString();
            }
            // Without this count the loop would also pass if it found no wrapping label; it starts
            // from zero at each width.
            EXPECT_GE(wrapping, 2);
        }
    }
}

TEST(RemovalAndFolderViews, TheRegistryMakesEveryActionByItsName)
{
    // Registration has to come first, since the shared list is asked for the actions by name
    // below.
    registerDeclarativeActions();
    for (const char *name : {"remove wherefroms", "remove shooting date", "file dates from folder", "strip metadata",
                             "standardize time zone"}) {
        SCOPED_TRACE(name);
        const ActionPtr action = ActionList::sharedActionList().newActionBackendForName(QString::fromLatin1(name));
        ASSERT_TRUE(action);
        // Comparing the name of the new action catches an entry that is registered under the name
        // of a different action.
        EXPECT_EQ(action->actionName(), name);
    }
}
