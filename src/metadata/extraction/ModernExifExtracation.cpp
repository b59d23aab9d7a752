#include "metadata/extraction/ModernExifExtracation.h"

#include "metadata/extraction/ExifToolProcess.h"
#include "metadata/extraction/ExtractionReply.h"
#include "metadata/store/MetadataStorage.h"
#include "platform/Log.h"
#include "platform/files/PathChecks.h"
#include "platform/queues/Queues.h"

namespace varnelle {

namespace {
std::atomic<ModernExifExtracation *> g_sharedExtraction{nullptr};
}

ModernExifExtracation &ModernExifExtracation::shared()
{
    // Never destroyed: callers on other threads may still be waiting when the program ends. The
    // program's shut-down ends the child (shutDownShared); the kernel ends it should the program die.
    static ModernExifExtracation *const instance = [] {
        auto *made = new ModernExifExtracation;
        g_sharedExtraction.store(made);
        return made;
    }();
    return *instance;
}

void ModernExifExtracation::shutDownShared()
{
    // Not made for the sake of ending it: making it starts a child.
    if (ModernExifExtracation *made = g_sharedExtraction.load())
        made->shutDown();
}

void ModernExifExtracation::shutDown()
{
    serializedAccessDispatchQueue->shutDown();
    // The queue's thread has ended: nothing else touches the process now.
    exifToolProcess.reset();
}

ModernExifExtracation::ModernExifExtracation() : ModernExifExtracation(Settings{}) {}

ModernExifExtracation::ModernExifExtracation(Settings settings, MetadataStorage *storage)
    : m_settings(std::move(settings)),
      m_storage(storage ? storage : &MetadataStorage::shared()),
      serializedAccessDispatchQueue(std::make_unique<SerialQueue>(QStringLiteral("ModernExifExtraction")))
{
    if (m_settings.scriptPath.isEmpty())
        m_settings.scriptPath = ExifToolProcess::defaultLaunchPath();
    if (m_settings.scriptPath.isEmpty())
        systemLog(QStringLiteral("The metadata extraction script is missing; embedded metadata cannot be read."));
    // The first process starts at once, on the queue that will use it.
    serializedAccessDispatchQueue->sync([this] { replaceProcess(); });
}

ModernExifExtracation::~ModernExifExtracation()
{
    serializedAccessDispatchQueue->sync([this] { exifToolProcess.reset(); });
    serializedAccessDispatchQueue.reset();
}

qint64 ModernExifExtracation::processId()
{
    return serializedAccessDispatchQueue->syncValue<qint64>(
        [this]() -> qint64 { return exifToolProcess && exifToolProcess->isRunning() ? exifToolProcess->processId() : 0; });
}

void ModernExifExtracation::storeTagsFor(const QString &path)
{
    serializedAccessDispatchQueue->sync([this, &path] { internalStoreTags(path); });
}

void ModernExifExtracation::replaceProcess()
{
    exifToolProcess.reset(); // ends the old one
    if (m_settings.scriptPath.isEmpty())
        return;
    exifToolProcess = std::make_unique<ExifToolProcess>(m_settings.scriptPath, m_settings.timeLimitMs);
    ++m_startCount;
}

void ModernExifExtracation::internalStoreTags(const QString &path)
{
    if (m_settings.scriptPath.isEmpty())
        return; // no script: nothing can be extracted (reported once when the process was made)
    // The script would wait on a pipe or a device until the time limit, and every caller of the shared
    // queue with it; a folder or a missing item has nothing to read.
    if (!isRegularFile(path)) {
        ov_log("embedded metadata of %s not read: it is not a regular file", qUtf8Printable(path));
        return;
    }

    int restarts = 0;
    ExifToolProcess::Exchange reply;
    for (;;) {
        if (!exifToolProcess || !exifToolProcess->isRunning()) {
            if (restarts >= m_settings.restartBound) {
                systemLog(QStringLiteral("Embedded metadata of \"%1\" not read: the extraction script does not run.").arg(path));
                return;
            }
            replaceProcess();
            ++restarts;
            continue;
        }
        reply = exifToolProcess->exchange(path);
        if (reply.status != ExifToolProcess::Status::unsendable)
            ++m_requestCount;
        if (reply.status != ExifToolProcess::Status::notRunning)
            break;
        // Died before answering: a fresh process gets the request again (loop above).
    }

    switch (reply.status) {
    case ExifToolProcess::Status::unsendable:
        systemLog(QStringLiteral("Embedded metadata of \"%1\" not read: the path names no file.").arg(path));
        return;
    case ExifToolProcess::Status::timedOut:
        systemLog(QStringLiteral("Embedded metadata of \"%1\" not read: no reply within %2 s; the extraction script "
                                 "is restarted.")
                      .arg(path)
                      .arg(m_settings.timeLimitMs / 1000.0));
        // The process that kept this request is ended; the next request starts a fresh one.
        replaceProcess();
        return;
    case ExifToolProcess::Status::outputEnded:
        systemLog(QStringLiteral("The extraction script ended while reading \"%1\"; only part of its metadata was read.")
                      .arg(path));
        break;
    case ExifToolProcess::Status::complete:
    case ExifToolProcess::Status::notRunning:
        break;
    }

    for (const extraction::ExtractedValue &value : extraction::parseReply(reply.text))
        m_storage->store(path, MetadataSource::exifTool, value.key, value.value);
}

} // namespace varnelle
