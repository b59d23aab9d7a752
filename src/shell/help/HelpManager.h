#pragma once

#include "shell/help/HelpTopic.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace varnelle {

// Turns a manual topic into the address of its page and opens it in the user's web browser.
class HelpManager {
public:
    static HelpManager &shared();
    // `urlRootPath`: the manual's base address; a missing final "/" is added.
    explicit HelpManager(const QString &urlRootPath);
    virtual ~HelpManager() = default;

    const QString &urlRootPath() const { return m_urlRootPath; }

    // The address of the topic's page; none when the base address makes no web address.
    virtual std::optional<QUrl> url(HelpTopic topic) const;
    // Opens the page and returns at once. A base address that makes no web address opens nothing and
    // says so in the log.
    virtual void open(HelpTopic topic) const;
    // The base address, the page name and ".html".
    virtual QString path(HelpTopic topic) const;
    // The manual's first page.
    virtual void showHelpManual() const;

private:
    QString m_urlRootPath;
};

} // namespace varnelle
