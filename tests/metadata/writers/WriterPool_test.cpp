// The pool of long-lived writers (real writer.pl on real Perl) started and stopped over and over, as a
// quick run does: a writer stopped while it still loads must end without a word on standard error.
#include "support/QtTestHelpers.h"
#include "support/StandardErrorCapture.h"

#include "metadata/writers/ExifToolManager.h"
#include "platform/process/ScriptServer.h"

#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <vector>

#include <unistd.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {

// Whether the process has a handler of its own for SIGTERM: writer.pl has one from its first module on,
// while Perl still compiles the rest of it.
bool catchesTermination(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1;
    return false;
}

} // namespace

TEST(WriterPool, WritersStoppedWhileTheyLoadEndWithoutAWord)
{
    ScriptServer &pool = ExifToolManager::writer();
    pool.setWriterCount(ExifToolManager::maxWriterCount);
    test::StandardErrorCapture errors;
    // Each cycle stops the writers just after they took their handlers, while Perl compiles their code:
    // ended by a signal there, Perl printed a panic for most of them.
    for (int cycle = 0; cycle < 3; ++cycle) {
        ASSERT_TRUE(pool.start());
        const std::vector<std::int64_t> writers = pool.processIds();
        ASSERT_EQ(size_t(ExifToolManager::maxWriterCount), writers.size());
        for (const std::int64_t pid : writers)
            ASSERT_TRUE(waitUntil([pid] { return catchesTermination(pid) || processEnded(pid); }));
        pool.stop();
        for (const std::int64_t pid : writers)
            EXPECT_TRUE(processEnded(pid)) << "writer " << pid << " outlived stop()";
        EXPECT_TRUE(pool.processIds().empty());
    }
    const QByteArray said = errors.text();
    EXPECT_FALSE(said.contains("panic")) << said.constData();
    EXPECT_TRUE(said.isEmpty()) << said.constData();
}
