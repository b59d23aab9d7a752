#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace varnelle {

class PersistentProcess;

// One running extraction script and its two pipes: sends one request, collects one reply.
class ExifToolProcess {
public:
    // The extraction script among the program's resources ("scripts/extract.pl"); empty when missing.
    static QString defaultLaunchPath();

    // Starts the script at once (check isRunning()). Its working directory is the script's folder.
    explicit ExifToolProcess(QString launchPath = defaultLaunchPath(), int timeLimitMs = 30000);
    // Ends the script.
    ~ExifToolProcess();
    ExifToolProcess(const ExifToolProcess &) = delete;
    ExifToolProcess &operator=(const ExifToolProcess &) = delete;

    enum class Status {
        complete,    // the whole reply, closing line included
        outputEnded, // the script closed its output (died) before the closing line; text is what came
        timedOut,    // no complete reply within the time limit
        notRunning,  // the script is not running (never started, or died before the request)
        unsendable,  // the path names no file (empty, a NUL); nothing was sent
    };
    struct Exchange {
        Status status = Status::notRunning;
        QString text;
    };

    // One request and its reply.
    Exchange exchange(const QString &path);
    // The reply text, closing line included (or what arrived before the output ended); no value when
    // nothing usable came back or the path could not be sent.
    std::optional<QString> obtainStrippedString(const QString &path);

    bool isRunning();
    qint64 processId() const;
    const QString &launchPath() const { return m_launchPath; }
    void terminate();

private:
    QString m_launchPath;
    int m_timeLimitMs;
    std::unique_ptr<PersistentProcess> m_task;
};

} // namespace varnelle
