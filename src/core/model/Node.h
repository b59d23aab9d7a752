#pragma once

#include "core/model/NodeContext.h"
#include "metadata/MetadataSource.h"
#include "metadata/store/MetadataStorage.h"
#include "platform/Date.h"

#include <QMetaType>
#include <QString>

#include <atomic>
#include <memory>
#include <vector>

namespace varnelle {

class PreviewTableItemFormatter;

// Told on the main thread that a node's data of one source has arrived.
class DataIsReadyObserver {
public:
    virtual ~DataIsReadyObserver() = default;
    virtual void dataIsNowReady(MetadataSource source) = 0;
};

// Holds its observer until the node has told it once (then it is emptied) or it is removed.
class WeakDataIsReadyObserverReference {
public:
    explicit WeakDataIsReadyObserverReference(std::shared_ptr<DataIsReadyObserver> observer)
        : observer(std::move(observer))
    {
    }
    std::shared_ptr<DataIsReadyObserver> observer;
};

// The display value of one metadata key of a node.
class DisplayStringWrapper {
public:
    enum class Kind { Present, Waiting, NotPresent };
    static DisplayStringWrapper present(QString text) { return {Kind::Present, std::move(text)}; }
    static DisplayStringWrapper waiting() { return {Kind::Waiting, {}}; }
    static DisplayStringWrapper notPresent() { return {Kind::NotPresent, {}}; }
    Kind kind() const { return m_kind; }
    const QString &text() const { return m_text; }
    bool operator==(const DisplayStringWrapper &) const = default;

private:
    DisplayStringWrapper(Kind kind, QString text) : m_kind(kind), m_text(std::move(text)) {}
    Kind m_kind;
    QString m_text;
};

// The answer of Node::compare: where b stands relative to a.
enum class NodeComparisonResult { before, after, same };

// One scanned file, package or folder. Names and paths are fixed at construction and safe to read
// from any thread; the values of metadata keys live in the metadata store, keyed by path. Shared
// by reference (std::shared_ptr) and compared by identity.
class Node : public MetadataNode, public std::enable_shared_from_this<Node> {
public:
    // The keys a node answers from its own path.
    static constexpr const char *nameKey = "name";
    static constexpr const char *absolutePathKey = "absolute_path";
    static constexpr const char *fileNameKey = "file_name";
    static constexpr const char *fileNameWithoutAnyExtensionsKey = "file_name_without_any_extensions";
    static constexpr const char *parentKey = "parent";
    static constexpr const char *absoluteParentPathKey = "absolute_parent_path";
    static constexpr const char *relativePathKey = "relative_path";

    // isWritable: asked of the file system when first read, unless given.
    Node(const QString &name, const QString &absolutePath, const QString &relativePath, bool isRoot,
         std::optional<bool> isWritable = std::nullopt, const NodeContext &context = NodeContext::standard());
    ~Node() override;

    const QString &name() const { return m_name; }
    QString absolutePath() const override { return m_absolutePath; }
    const QString &absolutePathRef() const { return m_absolutePath; }
    bool isRoot() const { return m_isRoot; }
    // Asked of the file system once, when first needed (most items of a large list never are).
    bool isWritable() const;
    // The name and the path with every run of digits padded to 32 places, for number-aware order.
    // Derived from the fixed name and path on each call (they are sort keys, made once per sort).
    QString smartName() const;
    QString smartAbsolutePath() const;
    QString fileName() const;
    QString fileNameUpToFirstPeriod() const;
    QString parent() const;
    QString absoluteParentPath() const;
    const QString &relativePath() const { return m_relativePath; }
    virtual bool isFolder() const { return false; }
    const NodeContext &context() const { return *m_context; }

    void addDataObserver(const std::shared_ptr<DataIsReadyObserver> &observer, const QString &metaDataKey);
    void remove(const DataIsReadyObserver *observer, MetadataSource source);
    // Returns at once; the observers are told on the main thread, each registration once.
    void signalDataIsNowReady(MetadataSource source) override;

    // Never waits for a retrieval.
    DisplayStringWrapper getDisplayString(const QString &metaDataKey);
    // May read the key's source on the calling thread.
    WrappedMetaDataValue getWrappedValueSync(const QString &metaDataKey);
    QString getStringValueSync(const QString &metaDataKey);
    Date getDateValueSync(const QString &metaDataKey);
    std::int64_t getIntValueSync(const QString &metaDataKey);
    // The key's value for a caller that needs this key alone (a sort): like getWrappedValueSync, but
    // where the source's reader can read the key on its own and the source is not fetched yet, only
    // the key is read and nothing is filed.
    WrappedMetaDataValue getValueAloneSync(const QString &metaDataKey);

    // Formats every node's values (English dates).
    static const PreviewTableItemFormatter &defaultItemFormatter();
    // The engine counts the preview passes queued or running: while one is, a computed value that
    // has not arrived yet shows as waiting; otherwise as not present (nothing is on its way).
    static void setPreviewPassesInFlight(int delta);

    static NodeComparisonResult compare(const Node &a, const Node &b, qint64 mode);
    static NodeComparisonResult caseInsensitiveStringCompare(const QString &a, const QString &b);

private:
    // The text of a key the node answers itself; absent for any other key.
    std::optional<QString> builtInValue(const QString &key) const;
    // Makes the source's data available, reading it on this thread where it can be read on demand.
    void makeAvailableSync(MetadataSource source);
    // getWrappedValueSync, or getValueAloneSync when `alone`.
    WrappedMetaDataValue valueSync(const QString &metaDataKey, bool alone);

    const QString m_name;
    const QString m_absolutePath;
    const QString m_relativePath;
    const NodeContext *const m_context;
    const bool m_isRoot;
    mutable std::atomic<signed char> m_isWritable; // -1 until asked, then 0 or 1

    using ObserverList = std::vector<std::pair<MetadataSource, WeakDataIsReadyObserverReference>>;
    // Registrations by source; none until the first one (most nodes of a large list never get any, so
    // a node carries neither a list nor a lock of its own: observerLock() is shared with other nodes).
    std::unique_ptr<ObserverList> m_dataReadyObservers;
    std::mutex &observerLock() const;
};

class FileNode : public Node {
public:
    using Node::Node;
};

class FolderNode : public Node {
public:
    using Node::Node;
    bool isFolder() const override { return true; }
    // The file list is flat: a folder's contents stay empty.
    const std::vector<std::shared_ptr<Node>> &contents() const { return m_contents; }

private:
    std::vector<std::shared_ptr<Node>> m_contents;
};

using NodePtr = std::shared_ptr<Node>;

} // namespace varnelle

Q_DECLARE_METATYPE(varnelle::NodePtr)
