#include "../CoreTestHelpers.h"

#include "core/model/Node.h"
#include "metadata/catalogue/TagManager.h"
#include "metadata/coordinator/DataCoordinator.h"
#include "metadata/store/MetadataStorage.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {

// Stands for a cell of the preview table: when told, it asks its node again, as a cell redraws.
struct Cell : DataIsReadyObserver {
    Cell(NodePtr node, QString key) : node(std::move(node)), key(std::move(key)) {}
    void dataIsNowReady(MetadataSource) override
    {
        ++told;
        shown = node->getDisplayString(key);
    }
    NodePtr node;
    QString key;
    int told = 0;
    DisplayStringWrapper shown = DisplayStringWrapper::waiting();
};

} // namespace

// Every cell of the preview table follows this path: the first ask finds nothing and queues a fetch; the
// fetch files the values; the cell is told on the main thread, asks again and gets the formatted value.
TEST(NodeCell, OnDemandValueArrivesFormatted)
{
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("cell.txt"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    const QDateTime modified(QDate(2021, 3, 5), QTime(14, 7, 9), Qt::LocalTime);
    const timespec times[2] = {{modified.toSecsSinceEpoch(), 0}, {modified.toSecsSinceEpoch(), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);

    // A context of its own: the real readers, filing into a private store.
    MetadataStorage store;
    DataCoordinator coordinator(DataCoordinator::standardReaders(), &store);
    const NodeContext context{coordinator, TagManager::shared()};
    auto node = std::make_shared<FileNode>(QStringLiteral("cell.txt"), path, QString(), true, std::nullopt, context);
    const QString key = QStringLiteral("modification_date");
    auto cell = std::make_shared<Cell>(node, key);
    node->addDataObserver(cell, key);

    EXPECT_EQ(node->getDisplayString(key), DisplayStringWrapper::waiting());
    ASSERT_TRUE(spinUntil([&] { return cell->told > 0; }, 60000));
    EXPECT_EQ(cell->shown, DisplayStringWrapper::present(QStringLiteral("5 Mar 2021\n14:07:09")));
    EXPECT_TRUE(coordinator.isDataAvailable(MetadataSource::fileSystem, path));
    EXPECT_FALSE(MetadataStorage::shared().boolValueExistsAndIsTrue(path, QStringLiteral("retrieved"),
                                                                    MetadataSource::fileSystem));

    // Asked again, the value is there at once: nothing more is fetched and the cell is not told again.
    const std::int64_t filed = store.itemCounter();
    EXPECT_EQ(node->getDisplayString(QStringLiteral("size_in_bytes")), DisplayStringWrapper::present(QStringLiteral("1")));
    coordinator.queue().waitUntilAllOperationsAreFinished();
    drainMainQueue();
    EXPECT_EQ(store.itemCounter(), filed);
    EXPECT_EQ(cell->told, 1);
}
