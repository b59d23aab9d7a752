#pragma once

// What the tests of the advanced date and time action share: items as the scan makes them, a preview pass
// and an Apply run driven as the engine and the processing loop drive them, and dates.

#include "actions/advanced/AdvancedDateTimeAction.h"
#include "core/model/FileList.h"
#include "core/processing/ProcessingLoop.h"
#include "core/CoreTestHelpers.h" // nodeFor, listOf, applyThroughLoop
#include "support/TestSupport.h" // utc, localDate

#include <QString>
#include <QVariantMap>

#include <memory>
#include <vector>

namespace varnelle::test {

// One preview pass on a thread of its own with the action's parameters as they are now: the rows in list
// order.
std::vector<QVariantMap> previewPass(AdvancedDateTimeAction &action, const FileList &list);

// One Apply run on a worker thread, as Apply starts it, with a snapshot of the parameters; every error
// dialog is answered with Continue and its title kept.
struct AdvancedRunResult {
    ProcessingTotals totals;
    QStringList errorTitles;
    QStringList errorMessages;
};
AdvancedRunResult applyRun(AdvancedDateTimeAction &action, const std::shared_ptr<const FileList> &list);

// The date a preview cell holds: none for "not applicable", the distant past for "no value".
std::optional<Date> cellDate(const QVariantMap &row, const QString &key);
bool cellIsNotApplicable(const QVariantMap &row, const QString &key);

// Sets a file's creation and modification dates on disk (whole seconds).
void setFileDates(const QString &path, Date creation, Date modification);
// Reads them back from disk, not through any cache.
Date diskCreationDate(const QString &path);
Date diskModificationDate(const QString &path);


} // namespace varnelle::test
