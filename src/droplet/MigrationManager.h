#pragma once

#include <QString>

namespace varnelle::droplet {

// Rebuilds a droplet made by an older version around the current droplet program, keeping its action and
// settings: the old one is kept beside it as "old <name>".
class MigrationManager {
public:
    struct Target {
        QString defaultLocation; // the main program now
        QString locationKey;     // its settings domain
        QString dropletProgram;
    };

    // YES when the droplet was rebuilt; its "default location" then names the running program. A droplet of another program, or one whose settings cannot be
    // read, is left as it is; `error` says why.
    static bool migrateDroplet(const QString &dropletPath, const Target &target, QString *error = nullptr);
    // Whether a droplet's "default location" is this program's (`currentLocation` is where it runs now): it
    // contains the product's name, in any case, or ends in this program's file name, wherever installed.
    static bool isLocationOfThisProgram(const QString &defaultLocation, const QString &currentLocation);
};

} // namespace varnelle::droplet
