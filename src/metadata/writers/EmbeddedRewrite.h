#pragma once

#include "platform/files/AttributeSnapshot.h"
#include "platform/files/FileAttributes.h"
#include "platform/files/ItemPlace.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace varnelle {

class ScriptServer;
struct ScriptResult;

// One rewrite of a file's embedded metadata by a writer script, in three steps that can each be tested
// alone:
//   check   the item is a regular, unlocked file whose attributes can be captured (nothing is started
//           otherwise);
//   run     the script writes the new file beside the old one; before it may replace the old one, a
//           movie must still open with all its streams, and the new file gets back everything the
//           rewrite would lose (every `user.` extended attribute with the Mac attributes, the access
//           lists, mode, owner, the dates), so that the file under its name never lacks any of it; what
//           cannot be put back keeps the old file. The new file replaces the old one only while the name
//           still stands for the file checked (here, then by the script at its rename);
//   verify  after the rename, whatever differs from what is due is put back.
class EmbeddedRewrite {
public:
    // The check: nothing when the item cannot be rewritten, with the reason in *error. A relative name
    // means the file in the current folder.
    static std::optional<EmbeddedRewrite> check(const QString &path, QString *error);

    // The run, through the long-lived writer; true when the script replaced the file (or had nothing to
    // change) and the new file was given everything back. The reasons of a failure go to the log.
    bool run(ScriptServer &writer, const QString &scriptName, const QStringList &arguments, bool logOutput);

    // The verify: true when the file under its name has every attribute it is due (put back where
    // needed); what could not be put back is logged.
    bool verify();

    const QString &path() const { return m_path; }
    // The tags the last run's script found no place for in the file (it then changed nothing).
    const QStringList &tagsNotHeld() const { return m_tagsNotHeld; }
    // What could not be put back by the last step, each with its reason.
    const QStringList &lost() const { return m_lost; }

    // Puts back onto `file` (the rewritten one) of `original` what the rewrite lost; answers what could
    // not be put back, each item with its reason.
    static QStringList giveBack(const AttributeSnapshot &snapshot, const FileAttributeSet &attributes,
                                const QString &file, const QString &original);

    // Whether `rewritten` still opens as `original` does: a file the movie reader opens with audio or video
    // streams must keep as many. False says why in *problem.
    static bool stillOpens(const QString &original, const QString &rewritten, QString *problem);

private:
    EmbeddedRewrite(QString path, ItemPlace place, FileAttributeSet attributes, AttributeSnapshot snapshot);
    // The name the writer is given: the file in its folder's descriptor ("/proc/<pid>/fd/<n>/<name>"), so
    // that the writer's checks and rename stay in the folder checked here, whatever is renamed above it.
    QByteArray writerPath() const;
    // What the writer said, for the log: the names it was given through the descriptor read as the item's
    // path and folder, which are what the user knows.
    QString shownWithItsPath(const QByteArray &said) const;
    // Whether the name still stands for the regular file checked (same device and inode): a file removed
    // or replaced by a link meanwhile is neither made again nor followed.
    bool stillTheFileChecked(QString *problem) const;

    QString m_path;
    ItemPlace m_place; // the folder stays open for the whole rewrite
    FileAttributeSet m_attributes;
    AttributeSnapshot m_snapshot;
    std::optional<AttributeSnapshot> m_given; // what the new file had once finished
    QStringList m_lost;
    QStringList m_tagsNotHeld;
    QString m_refused; // why the rewritten copy was not let in, other than something lost
    QString m_scriptName;
};

} // namespace varnelle
