#pragma once

#include "platform/Date.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <utility>
#include <ostream>
#include <memory>
#include <optional>

class QTemporaryDir;

namespace varnelle::test {

// A temporary folder under the build tree (which supports user extended attributes, unlike tmpfs on
// older kernels). Fails the current test with a clear message where the file system refuses them.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    QString path() const;
    QString filePath(const QString &name) const;
    bool isValid() const;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Root of the build tree's scratch area (<build>/test-tmp), created on demand.
QString scratchRoot();

// Writes a file of `size` bytes, making the folders above it, and answers its path; a failure fails the
// running test.
QString makeFile(const QString &path, int size = 0);
// Writes a whole file (replacing one that is there), making the folders above it; a failure fails the
// running test and answers false. Any name the program can hold, also one whose bytes are not UTF-8.
bool writeFile(const QString &path, const QByteArray &bytes);
// Creates an empty file of exactly these name bytes; false when it exists or cannot be made.
bool makeRawFile(const QByteArray &path);
// A file's bytes; nullopt when it cannot be read.
std::optional<QByteArray> readFile(const QString &path);
// A file's bytes; empty when it cannot be read.
QByteArray fileBytes(const QString &path);
// The property list a file holds as a dictionary, read without the settings store; empty when none.
QVariantMap propertyListFile(const QString &path);
// An XML property list of one dictionary with `count` keys ("k0", "k1", …), each true.
QByteArray propertyListWithKeys(int count);
// A folder's entries with the hidden ones, sorted by name, without "." and "..".
QStringList folderEntries(const QString &folder);
// Removes a tree whatever the bytes of its names (a temporary folder's own clean-up cannot).
void removeRawTree(const QByteArray &path);

// Sets or clears the kernel immutable flag of a file or folder; false where the process may not. Lets a
// test make a folder refuse new files even when it runs as root.
bool setImmutableFlag(const QString &path, bool on);

// A folder of this user's alone (0700) made under `base`, whose path is exactly `length` bytes: deeper than
// a local socket's address holds, say (a runtime folder deep in a home folder). Empty when it cannot be.
QString makePrivateFolderOfLength(const QString &base, int length);

// Runs a program with an argument vector (never a shell); returns its exit code, -1 when it could
// not start or timed out. Standard output and error are returned through the optional pointers.
int runProgram(const QString &program, const QStringList &arguments, QByteArray *out = nullptr,
               QByteArray *err = nullptr, int timeoutMs = 120000);

// Runs a program (looked up in PATH when the name holds no slash) with every argument passed as its exact
// bytes, command[0] first; QProcess would re-encode a name that is not UTF-8. Its standard output, or
// nullopt when it could not start, did not exit with 0 or ran longer than timeoutMs. Standard error is
// dropped.
std::optional<QByteArray> runWithBytes(const QList<QByteArray> &command, int timeoutMs = 120000);

// Runs a program (an argument vector, never a shell) and answers whether it exited with 0. On failure,
// *problem gets the program, its arguments and its error output; without `problem` the test fails.
bool runChecked(const QString &program, const QStringList &arguments, QString *problem = nullptr);

// exiftool's reading of one tag ("-DateTimeOriginal", "-s3"), for comparing our results with it.
QString exiftoolValue(const QString &path, const QString &tag);

// A point in time given in UTC, or as the local wall clock shows it (a time that exists in the local zone).
Date utc(int year, int month, int day, int hour = 0, int minute = 0, double second = 0);
std::int64_t utcSeconds(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
Date localDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// Rows of one-entry dictionaries {label: value}, as the tables of labelled values hold them.
QVariantList labelledRows(std::initializer_list<std::pair<const char *, const char *>> entries);

// Entry points a test can run in a child process of the same test program:
// register with VARNELLE_CHILD_ENTRY(name) { ... } and start with childProgramArguments(name, args).
using ChildEntry = std::function<int(const QStringList &arguments)>;
bool registerChildEntry(const char *name, ChildEntry entry);
QStringList childProgramArguments(const QString &name, const QStringList &arguments = {});
QString testProgramPath();
// Runs a child entry of this test program as an ordinary user: as it is when the tests do not run as
// root, else as "nobody" (uid and gid 65534, through setpriv), since root opens and writes files whatever
// their mode. Its exit code; its standard output through `out`.
int runUnprivilegedChild(const QString &entry, const QStringList &arguments, QByteArray *out);
// Makes the tree the ordinary user's of runUnprivilegedChild (when running as root).
void giveToUnprivilegedUser(const QString &path);

// The end of a test program's run, as the program's own end after its event loop: a test program that
// starts the application's background work registers the application's shut-down here, and the test main
// calls it after the last test (or child entry) while the application object still lives, so no worker
// thread outlives the statics it uses.
bool registerEndOfRun(void (*endOfRun)());
void runEndOfRun();

} // namespace varnelle::test

#define VARNELLE_CHILD_ENTRY(name)                                                                        \
    static int name##_childEntry(const QStringList &arguments);                                            \
    static const bool name##_childRegistered = ::varnelle::test::registerChildEntry(#name, name##_childEntry); \
    static int name##_childEntry([[maybe_unused]] const QStringList &arguments)

// Readable QString/QByteArray values in test failure messages.
inline void PrintTo(const QString &value, std::ostream *os)
{
    *os << '"' << value.toStdString() << '"';
}
inline void PrintTo(const QByteArray &value, std::ostream *os)
{
    *os << '"' << value.toStdString() << '"';
}
