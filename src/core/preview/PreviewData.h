#pragma once

#include "platform/Date.h"

#include <QLocale>
#include <QMetaType>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <mutex>

#include <vector>

namespace varnelle {

// The display value of one preview cell.
class PreviewDisplayStringWrapper {
public:
    enum class Kind { Present, Note, Waiting, NotPresent, NotApplicable };

    PreviewDisplayStringWrapper() = default; // Waiting
    static PreviewDisplayStringWrapper present(QString text) { return {Kind::Present, std::move(text)}; }
    static PreviewDisplayStringWrapper note(QString text) { return {Kind::Note, std::move(text)}; }
    static PreviewDisplayStringWrapper waiting() { return {Kind::Waiting, {}}; }
    static PreviewDisplayStringWrapper notPresent() { return {Kind::NotPresent, {}}; }
    static PreviewDisplayStringWrapper notApplicable() { return {Kind::NotApplicable, {}}; }

    Kind kind() const { return m_kind; }
    // The text of Present and Note; empty otherwise.
    const QString &text() const { return m_text; }
    bool operator==(const PreviewDisplayStringWrapper &) const = default;

private:
    PreviewDisplayStringWrapper(Kind kind, QString text) : m_kind(kind), m_text(std::move(text)) {}
    Kind m_kind = Kind::Waiting;
    QString m_text;
};

// One preview row: display values by key. Rows are many and small, so they are kept as a short
// list sorted by key rather than as a hash table.
class PreviewDisplayRow {
public:
    PreviewDisplayRow() = default;
    PreviewDisplayRow(std::initializer_list<std::pair<QString, PreviewDisplayStringWrapper>> entries);
    void insert(const QString &key, const PreviewDisplayStringWrapper &value);
    // Waiting when the row has no such key.
    PreviewDisplayStringWrapper value(const QString &key) const;
    bool contains(const QString &key) const;
    qsizetype size() const { return m_entries.size(); }

private:
    QList<std::pair<QString, PreviewDisplayStringWrapper>> m_entries;
};

// Told on the main thread that the preview row of a path has been stored.
class PreviewDataIsReadyObserver {
public:
    virtual ~PreviewDataIsReadyObserver() = default;
    virtual void update(const QString &path) = 0;
};

// Formats computed dates for preview cells: two lines, date then 24-hour time with seconds, in the
// local time zone; month names in French or German for those languages, English otherwise.
class PreviewDateFormatter {
public:
    explicit PreviewDateFormatter(const QLocale &userLocale = QLocale());
    QString string(Date date) const;
    const QLocale &locale() const { return m_locale; }
    static QString format() { return QStringLiteral("d MMM yyyy\nHH:mm:ss"); }

private:
    QLocale m_locale;
};

// The key under which a row carries the tool tip of the cell of `key`.
QString previewTooltipKey(const QString &key);

// An item path with its hash worked out once. Rows are many and their paths long and alike (the
// files of one folder differ in their last characters only), so a lookup compares hashes first.
struct HashedPreviewPath {
    explicit HashedPreviewPath(const QString &path) : path(path), hash(qHash(path)) {}
    bool operator==(const HashedPreviewPath &other) const { return hash == other.hash && path == other.path; }
    // Mutable so that a row stored again can take the newer copy of an equal path (see addData).
    mutable QString path;
    size_t hash;
};

inline size_t qHash(const HashedPreviewPath &key, size_t seed = 0) noexcept
{
    return key.hash ^ seed;
}

// Preview rows by item path, and the cells waiting for them. Rows are written and read on the main
// thread; observer registration may happen on any thread.
class PreviewData {
public:
    static PreviewData &shared();
    PreviewData();

    const PreviewDateFormatter &previewDateFormatter() const { return m_formatter; }

    void clear();
    static void utilityAddNotApplicable(const QString &key, QVariantMap &dict);
    void addData(const QString &path, const PreviewDisplayRow &displayWrapperList);
    PreviewDisplayStringWrapper getCurrentData(const QString &path, const QString &key) const;
    // `observer` must implement PreviewDataIsReadyObserver; it is held weakly.
    void addPreviewDataObserver(QObject *observer, const QString &path);
    void remove(QObject *observer, const QString &path);
    void signalDataIsNowReady(const QString &path);

private:
    PreviewDateFormatter m_formatter;
    mutable std::mutex m_lock; // guards m_observers
    QHash<QString, std::vector<QPointer<QObject>>> m_observers;
    QHash<HashedPreviewPath, PreviewDisplayRow> m_dataByPath;
};

} // namespace varnelle

Q_DECLARE_METATYPE(varnelle::PreviewDisplayStringWrapper)
