#pragma once

#include "actions/classic/ActionSupport.h"
#include "core/actions/EmbeddedDateModes.h"
#include "platform/Date.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <vector>

namespace varnelle {

class DateAction;
class WholeChange;

// One embedded date of an item that an action writes: its current value (Date::distantPast() when the
// item has none) and the value planned for it (none: left alone).
struct EmbeddedDateWrite {
    ExifToolWriteFlag flag;
    Date current;
    std::optional<Date> next;
};

// What the embedded-date actions plan in prepare and write in execute, for one item.
struct EmbeddedDatePlan {
    QString path;
    std::vector<EmbeddedDateWrite> writes;
    // A date the plan needs could not be had (an entered date that names no day, a source date that is
    // missing): the item fails with an error and nothing is written.
    bool failed = false;
    // The new dates could not be made for a reason not the item's (see DatePlanProblem): the item fails
    // with it and nothing is written.
    std::optional<DatePlanProblem> problem;
    QString token;
};

// The item's embedded dates that the destination modes select (a movie's by the movie mode, anything
// else's by the image mode), in the order they are written, with their current values (read only when
// `readCurrent`: a whole new date needs none of them). Nothing for a format whose embedded dates cannot be
// written.
std::vector<EmbeddedDateWrite> selectedEmbeddedDates(const QString &path, qint64 imageMode, qint64 movieMode,
                                                     bool readCurrent = true);

// The current value of one embedded date (the brute-force mode reads the QuickTime create date, or the
// composite date when there is none); Date::distantPast() when there is none.
Date currentEmbeddedDate(const QString &path, ExifToolWriteFlag flag);

// The questions about the dates a plan writes, through the action's future check (which, resolving
// automatically, moves a date in the future to `now`). A date before 1972 while that mode is on is
// reported once per run through `before1972Warned`. Answers the first question, or "proceed". With
// `futureAsPlanned`, a date in the future is neither asked about nor moved.
QString checkEmbeddedDates(EmbeddedDatePlan &plan, const DateAction &action, Date now, bool *before1972Warned,
                           bool futureAsPlanned = false);

// Writes each planned date with the embedded-metadata writer, one call per date in order; a date that
// does not fit its field is refused before anything is written. True only when every write succeeded; the
// first that fails stops the rest. Each success is noted on `change`, the change the dates are part of.
bool writeEmbeddedDates(const EmbeddedDatePlan &plan, WholeChange *change = nullptr);

// Execute's common end: the plan of this very item is written, anything else fails it with the
// embedded-date error. The dates are part of `change` when one is given (which a failure then undoes
// whole); otherwise more than one date is a change of its own, undone whole when one of them fails.
void executeEmbeddedPlan(const EmbeddedDatePlan &plan, const QString &path, QVariantMap &output,
                         WholeChange *change = nullptr);
// The same as a task holding a copy of the plan, for a run that hands the write to another thread.
std::function<void(QVariantMap &)> detachedEmbeddedPlan(const EmbeddedDatePlan &plan, const QVariantMap &input);

// The preview row of the embedded-date actions: the composite date and "supported" when the format
// takes embedded dates, the composite date not applicable and "supported" "no" otherwise.
void addEmbeddedPreview(const QString &path, QVariantMap &row);

} // namespace varnelle
