/*
 * Answers whether a metadata operation applies to a path by looking up its lower-case extension in
 * sets built once from the format table. The constructor filters the table by use bits into
 * ordered public lists and copies each into a private set for fast lookup. Each predicate only
 * names the sets it accepts; matches does the extension, set and folder checks for all of them.
 * Nothing changes after construction.
 */
#include "metadata/filetypes/FileExtensionHelper.h"

#include "metadata/filetypes/FileFormat.h"
#include "platform/files/FileAttributes.h"

namespace varnelle {

namespace {

// The extensions of the rows with any of the uses, each once, in table order.
QStringList withUse(unsigned uses)
{
    // One shared bit is enough, so a combined mask selects the union of its uses.
    return fileFormatExtensions([uses](const FileFormat &format) { return (format.uses & uses) != 0; });
}

// Runs in the constructor's initialisers on lists that are already built, because the class
// declares the lists before the sets. Members are initialised in declaration order, so the lists
// have to stay first.
QSet<QString> toSet(const QStringList &list)
{
    return QSet<QString>(list.cbegin(), list.cend());
}

} // namespace

FileExtensionHelper &FileExtensionHelper::shared()
{
    // Made on first use and never destroyed, so it can still be used while other statics are torn
    // down.
    static FileExtensionHelper *const instance = new FileExtensionHelper;
    return *instance;
}

// Every list is a column of the format table (metadata/filetypes/FileFormat.cpp).
FileExtensionHelper::FileExtensionHelper()
    : imageContentCreationReadOnlyCompatibleFormatExtensions(withUse(photoDatesReadOnly)),
      movieContentCreationReadOnlyCompatibleFormatExtensions(withUse(movieDatesReadOnly)),
      movieContentCreationWritingCompatibleFormatExtensions(withUse(quickTimeWritten)),
      strippingCompatibleFormatsExtensions(withUse(stripped)),
      movieTagsWritingCompatibleFormatExtensions(withUse(movieTagsWritten)),
      tier1ExifTagsWritingCompatibleFormatExtensions(withUse(exifWritten)),
      // A format written both ways (Canon's CRM movies) is listed once.
      contentCreationDateWritingCompatibleFormatExtensions(withUse(exifWritten | quickTimeWritten)),
      m_imageReadOnly(toSet(imageContentCreationReadOnlyCompatibleFormatExtensions)),
      m_movieReadOnly(toSet(movieContentCreationReadOnlyCompatibleFormatExtensions)),
      m_movieWriting(toSet(movieContentCreationWritingCompatibleFormatExtensions)),
      m_stripping(toSet(strippingCompatibleFormatsExtensions)),
      m_movieTags(toSet(movieTagsWritingCompatibleFormatExtensions)),
      m_tier1(toSet(tier1ExifTagsWritingCompatibleFormatExtensions)),
      m_contentCreationWriting(toSet(contentCreationDateWritingCompatibleFormatExtensions))
{
}

QString FileExtensionHelper::lowerCaseExtension(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot before the last slash belongs to a folder: "/a.b/c" has its dot at 2 and slash at 4,
    // so there is no extension. "x.tar.GZ" gives "gz", and ".jpg" gives "jpg".
    if (dot < 0 || dot < slash)
        return {};
    return path.mid(dot + 1).toLower();
}

bool FileExtensionHelper::matches(const QString &path, std::initializer_list<const QSet<QString> *> lists) const
{
    const QString extension = lowerCaseExtension(path);
    // Covers names without a dot and names ending in one.
    if (extension.isEmpty())
        return false;
    bool found = false;
    for (const QSet<QString> *list : lists) {
        if (list->contains(extension)) {
            found = true;
            break;
        }
    }
    // Asked only on a match, so most names cost no file-system call.
    return found && !FileAttributes::isDirectory(path);
}

bool FileExtensionHelper::isMovieContentCreationReadingCompatibleFormatExtensions(const QString &path) const
{
    // A format whose dates can be written can also be read, so reading adds the read-only set to
    // the writable one.
    return matches(path, {&m_movieWriting, &m_movieReadOnly});
}

bool FileExtensionHelper::isMovieContentCreationWritingCompatibleFormatExtensions(const QString &path) const
{
    return matches(path, {&m_movieWriting});
}

bool FileExtensionHelper::isExifTagWritingCompatibleFormat(const QString &path) const
{
    return matches(path, {&m_tier1, &m_movieTags});
}

bool FileExtensionHelper::isExifTimestampReadingCompatibleFormat(const QString &path) const
{
    // The first set already joins the EXIF and QuickTime writable formats; the two read-only sets
    // complete it.
    return matches(path, {&m_contentCreationWriting, &m_imageReadOnly, &m_movieReadOnly});
}

bool FileExtensionHelper::isExifTimestampWritingCompatibleFormat(const QString &path) const
{
    return matches(path, {&m_contentCreationWriting});
}

bool FileExtensionHelper::isMetadataStrippingCompatibleFormat(const QString &path) const
{
    return matches(path, {&m_stripping});
}

} // namespace varnelle
