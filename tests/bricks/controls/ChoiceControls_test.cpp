/*
 * Drives pop-up buttons, a pull-down button and a segmented control, most of them bound to a
 * variable whose enum values their items stand for. Items are added through the binding, which
 * pairs a title with a value, and they are added before activate(), because activation makes the
 * first selection. Controls built from a directive add them in a closure of the prepare phase for
 * the same reason. After that the tests go both ways: a choice must reach the variable, and a new
 * value must move the selection. Two tests open a menu instead and record which closures run, and
 * in what order.
 */
#include "bricks/controls/ChoiceControls.h"
#include "bricks/variables/StraightVariable.h"
#include "CountedVariable.h"

#include <QAbstractItemView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace varnelle;
using varnelle::test::Counted;
using varnelle::test::UnbindAtEnd;
namespace B = varnelle::BuildDirectivesNamespace;

namespace {

// No test adds an item for unlisted, so it serves as a value that a control cannot show.
enum class Source { fileName = 0, exif = 1, folder = 2, unlisted = 7 };

} // namespace

TEST(PopUpButtonBrickBinding, selectsByTagAndStoresTheChosenItemsValue)
{
    Counted<Source> source(Source::folder);
    UnbindAtEnd unbindAtEnd;
    PopUpButtonBrick popup;
    auto binding = popup.bind<Source>(source.variable);
    binding->addItem(QStringLiteral("File name"), Source::fileName);
    binding->addItem(QStringLiteral("EXIF"), Source::exif);
    // The separator takes index 2 and pushes Folder to index 3, while Folder's raw value stays 2.
    // Using the raw value as an index would therefore select the separator instead of Folder.
    QAction *separator = binding->addSeparator();
    binding->addItem(QStringLiteral("Folder"), Source::folder);
    EXPECT_TRUE(separator->isSeparator());
    // No Source value is -1, so a search by tag cannot stop at the separator.
    EXPECT_EQ(popup.tag(2), -1);
    unbindAtEnd(binding->activate());
    EXPECT_EQ(popup.currentText(), QStringLiteral("Folder"));

    // Choosing an item, as the list's activation does.
    popup.setCurrentIndex(1);
    // Qt emits activated() only when the user chooses an item, so setCurrentIndex() alone would
    // not send it.
    emit popup.activated(1);
    EXPECT_EQ(source.variable->value(), Source::exif);
    // From zero, the setValue() below accounts for the one write expected; a selection that stored
    // its value again would make it two.
    source.writes = 0;
    source.variable->setValue(Source::fileName);
    EXPECT_EQ(popup.currentText(), QStringLiteral("File name"));
    EXPECT_EQ(source.writes, 1) << "selecting from the variable writes nothing back";
}

TEST(PopUpButtonBrickBinding, aValueWithNoItemClearsTheSelection)
{
    auto source = std::make_shared<StraightVariable<Source>>(Source::exif);
    UnbindAtEnd unbindAtEnd;
    PopUpButtonBrick popup;
    auto binding = popup.bind<Source>(source);
    binding->addItem(QStringLiteral("File name"), Source::fileName);
    binding->addItem(QStringLiteral("EXIF"), Source::exif);
    unbindAtEnd(binding->activate());
    ASSERT_EQ(popup.currentIndex(), 1);
    // The raw value 7 matches neither item, so the index goes from 1 to -1, which is Qt's index
    // for no selection.
    source->setValue(Source::unlisted);
    EXPECT_EQ(popup.currentIndex(), -1) << "the old item must not stay shown for another value";
}

TEST(PopUpButtonBrickBinding, addItemAfterUnbindChangesNothing)
{
    auto source = std::make_shared<StraightVariable<Source>>(Source::exif);
    PopUpButtonBrick popup;
    auto binding = popup.bind<Source>(source);
    binding->unbind();
    // An unbound binding returns null and adds no item, so a caller that uses the returned action
    // after unbind has to check it.
    EXPECT_EQ(binding->addItem(QStringLiteral("EXIF"), Source::exif), nullptr);
    EXPECT_EQ(popup.count(), 0);
}

TEST(PopupButtonWithEnum, itemsAddedInThePreparePhaseExistWhenTheBindingFirstSelects)
{
    auto source = std::make_shared<StraightVariable<Source>>(Source::folder);
    UnbindAtEnd unbindAtEnd;
    // The variable already holds folder, so the first selection can succeed only if the closure
    // has added its items by then. Folder sits at index 1 here although its raw value is 2, which
    // again tells selection by tag from selection by index.
    auto directive = B::PopupButtonWithEnum<Source>(source).code1(
        CodeExecutionPhase::prepare,
        [](PopUpButtonBrick *, std::shared_ptr<PopUpButtonBrickBinding<Source>> binding, Assembly *) {
            binding->addItem(QStringLiteral("EXIF"), Source::exif);
            binding->addItem(QStringLiteral("Folder"), Source::folder);
        });
    auto assembly = build({directive.clone()});
    unbindAtEnd(assembly);
    assembly->activate();
    EXPECT_EQ(static_cast<PopUpButtonBrick *>(assembly->first())->currentText(), QStringLiteral("Folder"));
}

