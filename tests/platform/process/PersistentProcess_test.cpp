#include "platform/process/PersistentProcess.h"

#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

using namespace varnelle;

namespace {

bool endsWithLine(const QByteArray &buffer, qsizetype)
{
    return buffer.endsWith('\n');
}

// A process that no longer runs: gone, or a zombie nobody has reaped yet.
bool processEnded(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) == "Z";
}

bool waitForEnd(qint64 pid)
{
    QElapsedTimer timer;
    timer.start();
    while (!processEnded(pid) && timer.elapsed() < 15000)
        QThread::msleep(20);
    return processEnded(pid);
}

} // namespace

TEST(PersistentProcess, AnswersRequestsOneAfterAnother)
{
    PersistentProcess process(QStringLiteral("cat"), {});
    ASSERT_TRUE(process.start()) << process.errorString().toStdString();
    for (const QByteArray &request : {QByteArray("first\n"), QByteArray("-second with spaces\n")}) {
        ASSERT_TRUE(process.write(request, 5000));
        QByteArray reply;
        EXPECT_EQ(process.readUntil(reply, endsWithLine, 5000), PersistentProcess::ReadResult::complete);
        EXPECT_EQ(reply, request);
    }
    const qint64 pid = process.processId();
    process.terminate();
    EXPECT_FALSE(process.isRunning());
    EXPECT_TRUE(processEnded(pid));
}

TEST(PersistentProcess, WritingToAChildThatStoppedReadingFailsWithoutKillingUs)
{
    // With the default disposition a SIGPIPE would end this test program.
    const auto previous = std::signal(SIGPIPE, SIG_DFL);
    PersistentProcess process(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exec 0<&-; echo closed; exec sleep 30")});
    ASSERT_TRUE(process.start());
    QByteArray reply;
    ASSERT_EQ(process.readUntil(reply, endsWithLine, 10000), PersistentProcess::ReadResult::complete);
    EXPECT_FALSE(process.write("request\n", 2000));
    EXPECT_TRUE(process.isRunning());
    process.terminate();
    std::signal(SIGPIPE, previous);
}

TEST(PersistentProcess, ReadTimesOutAndAStubbornChildIsKilled)
{
    PersistentProcess process(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("trap '' TERM; echo started; exec sleep 60")});
    ASSERT_TRUE(process.start());
    QByteArray reply;
    EXPECT_EQ(process.readUntil(reply, [](const QByteArray &, qsizetype) { return false; }, 300),
              PersistentProcess::ReadResult::timedOut);
    EXPECT_EQ(reply, QByteArray("started\n"));
    const qint64 pid = process.processId();
    process.terminate(100);
    EXPECT_EQ(process.processId(), 0);
    EXPECT_TRUE(processEnded(pid));
}

TEST(PersistentProcess, ReportsTheEndOfOutputAndStartFailures)
{
    PersistentProcess exits(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("printf partial")});
    ASSERT_TRUE(exits.start());
    QByteArray reply;
    EXPECT_EQ(exits.readUntil(reply, endsWithLine, 10000), PersistentProcess::ReadResult::endOfOutput);
    EXPECT_EQ(reply, QByteArray("partial"));

    PersistentProcess missing(QStringLiteral("/nonexistent/program"), {});
    EXPECT_FALSE(missing.start());
    EXPECT_FALSE(missing.errorString().isEmpty());
    EXPECT_FALSE(missing.isRunning());
    EXPECT_FALSE(missing.write("x\n", 100));
    EXPECT_EQ(missing.readUntil(reply, endsWithLine, 100), PersistentProcess::ReadResult::failed);
}

VARNELLE_CHILD_ENTRY(leavesASleeperRunning)
{
    // Leaked on purpose: only the exit handler can end the child.
    auto *sleeper = new PersistentProcess(QStringLiteral("sleep"), {QStringLiteral("300")});
    if (!sleeper->start())
        return 2;
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 3;
    out.write(QByteArray::number(sleeper->processId()));
    out.flush();
    return 0;
}

TEST(PersistentProcess, ChildrenAreEndedWhenTheProgramExits)
{
    QByteArray out;
    ASSERT_EQ(test::runProgram(test::testProgramPath(), test::childProgramArguments(QStringLiteral("leavesASleeperRunning")),
                               &out),
              0);
    const qint64 pid = out.trimmed().toLongLong();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(waitForEnd(pid));
}
