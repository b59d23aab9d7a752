/*
 * Turns the network module's file into one shared backend pointer: the file is opened, backendOf
 * fetches its entry point and hands it the interface version, and a static state keeps the
 * outcome. The first call of backend() settles that outcome, success or failure, until
 * reloadForTesting clears it. The state has no lock, so the calls must stay on one thread.
 */
#include "platform/net/NetworkModule.h"

#include "platform/modules/OwnModule.h"

namespace varnelle::net {

namespace {

struct LoadedNetworkModule {
    bool tried = false;
    NetworkBackend *backend = nullptr;
    QString problem;
    std::optional<QString> pathForTesting;
};

LoadedNetworkModule &loadedNetworkModule()
{
    static LoadedNetworkModule loaded;
    return loaded;
}

NetworkBackend *backendOf(void *module, const QString &where, QString *problem)
{
    // A null module leaves *problem alone, since the caller has already put the loader's message
    // there.
    if (!module)
        return nullptr;
    const auto entry = reinterpret_cast<EntryPoint>(ownModuleSymbol(module, entryPointName, where, nullptr));
    NetworkBackend *backend = entry ? entry(interfaceVersion) : nullptr;
    if (!backend && problem)
        *problem = QStringLiteral("The network module %1 does not belong to this version of the program.").arg(where);
    return backend;
}

} // namespace

NetworkBackend *NetworkModule::loadFrom(const QString &path, QString *problem)
{
    // Never unloaded: the backend and what it made live until the process ends.
    QString why;
    void *module = openOwnModuleFile(path, &why);
    if (!module && problem)
        *problem = QStringLiteral("The network module could not be loaded: %1").arg(why);
    return backendOf(module, path, problem);
}

NetworkBackend *NetworkModule::backend(QString *problem)
{
    LoadedNetworkModule &loaded = loadedNetworkModule();
    if (!loaded.tried) {
        // Set before the attempt, so a failure is not tried again and later calls repeat the
        // stored reason.
        loaded.tried = true;
        if (loaded.pathForTesting) {
            loaded.backend = loadFrom(*loaded.pathForTesting, &loaded.problem);
        } else {
            const QString name = QString::fromLatin1(moduleName);
            QString why;
            void *module = loadOwnModule(name, &why);
            if (!module)
                loaded.problem = QStringLiteral("The network module could not be loaded: %1").arg(why);
            loaded.backend = backendOf(module, name, &loaded.problem);
        }
    }
    if (!loaded.backend && problem)
        *problem = loaded.problem;
    return loaded.backend;
}

void NetworkModule::reloadForTesting(const std::optional<QString> &path)
{
    // The old state goes whole, its problem text included; a module opened before stays open, as
    // nothing here closes it.
    loadedNetworkModule() = LoadedNetworkModule{};
    loadedNetworkModule().pathForTesting = path;
}

bool NetworkModule::loadTried()
{
    return loadedNetworkModule().tried;
}

} // namespace varnelle::net
