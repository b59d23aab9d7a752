#include "platform/modules/OwnModule.h"

#include "platform/BuildSettings.h"
#include "platform/FilePath.h"

#include <QDir>
#include <QFileInfo>

#include <mutex>
#include <optional>

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

namespace varnelle {

namespace {

struct OwnModuleState {
    std::mutex mutex;
    bool lookedFor = false;
    std::optional<QStringList> foldersForTesting;
};

OwnModuleState &ownModuleState()
{
    static OwnModuleState state;
    return state;
}

// The kernel's link names the program's file with every symbolic link resolved.
QString runningProgramPath()
{
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    if (length <= 0 || size_t(length) >= sizeof buffer)
        return {};
    return pathFromNative(QByteArrayView(buffer, length));
}

QStringList ownModuleFolders()
{
    const QString program = runningProgramPath();
    if (program.isEmpty())
        return {};
    QStringList folders{QDir::cleanPath(QFileInfo(program).absolutePath() + QStringLiteral("/../lib/varnelle"))};
    // An installed program never reaches into a build tree: that folder may be gone, stale, or (under /tmp)
    // another user's.
    const QString tree = QDir(pathFromNative(build::buildDir)).canonicalPath();
    if (!tree.isEmpty() && program.startsWith(tree + u'/'))
        folders << pathFromNative(build::moduleBuildDir);
    return folders;
}

QString dlerrorText()
{
    const char *why = ::dlerror();
    return QString::fromLocal8Bit(why ? why : "unknown error");
}

} // namespace

void *loadOwnModule(const QString &name, QString *error)
{
    OwnModuleState &state = ownModuleState();
    QStringList folders;
    {
        const std::lock_guard lock(state.mutex);
        state.lookedFor = true;
        folders = state.foldersForTesting.value_or(ownModuleFolders());
    }
    const QString file = name + QStringLiteral(".so");
    for (const QString &folder : folders) {
        const QString path = folder + u'/' + file;
        if (!QFileInfo::exists(path))
            continue;
        // The first copy found is the one meant: a copy that does not open (a library it needs is missing)
        // is reported, not passed over for an older one further down.
        return openOwnModuleFile(path, error);
    }
    if (error)
        *error = QStringLiteral("%1 was not found in %2")
                     .arg(file, folders.isEmpty() ? QStringLiteral("(no folder)") : folders.join(QStringLiteral(", ")));
    return nullptr;
}

void *openOwnModuleFile(const QString &path, QString *error)
{
    const QByteArray native = nativePath(path);
    void *module = ::dlopen(native.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module && error)
        *error = QStringLiteral("%1 could not be opened (%2)").arg(path, dlerrorText());
    return module;
}

void *openSystemLibrary(const QString &soname, QString *error)
{
    const QByteArray name = soname.toLocal8Bit();
    void *library = ::dlopen(name.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library && error)
        *error = dlerrorText();
    return library;
}

void *ownModuleSymbol(void *module, const char *symbol, const QString &name, QString *error)
{
    void *address = module ? ::dlsym(module, symbol) : nullptr;
    if (!address && error)
        *error = QStringLiteral("%1 has no %2").arg(name, QLatin1String(symbol));
    return address;
}

bool useOwnModuleFoldersForTesting(const QStringList &folders)
{
    OwnModuleState &state = ownModuleState();
    const std::lock_guard lock(state.mutex);
    if (state.lookedFor)
        return false;
    state.foldersForTesting = folders;
    return true;
}

} // namespace varnelle
