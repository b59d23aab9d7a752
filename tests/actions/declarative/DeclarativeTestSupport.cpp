/*
 * Drives one item through an action's prepare and execute with the same input map, and sets up
 * dated files, links and shown views. Execute runs on the proceed answer, so a refused item
 * returns an empty output map. The window shows a view it was handed and deletes it before its own
 * widget goes.
 */
#include "DeclarativeTestSupport.h"

#include "core/actions/ErrorMessageHelper.h"
#include "platform/FilePath.h"
#include "platform/files/FileAttributes.h"
#include "platform/layout/AutoLayout.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <unistd.h>

namespace varnelle::test {

QVariantMap runDeclarativeItem(BaseAction &action, const QString &path, const QString &expectedToken)
{
    const QVariantMap input{{contextkeys::inputPath, path}};
    const QString token = action.prepareWithInputContext(input);
    const QString expected =
        expectedToken.isEmpty() ? QString::fromLatin1(ErrorMessageHelper::DO_NOT_ASK_AND_PROCEED) : expectedToken;
    EXPECT_EQ(token, expected) << path.toStdString();
    QVariantMap output;
    // Follows the token prepare really gave, not the expected one, since the check above does not
    // stop the helper.
    if (token == QLatin1String(ErrorMessageHelper::DO_NOT_ASK_AND_PROCEED))
        action.executeWithInputContext(input, output);
    return output;
}

void setItemDates(const QString &path, Date creation, Date modification)
{
    QString error;
    ASSERT_TRUE(FileAttributes::setDates(path, creation, FileTime::fromDate(modification), &error))
        << error.toStdString();
}

void makeSymlink(const QString &target, const QString &link)
{
    ASSERT_EQ(::symlink(nativePath(target).constData(), nativePath(link).constData()), 0) << link.toStdString();
}

ViewWindow::ViewWindow(QWidget *shown, int height) : view(shown)
{
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    window.resize(720, height);
    window.show();
    relayout();
}

ViewWindow::~ViewWindow()
{
    // The view is gone before `window` is destroyed, so the window has no child left to delete a
    // second time.
    view->setParent(nullptr);
    delete view;
}

void ViewWindow::relayout()
{
    QCoreApplication::processEvents();
    layoutSubtreeIfNeeded(view);
}

} // namespace varnelle::test
