#pragma once

#include "platform/volumes/MountTable.h"

#include <QString>

#include <functional>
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
    // Nothing is cached between questions; these only write the current table to the log.
    void initializeCache();
    void resetCache();

private:
    MountTableProvider m_provider;
};

} // namespace varnelle
