#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace varnelle {

// The protocol with which a writer script replaces the file it rewrote, kept here only, for the scripts
// run one per process (ScriptRunner) and those served by the long-lived writer (ScriptServer) alike.
//
// With VARNELLE_RENAME_HANDSHAKE=1 in its environment, the script writes its new file to a temporary file
// in the file's folder and says so on a line of its standard output, "temporary <name>", as soon as that
// file exists; once it is complete and on disk the script says "ready <name>" and waits for one line on
// its standard input: "commit" lets it rename the new file over the old one, "abort" (or the end of its
// input) has it remove the new file and fail. The name is the script's word, never computed here; only a
// plain name of the writers' pattern (".varnelle-<process id>.tmp") is taken, joined to the rewritten
// file's folder, so that the script can name no other file.
class RewriteHandshake {
public:
    static constexpr const char *environmentVariable = "VARNELLE_RENAME_HANDSHAKE";

    // `beforeReplacing` gets the temporary file's full name once it is ready: true lets it replace
    // `rewrittenFile`. Called at most once.
    RewriteHandshake(QByteArray rewrittenFile, std::function<bool(const QByteArray &temporaryFile)> beforeReplacing);

    // One line of the script's standard output, without its line feed. False: not a line of the
    // protocol (other output). `answer` is set to the line to send back ("commit\n" or "abort\n") when
    // the script waits for one. `inTime` is asked after beforeReplacing: false (the time limit passed
    // meanwhile) answers "abort". Without `inTime` the script can no longer be answered: the file is
    // not offered and no answer is made.
    bool hear(const QByteArray &line, const std::function<bool()> &inTime, std::optional<QByteArray> *answer);

    // The temporary file the script named, with its folder; empty until it named one.
    const QByteArray &temporaryFile() const { return m_temporaryFile; }
    bool committed() const { return m_committed; }

    // The folder part of a file name as the scripts make it ("." for a bare name).
    static QByteArray folderOf(const QByteArray &file);
    // The process id in a name of the writers' temporary pattern; 0 for any other name.
    static std::int64_t writerOfTemporaryName(const QByteArray &name);

    // A writer killed together with this program (no TERM reached it) leaves its temporary file beside the
    // file it rewrote. Before the first write in a folder, files of the writers' exact name pattern whose
    // process no longer runs are removed; a process id in use again keeps its file, which costs room but
    // never another writer's work. Each folder is looked at once per run of the program.
    static void removeLeftoversBeside(const QByteArray &file);

    // A temporary file named by a writer lives for moments only (a nameless file until then, where the
    // file system makes them), but a program killed in those moments leaves it behind. The folder of each
    // such name is noted (once per folder and program run) in a list beside the settings, and the next
    // start of the writers (whichever program starts them) removes what writers that no longer run left
    // in the folders of that list, then empties it.
    static void noteFolderOf(const QByteArray &temporaryFile);
    static void removeLeftoversOfEarlierRuns();
    // The list's file.
    static QByteArray leftoverListPath();

private:
    std::optional<QByteArray> fileNamed(const QByteArray &name) const;

    QByteArray m_rewrittenFile;
    std::function<bool(const QByteArray &)> m_beforeReplacing;
    QByteArray m_temporaryFile;
    bool m_asked = false;
    bool m_committed = false;
};

// Holds back the commit of every rewrite the long-lived writers make for this thread while it lives: when
// a rewrite's new file is ready, `wait` is called and blocks until the rewrite may go on; true lets it be
// offered as usual, false withdraws it (the old file stays). A run that hands its files to several writers
// uses it to keep the order of its outcomes: nothing is renamed before the items ahead of it are settled.
class CommitGate {
public:
    explicit CommitGate(std::function<bool()> wait);
    ~CommitGate();
    CommitGate(const CommitGate &) = delete;
    CommitGate &operator=(const CommitGate &) = delete;

    // The calling thread's gate, or null.
    static const std::function<bool()> *current();

private:
    std::function<bool()> m_wait;
    const std::function<bool()> *m_outer;
};

} // namespace varnelle
