// The attribute actions in the registry, their parameter views bound to their parameters, and every view
// and dialog rendered to PNG files under the build tree (test-tmp/screenshots) for a person to look at.

#include "actions/classic/ClassicActions.h"
#include "actions/classic/CreatorTypeCodeActions.h"
#include "actions/classic/CreatorTypeCodeDialogs.h"
#include "actions/classic/FinderAttributeActions.h"
#include "actions/classic/TagActions.h"
#include "bricks/controls/Buttons.h"
#include "bricks/controls/ChoiceControls.h"
#include "core/actions/ActionList.h"
#include "platform/layout/AutoLayout.h"
#include "support/TestSupport.h"
#include "support/UiTestHelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {

// Both the registry test and the screenshots walk this list, and the picture files are named after
// its entries.
const QStringList attributeActionNames{"set creator and type code", "set creator code", "set type code",
                                       "remove creator and type code", "set finder label", "file lock",
                                       "hide extension", "force finder update", "delete tag", "remove gps data"};

} // namespace

TEST(AttributeActionsRegistry, EveryActionIsListedUnderItsStoredName)
{
    registerClassicActions();
    ActionList &registry = ActionList::sharedActionList();
    for (const QString &name : attributeActionNames) {
        SCOPED_TRACE(name.toStdString());
        const ActionPtr action = registry.newActionBackendForName(name);
        ASSERT_TRUE(action);
        EXPECT_EQ(action->actionName(), name);
        // The cast across to QObject gives the real class of the action, which must match the name
        // the registry derives for it.
        EXPECT_EQ(QString::fromLatin1(dynamic_cast<QObject *>(action.get())->metaObject()->className()),
                  "varnelle::" + ActionList::classNameForActionName(name));
    }
}

TEST(AttributeActionsViews, ControlsFollowTheParameters)
{
    // The preset table selects the stored row; a click on a row stores it; an emptied selection comes back.
    SetCreatorAndTypeCode codes;
    // Two presets with the second one stored as selected, so a table that simply selected its
    // first row would be noticed.
    codes.setParameterList({{"list", QVariantList{QVariantMap{{"description", "one"}, {"creator", "aaaa"}, {"type", "AAAA"}},
                                                  QVariantMap{{"description", "two"}, {"creator", "bbbb"}, {"type", "BBBB"}}}},
                            {"index", 1}});
    QWidget *view = codes.parameterView();
    auto *table = view->findChild<QTableWidget *>();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(1, 1)->text(), "bbbb");
    // value(0) yields an invalid index with row -1 when nothing is selected, so an empty selection
    // fails the comparison instead of reading past the list.
    EXPECT_EQ(table->selectionModel()->selectedRows().value(0).row(), 1);
    table->selectRow(0);
    EXPECT_EQ(codes.selectedIndex(), 0);
    // Clearing the selection must not clear the stored index: it stays 0, and the table selects
    // that row again.
    table->clearSelection();
    EXPECT_EQ(codes.selectedIndex(), 0);
    EXPECT_EQ(table->selectionModel()->selectedRows().value(0).row(), 0);
    // The preset is added to the action while its view exists, and the table has to grow from two
    // rows to three without being rebuilt by the test.
    codes.appendPreset("three", "cccc", "CCCC");
    EXPECT_EQ(table->rowCount(), 3);
    delete view;

    // "remove gps data": the check boxes and the parameters follow each other.
    RemoveGPSDataAction gps;
    view = gps.parameterView();
    const QList<CheckBoxBrick *> boxes = view->findChildren<CheckBoxBrick *>();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes[0]->isChecked() && boxes[1]->isChecked());
    boxes[1]->click();
    EXPECT_EQ(gps.getParamInt("iptc", -1), 0);
    // Both values are the opposite of the current ones, gps on and iptc off, so each box has to
    // change to pass.
    gps.setParameterList({{"gps", false}, {"iptc", true}});
    EXPECT_FALSE(boxes[0]->isChecked());
    EXPECT_TRUE(boxes[1]->isChecked());
    delete view;

    // "file lock": the pop-up stores a truth value.
    ChangeLockAction lock;
    view = lock.parameterView();
    auto *popUp = view->findChild<PopUpButtonBrick *>();
    ASSERT_TRUE(popUp);
    EXPECT_EQ(popUp->currentText(), "Unlock");
    popUp->setCurrentIndex(0);
    // Setting the index from code does not emit activated, which Qt combo boxes keep for a choice
    // by the user, so the signal is sent by hand to reach the action.
    emit popUp->activated(0);
    EXPECT_EQ(lock.parameterList().value("lock"), QVariant(true));
    delete view;
}

TEST(AttributeActionsViews, ScreenshotsOfEveryViewAndDialog)
{
    const QString folder = screenshotFolder();
    registerClassicActions();
    for (const QString &name : attributeActionNames) {
        SCOPED_TRACE(name.toStdString());
        const ActionPtr action = ActionList::sharedActionList().newActionBackendForName(name);
        // The parameter view and activate are reached through BaseAction, while the registry hands
        // out the more general action pointer.
        auto *base = dynamic_cast<BaseAction *>(action.get());
        ASSERT_TRUE(base);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        QWidget *view = base->parameterView();
        ASSERT_TRUE(view);
        layout->addWidget(view);
        // The action is activated once its view exists and before the window is measured and
        // shown, so changes it makes to the controls are in the picture.
        base->activate(nullptr);
        window.resize(720, std::max(view->sizeHint().height(), 40) + 24);
        window.show();
        layoutSubtreeIfNeeded(view);
        QCoreApplication::processEvents();
        const QImage image = window.grab().toImage();
        ASSERT_TRUE(image.save(folder + "/action-" + QString(name).replace(' ', '-') + ".png"));
        for (QWidget *child : view->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            // Controls that are currently hidden take no part in the layout, so their geometry
            // says nothing about the visible view.
            if (!child->isVisible())
                continue;
            EXPECT_GT(child->width(), 0) << child->metaObject()->className();
            EXPECT_TRUE(view->rect().contains(child->geometry())) << child->metaObject()->className();
        }
        // The window became the parent of the view through the layout; detaching it lets the view
        // be deleted here, while the action is still alive.
        view->setParent(nullptr);
        delete view;
    }

    AddCreatorAndTypeCodeDialogController both;
    AddCreatorCodeDialogController creator;
    AddTypeCodeDialogController type;
    // The three dialogs differ in class and are handled through their common base; the second
    // member becomes part of the picture's file name.
    const std::pair<CodeDialogController *, const char *> dialogs[] = {
        {&both, "add-creator-and-type-code"}, {&creator, "add-creator-code"}, {&type, "add-type-code"}};
    for (const auto &[dialog, file] : dialogs) {
        SCOPED_TRACE(file);
        const QList<QLineEdit *> fields = dialog->findChildren<QLineEdit *>();
        // A description and at least one code are needed, since the first field is filled as the
        // description and the remaining ones as codes.
        ASSERT_GE(fields.size(), 2);
        fields[0]->setText("Please provide a description");
        for (int i = 1; i < fields.size(); ++i)
            fields[i]->setText("code");
        dialog->show();
        // Pending events are handled after show, so the dialog is laid out and painted with the
        // filled fields before it is grabbed.
        QCoreApplication::processEvents();
        ASSERT_TRUE(dialog->grab().toImage().save(folder + "/dialog-" + file + ".png"));
        dialog->hide();
    }
}
