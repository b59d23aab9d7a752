#pragma once

#include "bricks/variables/VariableTypes.h"

#include <QStringList>

#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace varnelle {

class FolderKinds;
class ResolvedPathCache;
class VolumeChecker;

// The paths the user added, in order: the input of every scan. Main thread only.
class SourceListData : public ReadOnlyVariableType<QStringList> {
public:
    QStringList value() const override { return m_list; }
    void addHotListener(Listener<QStringList> listener) override;
    void addColdListener(Listener<QStringList> listener) override;

    // Whether the path may join the list: it is not listed, does not lie inside a listed folder, and
    // (for a folder) holds no listed item. Paths are compared as the items they name: absolute,
    // without "." or "..", with symbolic links to folders resolved, so one item can never be listed
    // twice under two spellings. Each entry's form is worked out once, when it joins, and kept in
    // order: a test asks the file system about the candidate alone and looks up the rest, so
    // adding thousands of paths one by one stays fast.
    bool isLegal(const QString &path) const;
    // Appends the path (made absolute and clean) and tells the listeners. A path just tested is not
    // resolved again.
    void add(const QString &path);
    // What became of the paths of one intake.
    struct Intake {
        int added = 0;
        int overlapping = 0;      // refused: listed already, inside a listed folder, or holding a listed item
        int onReadOnlyVolume = 0; // refused: nothing there could be changed
    };
    // Adds each path that is legal and not on a read-only volume, in order, and tells the listeners once.
    // The mount table is read once for all of them and each folder resolved once, so a drop of thousands of
    // files costs about one system call per file.
    Intake addPaths(const QStringList &paths, const VolumeChecker &volumes);
    // Whether each entry is a folder (a link to one included), as found when it joined the list, for the
    // scan that its joining starts; unknown for an entry whose kind was taken before. Taken once: later
    // scans ask the file system again, so a list kept for a while sees its items as they are then.
    std::vector<std::optional<bool>> takeKindsFoundOnJoining();
    // Removes every entry naming the path (the same text, so the same bytes) and tells the listeners.
    void deletePath(const QString &path);
    void clear();

    // The form under which an item is compared: a folder (a link to one included) resolved in full;
    // any other item as its resolved folder followed by its own name, since a link that is not a
    // folder is an item of its own.
    static QString identityOf(const QString &path);

private:
    // identityOf(), and whether the item is a folder (a link to one included).
    static std::pair<QString, bool> identityAndKindOf(const QString &path, ResolvedPathCache *resolved = nullptr,
                                                      FolderKinds *kinds = nullptr);
    // isLegal() for an item whose identityOf() is known.
    bool isLegalIdentity(const QString &identity, bool isFolder) const;
    void append(const QString &clean, const QString &identity, bool isFolder);
    void notify();

    QStringList m_list;
    // The identityOf() of each entry of m_list, at the same place, and the same texts ordered (an item
    // listed twice is there twice).
    QStringList m_identities;
    std::multiset<QString> m_orderedIdentities;
    // The kind of each entry of m_list found as it joined, until taken.
    std::vector<std::optional<bool>> m_kindsFoundOnJoining;
    // A folder known to be neither listed nor inside a listed folder: the items of one folder, added one
    // after the other, look up that chain once. Forgotten as soon as an entry that is the folder or one
    // above it joins.
    mutable QString m_folderFreeOfEntries;
    // The last candidate tested and its form: intake tests a path and adds it right away.
    mutable QString m_lastCandidate;
    mutable QString m_lastCandidateIdentity;
    mutable bool m_lastCandidateIsFolder = false;
    ChangeListeners<QStringList> m_changeListeners;
};

namespace detail {
// How many paths the calling thread has resolved through identityOf(); tests use it to see that each
// path is resolved once, not again for every later test.
std::uint64_t identitiesResolvedOnThisThread();
} // namespace detail

} // namespace varnelle
