#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace varnelle {

class MetadataStorage;
class ModernExifExtracation;

// Entry point for embedded metadata read through the extraction script: knows which extensions the
// script reads (the format table's extraction column) and makes sure each file is extracted at most once between two clears of the store.
class ExifToolHelper {
public:
    static ExifToolHelper &sharedInstance();

    // Defaults: the shared extraction and the shared store.
    explicit ExifToolHelper(ModernExifExtracation *extraction = nullptr, MetadataStorage *storage = nullptr);

    // True when the extension (without dot) in upper case is one the script reads.
    bool fileFormatSupported(const QString &fileExtension) const;
    // Files the tags of the file unless already done since the store was last cleared. A caller that
    // asks while another thread extracts the same file waits for that extraction.
    void obtainMetaDataFor(const QString &path);

    const QStringList &supportedFileFormats() const { return m_supportedFileFormats; }
    // Callers now waiting for another thread's extraction (a status figure).
    int callersWaiting() const { return m_callersWaiting.load(); }

private:
    ModernExifExtracation *m_extraction;
    MetadataStorage *m_storage;
    QStringList m_supportedFileFormats;

    std::mutex m_mutex;
    std::condition_variable m_finished;
    QSet<QString> m_inFlight;
    std::atomic<int> m_callersWaiting{0};
};

} // namespace varnelle
