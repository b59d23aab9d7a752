#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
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

// Writes a file of `size` bytes, making the folders above it; a failure fails the running test.
void makeFile(const QString &path, int size = 0);
// Removes a tree whatever the bytes of its names (a temporary folder's own clean-up cannot).
void removeRawTree(const QByteArray &path);

// Sets or clears the kernel immutable flag of a file or folder; false where the process may not. Lets a
// test make a folder refuse new files even when it runs as root.
bool setImmutableFlag(const QString &path, bool on);

// Runs a program with an argument vector (never a shell); returns its exit code, -1 when it could
// not start or timed out. Standard output and error are returned through the optional pointers.
int runProgram(const QString &program, const QStringList &arguments, QByteArray *out = nullptr,
               QByteArray *err = nullptr, int timeoutMs = 120000);

// Runs a program (looked up in PATH when the name holds no slash) with every argument passed as its exact
// bytes, command[0] first; QProcess would re-encode a name that is not UTF-8. Its standard output, or
// nullopt when it could not start, did not exit with 0 or ran longer than timeoutMs. Standard error is
// dropped.
std::optional<QByteArray> runWithBytes(const QList<QByteArray> &command, int timeoutMs = 120000);

// exiftool's reading of one tag ("-DateTimeOriginal", "-s3"), for comparing our results with it.
QString exiftoolValue(const QString &path, const QString &tag);

// Entry points a test can run in a child process of the same test program:
// register with VARNELLE_CHILD_ENTRY(name) { ... } and start with childProgramArguments(name, args).
using ChildEntry = std::function<int(const QStringList &arguments)>;
bool registerChildEntry(const char *name, ChildEntry entry);
QStringList childProgramArguments(const QString &name, const QStringList &arguments = {});
QString testProgramPath();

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
