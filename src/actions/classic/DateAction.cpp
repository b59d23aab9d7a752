/*
 * Settles conflicts between a creation date, a modification date and the present. The two checks
 * for a new date first cap it at now through the matching single-date check, then compare it with
 * the other date and move that one if the order is wrong. The returned token tells the caller to
 * proceed or which question to ask.
 */
#include "actions/classic/DateAction.h"

#include "actions/classic/ActionSupport.h"
#include "core/actions/ErrorMessageHelper.h"
#include "shell/help/HelpActions.h"

#include <cmath>

namespace varnelle {

QVariant previewDateValue(const std::optional<Date> &date)
{
    return date ? date->toQDateTime() : QDateTime();
}

QVariantMap DateAction::defaultParameters() const
{
    return QVariantMap{{QString::fromLatin1(automaticResolutionKey), qint64(1)}};
}

bool DateAction::isAutomaticResolution() const
{
    // A missing parameter reads as 0 and so means asking, although the default parameters hold 1.
    return getParamInt(QString::fromLatin1(automaticResolutionKey), 0) != 0;
}

QString DateAction::checkCreationDate(Date &creation, Date now) const
{
    if (creation > now) {
        creation = now;
        return isAutomaticResolution() ? proceedToken : QString::fromLatin1(ErrorMessageHelper::ASK_ABOUT_CR_DATE_IN_THE_FUTURE);
    }
    return proceedToken;
}

QString DateAction::checkModificationDate(Date &modification, Date now) const
{
    if (modification > now) {
        modification = now;
        return QString::fromLatin1(ErrorMessageHelper::ASK_ABOUT_MOD_DATE_IN_THE_FUTURE);
    }
    return proceedToken;
}

QString DateAction::checkNewCreationDate(Date &creation, std::optional<Date> &modification, Date now) const
{
    const bool automatic = isAutomaticResolution();
    const QString token = checkCreationDate(creation, now);
    if (token != proceedToken && !automatic) {
        // The question's answer is "Change Both Dates to Now": the modification date is planned as now
        // too, so that answering it never leaves the item created after it was modified.
        if (modification)
            modification = creation;
        return token;
    }
    // The new date wins: with a creation date in 2020 and a modification date in 2018, the
    // modification date moves up to 2020. Equal dates pass.
    if (modification && *modification < creation) {
        modification = creation;
        return automatic ? proceedToken : QString::fromLatin1(ErrorMessageHelper::ASK_ABOUT_INCONSISTENT_DATE);
    }
    return proceedToken;
}

QString DateAction::checkNewModificationDate(Date &modification, std::optional<Date> &creation, Date now) const
{
    const bool automatic = isAutomaticResolution();
    const QString token = checkModificationDate(modification, now);
    // With automatic resolution on, the question is dropped here and the capped date goes on to
    // the comparison.
    if (token != proceedToken && !automatic)
        return token;
    if (creation && modification < *creation) {
        // Here the creation date gives way: a new modification date in 2018 pulls a creation date
        // of 2020 back to 2018.
        creation = modification;
        return automatic ? proceedToken : QString::fromLatin1(ErrorMessageHelper::ASK_ABOUT_INCONSISTENT_DATE);
    }
    return proceedToken;
}

void DateAction::showInconsistentDateHelp()
{
    helpActions::showInconsistentDateHelpURL();
}

void DateAction::batchWillStart()
{
    BaseAction::batchWillStart();
    m_runNow = Date::now().secondsSinceReferenceDate;
}

Date DateAction::storedOrNow(const std::atomic<double> &stored)
{
    // Loaded once, so that the test and the result use the same value even if another thread
    // stores a new one in between.
    const double seconds = stored.load();
    return std::isnan(seconds) ? Date::now() : Date(seconds);
}

Date DateAction::runNow() const
{
    return storedOrNow(m_runNow);
}

} // namespace varnelle
