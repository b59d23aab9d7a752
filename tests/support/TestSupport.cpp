#include "support/TestSupport.h"

#include "platform/BuildSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <sys/xattr.h>

namespace varnelle::test {

QString scratchRoot()
{
    QString root = qEnvironmentVariable("VARNELLE_BUILD_DIR");
    if (root.isEmpty())
        root = QString::fromUtf8(build::buildDir);
    const QString path = QDir(root).absoluteFilePath(QStringLiteral("test-tmp"));
    QDir().mkpath(path);
    return path;
}

TempDir::TempDir() : m_dir(std::make_unique<QTemporaryDir>(scratchRoot() + QStringLiteral("/t-XXXXXX")))
{
    if (!m_dir->isValid()) {
        ADD_FAILURE() << "cannot create a temporary folder under " << scratchRoot().toStdString();
        return;
    }
    const QByteArray probe = QFile::encodeName(m_dir->path());
    if (::setxattr(probe.constData(), "user.varnelle.probe", "1", 1, 0) != 0) {
        ADD_FAILURE() << "the file system of " << probe.constData()
                      << " does not support user extended attributes; build on ext4, xfs or btrfs";
    } else {
        ::removexattr(probe.constData(), "user.varnelle.probe");
    }
}

TempDir::~TempDir() = default;

QString TempDir::path() const
{
    return m_dir->path();
}

QString TempDir::filePath(const QString &name) const
{
    return m_dir->filePath(name);
}

bool TempDir::isValid() const
{
    return m_dir->isValid();
}

int runProgram(const QString &program, const QStringList &arguments, QByteArray *out, QByteArray *err,
               int timeoutMs)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return -1;
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (out)
        *out = process.readAllStandardOutput();
    if (err)
        *err = process.readAllStandardError();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QString exiftoolValue(const QString &path, const QString &tag)
{
    QByteArray out;
    runProgram(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-n"), tag, QStringLiteral("--"), path}, &out);
    return QString::fromUtf8(out).trimmed();
}

namespace {
std::map<std::string, ChildEntry> &childEntries()
{
    static std::map<std::string, ChildEntry> entries;
    return entries;
}
} // namespace

bool registerChildEntry(const char *name, ChildEntry entry)
{
    childEntries()[name] = std::move(entry);
    return true;
}

QStringList childProgramArguments(const QString &name, const QStringList &arguments)
{
    return QStringList{QStringLiteral("--varnelle-child"), name} + arguments;
}

QString testProgramPath()
{
    return QCoreApplication::applicationFilePath();
}

// Used by TestMain: runs a registered child entry when the program was started as a child.
int runChildEntryIfAsked(int argc, char **argv, bool *wasChild)
{
    *wasChild = false;
    if (argc < 3 || std::string(argv[1]) != "--varnelle-child")
        return 0;
    *wasChild = true;
    const auto it = childEntries().find(argv[2]);
    if (it == childEntries().end())
        return 127;
    QStringList arguments;
    for (int i = 3; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return it->second(arguments);
}

} // namespace varnelle::test
