/*
 * Checks what a node derives from its path text, what it answers for a key as display string,
 * plain string, integer or date, and how it tells observers that the data of a source is there.
 * Stored values are filed straight into the shared MetadataStorage, and the count of preview
 * passes is static, so state outlives a single test: each test that files values uses paths of its
 * own, and the count is put back. Observers are told through the main queue, so drainMainQueue()
 * has to run before a count of tellings means anything.
 */
#include "../CoreTestHelpers.h"

#include "core/model/Node.h"
#include "metadata/store/MetadataStorage.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace varnelle;
using namespace varnelle::test;

// The file name ends at the last period and the short form at the first: photo.2021.jpg gives
// photo.2021 and photo. A leading period starts no extension, so .profile stays whole as a file
// name, yet it still ends the short form, which is then empty.
TEST(Node, FieldsDerivedFromThePath)
{
    const struct {
        const char *path;
        const char *fileName;
        const char *upToFirstPeriod;
        const char *parent;
        const char *absoluteParentPath;
    } rows[] = {
        {"/Users/a/photo.2021.jpg", "photo.2021", "photo", "a", "/Users/a"},
        {"/Users/a/README", "README", "README", "a", "/Users/a"},
        {"/Users/a/.profile", ".profile", "", "a", "/Users/a"},
        {"/x.jpg", "x", "x", "/", "/"},
        {"/a.tar.gz", "a.tar", "a", "/", "/"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.path);
        const QString path = QString::fromUtf8(row.path);
        FileNode node(path.section(QLatin1Char('/'), -1), path, QString(), true);
        EXPECT_EQ(node.fileName(), QString::fromUtf8(row.fileName));
        EXPECT_EQ(node.fileNameUpToFirstPeriod(), QString::fromUtf8(row.upToFirstPeriod));
        EXPECT_EQ(node.parent(), QString::fromUtf8(row.parent));
        EXPECT_EQ(node.absoluteParentPath(), QString::fromUtf8(row.absoluteParentPath));
        EXPECT_FALSE(node.isFolder());
    }
    // The root has no folder above it, so its parent is the empty string, while an item directly
    // below it has "/" as its parent.
    FolderNode root(QStringLiteral("/"), QStringLiteral("/"), QString(), true);
    EXPECT_EQ(root.parent(), QString());
    EXPECT_TRUE(root.isFolder());
    EXPECT_TRUE(root.contents().empty());
}

// A run of digits is filled with leading zeros to 32 characters, here 31 zeros and the 7, so that
// plain text comparison puts IMG_7 before IMG_10. A run that is already longer, here 40 digits, is
// kept whole and not cut.
TEST(Node, SmartNamePadsNumberRuns)
{
    FileNode node(QStringLiteral("IMG_7.jpg"), QStringLiteral("/p/IMG_7.jpg"), QString(), true);
    EXPECT_EQ(node.smartName(), QStringLiteral("IMG_") + QString(31, QLatin1Char('0')) + QStringLiteral("7.jpg"));
    const QString forty(40, QLatin1Char('1'));
    FileNode longRun(forty, QStringLiteral("/p/") + forty, QString(), true);
    EXPECT_EQ(longRun.smartName(), forty);
}

TEST(Node, BuiltInKeysAndUnknownKeys)
{
    FileNode node(QStringLiteral("b.jpg"), QStringLiteral("/nowhere/a/b.jpg"), QStringLiteral("a"), false);
    const QString keys[][2] = {
        {QStringLiteral("name"), QStringLiteral("b.jpg")},
        {QStringLiteral("absolute_path"), QStringLiteral("/nowhere/a/b.jpg")},
        {QStringLiteral("file_name"), QStringLiteral("b")},
        {QStringLiteral("file_name_without_any_extensions"), QStringLiteral("b")},
        {QStringLiteral("parent"), QStringLiteral("a")},
        {QStringLiteral("absolute_parent_path"), QStringLiteral("/nowhere/a")},
        {QStringLiteral("relative_path"), QStringLiteral("a")},
    };
    for (const auto &pair : keys) {
        SCOPED_TRACE(pair[0].toStdString());
        EXPECT_EQ(node.getDisplayString(pair[0]), DisplayStringWrapper::present(pair[1]));
        EXPECT_EQ(node.getStringValueSync(pair[0]), pair[1]);
    }
    // Each form has its own answer for a key nobody knows. The plain string is the word Null and
    // the integer is 0, which a real value could also be; the wrapped value tells the two apart.
    const QString unknown = QStringLiteral("no such key");
    EXPECT_EQ(node.getDisplayString(unknown), DisplayStringWrapper::notPresent());
    EXPECT_TRUE(node.getWrappedValueSync(unknown).isNone());
    EXPECT_EQ(node.getStringValueSync(unknown), QStringLiteral("Null"));
    EXPECT_TRUE(node.getDateValueSync(unknown).isDistantPast());
    EXPECT_EQ(node.getIntValueSync(unknown), 0);
    EXPECT_FALSE(node.isWritable());
}

// A computed value shows as waiting only while a preview pass is on its way; never forever.
TEST(Node, ComputedValuesWaitOnlyForAPassInFlight)
{
    auto node = std::make_shared<FileNode>(QStringLiteral("c.jpg"), QStringLiteral("/nowhere/c.jpg"), QString(), true);
    EXPECT_EQ(node->getDisplayString(QStringLiteral("creation")), DisplayStringWrapper::notPresent());
    // The count belongs to all nodes together, so it must be lowered again below, or later tests
    // would see waiting where they expect not present.
    Node::setPreviewPassesInFlight(+1);
    EXPECT_EQ(node->getDisplayString(QStringLiteral("creation")), DisplayStringWrapper::waiting());
    Node::setPreviewPassesInFlight(-1);
}

