#pragma once

#include "platform/files/AttributeSnapshot.h"
#include "platform/files/FileAttributes.h"
#include "platform/files/ItemPlace.h"
#include "platform/files/KeptFile.h"

#include <QString>

#include <optional>

namespace varnelle {

// One item's change that takes several writes (embedded dates written one script run each, file dates
// with embedded ones, two strips), kept whole: when a later write fails, the item is put back as it was
// before the first, so that it is never left half-changed and the failure reported stays true.
//
// Each rewrite puts a new file under the name and leaves the old one untouched, so the item as it was is
// kept by holding it open, with everything a copy of it would lose (the attribute snapshot, the creation
// date). Nothing is written for that: a program ended meanwhile leaves nothing behind. Undoing makes a
// copy of the kept item beside it, gives it back its attributes and puts it under the name.
class WholeChange {
public:
    // Keeps the regular file at `path` as it is now; see kept().
    explicit WholeChange(const QString &path);
    ~WholeChange();
    WholeChange(const WholeChange &) = delete;
    WholeChange &operator=(const WholeChange &) = delete;

    // Whether the item could be kept; when not, problem() says why (logged) and the change should not begin.
    bool kept() const;

    // A write of the change succeeded: from now on the item differs from the one kept.
    void written() { m_written = true; }

    // Puts the item back as it was kept when any write of the change succeeded; true when the item is as
    // it was. What went wrong is logged and said in problem().
    bool undo();

    const QString &problem() const { return m_problem; }

private:
    bool putBack();

    QString m_path;
    ItemPlace m_place;
    KeptFile m_kept; // the item as it was
    std::optional<FileAttributeSet> m_attributes;
    std::optional<AttributeSnapshot> m_snapshot;
    bool m_written = false;
    QString m_problem;
};

} // namespace varnelle
