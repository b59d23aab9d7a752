/*
 * Covers the life of an item's embedded dates within an action: choosing which ones to write,
 * checking the new values, writing them, and filling the preview row. selectedEmbeddedDates
 * returns entries without a new date; the action fills those in, checkEmbeddedDates may still move
 * them, and executeEmbeddedPlan or a task from detachedEmbeddedPlan writes them.
 * Date::distantPast() stands for a missing date throughout. Several dates for one item are grouped
 * in a WholeChange, so that a failure partway can be undone as a whole.
 */
#include "actions/classic/EmbeddedDateSteps.h"

#include "actions/classic/ActionSupport.h"
#include "actions/classic/DateAction.h"
#include "core/actions/ErrorMessageHelper.h"
#include "core/preview/PreviewData.h"
#include "core/processing/DateChecker.h"
#include "metadata/attributes/CustomFileManager.h"
#include "metadata/filetypes/FileExtensionHelper.h"
#include "metadata/writers/ExifToolManager.h"
#include "metadata/writers/WholeChange.h"
#include "platform/Log.h"

#include <QDateTime>

#include <algorithm>
#include <optional>

namespace varnelle {

std::vector<EmbeddedDateWrite> selectedEmbeddedDates(const QString &path, qint64 imageMode, qint64 movieMode,
                                                     bool readCurrent)
{
    const FileExtensionHelper &types = FileExtensionHelper::shared();
    if (!types.isExifTimestampWritingCompatibleFormat(path))
        return {};
    // One mode decides for each item: a movie ignores the image mode, and other formats ignore the
    // movie mode.
    const std::vector<ExifToolWriteFlag> flags = types.isMovieContentCreationWritingCompatibleFormatExtensions(path)
                                                     ? movieDestinationWrites(movieMode)
                                                     : imageDestinationWrites(imageMode);
    std::vector<EmbeddedDateWrite> writes;
    // Without readCurrent the current value is distantPast, which looks just like a missing date,
    // so a caller that passes false must not draw conclusions from it.
    for (const ExifToolWriteFlag flag : flags)
        writes.push_back({flag, readCurrent ? currentEmbeddedDate(path, flag) : Date::distantPast(), std::nullopt});
    return writes;
}

Date currentEmbeddedDate(const QString &path, ExifToolWriteFlag flag)
{
    CustomFileManager &files = CustomFileManager::instance();
    if (flag == ExifToolWriteFlag::bruteForceQuickTime) {
        const Date create = files.fileQuickTimeCreateDate(path);
        return create.isDistantPast() ? files.fileCompositeContentCreationDate(path) : create;
    }
    return files.fileEmbeddedDate(path, flag);
}

QString checkEmbeddedDates(EmbeddedDatePlan &plan, const DateAction &action, Date now, bool *before1972Warned,
                           bool futureAsPlanned)
{
    QString token = proceedToken;
    if (plan.problem)
        return token; // execute reports it; nothing is written to ask about
    for (EmbeddedDateWrite &write : plan.writes) {
        if (!write.next)
            continue;
        // The flag is raised before the alert opens, so a check that runs while it is showing does
        // not open a second one. A null pointer means no alert at all.
        if (DateChecker::shared().isBefore1972(*write.next) && before1972Warned && !*before1972Warned) {
            *before1972Warned = true;
            DateChecker::shared().showBefore1972Alert();
        }
        // This comes after the 1972 test, so that warning still appears when future dates are
        // taken as planned.
        if (futureAsPlanned)
            continue;
        // The check may move the date it is given, so it works on a copy that is then stored back
        // into the plan.
        Date date = *write.next;
        const QString asked = action.checkCreationDate(date, now);
        write.next = date;
        // The first answer other than "proceed" is kept, but the loop goes on because the later
        // dates may need moving too.
        if (token == proceedToken)
            token = asked;
    }
    return token;
}

bool writeEmbeddedDates(const EmbeddedDatePlan &plan, WholeChange *change)
{
    // All dates are tested before the first is written. If the third did not fit and were tested
    // only at its turn, two would already be in the item.
    for (const EmbeddedDateWrite &write : plan.writes) {
        if (write.next && !embeddedDateFits(write.flag, *write.next)) {
            ov_log("%s: the date %s does not fit the embedded field; nothing written",
                   qUtf8Printable(plan.path), qUtf8Printable(write.next->toQDateTime().toString(Qt::ISODate)));
            return false;
        }
    }
    for (const EmbeddedDateWrite &write : plan.writes) {
        if (!write.next)
            continue;
        // If the second of three writes fails, the first stays in the item; undoing it is left to
        // the caller, through the change.
        if (!ExifToolManager::sharedInstance().setEmbeddedDate(plan.path, *write.next, {write.flag}))
            return false;
        if (change)
            change->written();
    }
    return true;
}

void executeEmbeddedPlan(const EmbeddedDatePlan &plan, const QString &path, QVariantMap &output, WholeChange *change)
{
    if (plan.path == path && plan.problem) {
        plan.problem->report(path, true, output);
        return;
    }
    // A plan made for another path is never written; the item gets the general error below
    // instead.
    const bool planned = plan.path == path && !plan.failed;
    // Each date is a rewrite of its own: several are one change, undone whole when one of them fails.
    std::optional<WholeChange> ownChange;
    const auto due = std::count_if(plan.writes.begin(), plan.writes.end(), [](const EmbeddedDateWrite &write) {
        return write.next.has_value();
    });
    // Only entries with a new date count: one due date needs no group, two or more get their own
    // unless the caller supplied one.
    if (planned && !change && due > 1) {
        // The change lives in ownChange until the function returns, so the pointer still holds for
        // the undo at the end.
        change = &ownChange.emplace(path);
        // Nothing has been written at this point, so the error is enough and there is nothing to
        // undo.
        if (!change->kept()) {
            ErrorMessageHelper::shared().addExifDateCouldNotBeChangedError(path, output);
            return;
        }
    }
    if (planned && writeEmbeddedDates(plan, change))
        return;
    ErrorMessageHelper::shared().addExifDateCouldNotBeChangedError(path, output);
    ErrorMessageHelper::undoAfterFailure(change, output);
}

std::function<void(QVariantMap &)> detachedEmbeddedPlan(const EmbeddedDatePlan &plan, const QVariantMap &input)
{
    // Plan and path are captured as copies, so the task does not depend on the caller's objects
    // when it runs later.
    return [plan, path = input.value(QString::fromLatin1(contextkeys::inputPath)).toString()](QVariantMap &output) {
        executeEmbeddedPlan(plan, path, output);
    };
}

void addEmbeddedPreview(const QString &path, QVariantMap &row)
{
    if (FileExtensionHelper::shared().isExifTimestampWritingCompatibleFormat(path)) {
        // A missing composite date is passed on as no value; otherwise distantPast would be
        // treated as a real date.
        const Date composite = CustomFileManager::instance().fileCompositeContentCreationDate(path);
        row.insert(QStringLiteral("compositeContentCreationDate"),
                   previewDateValue(composite.isDistantPast() ? std::nullopt : std::optional<Date>(composite)));
        row.insert(QStringLiteral("supported"), QStringLiteral("yes"));
    } else {
        PreviewData::utilityAddNotApplicable(QStringLiteral("compositeContentCreationDate"), row);
        row.insert(QStringLiteral("supported"), QStringLiteral("no"));
    }
}

} // namespace varnelle
