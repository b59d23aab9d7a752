/*
 * Gathers a regular file's attributes, snapshot and open handle up front, so that a change made of
 * several writes can be taken back as one. The constructor stops at its first failure, leaving the
 * reason in m_problem and nothing kept. A caller asks kept() before its first write, calls
 * written() after each write that succeeded, and undo() when a later one fails.
 */
#include "metadata/writers/WholeChange.h"

#include "metadata/writers/EmbeddedRewrite.h"
#include "platform/Log.h"

#include <QDir>

namespace varnelle {

WholeChange::WholeChange(const QString &givenPath)
    : m_path(QDir::isAbsolutePath(givenPath) ? givenPath : QDir::current().absoluteFilePath(givenPath)),
      m_place(placeOf(m_path, true))
{
    if (!m_place.folder) {
        m_problem = unreachableReason(m_place.error, m_place.folderReplaced);
        return;
    }
    m_attributes = FileAttributes::read(m_path, &m_problem);
    if (!m_attributes)
        return;
    if (m_attributes->fileType != FileKind::regular) {
        m_problem = QStringLiteral("it is not a regular file");
        return;
    }
    m_snapshot = AttributeSnapshot::take(m_path, &m_problem);
    if (!m_snapshot)
        return;
    // Reached only when both optionals are filled, which is why putBack() can dereference them
    // unchecked once isKept() holds.
    m_kept.keep(m_place, m_attributes->device, m_attributes->inode, &m_problem);
}

bool WholeChange::kept() const
{
    if (!m_kept.isKept())
        ov_log("%s cannot be kept as it is (%s); its change is not begun", qUtf8Printable(m_path),
               qUtf8Printable(m_problem));
    return m_kept.isKept();
}

WholeChange::~WholeChange() = default;

bool WholeChange::undo()
{
    // With no successful write the name still carries the original, so there is nothing to copy
    // back.
    if (!m_written)
        return true;
    if (!m_kept.isKept() || !putBack()) {
        systemLog(QStringLiteral("%1 was left partly changed: it could not be put back as it was: %2")
                      .arg(m_path, m_problem));
        return false;
    }
    // A second undo() now returns at once; after a failure the flag stays set, so undo() can be
    // tried again.
    m_written = false;
    return true;
}

bool WholeChange::putBack()
{
    KeptFile::CopyBeside copy(m_kept, m_place);
    if (copy.path().isEmpty()) {
        m_problem = copy.problem();
        return false;
    }
    // Attributes go onto the copy while it is still beside the item, so a failure here leaves the
    // name untouched.
    const QStringList lost = EmbeddedRewrite::giveBack(*m_snapshot, *m_attributes, copy.path(), m_path);
    if (!lost.isEmpty()) {
        m_problem = QStringLiteral("its copy could not be given back: %1").arg(lost.join(QStringLiteral("; ")));
        return false;
    }
    if (!copy.takePlace()) {
        m_problem = copy.problem();
        return false;
    }
    HeldItem::release(m_path);
    // The rename keeps what the copy was given; whatever differs from the snapshot is put back.
    const std::optional<AttributeSnapshot> after = AttributeSnapshot::take(m_path);
    // A snapshot that cannot be taken counts as a difference, so the restore runs then too.
    if (!after || *after != *m_snapshot) {
        const QStringList left = m_snapshot->restore(m_path);
        if (!left.isEmpty()) {
            m_problem = QStringLiteral("its attributes could not be put back: %1").arg(left.join(QStringLiteral("; ")));
            return false;
        }
    }
    return true;
}

} // namespace varnelle
