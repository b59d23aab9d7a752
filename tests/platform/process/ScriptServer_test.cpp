// The long-lived script server and the rewrite handshake, each alone: a small Perl server that speaks the
// writer's protocol stands in for the writer, so that its timing and its death can be chosen.

#include "platform/process/RewriteHandshake.h"
#include "platform/process/ScriptServer.h"

#include "support/QtTestHelpers.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace varnelle;
using namespace varnelle::test;

namespace {

// Requests as the writer reads them. "write <file>": makes a temporary file beside it, says "temporary"
// and "ready", renames on "commit"; "die": exits at once; "echo <text>": says the text as its message.
const char *const serverScript = R"(use strict; use warnings; use File::Basename;
$| = 1;
while (1) {
    my $header = '';
    while ($header !~ /\n/) { sysread(STDIN, $header, 1, length $header) or exit 0; }
    my ($count) = $header =~ /(\d+)/;
    my $buffer = '';
    my @items;
    while (@items < $count) {
        my $end = index($buffer, "\0");
        if ($end < 0) { sysread(STDIN, $buffer, 4096, length $buffer) or exit 0; next; }
        push @items, substr($buffer, 0, $end); substr($buffer, 0, $end + 1) = '';
    }
    my ($name, @arguments) = @items;
    if ($name eq 'die') { exit 3; }
    if ($name eq 'hold') {
        # Says it started, then waits until the named file exists.
        open(my $log, '>>', $arguments[1]) or die; print $log "start $arguments[2]\n"; close $log;
        select(undef, undef, undef, 0.01) until -e $arguments[0];
        open($log, '>>', $arguments[1]) or die; print $log "end $arguments[2]\n"; close $log;
        print "done 0 0\n";
        next;
    }
    if ($name eq 'write') {
        my $temporary = '.varnelle-' . $$ . '.tmp';
        my $path = dirname($arguments[0]) . "/$temporary";
        open(my $out, '>', $path) or die; print $out "new"; close $out;
        print "temporary $temporary\n";
        print "ready $temporary\n";
        my $answer = <STDIN>;
        if ($answer eq "commit\n") { rename($path, $arguments[0]); print "done 0 0\n"; }
        else { unlink $path; print "done 5 9\nwithdrawn"; }
        next;
    }
    my $message = "@arguments";
    print "done 0 " . length($message) . "\n" . $message;
}
)";

struct StandInServer {
    TempDir dir;
    QString script = dir.filePath(QStringLiteral("server.pl"));
    StandInServer()
    {
        QFile file(script);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(serverScript);
    }
};

} // namespace

TEST(RewriteHandshake, OffersOnlyAPlainNameOfTheWritersPatternBesideTheFile)
{
    struct Row {
        const char *line;
        bool offered;
    };
    const std::vector<Row> rows{
        {"ready .varnelle-42.tmp", true},
        {"ready ../.varnelle-42.tmp", false},
        {"ready .varnelle-42.tmp/x", false},
        {"ready photo.jpg", false},
        {"ready .varnelle-042.tmp", false},
        {"ready ", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.line);
        QByteArray offered;
        RewriteHandshake handshake("/a/b/photo.jpg", [&](const QByteArray &file) {
            offered = file;
            return true;
        });
        std::optional<QByteArray> answer;
        EXPECT_TRUE(handshake.hear(row.line, [] { return true; }, &answer));
        EXPECT_EQ(row.offered ? QByteArray("commit\n") : QByteArray("abort\n"), answer.value_or("none"));
        EXPECT_EQ(row.offered ? QByteArray("/a/b/.varnelle-42.tmp") : QByteArray(), offered);
    }

    // The name said first is remembered for the clean-up; a second "ready" is never committed; past the
    // time limit the answer is "abort" even when the file was accepted; other lines are not the protocol's.
    RewriteHandshake handshake("photo.jpg", [](const QByteArray &) { return true; });
    std::optional<QByteArray> answer;
    EXPECT_TRUE(handshake.hear("temporary .varnelle-7.tmp", [] { return true; }, &answer));
    EXPECT_FALSE(answer);
    EXPECT_EQ(QByteArray("./.varnelle-7.tmp"), handshake.temporaryFile());
    EXPECT_TRUE(handshake.hear("ready .varnelle-7.tmp", [] { return false; }, &answer));
    EXPECT_EQ(QByteArray("abort\n"), answer.value_or("none"));
    EXPECT_TRUE(handshake.hear("ready .varnelle-7.tmp", [] { return true; }, &answer));
    EXPECT_EQ(QByteArray("abort\n"), answer.value_or("none"));
    EXPECT_FALSE(handshake.hear("something else", [] { return true; }, &answer));
}

