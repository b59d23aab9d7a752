#include "metadata/extraction/ExifToolHelper.h"

#include "metadata/extraction/ModernExifExtracation.h"
#include "metadata/filetypes/FileFormat.h"
#include "metadata/store/MetadataStorage.h"

namespace varnelle {

ExifToolHelper &ExifToolHelper::sharedInstance()
{
    static ExifToolHelper *const instance = new ExifToolHelper;
    return *instance;
}

ExifToolHelper::ExifToolHelper(ModernExifExtracation *extraction, MetadataStorage *storage)
    : m_extraction(extraction), m_storage(storage ? storage : &MetadataStorage::shared())
{
    for (const QString &extension :
         fileFormatExtensions([](const FileFormat &format) { return format.readBy(extractionReader); }))
        m_supportedFileFormats.append(extension.toUpper());
}

bool ExifToolHelper::fileFormatSupported(const QString &fileExtension) const
{
    const FileFormat *format = fileFormat(fileExtension);
    return format && format->readBy(extractionReader);
}

void ExifToolHelper::obtainMetaDataFor(const QString &path)
{
    const QString retrieved = QString::fromLatin1(MetadataStorage::retrievedKey);
    {
        std::unique_lock lock(m_mutex);
        if (m_inFlight.contains(path)) {
            // Another thread is extracting this file: its values are what this caller wants.
            ++m_callersWaiting;
            m_finished.wait(lock, [&] { return !m_inFlight.contains(path); });
            --m_callersWaiting;
            return;
        }
        if (m_storage->boolValueExistsAndIsTrue(path, retrieved, MetadataSource::exifTool))
            return;
        // Marked before the extraction, supported format or not, so it is asked once per clear.
        m_storage->store(path, MetadataSource::exifTool, retrieved, true);
        const FileFormat *format = fileFormatOfPath(path);
        if (!format || !format->readBy(extractionReader))
            return;
        m_inFlight.insert(path);
    }
    // The shared extraction is made on first need, so that a program that never reads embedded
    // metadata never starts the script.
    ModernExifExtracation &extraction = m_extraction ? *m_extraction : ModernExifExtracation::shared();
    extraction.storeTagsFor(path);
    {
        std::lock_guard lock(m_mutex);
        m_inFlight.remove(path);
    }
    m_finished.notify_all();
}

} // namespace varnelle
