/*
 * Creates the small file an attribute action works on and takes one item through prepare and
 * execute with the same input context.
 */
#include "AttributeActionRun.h"

#include "core/actions/BaseAction.h"
#include "core/actions/ErrorMessageHelper.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace varnelle::test {

QString makeSmallFile(const TempDir &dir, const QString &name)
{
    const QString path = dir.filePath(name);
    makeFile(path, 7);
    return path;
}

QVariantMap runItem(BaseAction &action, const QString &path)
{
    const QVariantMap input{{contextkeys::inputPath, path}};
    // A different answer is reported as a failure but does not stop the item: execute still runs.
    EXPECT_EQ(action.prepareWithInputContext(input), ErrorMessageHelper::DO_NOT_ASK_AND_PROCEED);
    QVariantMap output;
    action.executeWithInputContext(input, output);
    return output;
}

} // namespace varnelle::test
