#pragma once

// Raw values of the preview table's column identifiers and of the keys under which a preview row
// carries new values. The key catalogue files them under the preview source; the processing core's
// column and key enumerations use the same texts.
namespace varnelle::previewkeys {

// Column identifiers.
inline constexpr char currentName[] = "name";
inline constexpr char compositeContentCreationDate[] = "compositeContentCreationDate";
inline constexpr char dateTimeOriginal[] = "dateTimeOriginal";
inline constexpr char dateTimeDigitized[] = "dateTimeDigitized";
inline constexpr char contentCreationDate[] = "contentCreationDate";
inline constexpr char mediaCreateDate[] = "mediaCreateDate";
inline constexpr char quickTimeCreateDate[] = "quickTimeCreateDate";
inline constexpr char quickTimeCreationDate[] = "quickTimeCreationDate";
inline constexpr char spotlightContentCreation[] = "spotlightContentCreation";
inline constexpr char spotlightContentModification[] = "spotlightContentModification";
inline constexpr char spotlightAdded[] = "spotlightAdded";
inline constexpr char spotlightDownload[] = "spotlightDownloads";
inline constexpr char creationDate[] = "creation";
inline constexpr char modificationDate[] = "modification";
inline constexpr char lock[] = "lock";
inline constexpr char creatorType[] = "creator";
inline constexpr char showExtension[] = "ext";
inline constexpr char label[] = "label";

// New-value keys.
inline constexpr char newExifDate[] = "new_exif";
inline constexpr char newCreationDate[] = "new_creation";
inline constexpr char newModificationDate[] = "new_modification";
inline constexpr char newDateTimeOriginal[] = "new_dateTimeOriginal";
inline constexpr char newDateTimeDigitized[] = "new_dateTimeDigitized";
inline constexpr char newContentCreationDate[] = "new_contentCreationDate";
inline constexpr char newMediaCreateDate[] = "new_mediaCreateDate";
inline constexpr char newQuickTimeCreateDate[] = "new_quickTimeCreateDate";

} // namespace varnelle::previewkeys
