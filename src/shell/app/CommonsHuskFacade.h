#pragma once

#include "shell/app/HuskInitializationAPI.h"

#include <QString>

#include <memory>

namespace varnelle {

class SmartMenuItem;
struct ApplicationNotification;

// The common services' hook into launch: puts "Contact the Developer", after a separator, right after
// the Help menu's first group. Make it with std::make_shared: its callbacks keep it alive.
class CommonsHuskFacade : public HuskInitializationAPI, public std::enable_shared_from_this<CommonsHuskFacade> {
public:
    struct MenuItemPlaceHolderKeys {
        static inline const QString contactTheDeveloper =
            QStringLiteral("CommonsHuskFacade.MenuItemPlaceHolderKeys.contactTheDeveloper");
    };

    // The contact page's address; by default the build's setting.
    explicit CommonsHuskFacade(QString contactUrl = {});

    void finishInitialization(SmartAppDelegate &delegate) override;
    virtual void willFinishLaunching(SmartAppDelegate &delegate, const ApplicationNotification &notification);
    // A new item titled "Contact the Developer" that opens the contact page in the web browser.
    virtual SmartMenuItem *createContactDeveloperMenuItem();

private:
    QString m_contactUrl;
};

} // namespace varnelle
