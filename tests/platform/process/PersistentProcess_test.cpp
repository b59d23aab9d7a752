/*
 * Runs real programs such as cat, sh, perl and sleep as children and checks the exchange with them
 * and how they end. A test starts the child, writes requests, and lets readUntil gather output
 * until a predicate accepts it, time runs out or the output ends. Ending a child resets processId
 * to 0, so tests save the pid first and check that process afterwards. Where the owning program
 * itself must exit or be killed, a child entry runs in a separate process and prints its sleeper's
 * pid for the test to watch.
 */
#include "platform/process/PersistentProcess.h"

#include "support/QtTestHelpers.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

using namespace varnelle;
using varnelle::test::processEnded;

namespace {

// A reply counts as complete once everything read so far ends in a newline, so half a line keeps
// readUntil waiting.
bool endsWithLine(const QByteArray &buffer, qsizetype)
{
    return buffer.endsWith('\n');
}

// Polls because the sleeper belongs to another program and may disappear slightly after that
// program does.
bool waitForEnd(qint64 pid)
{
    return test::waitUntil([pid] { return test::processEnded(pid); }, 15000, 20);
}

} // namespace

TEST(PersistentProcess, AnswersRequestsOneAfterAnother)
{
    PersistentProcess process(QStringLiteral("cat"), {});
    ASSERT_TRUE(process.start()) << process.errorString().toStdString();
    // Both requests go to the same child. The leading dash and the spaces would matter on a
    // command line but must pass unchanged through its input.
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
    // The shell closes its input before it prints, so once the line arrives the pipe has no reader
    // left and the write below must fail. exec turns the shell into sleep, so no second process is
    // left behind.
    PersistentProcess process(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exec 0<&-; echo closed; exec sleep 30")});
    ASSERT_TRUE(process.start());
    QByteArray reply;
    ASSERT_EQ(process.readUntil(reply, endsWithLine, 10000), PersistentProcess::ReadResult::complete);
    EXPECT_FALSE(process.write("request\n", 2000));
    // The write failed because of the closed pipe, not because the child had ended.
    EXPECT_TRUE(process.isRunning());
    process.terminate();
    // The signal disposition belongs to the whole process, so it is put back for the tests that
    // follow.
    std::signal(SIGPIPE, previous);
}

TEST(PersistentProcess, ReadTimesOutAndAStubbornChildIsKilled)
{
    // An ignored signal stays ignored across exec, so the sleep that replaces the shell does not
    // react to TERM either.
    PersistentProcess process(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("trap '' TERM; echo started; exec sleep 60")});
    ASSERT_TRUE(process.start());
    QByteArray reply;
    // The predicate refuses everything, so the 300 ms must run out. What arrived meanwhile is
    // still handed over in reply, and it shows that the trap was set before terminate is called.
    EXPECT_EQ(process.readUntil(reply, [](const QByteArray &, qsizetype) { return false; }, 300),
              PersistentProcess::ReadResult::timedOut);
    EXPECT_EQ(reply, QByteArray("started\n"));
    const qint64 pid = process.processId();
    // A short grace period, since this child will not go on TERM and has to be killed.
    process.terminate(100);
    EXPECT_EQ(process.processId(), 0);
    EXPECT_TRUE(processEnded(pid));
}

TEST(PersistentProcess, FinishEndsAChildByItsInputAndKillsOneThatStaysOn)
{
    test::TempDir dir;
    const QString log = dir.filePath(QStringLiteral("log"));
    // Notes how it ended: at the end of its input, or by a TERM it catches.
    PersistentProcess orderly(QStringLiteral("perl"),
                              {QStringLiteral("-e"),
                               QStringLiteral("open(my $log, '>>', $ARGV[0]) or die; $log->autoflush(1);"
                                              "$SIG{TERM} = sub { print $log \"signalled\\n\"; exit 1 };"
                                              "$| = 1; print \"started\\n\"; 1 while <STDIN>;"
                                              "print $log \"input ended\\n\";"),
                               log});
    // `sleep` never reads its input.
    PersistentProcess stubborn(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo started; exec sleep 60")});
    for (PersistentProcess *process : {&orderly, &stubborn}) {
        ASSERT_TRUE(process->start()) << process->errorString().toStdString();
        QByteArray reply;
        // Waiting for the first line makes sure perl has opened its log and installed its TERM
        // handler before finish is called.
        ASSERT_EQ(process->readUntil(reply, endsWithLine, 15000), PersistentProcess::ReadResult::complete);
        const qint64 pid = process->processId();
        // The orderly child gets ample time to leave by itself, while the stubborn one would use
        // up any wait shorter than its 60 seconds.
        process->finish(process == &orderly ? 15000 : 100);
        EXPECT_EQ(process->processId(), 0);
        EXPECT_TRUE(processEnded(pid));
    }
    QFile said(log);
    ASSERT_TRUE(said.open(QIODevice::ReadOnly));
    // An exact match: a TERM sent to the orderly child would have logged "signalled" instead.
    EXPECT_EQ(QByteArray("input ended\n"), said.readAll());
}

TEST(PersistentProcess, ReportsTheEndOfOutputAndStartFailures)
{
    // No newline is ever printed, so the read stops at the end of output and keeps the incomplete
    // text.
    PersistentProcess exits(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("printf partial")});
    ASSERT_TRUE(exits.start());
    QByteArray reply;
    EXPECT_EQ(exits.readUntil(reply, endsWithLine, 10000), PersistentProcess::ReadResult::endOfOutput);
    EXPECT_EQ(reply, QByteArray("partial"));

    PersistentProcess missing(QStringLiteral("/nonexistent/program"), {});
    EXPECT_FALSE(missing.start());
    EXPECT_FALSE(missing.errorString().isEmpty());
    EXPECT_FALSE(missing.isRunning());
    // After a failed start, writing and reading report failure as well.
    EXPECT_FALSE(missing.write("x\n", 100));
    EXPECT_EQ(missing.readUntil(reply, endsWithLine, 100), PersistentProcess::ReadResult::failed);
}

