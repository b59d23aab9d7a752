#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

namespace varnelle {

// The kinds of invisible items that "remove invisibles" tells apart, in the order of its summary.
enum class InvisibleItemKind { dsStore, localized, icon, appleDouble, devItem, otherDotFile, otherHidden };

inline constexpr std::array<InvisibleItemKind, 7> allInvisibleItemKinds{
    InvisibleItemKind::dsStore,     InvisibleItemKind::localized,    InvisibleItemKind::icon,
    InvisibleItemKind::appleDouble, InvisibleItemKind::devItem,      InvisibleItemKind::otherDotFile,
    InvisibleItemKind::otherHidden};

inline size_t qHash(InvisibleItemKind kind, size_t seed = 0) noexcept
{
    return ::qHash(int(kind), seed);
}

// Which kinds the user wants moved to the trash.
struct RemoveInvisiblesOptions {
    bool dsStore = false;
    bool localized = false;
    bool icon = false;
    bool appleDouble = false;
    bool otherUnix = false;
    bool otherHidden = false;
    bool keepDevItems = true;

    bool operator==(const RemoveInvisiblesOptions &) const = default;
};

// The outcome for one folder entry.
struct InvisibleItemDecision {
    enum class Outcome { trash, keep, ignore };
    Outcome outcome = Outcome::ignore;
    InvisibleItemKind kind = InvisibleItemKind::dsStore; // meaningful for trash and keep only

    static InvisibleItemDecision trash(InvisibleItemKind kind) { return {Outcome::trash, kind}; }
    static InvisibleItemDecision keep(InvisibleItemKind kind) { return {Outcome::keep, kind}; }
    static InvisibleItemDecision ignore() { return {}; }

    bool operator==(const InvisibleItemDecision &other) const
    {
        return outcome == other.outcome && (outcome == Outcome::ignore || kind == other.kind);
    }
};

// The counts of one run.
struct RemoveInvisiblesTally {
    QHash<InvisibleItemKind, std::int64_t> trashed;
    QHash<InvisibleItemKind, std::int64_t> kept;
    std::int64_t failed = 0;
    std::int64_t foldersProcessed = 0;

    void recordTrashed(InvisibleItemKind kind) { ++trashed[kind]; }
    void recordKept(InvisibleItemKind kind) { ++kept[kind]; }
    std::int64_t totalTrashed() const;
    std::int64_t devItemsKept() const { return kept.value(InvisibleItemKind::devItem, 0); }

    bool operator==(const RemoveInvisiblesTally &) const = default;
};

// Decides, from a name and two flags, what happens to one folder entry. Touches no file. Name tests are
// exact and case-sensitive.
namespace InvisibleItemClassifier {

inline const QString dsStoreName = QStringLiteral(".DS_Store");
inline const QString localizedName = QStringLiteral(".localized");
inline const QString iconName = QStringLiteral("Icon\r");
inline const QString appleDoublePrefix = QStringLiteral("._");
const QSet<QString> &devItemNames();
const QStringList &devItemPrefixes();

// `isDirectory`: the entry is a folder; `isHidden`: it carries the hidden flag.
InvisibleItemDecision classify(const QString &name, bool isDirectory, bool isHidden,
                               const RemoveInvisiblesOptions &options);
// Kept folders are searched further; trashed ones go whole, ignored ones are never entered.
bool shouldTraverse(const InvisibleItemDecision &decision, bool isDirectory);
bool isDevItem(const QString &name);

} // namespace InvisibleItemClassifier

} // namespace varnelle
