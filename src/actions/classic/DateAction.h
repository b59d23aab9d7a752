#pragma once

#include "core/actions/BaseAction.h"
#include "platform/Date.h"

#include <atomic>
#include <optional>

namespace varnelle {

// A date as a preview row holds it: an absent date as an invalid date-time, which the preview shows as
// "not present".
QVariant previewDateValue(const std::optional<Date> &date);

// The base of the classic actions that write file-system dates: the parameter that decides whether a
// date in the future or a creation date after the modification date is resolved silently or asked
// about, and the checks that resolve them. A check replaces the caller's dates in place and answers a
// prepare token; with automatic resolution off the first question wins and the replacements made so far
// stand, so that answering "proceed" writes them.
class DateAction : public BaseAction {
    Q_OBJECT
public:
    static constexpr const char *automaticResolutionKey = "automaticResolution";

    // Holds only automaticResolution = 1.
    QVariantMap defaultParameters() const override;
    bool isAutomaticResolution() const;

    // "Now" is an argument: a run and a preview pass each take their own, so the future test follows the
    // clock instead of the moment the program started.
    QString checkCreationDate(Date &creation, Date now) const;
    QString checkModificationDate(Date &modification, Date now) const;
    // An absent other date (an item without creation date) cannot contradict the new one. A creation date
    // in the future that is asked about plans the modification date as now as well, as the question's
    // "Change Both Dates to Now" promises.
    QString checkNewCreationDate(Date &creation, std::optional<Date> &modification, Date now) const;
    QString checkNewModificationDate(Date &modification, std::optional<Date> &creation, Date now) const;

    // The help button of the date actions' parameter views.
    void showInconsistentDateHelp();

    // Takes the run's "now".
    void batchWillStart() override;

protected:
    // The instant the current run started; the clock when none did.
    Date runNow() const;

private:
    static Date storedOrNow(const std::atomic<double> &stored);
    // Seconds since the reference date; NaN until a run sets it on its worker thread.
    std::atomic<double> m_runNow{std::nan("")};
};

} // namespace varnelle