VARNELLE_CHILD_ENTRY(leavesASleeperRunning)
{
    // Never deleted on purpose: only the exit handler can end the child. Held by a static so that it is
    // still reachable at exit and no leak checker counts it.
    static PersistentProcess *sleeper = new PersistentProcess(QStringLiteral("sleep"), {QStringLiteral("300")});
    // Distinct exit codes show which step failed, and the parent test expects 0.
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
    // Output that is not a number converts to 0, which the next check rejects before any waiting
    // starts.
    const qint64 pid = out.trimmed().toLongLong();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(waitForEnd(pid));
}

VARNELLE_CHILD_ENTRY(startsASleeperAndIsKilled)
{
    PersistentProcess sleeper(QStringLiteral("sleep"), {QStringLiteral("300")});
    if (!sleeper.start())
        return 2;
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 3;
    out.write(QByteArray::number(sleeper.processId()));
    // SIGKILL discards whatever is still buffered, so the pid has to be written out first.
    out.flush();
    // No exit handler, no destructor: only the kernel can end the sleeper now.
    ::kill(::getpid(), SIGKILL);
    // Not reached when the signal is delivered, because SIGKILL cannot be caught or ignored.
    return 4;
}

TEST(PersistentProcess, ChildrenEndWhenTheProgramIsKilled)
{
    QByteArray out;
    EXPECT_EQ(test::runProgram(test::testProgramPath(),
                               test::childProgramArguments(QStringLiteral("startsASleeperAndIsKilled")), &out),
              -1)
        << "the program should have died by SIGKILL";
    const qint64 pid = out.trimmed().toLongLong();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(waitForEnd(pid));
}

// On Linux a parent-death signal is tied to the thread that created the child, so a child could be
// ended while the program still runs.
TEST(PersistentProcess, AChildOutlivesTheThreadThatStartedIt)
{
    PersistentProcess process(QStringLiteral("cat"), {});
    bool started = false;
    pid_t threadId = 0;
    std::thread starter([&] {
        // The kernel's thread id is needed because it names the thread's folder under
        // /proc/self/task.
        threadId = pid_t(::syscall(SYS_gettid));
        started = process.start();
    });
    // Joining also makes started and threadId ready to be read here.
    starter.join();
    ASSERT_TRUE(started) << process.errorString().toStdString();
    // Once the thread's task is gone, whatever its end sends its children has been sent.
    ASSERT_TRUE(test::waitUntil([&] { return !QDir(QStringLiteral("/proc/self/task/%1").arg(threadId)).exists(); }));
    ASSERT_TRUE(process.write("still here\n", 5000));
    QByteArray reply;
    EXPECT_EQ(process.readUntil(reply, endsWithLine, 5000), PersistentProcess::ReadResult::complete);
    EXPECT_EQ(reply, QByteArray("still here\n"));
    EXPECT_TRUE(process.isRunning());
}

TEST(PersistentProcess, StartsInTheWorkingDirectoryAndReportsOneThatIsMissing)
{
    test::TempDir dir;
    PersistentProcess inside(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("pwd")}, dir.path());
    ASSERT_TRUE(inside.start()) << inside.errorString().toStdString();
    QByteArray reply;
    EXPECT_EQ(inside.readUntil(reply, endsWithLine, 10000), PersistentProcess::ReadResult::complete);
    // Both sides are resolved, since the shell may print the folder by another path if a symbolic
    // link leads to it.
    EXPECT_EQ(QDir(QString::fromLocal8Bit(reply.trimmed())).canonicalPath(), QDir(dir.path()).canonicalPath());

    // cat itself can be started, so the error has to come from the missing folder.
    PersistentProcess nowhere(QStringLiteral("cat"), {}, dir.filePath(QStringLiteral("missing")));
    EXPECT_FALSE(nowhere.start());
    EXPECT_TRUE(nowhere.errorString().contains(QStringLiteral("No such file"))) << nowhere.errorString().toStdString();
    EXPECT_FALSE(nowhere.isRunning());
}
