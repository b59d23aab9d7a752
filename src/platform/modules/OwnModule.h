#pragma once

#include <QString>
#include <QStringList>

namespace varnelle {

// Opening the program's own shared modules: code kept out of the programs' start because it links large
// libraries that most runs never need (exiv2 for images). A module is looked for, in this order, in
//   1. <folder of the running program>/../lib/varnelle/ (where `install` puts it), then
//   2. the build tree's module folder (build::moduleBuildDir), only when the running program itself lies
//      inside that build tree (uninstalled runs, test programs, benchmarks).
// Never in a folder named by the environment or relative to the working directory: a module is code.
// A module opened stays open for the rest of the run. Thread-safe.

// The dlopen handle of the module `name` (file "<name>.so"), or null with the reason in *error (the
// folders tried and the loader's message).
void *loadOwnModule(const QString &name, QString *error);

// Opens the module file at `path` itself (the search above and tests that name a file); null with the
// path and the loader's message in *error.
void *openOwnModuleFile(const QString &path, QString *error);

// A library of the system by its soname ("libavutil.so.58"), through the system's library search alone,
// never a folder chosen here; it stays open. Null with the loader's message in *error.
void *openSystemLibrary(const QString &soname, QString *error);

// The address of `symbol` in an opened module or system library, or null with the reason in *error.
void *ownModuleSymbol(void *module, const char *symbol, const QString &name, QString *error);

// Tests only: look in these folders instead (e.g. an empty one, to see a module missing). Refused (false)
// once any module has been looked for in this process, so a run never mixes two sets of folders.
bool useOwnModuleFoldersForTesting(const QStringList &folders);

} // namespace varnelle
