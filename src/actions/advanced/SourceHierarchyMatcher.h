#pragma once

#include "actions/advanced/AdvancedDateTimeTypes.h"
#include "platform/Date.h"

#include <QString>

#include <optional>

namespace varnelle {

// Where the item of the same name is looked for in another folder tree.
struct SourceHierarchySearch {
    QString root;                                   // the other tree's top folder
    DateTakenFromExtensionMode extensionMode = DateTakenFromExtensionMode::sameExtension;
    QString extensions;                             // comma-separated, for differentExtension

    // The item of the other tree that matches `destinationPath`, or none. The deepest matching subtree
    // wins: the longest tail of the item's folders that exists under the root is taken first, and an item
    // whose folders match nothing is looked for directly in the root. A folder's answer ends with "/". With
    // differentExtension the extension listed last is tried first. Each step is traced on standard output.
    std::optional<QString> findMatchingFile(const QString &destinationPath) const;
};

// The lifted date of the item at `path`; none when it has none.
std::optional<Date> date(TimestampLiftingMode mode, const QString &path);

} // namespace varnelle