TEST(ScriptServer, ServesRequestsWithOneProcessAndReplacesItAfterADeathOrTheTimeLimit)
{
    StandInServer server;
    ScriptServer writer(server.script);
    ScriptRunOptions options;
    options.timeLimit = std::chrono::seconds(30);

    const ScriptResult echoed = writer.run(QStringLiteral("echo"), {"one", "two\nlines"}, options);
    EXPECT_TRUE(echoed.succeeded()) << echoed.errorString.toStdString();
    EXPECT_EQ(QByteArray("one two\nlines"), echoed.output);
    const std::int64_t first = writer.processId();
    ASSERT_GT(first, 0);
    EXPECT_TRUE(writer.run(QStringLiteral("echo"), {"again"}, options).succeeded());
    EXPECT_EQ(first, writer.processId()) << "one process serves request after request";

    // A writer that dies during a request fails that request only.
    const ScriptResult died = writer.run(QStringLiteral("die"), {}, options);
    EXPECT_FALSE(died.succeeded());
    EXPECT_TRUE(writer.run(QStringLiteral("echo"), {"after"}, options).succeeded());
    const std::int64_t second = writer.processId();
    EXPECT_NE(first, second);

    // Past the limit the writer is ended and the next request gets a fresh one. The clock moves on, standing
    // for the wait, once the writer has the request (it logs that, then waits for a file nobody makes).
    const QByteArray never = QFile::encodeName(server.dir.filePath(QStringLiteral("never")));
    const QByteArray log = QFile::encodeName(server.dir.filePath(QStringLiteral("slow.log")));
    options.clock = [log] {
        const bool started = QFile::exists(QFile::decodeName(log));
        return std::chrono::steady_clock::now() + (started ? std::chrono::hours(1) : std::chrono::hours(0));
    };
    const ScriptResult slow = writer.run(QStringLiteral("hold"), {never, log, "slow"}, options);
    EXPECT_TRUE(slow.timedOut);
    EXPECT_TRUE(processEnded(second));
    options.clock = {};
    EXPECT_TRUE(writer.run(QStringLiteral("echo"), {"fresh"}, options).succeeded());
    EXPECT_NE(second, writer.processId());
}

TEST(ScriptServer, TheRewriteWaitsForTheAnswerAndAWithdrawnFileIsRemoved)
{
    StandInServer server;
    ScriptServer writer(server.script);
    for (const bool accept : {true, false}) {
        SCOPED_TRACE(accept ? "commit" : "abort");
        const QString file = server.dir.filePath(QStringLiteral("photo.jpg"));
        QFile original(file);
        ASSERT_TRUE(original.open(QIODevice::WriteOnly));
        original.write("old");
        original.close();
        QByteArray offered;
        QByteArray offeredContent;
        ScriptRunOptions options;
        options.rewrittenFile = QFile::encodeName(file);
        options.beforeReplacing = [&](const QByteArray &temporary) {
            offered = temporary;
            offeredContent = fileBytes(QFile::decodeName(temporary));
            return accept;
        };
        const ScriptResult result = writer.run(QStringLiteral("write"), {QFile::encodeName(file)}, options);
        EXPECT_EQ(accept, result.succeeded()) << result.output.toStdString();
        EXPECT_EQ(QFile::encodeName(server.dir.path()) + "/.varnelle-" + QByteArray::number(writer.processId()) + ".tmp",
                  offered);
        EXPECT_EQ(QByteArray("new"), offeredContent);
        EXPECT_EQ(accept ? QByteArray("new") : QByteArray("old"), fileBytes(file));
        EXPECT_FALSE(QFile::exists(QFile::decodeName(offered)));
    }
}

// Several writers: requests on different files are served side by side, requests on one file one after the
// other, and stop() ends every writer.
TEST(ScriptServer, ServesDifferentFilesSideBySideAndOneFileInTurn)
{
    StandInServer server;
    ScriptServer writer(server.script, 2);
    EXPECT_EQ(2, writer.writerCount());
    ASSERT_TRUE(writer.start());
    const QByteArray release = QFile::encodeName(server.dir.filePath(QStringLiteral("release")));
    const QByteArray log = QFile::encodeName(server.dir.filePath(QStringLiteral("log")));
    const auto logged = [&] { return QString::fromUtf8(fileBytes(QFile::decodeName(log))); };
    ScriptRunOptions options;
    options.timeLimit = std::chrono::seconds(60);
    options.rewrittenFile = "/somewhere/a.jpg";

    std::thread first([&] { EXPECT_TRUE(writer.run(QStringLiteral("hold"), {release, log, "first"}, options).succeeded()); });
    ASSERT_TRUE(spinUntil([&] { return logged().contains(QStringLiteral("start first")); }, 30000));
    // The first request holds its writer; another file is served meanwhile by the second writer.
    ScriptRunOptions other = options;
    other.rewrittenFile = "/somewhere/b.jpg";
    EXPECT_TRUE(writer.run(QStringLiteral("echo"), {"meanwhile"}, other).succeeded());
    EXPECT_FALSE(logged().contains(QStringLiteral("end first")));
    const std::vector<std::int64_t> writers = writer.processIds();
    EXPECT_EQ(2u, writers.size());

    // The same file waits for the request at work on it.
    std::thread second([&] { EXPECT_TRUE(writer.run(QStringLiteral("hold"), {release, log, "second"}, options).succeeded()); });
    QFile(QFile::decodeName(release)).open(QIODevice::WriteOnly);
    first.join();
    second.join();
    EXPECT_EQ(QStringLiteral("start first\nend first\nstart second\nend second\n"), logged());

    writer.stop();
    for (const std::int64_t pid : writers)
        EXPECT_TRUE(processEnded(pid));
    EXPECT_TRUE(writer.processIds().empty());
    EXPECT_TRUE(writer.run(QStringLiteral("echo"), {"after stop"}, options).succeeded());
}
