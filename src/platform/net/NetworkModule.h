#pragma once

#include "platform/net/NetworkBackend.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace varnelle::net {

// Loads the network module (varnelle-network.so) at the first use of the network and keeps it until the
// process ends. It is looked for where the program's own modules are (platform/modules/OwnModule.h).
// Main thread.
class NetworkModule {
public:
    static constexpr const char *moduleName = "varnelle-network";

    // The process's backend, loaded at the first call. Null when the module cannot be loaded: *problem
    // (when given) then names the module and says why, the same at every call.
    static NetworkBackend *backend(QString *problem = nullptr);
    // Whether loading was tried in this process.
    static bool loadTried();
    // Loads the module file at one path (tests; the shared backend is looked for by name).
    static NetworkBackend *loadFrom(const QString &path, QString *problem);

    // Tests: the shared backend is loaded again at its next use, from `path` instead of the module folders
    // (from those again when none).
    static void reloadForTesting(const std::optional<QString> &path);
};

} // namespace varnelle::net
