#pragma once

#include "platform/net/NetworkBackend.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace varnelle::net {

// Loads the network module (libvarnelle-network.so) at the first use of the network and keeps it until the
// process ends. It is looked for only in the program's own places: installed, <bindir>/../lib/varnelle/;
// for a program run from its build tree, <build>/lib/varnelle/. Main thread.
class NetworkModule {
public:
    static constexpr const char *fileName = "libvarnelle-network.so";

    // The process's backend, loaded at the first call. Null when the module cannot be loaded: *problem
    // (when given) then names the module and says why, the same at every call.
    static NetworkBackend *backend(QString *problem = nullptr);
    // Whether loading was tried in this process.
    static bool loadTried();
    // The places looked at, in order.
    static QStringList candidatePaths();
    // Loads the module at one path (the shared backend uses the first candidate that exists).
    static NetworkBackend *loadFrom(const QString &path, QString *problem);

    // Tests: the shared backend is loaded again at its next use, from `path` instead of the candidates
    // (from the candidates again when none).
    static void reloadForTesting(const std::optional<QString> &path);
};

} // namespace varnelle::net
