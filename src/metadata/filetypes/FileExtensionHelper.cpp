#include "metadata/filetypes/FileExtensionHelper.h"

#include "platform/files/FileAttributes.h"

namespace varnelle {

namespace {

QStringList words(const char *text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QSet<QString> toSet(const QStringList &list)
{
    return QSet<QString>(list.cbegin(), list.cend());
}

} // namespace

FileExtensionHelper &FileExtensionHelper::shared()
{
    static FileExtensionHelper *const instance = new FileExtensionHelper;
    return *instance;
}

FileExtensionHelper::FileExtensionHelper()
    : imageContentCreationReadOnlyCompatibleFormatExtensions(
          words("3fr bpg btf dcr k25 kdc miff mif psp riff rawzor srf xcf")),
      movieContentCreationReadOnlyCompatibleFormatExtensions(
          words("avi divx asf wmf wma flv mkv dv m2ts mts m2t ts")),
      movieContentCreationWritingCompatibleFormatExtensions(
          words("mov qt mqv avif crm dvb f4a f4b f4p f4v lrv m4a m4b m4p m4v mp4 3gp")),
      strippingCompatibleFormatsExtensions(
          words("jpg jfif jpeg jpe heic heif hif hiff png tif tiff mov mp4 m4a m4v 3gp")),
      movieTagsWritingCompatibleFormatExtensions(
          words("mov qt mqv avif crm dvb f4a f4b f4p f4v lrv m4a m4b m4p m4v mp4")),
      tier1ExifTagsWritingCompatibleFormatExtensions(
          words("jpg jfif jpeg jpe heic heif hif hiff png arq arw sr2 cr2 cr3 crm cs1 dcp dng erf exif fff flif gpr "
                "hdp wdp jxr iiq insp mef mos mpo mrw nef nrw orf pef psd psb psdt raf raw rw2 rwl srw thm tif tiff "
                "x3f xmp")),
      contentCreationDateWritingCompatibleFormatExtensions(tier1ExifTagsWritingCompatibleFormatExtensions
                                                           + movieContentCreationWritingCompatibleFormatExtensions),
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
    if (dot < 0 || dot < slash)
        return {};
    return path.mid(dot + 1).toLower();
}

bool FileExtensionHelper::matches(const QString &path, std::initializer_list<const QSet<QString> *> lists) const
{
    const QString extension = lowerCaseExtension(path);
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
