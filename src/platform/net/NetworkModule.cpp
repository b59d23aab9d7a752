#include "platform/net/NetworkModule.h"

#include "platform/BuildSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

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

QString executableFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

bool isInside(const QString &path, const QString &folder)
{
    const QString root = QDir::cleanPath(folder);
    return path == root || path.startsWith(root + QLatin1Char('/'));
}

} // namespace

QStringList NetworkModule::candidatePaths()
{
    const QString name = QString::fromLatin1(fileName);
    const QString bin = QDir::cleanPath(executableFolder());
    QStringList paths{QDir::cleanPath(bin + QStringLiteral("/../lib/varnelle/") + name)};
    // The build tree's copy only for programs of that build tree: an installed program never loads code
    // from wherever it was built.
    const QString buildDir = QString::fromUtf8(build::buildDir);
    if (isInside(bin, buildDir))
        paths << QDir::cleanPath(buildDir + QStringLiteral("/lib/varnelle/") + name);
    return paths;
}

NetworkBackend *NetworkModule::loadFrom(const QString &path, QString *problem)
{
    // Never unloaded: the backend and what it made live until the process ends.
    QLibrary library(path);
    library.setLoadHints(QLibrary::PreventUnloadHint);
    if (!library.load()) {
        if (problem)
            *problem = QStringLiteral("The network module %1 could not be loaded: %2").arg(path, library.errorString());
        return nullptr;
    }
    const auto entry = reinterpret_cast<EntryPoint>(library.resolve(entryPointName));
    NetworkBackend *backend = entry ? entry(interfaceVersion) : nullptr;
    if (!backend && problem)
        *problem = QStringLiteral("The network module %1 does not belong to this version of the program.").arg(path);
    return backend;
}

NetworkBackend *NetworkModule::backend(QString *problem)
{
    LoadedNetworkModule &loaded = loadedNetworkModule();
    if (!loaded.tried) {
        loaded.tried = true;
        const QStringList candidates = loaded.pathForTesting ? QStringList{*loaded.pathForTesting} : candidatePaths();
        QString path = candidates.first();
        for (const QString &candidate : candidates) {
            if (QFileInfo::exists(candidate)) {
                path = candidate;
                break;
            }
        }
        loaded.backend = loadFrom(path, &loaded.problem);
    }
    if (!loaded.backend && problem)
        *problem = loaded.problem;
    return loaded.backend;
}

void NetworkModule::reloadForTesting(const std::optional<QString> &path)
{
    loadedNetworkModule() = LoadedNetworkModule{};
    loadedNetworkModule().pathForTesting = path;
}

bool NetworkModule::loadTried()
{
    return loadedNetworkModule().tried;
}

} // namespace varnelle::net
