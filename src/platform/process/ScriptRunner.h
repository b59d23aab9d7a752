#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>

namespace varnelle {

// How one script run ended.
struct ScriptResult {
    bool started = false;   // false: the interpreter or the script could not be started
    bool timedOut = false;  // ended by us after the time limit
    bool signalled = false; // ended by a signal (ours after the time limit, or anyone's)
    int exitStatus = -1;    // the exit status when the script exited by itself
    QByteArray output;      // standard error, and standard output too when merged
    QString errorString;    // why it did not start or did not end normally; empty otherwise

    bool succeeded() const { return started && !timedOut && !signalled && exitStatus == 0; }
};

struct ScriptRunOptions {
    QString interpreter;          // empty: Perl (perlProgram())
    QString workingDirectory;     // empty: the folder that holds the script
    bool mergeStandardOutput = false; // false: standard output goes to the null device
    std::chrono::milliseconds timeLimit{std::chrono::minutes(2)};
    // The file the script rewrites in place. When the script does not exit by itself, its temporary file
    // next to this one is removed; before the first run for a file of a folder, such files left there by
    // writers that no longer run are removed as well (RewriteHandshake).
    QByteArray rewrittenFile;
    // Set (with rewrittenFile): called with the name of the finished temporary file while the script waits
    // to rename it over rewrittenFile. True lets the script replace the file; false has it remove the
    // temporary file and fail, leaving rewrittenFile as it was. Called at most once, on the calling
    // thread; the time it takes counts towards the time limit.
    std::function<bool(const QByteArray &temporaryFile)> beforeReplacing;
    // The clock the time limit is measured on; empty: the steady clock. Tests move it on to reach the
    // limit at a chosen point of a script's run instead of waiting for it.
    std::function<std::chrono::steady_clock::time_point()> clock;
};

// Runs one script as a child process and waits for it: `perl <script> <arguments...>` (or another
// interpreter that takes the script's path as its first argument, such as /bin/sh), from an
// argument vector (never a shell), every argument passed as its exact bytes (so a file name that is not
// UTF-8 reaches the script unchanged). Standard input is the null device, unless the caller asks to see the
// new file before it replaces the old one (beforeReplacing): then the script is run with the handshake
// of RewriteHandshake on its standard output and input. Its other standard output is kept or dropped as
// mergeStandardOutput says.
//
// The run has a time limit: after it the script is asked to end (TERM, which lets it remove its
// temporary file), then killed. The script is also sent TERM when this program ends, whichever way it
// ends, so no script outlives the application. Output is drained while the script runs, so a script
// that writes a lot never stalls.
//
// Thread-safe: several threads may run scripts at the same time; each call blocks only its own thread.
class ScriptRunner {
public:
    static ScriptResult run(const QString &scriptPath, const QList<QByteArray> &arguments,
                            const ScriptRunOptions &options = {});

    // A limit generous enough for rewriting a large movie on a slow disk: two minutes, plus one second
    // for every 4 MB of the file.
    static std::chrono::milliseconds timeLimitForFileSize(std::int64_t bytes);

    // The Perl interpreter used: the first "perl" on PATH, else /usr/bin/perl.
    static QString perlProgram();

    // The name of the temporary file a writer script of the given process id makes next to `file`; used
    // only to clean up after a script that could not name it itself.
    static QByteArray temporaryFileFor(const QByteArray &file, std::int64_t processId);
};

} // namespace varnelle
