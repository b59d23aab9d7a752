#pragma once

#include "platform/volumes/MountTable.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace varnelle {

// Tells whether a path lies on a read-only volume, so that the list can leave such files out. The mount
// table is read for every question, so volumes mounted after start-up and nested mounts are answered
// as they are now.
class VolumeChecker {
public:
    using MountTableProvider = std::function<std::vector<MountEntry>()>;

    static VolumeChecker &sharedInstance();

    // The provider defaults to the kernel's table of this process.
    explicit VolumeChecker(MountTableProvider provider = {});

    // The deepest mount holding the path decides; the root volume never refuses a path.
    bool isPathOnReadOnlyVolume(const QString &path) const;

    // The same answers for many paths at once (the items of one drop): the mount table is read once
    // and each folder resolved once, for the life of the batch.
    class Batch {
    public:
        explicit Batch(const VolumeChecker &checker);
        bool isPathOnReadOnlyVolume(const QString &path);
        // The batch's resolved folders, for other questions asked of the same paths.
        ResolvedPathCache &resolvedPaths() { return m_resolved; }

        // The answer for every item of the folder last asked about, where the item's name cannot change it.
        struct FolderVerdict {
            QString folder;
            std::optional<bool> readOnly;
        };

    private:
        std::vector<MountEntry> m_table;
        ResolvedPathCache m_resolved;
        FolderVerdict m_lastFolder;
    };
    // Nothing is cached between questions; these only write the current table to the log.
    void initializeCache();
    void resetCache();

private:
    MountTableProvider m_provider;
};

} // namespace varnelle
