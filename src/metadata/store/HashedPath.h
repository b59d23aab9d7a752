#pragma once

#include <QHash>
#include <QString>

#include <cstddef>

namespace varnelle {

// A path with its hash worked out once. Tables of many paths, long and alike (the files of one folder
// differ in their last characters only), compare hashes before texts. The hash is the seedless qHash of
// the text, so one worked out once (on any thread) serves every table a path is filed in.
struct HashedPath {
    explicit HashedPath(const QString &path) : path(path), hash(hashOf(path)) {}
    // `hash` must be hashOf(path).
    HashedPath(const QString &path, std::size_t hash) : path(path), hash(hash) { Q_ASSERT(hash == hashOf(path)); }
    static std::size_t hashOf(const QString &path) { return qHash(path); }
    bool operator==(const HashedPath &other) const { return hash == other.hash && path == other.path; }
    // Mutable so that a path filed again can take the caller's newer copy of the same text.
    mutable QString path;
    std::size_t hash;
};

inline std::size_t qHash(const HashedPath &key, std::size_t seed = 0) noexcept
{
    return key.hash ^ seed;
}

} // namespace varnelle
