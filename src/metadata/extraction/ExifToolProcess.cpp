/*
 * Talks to one long-lived script process: the constructor starts it, and each exchange() writes a
 * request line and reads until the reply is complete, the output ends or the time limit runs out.
 * A failed write or an unfinished reply ends the process, and nothing here starts it again, so
 * later requests report notRunning. A null m_task means the script was missing or did not start,
 * and the small accessors test for it.
 */
#include "metadata/extraction/ExifToolProcess.h"

#include "metadata/extraction/ExtractionReply.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/process/PersistentProcess.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace varnelle {

QString ExifToolProcess::defaultLaunchPath()
{
    return resourcePath(QStringLiteral("scripts/extract.pl"));
}

ExifToolProcess::ExifToolProcess(QString launchPath, int timeLimitMs)
    : m_launchPath(std::move(launchPath)), m_timeLimitMs(timeLimitMs)
{
    if (m_launchPath.isEmpty()) {
        systemLog(QStringLiteral("The metadata extraction script is missing; embedded metadata cannot be read."));
        return;
    }
    const QFileInfo script(m_launchPath);
    QString program = m_launchPath;
    QStringList arguments;
    // An installed copy may have lost its executable bit: hand it to the interpreter then.
    if (!script.isExecutable()) {
        program = QStandardPaths::findExecutable(QStringLiteral("perl"));
        arguments << m_launchPath;
    }
    m_task = std::make_unique<PersistentProcess>(program, arguments, script.absolutePath());
    if (!m_task->start()) {
        systemLog(QStringLiteral("Cannot start the metadata extraction script: %1").arg(m_task->errorString()));
        m_task.reset();
    }
}

// Defined here, where PersistentProcess is a complete type: the header only forward-declares it,
// and unique_ptr needs the full type to delete it.
ExifToolProcess::~ExifToolProcess()
{
    terminate();
}

bool ExifToolProcess::isRunning()
{
    return m_task && m_task->isRunning();
}

qint64 ExifToolProcess::processId() const
{
    return m_task ? m_task->processId() : 0;
}

void ExifToolProcess::terminate()
{
    if (m_task)
        m_task->terminate();
}

ExifToolProcess::Exchange ExifToolProcess::exchange(const QString &path)
{
    Exchange result;
    // Checked before the process state, so a path that cannot be sent is reported as unsendable
    // even when the script is dead.
    const std::optional<QByteArray> request = extraction::requestLine(path);
    if (!request) {
        result.status = Status::unsendable;
        return result;
    }
    if (!isRunning()) {
        result.status = Status::notRunning;
        return result;
    }
    if (!m_task->write(*request, m_timeLimitMs)) {
        // Gone between two requests, or not reading at all.
        result.status = m_task->isRunning() ? Status::timedOut : Status::notRunning;
        // The status is taken before this call: asked after terminate(), isRunning() could no
        // longer tell a stalled script from a dead one.
        m_task->terminate(100);
        return result;
    }
    QByteArray buffer;
    const auto read = m_task->readUntil(
        buffer, [](const QByteArray &bytes, qsizetype) { return extraction::isCompleteReply(bytes); }, m_timeLimitMs);
    switch (read) {
    case PersistentProcess::ReadResult::complete:
        result.status = Status::complete;
        break;
    case PersistentProcess::ReadResult::endOfOutput:
        // An end with no bytes means the script was gone before answering; with some bytes, it
        // stopped midway and the partial text is kept.
        result.status = buffer.isEmpty() ? Status::notRunning : Status::outputEnded;
        break;
    case PersistentProcess::ReadResult::timedOut:
        result.status = Status::timedOut;
        break;
    case PersistentProcess::ReadResult::failed:
        result.status = Status::notRunning;
        break;
    }
    // A late reply would be read as the answer to the next request: a process that did not finish
    // its reply is never asked again.
    if (result.status != Status::complete)
        m_task->terminate(100);
    result.text = extraction::decodeReply(buffer);
    return result;
}

std::optional<QString> ExifToolProcess::obtainStrippedString(const QString &path)
{
    Exchange reply = exchange(path);
    // Partial text is passed on only when the output ended; after a timeout, whatever had arrived
    // is dropped.
    if (reply.status == Status::complete || reply.status == Status::outputEnded)
        return std::move(reply.text);
    return std::nullopt;
}

} // namespace varnelle
