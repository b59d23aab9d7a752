#pragma once

#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace varnelle {

class ExifToolProcess;
class MetadataStorage;
class SerialQueue;

// The shared owner of the extraction process. Requests from all threads pass one at a time through
// its serial queue; each caller waits until its file's reply is parsed and the values are queued in
// the store under the exifTool source.
//
// A reply that does not come within the time limit ends that process and the caller goes on with no
// values; a process that died is replaced and the request sent again. Restarts per request are
// bounded, so a script that cannot run costs each request little.
class ModernExifExtracation {
public:
    struct Settings {
        QString scriptPath;            // empty: the program's own extraction script
        int timeLimitMs = 30000;       // per reply
        int restartBound = 2;          // fresh processes one request may start
    };

    static ModernExifExtracation &shared();
    // The program is ending: the shared instance, when one was made, drops waiting requests, lets the
    // one at work finish and ends its process. Later requests give no values.
    static void shutDownShared();

    explicit ModernExifExtracation(Settings settings, MetadataStorage *storage = nullptr);
    ModernExifExtracation();
    // Ends the process.
    ~ModernExifExtracation();
    ModernExifExtracation(const ModernExifExtracation &) = delete;
    ModernExifExtracation &operator=(const ModernExifExtracation &) = delete;

    // Extracts the file now, whether or not it was extracted before, and files the values. Only a regular
    // file (a symbolic link to one included) is sent to the script; anything else gives no values.
    void storeTagsFor(const QString &path);
    void shutDown();

    // For status and tests: requests written to a process, processes started, the current child.
    std::int64_t requestCount() const { return m_requestCount.load(); }
    std::int64_t startCount() const { return m_startCount.load(); }
    qint64 processId();

private:
    void internalStoreTags(const QString &path);
    void replaceProcess();

    Settings m_settings;
    MetadataStorage *m_storage;
    std::unique_ptr<ExifToolProcess> exifToolProcess;
    std::atomic<std::int64_t> m_requestCount{0};
    std::atomic<std::int64_t> m_startCount{0};
    // Last, so that it is drained before the process goes.
    std::unique_ptr<SerialQueue> serializedAccessDispatchQueue;
};

} // namespace varnelle
