#pragma once

#include "shell/app/NewsTrigger.h"

#include <QString>

namespace varnelle {

// Tells the common services which product they serve.
struct AppDescription {
    AppDescription(QString productName, QString updateFeedURL, QString websiteURL, NewsTriggerSet supportedNewsTriggers,
                   bool hasStandardMenus = true)
        : productName(std::move(productName)), updateFeedURL(std::move(updateFeedURL)), websiteURL(std::move(websiteURL)),
          supportedNewsTriggers(std::move(supportedNewsTriggers)), hasStandardMenus(hasStandardMenus)
    {
    }

    QString productName;   // display name with the major version
    QString updateFeedURL;
    QString websiteURL;
    NewsTriggerSet supportedNewsTriggers; // moments at which automatic news is allowed
    bool hasStandardMenus;                // a standard menu bar with a Help menu
};

} // namespace varnelle
