/*
 * Drives the advanced date and time action as a preview pass and as an Apply run, and reads back
 * what came out. The preview path takes a parameter snapshot on the calling thread, hands it to a
 * second thread and collects one row per item; the run path answers the error dialogs and keeps
 * their titles and texts. Both drop the shared cache of CustomFileManager, the preview before it
 * starts and the run after it ends, so a later read does not meet values from before. The
 * remaining helpers turn row cells and file attributes into dates that a test can compare.
 */
#include "AdvancedTestSupport.h"

#include "core/actions/ErrorMessageHelper.h"
#include "core/preview/PreviewValues.h"
#include "metadata/attributes/CustomFileManager.h"
#include "platform/files/FileAttributes.h"
#include "shell/time/DateOperations.h"

#include "support/QtTestHelpers.h"
#include "support/ScriptedAlerts.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace varnelle::test {

std::vector<QVariantMap> previewPass(AdvancedDateTimeAction &action, const FileList &list)
{
    // The engine reads fresh values for every pass.
    CustomFileManager::instance().invalidateCache();
    std::vector<QVariantMap> rows;
    ParameterSnapshot snapshot = action.takeParameterSnapshot();
    // The snapshot is moved into the thread's scope and must not be used here afterwards. The rows
    // need no lock, because they are read after join().
    std::thread pass([&] {
        ParameterSnapshotScope scope(std::move(snapshot));
        action.prepareParametersForPreview();
        qint64 counter = 0;
        for (const NodePtr &node : list.files()) {
            QVariantMap row;
            QVariantMap context{{contextkeys::inputPath, node->absolutePath()},
                                {contextkeys::root, node->isRoot()},
                                {contextkeys::name, node->name()},
                                {contextkeys::counter, counter++},
                                {contextkeys::node, QVariant::fromValue(node)}};
            action.addPreviewDataFor(node->absolutePath(), row, context);
            rows.push_back(row);
        }
    });
    pass.join();
    return rows;
}

AdvancedRunResult applyRun(AdvancedDateTimeAction &action, const std::shared_ptr<const FileList> &list)
{
    ScriptedAlerts alerts;
    alerts.fallback = {0, false}; // Continue
    AdvancedRunResult result;
    result.totals = applyThroughLoop(action, list);
    for (const AlertPresenter::Alert &alert : alerts.alerts) {
        result.errorTitles << alert.title;
        result.errorMessages << alert.text;
    }
    // As Apply does once the run has ended.
    CustomFileManager::instance().invalidateCache();
    return result;
}

std::optional<Date> cellDate(const QVariantMap &row, const QString &key)
{
    const QVariant value = row.value(key);
    // The type check keeps a real date from being dropped where a QDateTime can also be converted
    // to the wrapper.
    if (value.canConvert<PreviewDisplayStringWrapper>() && value.typeId() != QMetaType::QDateTime)
        return std::nullopt;
    return Date::fromQDateTime(value.toDateTime());
}

bool cellIsNotApplicable(const QVariantMap &row, const QString &key)
{
    const QVariant value = row.value(key);
    return value.typeId() == qMetaTypeId<PreviewDisplayStringWrapper>()
           && value.value<PreviewDisplayStringWrapper>().kind() == PreviewDisplayStringWrapper::Kind::NotApplicable;
}

void setFileDates(const QString &path, Date creation, Date modification)
{
    // A fatal failure returns from this helper alone; the calling test goes on.
    ASSERT_TRUE(FileAttributes::setDates(path, creation, FileTime::fromDate(modification)))
        << path.toStdString();
}

Date diskCreationDate(const QString &path)
{
    const auto attributes = FileAttributes::read(path);
    // A file that cannot be read, or has no creation date, gives the distant past, so a comparison
    // with a real date fails instead of dereferencing nothing.
    return attributes && attributes->creationDate ? attributes->creationDate->toDate() : Date::distantPast();
}

Date diskModificationDate(const QString &path)
{
    const auto attributes = FileAttributes::read(path);
    return attributes ? attributes->modificationDate.toDate() : Date::distantPast();
}

} // namespace varnelle::test
