#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace varnelle {

// A droplet's hand-over as the main program may use it: every part checked against the registry and the
// parameters' own types, so that nothing the droplet (or whoever wrote the settings file) put there can
// reach an action in a form it does not expect.
struct DropletHandOver {
    QVariantMap compositeAction;               // the flat parameter list
    std::optional<QVariantMap> globalSettings; // absent: the user's own stay
    QString settingsPlistPath;
    QStringList files;                         // none: the droplet is to be edited
};

struct DropletHandOverCheck {
    std::optional<DropletHandOver> handOver;
    // Why it cannot be used (for the alert); empty when it can.
    QString problem;
    // It was written too long ago to be the run the user just asked for.
    bool stale = false;
};

class DropletHandOverReader {
public:
    // A hand-over read from the settings domain older than this was left behind (the main program was
    // running then, or crashed before taking it): it is not run.
    static constexpr qint64 maximumAgeSeconds = 120;

    // Checks a hand-over. `fromDefaults`: it waited in the settings domain, so it must carry its time and
    // be recent; one built in this process from the droplet's settings file needs no time. Main thread
    // (the registry makes actions there to learn their parameters).
    static DropletHandOverCheck check(const QVariant &handOver, bool fromDefaults,
                                      const QDateTime &now = QDateTime::currentDateTimeUtc());
};

} // namespace varnelle
