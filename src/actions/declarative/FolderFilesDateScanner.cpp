/*
 * Walks a folder depth first and keeps four running extremes, the earliest and latest creation and
 * modification dates, each with the relative path it came from. scan lists the root, and
 * walkForDates then works through one listed level at a time, listing a subfolder just before it
 * descends. Accepted dates go through the offer methods of a single result passed down by
 * reference. Because ties keep the file met first, it is the sorted listing that makes the chosen
 * path independent of the order in which the file system returns names.
 */
#include "actions/declarative/FolderFilesDateScanner.h"

#include "core/model/FileScanner.h"
#include "platform/files/DirectoryWalker.h"
#include "platform/files/FileAttributes.h"

#include <algorithm>
#include <vector>

namespace varnelle {

std::optional<FolderFilesDatePick> FolderFilesDateScan::pick(FolderFilesDateSource source) const
{
    switch (source) {
    case FolderFilesDateSource::earliestCreation: return earliestCreation;
    case FolderFilesDateSource::latestCreation: return latestCreation;
    case FolderFilesDateSource::earliestModification: return earliestModification;
    case FolderFilesDateSource::latestModification: return latestModification;
    }
    // Reached only by a value outside the enumerators, such as a stored integer 7 cast to the
    // enum.
    return std::nullopt;
}

namespace {

// The two tests are independent, so the first date offered fills both picks. With 5 May, 3 May and
// 5 May again, earliest ends at the second file and latest stays at the first.
void offerToPicks(std::optional<FolderFilesDatePick> &earliest, std::optional<FolderFilesDatePick> &latest, Date date,
           const QString &relativePath)
{
    if (!earliest || date < earliest->date)
        earliest = FolderFilesDatePick{date, relativePath};
    if (!latest || date > latest->date)
        latest = FolderFilesDatePick{date, relativePath};
}

struct FolderDatesEntry {
    QString name;
    FileKind kind = FileKind::unknown;
    std::u32string sortKey;
};

// The folder's entries in walkForDates order; nullopt when it cannot be listed.
std::optional<std::vector<FolderDatesEntry>> listFolderForDates(const QString &folder)
{
    std::vector<FolderDatesEntry> entries;
    // Set by the walk's error callback. Entries gathered before an error are then dropped, so a
    // partly listed folder counts as unreadable.
    bool unreadable = false;
    walkDirectory(
        folder,
        [&entries](const DirectoryEntry &entry) {
            entries.push_back({entry.name, entry.kind, {}});
            // Keeps the listing to one level; walkForDates does the descending, after sorting and
            // filtering.
            return WalkStep::skipContents;
        },
        [&unreadable](const QString &, int) { unreadable = true; });
    if (unreadable)
        return std::nullopt;
    for (FolderDatesEntry &entry : entries) {
        // Form C gives a composed é and an e with a combining accent the same key. UCS-4 is needed
        // for code point order: as UTF-16 units, U+1F600 (first unit D83D) would sort before
        // U+FF01.
        const QList<uint> codePoints = entry.name.normalized(QString::NormalizationForm_C).toUcs4();
        entry.sortKey.assign(codePoints.begin(), codePoints.end());
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const FolderDatesEntry &a, const FolderDatesEntry &b) { return a.sortKey < b.sortKey; });
    return entries;
}

void walkForDates(const QString &folder, const QString &relativePrefix, bool includeSubfolders,
          const std::function<bool(Date)> &isUsable, const std::vector<FolderDatesEntry> &entries, FolderFilesDateScan &scan)
{
    for (const FolderDatesEntry &entry : entries) {
        // A root of "/" already ends in a slash, so "a" becomes "/a" and not "//a".
        const QString fullPath = folder.endsWith(QLatin1Char('/')) ? folder + entry.name : folder + QLatin1Char('/') + entry.name;
        const QString relativePath = relativePrefix.isEmpty() ? entry.name : relativePrefix + QLatin1Char('/') + entry.name;
        if (entry.kind == FileKind::symbolicLink || entry.name.startsWith(QLatin1Char('.')))
            continue;
        // The type is tested again on the attributes rather than taken from the listing. An entry
        // whose attributes cannot be read is skipped without a note in the result.
        const std::optional<FileAttributeSet> attributes = FileAttributes::read(fullPath);
        // Mac alias files and items hidden by the Finder's flag are passed over like links and dot names.
        if (!attributes || attributes->fileType == FileKind::symbolicLink || attributes->alias
            || isHiddenItem(entry.name, *attributes))
            continue;
        const bool isDirectory = attributes->fileType == FileKind::directory;
        // A folder with a package extension falls through to the date tests below and is not
        // walked.
        if (isDirectory && !FileScanner::hasPackageExtension(entry.name)) {
            if (!includeSubfolders)
                continue;
            if (const auto inner = listFolderForDates(fullPath))
                walkForDates(fullPath, relativePath, includeSubfolders, isUsable, *inner, scan);
            else
                scan.unreadableSubfolders << relativePath;
            continue;
        }
        // Each date is judged by itself, so a file may offer one and not the other. The creation
        // date may be missing altogether.
        if (const std::optional<Date> created = attributes->creationDateValue(); created && isUsable(*created))
            scan.offerCreation(*created, relativePath);
        if (const Date modified = attributes->modificationDateValue(); isUsable(modified))
            scan.offerModification(modified, relativePath);
    }
}

} // namespace

void FolderFilesDateScan::offerCreation(Date date, const QString &relativePath)
{
    offerToPicks(earliestCreation, latestCreation, date, relativePath);
}

void FolderFilesDateScan::offerModification(Date date, const QString &relativePath)
{
    offerToPicks(earliestModification, latestModification, date, relativePath);
}

namespace FolderFilesDateScanner {

FolderFilesDateScan scan(const QString &folderPath, bool includeSubfolders, const std::function<bool(Date)> &isUsable)
{
    FolderFilesDateScan result;
    const auto entries = listFolderForDates(folderPath);
    // An empty folder also yields no picks; this flag is what tells the two cases apart.
    if (!entries) {
        result.rootUnreadable = true;
        return result;
    }
    walkForDates(folderPath, QString(), includeSubfolders, isUsable, *entries, result);
    return result;
}

} // namespace FolderFilesDateScanner

} // namespace varnelle
