#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace varnelle {

// Decides by a file's name extension whether an embedded-metadata operation applies to it. Every
// predicate answers false for an existing folder (a folder named "Photos.jpg" is not a photo); a
// path that does not exist counts as a file.
class FileExtensionHelper {
public:
    static FileExtensionHelper &shared();
    FileExtensionHelper();

    bool isMovieContentCreationReadingCompatibleFormatExtensions(const QString &path) const;
    bool isMovieContentCreationWritingCompatibleFormatExtensions(const QString &path) const;
    bool isExifTagWritingCompatibleFormat(const QString &path) const;
    bool isExifTimestampReadingCompatibleFormat(const QString &path) const;
    bool isExifTimestampWritingCompatibleFormat(const QString &path) const;
    bool isMetadataStrippingCompatibleFormat(const QString &path) const;

    // The lists, lower case.
    const QStringList imageContentCreationReadOnlyCompatibleFormatExtensions;
    const QStringList movieContentCreationReadOnlyCompatibleFormatExtensions;
    const QStringList movieContentCreationWritingCompatibleFormatExtensions;
    const QStringList strippingCompatibleFormatsExtensions;
    const QStringList movieTagsWritingCompatibleFormatExtensions;
    const QStringList tier1ExifTagsWritingCompatibleFormatExtensions;
    const QStringList contentCreationDateWritingCompatibleFormatExtensions;

    // The lower-case text after the last "." of the last path component; empty when there is none.
    static QString lowerCaseExtension(const QString &path);

private:
    bool matches(const QString &path, std::initializer_list<const QSet<QString> *> lists) const;

    QSet<QString> m_imageReadOnly, m_movieReadOnly, m_movieWriting, m_stripping, m_movieTags, m_tier1,
        m_contentCreationWriting;
};

} // namespace varnelle
