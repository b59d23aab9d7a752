#pragma once

#include "platform/files/ItemPlace.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace varnelle {

// A regular file held open, read-only, as it is now, so that its content can be put back under its name
// after writers have put new files there (a rewrite leaves the old file untouched and gives its name to
// another). Nothing is written to keep it: a program ended meanwhile leaves nothing behind.
class KeptFile {
public:
    KeptFile() = default;
    ~KeptFile();
    KeptFile(const KeptFile &) = delete;
    KeptFile &operator=(const KeptFile &) = delete;

    // Opens `place`'s item, refusing anything but the regular file (device, inode) read before; false
    // with `problem` said.
    bool keep(const ItemPlace &place, std::uint64_t device, std::uint64_t inode, QString *problem);
    bool isKept() const { return m_fd >= 0; }

    // A copy of the kept content beside the item, on disk, under a temporary name of this process (one
    // copy at a time in a process: see CopyBeside). Nameless until whole where the file system allows.
    class CopyBeside {
    public:
        CopyBeside(const KeptFile &kept, const ItemPlace &place);
        ~CopyBeside(); // removes the copy unless it took the item's place
        CopyBeside(const CopyBeside &) = delete;
        CopyBeside &operator=(const CopyBeside &) = delete;

        // The copy's path, or empty with problem() said.
        const QString &path() const { return m_path; }
        const QString &problem() const { return m_problem; }
        // Puts the copy under the item's name, when a regular file still stands there (an item removed
        // meanwhile is not made again); false with problem() said.
        bool takePlace();

    private:
        bool make(int from);

        const ItemPlace &m_place;
        QByteArray m_name;
        QString m_path;
        QString m_problem;
        bool m_named = false;
    };

private:
    int m_fd = -1;
};

} // namespace varnelle