TEST(PopUpButtonBrick, openingRunsThePressClosureBeforeTheItemUpdatesAndKeepsDisabledItemsDisabled)
{
    QWidget window;
    auto *popup = new PopUpButtonBrick(&window);
    QStringList events;
    popup->buttonPressFunction = [&events] { events << QStringLiteral("press"); };
    SmartMenuItem *first = popup->addMenuItem(QStringLiteral("one"), 0, [] {});
    SmartMenuItem *second = popup->addMenuItem(QStringLiteral("two"), 1, [] {});
    // The closure receives the item itself and may change it while the list is opening; the new
    // title must then show in the pop-up's own item text as well.
    first->setUpdateBeforeDisplayFunc([&events](SmartMenuItem &item) {
        events << QStringLiteral("update one");
        item.setText(QStringLiteral("one, refreshed"));
    });
    // Disabled before the list opens, to show that the refresh on opening does not enable it
    // again. This item has no update closure, so it adds nothing to the recorded events.
    second->setEnabled(false);
    window.show();
    popup->showPopup();
    EXPECT_EQ(events, (QStringList{QStringLiteral("press"), QStringLiteral("update one")}));
    EXPECT_EQ(popup->itemText(0), QStringLiteral("one, refreshed"));
    // Reads the enabled flag from the model behind the list, at row 1, since that is what decides
    // whether the row can be chosen.
    EXPECT_FALSE(popup->view()->model()->flags(popup->view()->model()->index(1, 0)).testFlag(Qt::ItemIsEnabled));
    popup->hidePopup();
}

TEST(PullDownButtonBrick, refreshesTheMenuAndEverySubmenuOnOpen)
{
    PullDownButtonBrick pullDown(QStringLiteral("Actions"));
    EXPECT_EQ(pullDown.text(), QStringLiteral("Actions"));
    int presses = 0;
    QStringList updated;
    pullDown.buttonPressFunction = [&presses] { ++presses; };
    auto *top = new SmartMenuItem(QStringLiteral("top"), {}, [&updated](SmartMenuItem &) { updated << "top"; }, pullDown.pullDownMenu());
    pullDown.pullDownMenu()->addAction(top);
    QMenu *submenu = pullDown.pullDownMenu()->addMenu(QStringLiteral("more"));
    submenu->addAction(new SmartMenuItem(QStringLiteral("nested"), {}, [&updated](SmartMenuItem &) { updated << "nested"; }, submenu));
    // A click opens the menu (and waits in it): close it again as soon as it shows.
    pullDown.resize(100, 24);
    pullDown.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pullDown));
    // Armed before the click, because the click returns only after the menu has closed; set
    // afterwards, the timer would never be reached.
    QTimer::singleShot(50, pullDown.pullDownMenu(), [&] { pullDown.pullDownMenu()->close(); });
    QTest::mouseClick(&pullDown, Qt::LeftButton);
    EXPECT_EQ(presses, 2) << "once for the menu, once for its submenu";
    // The nested item is refreshed although the test never opens its submenu, and it comes after
    // the item of the outer menu.
    EXPECT_EQ(updated, (QStringList{QStringLiteral("top"), QStringLiteral("nested")}));
}

TEST(SegmentedControlBrickBinding, segmentsStandForRawValues)
{
    Counted<Source> source(Source::fileName);
    UnbindAtEnd unbindAtEnd;
    auto assembly = build({B::SegmentedControlWithEnum<Source>(source.variable)
                               .code1(CodeExecutionPhase::prepare,
                                      [](SegmentedControlBrick *, std::shared_ptr<SegmentedControlBrickBinding<Source>> binding,
                                         Assembly *) {
                                          binding->addItem(QStringLiteral("Name"), Source::fileName);
                                          binding->addItem(QStringLiteral("EXIF"), Source::exif);
                                          binding->addItem(QStringLiteral("Folder"), Source::folder);
                                      })
                               .clone()});
    unbindAtEnd(assembly);
    assembly->activate();
    auto *segments = static_cast<SegmentedControlBrick *>(assembly->first());
    // The control is never shown, so no window lays it out; its preferred size gives the segments
    // room before one is clicked.
    segments->resize(segments->sizeHint());
    EXPECT_EQ(segments->selectedSegment(), 0);
    // Without a position, mouseClick() hits the middle of the widget. Segment 1 was added for
    // exif, so that is the value stored.
    QTest::mouseClick(segments->segmentButton(1), Qt::LeftButton);
    EXPECT_EQ(source.variable->value(), Source::exif);
    source.variable->setValue(Source::folder);
    EXPECT_EQ(segments->selectedSegment(), 2);
}
