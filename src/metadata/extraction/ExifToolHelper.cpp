#include "metadata/extraction/ExifToolHelper.h"

#include "metadata/extraction/ModernExifExtracation.h"
#include "metadata/store/MetadataStorage.h"

namespace varnelle {

namespace {

const char *const supportedExtensions[] = {
    "3FR", "3G2", "3GP", "3GP2", "3GPP", "A", "AA", "AAE", "AAX", "ACFM", "ACR", "AFM", "AI", "AIF", "AIFC", "AIFF",
    "AIT", "AMFM", "APE", "APNG", "ARQ", "ARW", "ASF", "AVI", "AVIF", "AZW", "AZW3", "BMP", "BPG", "BTF", "CHM", "CIFF", "COS",
    "CR2", "CR3", "CRM", "CRW", "CS1", "DC3", "DCM", "DCP", "DCR", "DFONT", "DIB", "DIC", "DICM", "DIVX", "DJV",
    "DJVU", "DLL", "DNG", "DOC", "DOCM", "DOCX", "DOT", "DOTM", "DOTX", "DPX", "DR4", "DS2", "DSS", "DV", "DVB",
    "DVR-MS", "DYLIB", "EIP", "EPS", "EPS2", "EPS3", "EPSF", "EPUB", "ERF", "EXE", "EXIF", "EXR", "EXV", "F4A", "F4B",
    "F4P", "F4V", "FFF", "FIT", "FITS", "FLA", "FLAC", "FLIF", "FLIR", "FLV", "FPF", "FPX", "GIF", "GPR", "HDP", "HDR",
    "HEIC", "HEIF", "HTM", "HTML", "ICAL", "ICC", "ICM", "ICS", "IDML", "IIQ", "IND", "INDD", "INDT", "INSP", "INSV",
    "INX", "ISO", "ITC", "J2C", "J2K", "JNG", "JP2", "JPC", "JPE", "JPEG", "JPF", "JPG", "JPM", "JPX", "JSON", "JXR",
    "K25", "KDC", "KEY", "KTH", "LA", "LFP", "LFR", "LNK", "LRV", "M2T", "M2TS", "M2V", "M4A", "M4B", "M4P", "M4V",
    "MAX", "MEF", "MIE", "MIF", "MIFF", "MKA", "MKS", "MKV", "MNG", "MOBI", "MODD", "MOI", "MOS", "MOV", "MP3", "MP4",
    "MPC", "MPEG", "MPG", "MPO", "MQV", "MRW", "MTS", "MXF", "NEF", "NEWER", "NMBTEMPLATE", "NRW", "NUMBERS", "O",
    "ODB", "ODC", "ODF", "ODG", "ODI", "ODP", "ODS", "ODT", "OFR", "OGG", "OGV", "OPUS", "ORF", "OTF", "PAC", "PAGES",
    "PBM", "PCD", "PCT", "PCX", "PDB", "PDF", "PEF", "PFA", "PFB", "PFM", "PGF", "PGM", "PICT", "PLIST", "PMP", "PNG",
    "POT", "POTM", "POTX", "PPM", "PPS", "PPSM", "PPSX", "PPT", "PPTM", "PPTX", "PRC", "PS", "PS2", "PS3", "PSB", "PSD",
    "PSDT", "PSP", "PSPFRAME", "PSPIMAGE", "PSPSHAPE", "PSPTUBE", "QIF", "QT", "QTI", "QTIF", "R3D", "RA", "RAF",
    "RAM", "RAR", "RAW", "RIF", "RIFF", "RM", "RMVB", "RPM", "RSRC", "RTF", "RV", "RW2", "RWL", "RWZ", "SEQ", "SKETCH",
    "SO", "SR2", "SRF", "SRW", "SVG", "SWF", "THM", "THMX", "TIF", "TIFF", "TORRENT", "TS", "TTC", "TTF", "TUB",
    "VCARD", "VCF", "VOB", "VRD", "VSD", "WAV", "WDP", "WEBM", "WEBP", "WMA", "WMV", "WTV", "WV", "X3F", "XCF",
    "XHTML", "XLA", "XLAM", "XLS", "XLSB", "XLSM", "XLSX", "XLT", "XLTM", "XLTX", "XMP",
};

// The text after the last "." of the last path component; empty when there is none.
QString extensionOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot < slash)
        return {};
    return path.mid(dot + 1);
}

} // namespace

ExifToolHelper &ExifToolHelper::sharedInstance()
{
    static ExifToolHelper *const instance = new ExifToolHelper;
    return *instance;
}

ExifToolHelper::ExifToolHelper(ModernExifExtracation *extraction, MetadataStorage *storage)
    : m_extraction(extraction), m_storage(storage ? storage : &MetadataStorage::shared())
{
    for (const char *extension : supportedExtensions)
        m_supportedFileFormats.append(QString::fromLatin1(extension));
    m_supportedLookup = QSet<QString>(m_supportedFileFormats.cbegin(), m_supportedFileFormats.cend());
}

bool ExifToolHelper::fileFormatSupported(const QString &fileExtension) const
{
    return m_supportedLookup.contains(fileExtension.toUpper());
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
        if (!fileFormatSupported(extensionOf(path)))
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
