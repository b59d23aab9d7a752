#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace varnelle {

// A small file that the maker's programs share and rewrite at the same time (the news stores' JSON
// files). Every write takes the file's lock, reads it again, merges this process's change into what it
// holds now and replaces it atomically (platform/files/LockedFile.h, the same discipline as the
// settings store), so no program loses another's entries. Readers see the old or the new file whole.
class SharedStoreFile {
public:
    enum class State { missing, present, unreadable };
    struct Contents {
        State state = State::missing;
        QByteArray bytes;
    };

    SharedStoreFile(const QString &path, const QString &logName);

    QString path() const { return m_path; }
    // The file now; unreadable when it exists but cannot be opened.
    Contents read() const;
    // Whether the file was replaced or changed since the last read() through this object.
    bool hasChanged() const;

    // Under the lock: hands the file's current contents to `merge`, writes the bytes it answers, and
    // reads them back. An unreadable file is never replaced (what it holds would be lost). Answers the
    // bytes read back, or none when the lock, the write or the read-back failed (logged as
    // "<logName>: failed to save <path>: <reason>").
    std::optional<QByteArray> update(const std::function<QByteArray(const Contents &current)> &merge);

private:
    struct Signature {
        bool exists = false;
        quint64 device = 0, inode = 0;
        qint64 size = 0, modified = 0, changed = 0;
        bool operator==(const Signature &) const = default;
    };
    Signature signature() const;

    QString m_path;
    QString m_logName;
    mutable std::mutex m_mutex;
    mutable std::optional<Signature> m_lastRead;
};

// A typed value kept in a SharedStoreFile: read when the file changes, written by merging a change
// into the file's current value. A change whose write failed can stay in memory (pending) for the
// rest of the process; it is applied over every reload and written again with the next write.
template <typename T>
class SharedJsonValue {
public:
    using Decode = std::function<std::optional<T>(const QByteArray &bytes, QString *error)>;
    using Encode = std::function<QByteArray(const T &value)>;
    using Change = std::function<void(T &value)>;

    SharedJsonValue(const QString &path, const QString &logName, Decode decode, Encode encode)
        : m_file(path, logName), m_logName(logName), m_decode(std::move(decode)), m_encode(std::move(encode))
    {
    }

    QString path() const { return m_file.path(); }

    // The file's value with this process's pending changes; an empty value for a missing file and,
    // logged once, for one that cannot be read or decoded.
    const T &value()
    {
        if (!m_loaded || m_file.hasChanged())
            reload();
        return m_value;
    }

    // Applies `change` to the file's current value and writes it. A change that may be kept must own
    // what it captures. Answers the value read back from the
    // file, or none when it could not be written; then the change is forgotten, or kept in memory
    // when `keepOnFailure`.
    std::optional<T> update(const Change &change, bool keepOnFailure)
    {
        std::optional<T> written;
        const auto bytes = m_file.update([&](const SharedStoreFile::Contents &current) {
            T merged = decodeOrEmpty(current, false);
            for (const Change &p : m_pending)
                p(merged);
            change(merged);
            return m_encode(merged);
        });
        if (bytes) {
            QString error;
            written = m_decode(*bytes, &error);
        }
        if (written) {
            m_pending.clear();
            m_value = *written;
            m_loaded = true;
            return written;
        }
        if (keepOnFailure) {
            m_pending.push_back(change);
            change(m_value);
        }
        return std::nullopt;
    }

private:
    T decodeOrEmpty(const SharedStoreFile::Contents &contents, bool log)
    {
        if (contents.state != SharedStoreFile::State::present)
            return T();
        QString error;
        if (std::optional<T> decoded = m_decode(contents.bytes, &error))
            return *decoded;
        if (log)
            logLoadFailure(error);
        return T();
    }

    void reload()
    {
        const SharedStoreFile::Contents contents = m_file.read();
        if (contents.state == SharedStoreFile::State::unreadable)
            logLoadFailure(QStringLiteral("the file cannot be read"));
        m_value = decodeOrEmpty(contents, true);
        for (const Change &p : m_pending)
            p(m_value);
        m_loaded = true;
    }

    void logLoadFailure(const QString &reason);

    SharedStoreFile m_file;
    QString m_logName;
    Decode m_decode;
    Encode m_encode;
    T m_value{};
    bool m_loaded = false;
    std::vector<Change> m_pending;
};

void logSharedStoreLoadFailure(const QString &logName, const QString &path, const QString &reason);

template <typename T>
void SharedJsonValue<T>::logLoadFailure(const QString &reason)
{
    logSharedStoreLoadFailure(m_logName, m_file.path(), reason);
}

} // namespace varnelle
