/*
 * Four threads ask one manager for the size and date of the same few files, first with its caches
 * left alone and then while a fifth thread keeps emptying them. Mismatches go into atomic counters
 * that the main thread checks once the threads have been joined. The undisturbed run has to come
 * first, since the extraction count is compared with the number of files before any cache is
 * emptied.
 */
#include "metadata/attributes/CustomFileManager.h"
#include "metadata/extraction/ExifToolHelper.h"
#include "metadata/extraction/ModernExifExtracation.h"
#include "metadata/store/MetadataStorage.h"

#include "metadata/extraction/FakeExtractionScript.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace varnelle;

// The main thread, the preview and the worker ask at the same time; one of them may empty the caches.
TEST(CustomFileManagerConcurrency, ManyThreadsReadWhileAnotherInvalidates)
{
    test::TempDir dir;
    MetadataStorage storage;
    ModernExifExtracation extraction({test::writeFakeExtractionScript(dir.path()), 30000, 2}, &storage);
    ExifToolHelper helper(&extraction, &storage);
    CustomFileManager manager(&helper, &storage);

    constexpr int files = 24;
    QStringList paths;
    for (int i = 0; i < files; ++i) {
        paths << dir.filePath(QStringLiteral("f%1.jpg").arg(i));
        QFile file(paths.last());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Sizes run from 1 byte for f0 to 24 for f23, so an answer filed under the wrong path
        // shows up; the date, equal for all files, could not reveal that.
        file.write(QByteArray(i + 1, 'x'));
    }
    const Date expected = Date::fromQDateTime(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));

    auto hammer = [&](bool invalidating, std::atomic<int> &wrongSizes, std::atomic<int> &wrongDates) {
        std::atomic<bool> stop{false};
        std::atomic<int> progress{0};
        std::vector<std::thread> readers;
        for (int t = 0; t < 4; ++t) {
            readers.emplace_back([&, t] {
                for (int round = 0; round < 50; ++round) {
                    for (int i = 0; i < files; ++i) {
                        // Threads start at files 0, 5, 10 and 15 and wrap round, so they overlap
                        // on different files: thread 3 reaches index 0 at i = 9.
                        const int index = (i + t * 5) % files;
                        const auto attributes = manager.attributesFor(paths[index]);
                        // Missing attributes count as an error even while the caches are being
                        // emptied, unlike a missing date.
                        if (!attributes || attributes->size != index + 1)
                            ++wrongSizes;
                        const Date date = manager.fileCompositeContentCreationDate(paths[index]);
                        ++progress;
                        // Across an invalidation a read may miss a date; it may never see another one.
                        if (date != expected && !(invalidating && date.isDistantPast()))
                            ++wrongDates;
                    }
                }
            });
        }
        std::thread invalidator;
        if (invalidating)
            invalidator = std::thread([&] {
                // Every few dozen reads, so that the readers also get to use what they cached.
                int last = 0;
                while (!stop.load()) {
                    const int now = progress.load();
                    // A run makes 4 * 50 * 24 = 4800 reads, hence at most 160 invalidations.
                    if (now - last >= 30) {
                        manager.invalidateCache();
                        last = now;
                    } else {
                        std::this_thread::yield();
                    }
                }
            });
        for (auto &reader : readers)
            reader.join();
        // Set only after the readers end; joining the invalidator before this would never return.
        stop = true;
        if (invalidator.joinable())
            invalidator.join();
    };

    std::atomic<int> wrongSizes{0}, wrongDates{0};
    hammer(false, wrongSizes, wrongDates);
    EXPECT_EQ(wrongSizes.load(), 0);
    EXPECT_EQ(wrongDates.load(), 0);
    // Without invalidation each file was extracted exactly once, however many threads asked.
    EXPECT_EQ(extraction.requestCount(), files);

    hammer(true, wrongSizes, wrongDates);
    EXPECT_EQ(wrongSizes.load(), 0);
    EXPECT_EQ(wrongDates.load(), 0);
    manager.invalidateCache();
    for (const QString &path : paths)
        EXPECT_EQ(manager.fileCompositeContentCreationDate(path), expected);
}
