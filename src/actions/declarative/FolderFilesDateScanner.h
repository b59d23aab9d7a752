#pragma once

#include "platform/Date.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace varnelle {

// Which date of a folder's files a folder date is taken from; stored as the integer.
enum class FolderFilesDateSource { earliestCreation = 0, latestCreation = 1, earliestModification = 2, latestModification = 3 };

// One chosen date and the file it came from, relative to the scanned folder ("sub/photo.jpg").
struct FolderFilesDatePick {
    Date date;
    QString relativePath;
    bool operator==(const FolderFilesDatePick &) const = default;
};

// The result of one scan.
struct FolderFilesDateScan {
    std::optional<FolderFilesDatePick> earliestCreation;
    std::optional<FolderFilesDatePick> latestCreation;
    std::optional<FolderFilesDatePick> earliestModification;
    std::optional<FolderFilesDatePick> latestModification;
    // Relative paths of the subfolders that could not be listed, in walk order.
    QStringList unreadableSubfolders;
    // The scanned folder itself could not be listed: no picks.
    bool rootUnreadable = false;

    std::optional<FolderFilesDatePick> pick(FolderFilesDateSource source) const;
    // Equal dates never replace a pick: the file met first in the walk stays.
    void offerCreation(Date date, const QString &relativePath);
    void offerModification(Date date, const QString &relativePath);

    bool operator==(const FolderFilesDateScan &) const = default;
};

// Finds the earliest and latest creation and modification dates among the files of a folder.
// Candidates are files and packages (counted as one file); folders are walked (when asked), never
// candidates themselves. Symbolic links and Mac alias files are neither candidates nor followed. Hidden
// items (isHiddenItem: a name beginning with "." or the Finder's invisible flag) are passed over, folders
// included. Within a folder, entries are taken in the order of their
// names in Unicode normalization form C, code point by code point, depth first. Stateless; any thread.
namespace FolderFilesDateScanner {

FolderFilesDateScan scan(const QString &folderPath, bool includeSubfolders, const std::function<bool(Date)> &isUsable);

} // namespace FolderFilesDateScanner

} // namespace varnelle