TEST(Node, StoredValuesAsText)
{
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("v.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1500, 'x'));
    file.close();
    auto node = std::make_shared<FileNode>(QStringLiteral("v.txt"), path, QString(), true);
    MetadataStorage &storage = MetadataStorage::shared();
    storage.store(path, MetadataSource::preview, QStringLiteral("label"), std::int64_t(3));
    storage.store(path, MetadataSource::preview, QStringLiteral("lock"), QStringLiteral("a\tb"));
    storage.store(path, MetadataSource::preview, QStringLiteral("creation"), Date::distantPast());
    // This flag marks the preview source as done with the path. The observer test further down
    // files it alone, and that is enough for the data to count as there.
    storage.store(path, MetadataSource::preview, QString::fromLatin1(MetadataStorage::retrievedKey), true);

    EXPECT_EQ(node->getDisplayString(QStringLiteral("label")), DisplayStringWrapper::present(QStringLiteral("3")));
    // The display string writes a tab as a backslash and a t; the plain string keeps the tab
    // itself, so only the latter gives back what was stored.
    EXPECT_EQ(node->getDisplayString(QStringLiteral("lock")), DisplayStringWrapper::present(QStringLiteral("a\\tb")));
    EXPECT_EQ(node->getStringValueSync(QStringLiteral("lock")), QStringLiteral("a\tb"));
    // The distant past stands for "no date": the display string reports it as not present,
    // although the plain string still gives some text for it.
    EXPECT_EQ(node->getDisplayString(QStringLiteral("creation")), DisplayStringWrapper::notPresent());
    EXPECT_FALSE(node->getStringValueSync(QStringLiteral("creation")).isEmpty());
    // The size comes from the file system on demand and is the one integer shown as a byte count.
    EXPECT_EQ(node->getIntValueSync(QStringLiteral("size")), 1500);
    // 1500 bytes are 1.5 KB at 1000 bytes each, shown as a whole number. The stored label 3 above
    // stays a bare 3.
    EXPECT_EQ(node->getStringValueSync(QStringLiteral("size")), QStringLiteral("2 KB"));
}

namespace {
struct CountingObserver : DataIsReadyObserver {
    int told = 0;
    void dataIsNowReady(MetadataSource) override { ++told; }
};
} // namespace

TEST(Node, ObserverIsToldOncePerRegistration)
{
    const QString path = QStringLiteral("/nowhere/observed.jpg");
    auto node = std::make_shared<FileNode>(QStringLiteral("observed.jpg"), path, QString(), true);
    MetadataStorage::shared().store(path, MetadataSource::preview, QString::fromLatin1(MetadataStorage::retrievedKey), true);
    auto observer = std::make_shared<CountingObserver>();
    node->addDataObserver(observer, QStringLiteral("creation")); // data already there: told later
    EXPECT_EQ(observer->told, 0);
    drainMainQueue();
    EXPECT_EQ(observer->told, 1);
    // The telling above used up the one registration, so this signal finds nobody to tell.
    node->signalDataIsNowReady(MetadataSource::preview);
    drainMainQueue();
    EXPECT_EQ(observer->told, 1);
    CountingObserver never;
    node->remove(&never, MetadataSource::preview); // never added: nothing changes
    node->addDataObserver(observer, QStringLiteral("no such key"));
    drainMainQueue();
    EXPECT_EQ(observer->told, 1);
}

namespace {
// Lets go of its registrations on other nodes when it ends, as a cell does.
struct SelfRemovingObserver : DataIsReadyObserver {
    // Nodes and observer hold each other through shared pointers, a ring that lasts until the
    // registrations are gone.
    std::vector<NodePtr> nodes;
    // The count lives outside the observer because it is read after the observer has ended.
    int *told = nullptr;
    void dataIsNowReady(MetadataSource) override { ++*told; }
    ~SelfRemovingObserver() override
    {
        // No shared pointer to the observer can be had any more at this point, which is why
        // remove() works with the bare address.
        for (const NodePtr &node : nodes)
            node->remove(this, MetadataSource::preview);
    }
};
} // namespace

// The last remove() destroys the observer, whose destructor calls remove() on all 200 nodes,
// nodes[0] included. If remove() still held its guard at that moment, these inner calls could wait
// for a guard their own thread holds.
TEST(Node, RemovedObserverIsNotToldAndMayRemoveItselfElsewhereAsItEnds)
{
    // Nodes enough that some share their guard with the first one.
    std::vector<NodePtr> nodes;
    for (int i = 0; i < 200; ++i)
        nodes.push_back(std::make_shared<FileNode>(QStringLiteral("r%1.jpg").arg(i),
                                                   QStringLiteral("/nowhere/removed/r%1.jpg").arg(i), QString(), true));
    int told = 0;
    auto observer = std::make_shared<SelfRemovingObserver>();
    observer->told = &told;
    observer->nodes = nodes;
    for (const NodePtr &node : nodes)
        node->addDataObserver(observer, QStringLiteral("creation"));
    SelfRemovingObserver *raw = observer.get();
    observer.reset(); // the nodes hold it now
    // Starts at 1 so that nodes[0] keeps the observer alive and raw stays valid for the last
    // remove() below.
    for (std::size_t i = 1; i < nodes.size(); ++i)
        nodes[i]->remove(raw, MetadataSource::preview);
    nodes[1]->signalDataIsNowReady(MetadataSource::preview);
    drainMainQueue();
    EXPECT_EQ(told, 0);
    // The last registration goes: the observer ends inside remove() and reaches every node again.
    nodes[0]->remove(raw, MetadataSource::preview);
    nodes[0]->signalDataIsNowReady(MetadataSource::preview);
    drainMainQueue();
    EXPECT_EQ(told, 0);
}
