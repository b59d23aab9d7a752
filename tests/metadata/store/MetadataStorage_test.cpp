/*
 * Checks how metadata values are filed and read back by path, source and key, for strings,
 * integers, dates and bools alike. Each storage test builds its own MetadataStorage, files values
 * singly, in batches or as prepared values, and reads them through the typed getters, which fall
 * back to a default when nothing is filed. A store must be visible to the next read on the same
 * thread, and the item counter must count stores, replacements included, since the last clear().
 * Two tests at the end put the same storage under several threads and judge the totals after
 * joining them.
 */
#include "metadata/store/HashedPath.h"
#include "metadata/store/MetadataStorage.h"
#include "platform/FilePath.h"

#include <gtest/gtest.h>

#include <atomic>

#include <thread>
#include <vector>

using namespace varnelle;

namespace {
// Coordinates shared by several tests. Each test has its own storage, so reusing them carries
// nothing over from one test to the next.
const QString path = QStringLiteral("/photos/a.jpg");
const QString fNumber = QStringLiteral("exif_f_number");
} // namespace

TEST(MetadataStorage, ReadsBackOwnStoreAtOnceAndReplacesSameCoordinates)
{
    MetadataStorage storage;
    storage.store(path, MetadataSource::imageIO, fNumber, QStringLiteral("2.8"));
    // Read straight after the store, with no wait or flush between them: a thread must see its own
    // stores at once.
    EXPECT_EQ(storage.getStringValue(path, fNumber, MetadataSource::imageIO), QStringLiteral("2.8"));
    storage.store(path, MetadataSource::imageIO, fNumber, QStringLiteral("4"));
    EXPECT_EQ(storage.getStringValue(path, fNumber, MetadataSource::imageIO), QStringLiteral("4"));
    // The counter counts stores, not distinct entries: two stores to one set of coordinates leave
    // one value but a count of 2.
    EXPECT_EQ(storage.itemCounter(), 2);

    // Other kinds and keys for the same path stay apart.
    storage.store(path, MetadataSource::imageIO, QStringLiteral("w"), std::int64_t(640));
    storage.store(path, MetadataSource::imageIO, QStringLiteral("d"), Date(12.5));
    storage.store(path, MetadataSource::imageIO, QStringLiteral("b"), true);
    EXPECT_EQ(storage.getNSIntegerValue(path, QStringLiteral("w"), MetadataSource::imageIO), 640);
    EXPECT_EQ(storage.getTimeIntervalValue(path, QStringLiteral("d"), MetadataSource::imageIO), 12.5);
    EXPECT_TRUE(storage.boolValueExistsAndIsTrue(path, QStringLiteral("b"), MetadataSource::imageIO));
    EXPECT_EQ(storage.getStringValue(path, fNumber, MetadataSource::imageIO), QStringLiteral("4"));
    // 2 earlier stores plus 3 new ones make 5; the reads in between add nothing.
    EXPECT_EQ(storage.itemCounter(), 5);
}

TEST(MetadataStorage, MissingCoordinatesGiveTheDefaults)
{
    MetadataStorage storage;
    // The flag is filed as false on purpose, so that the checks below can tell "exists but false"
    // from "does not exist".
    storage.store(path, MetadataSource::spotlight, QStringLiteral("flag"), false);
    EXPECT_FALSE(storage.getStringValue(path, fNumber, MetadataSource::imageIO));
    EXPECT_FALSE(storage.getNSIntegerValue(path, fNumber, MetadataSource::imageIO));
    // A missing date gives this number rather than an empty optional, so callers must compare
    // against it. The clear() test names the same default as Date::distantPastSeconds.
    EXPECT_EQ(storage.getTimeIntervalValue(path, fNumber, MetadataSource::imageIO), -63114076800.0);
    // Present under this source but false, so the answer is no; the next line asks a source that
    // holds no flag and gets the same answer.
    EXPECT_FALSE(storage.boolValueExistsAndIsTrue(path, QStringLiteral("flag"), MetadataSource::spotlight));
    EXPECT_FALSE(storage.boolValueExistsAndIsTrue(path, QStringLiteral("flag"), MetadataSource::imageIO));
    EXPECT_TRUE(storage.getWrappedValue(path, fNumber, MetadataSource::imageIO).isNone());
    EXPECT_TRUE(storage.getKeysForAllAvailableStringValues(QStringLiteral("/unknown"), MetadataSource::exifTool).isEmpty());
    // The empty string is a valid path and key.
    storage.store(QString(), MetadataSource::none, QString(), QStringLiteral("x"));
    // The source here is none, which can be filed and read like the others when it is named,
    // although the preferred lookup passes over it.
    EXPECT_EQ(storage.getStringValue(QString(), QString(), MetadataSource::none), QStringLiteral("x"));
}

TEST(MetadataStorage, PreferredStringFollowsSourceOrderAndIgnoresOwnSources)
{
    MetadataStorage storage;
    // The losing source is filed first here, so imageIO can win below only by its rank if both
    // values are still held.
    storage.store(path, MetadataSource::spotlight, fNumber, QStringLiteral("spot"));
    storage.store(path, MetadataSource::imageIO, fNumber, QStringLiteral("image"));
    // Filing imageIO must not replace the spotlight value: the source is part of the coordinates,
    // and each value stays readable by naming its source.
    EXPECT_EQ(storage.getStringValue(path, fNumber, MetadataSource::spotlight), QStringLiteral("spot"));
    EXPECT_EQ(storage.getStringValue(path, fNumber, MetadataSource::imageIO), QStringLiteral("image"));
    EXPECT_EQ(storage.getPreferredStringValue(path, fNumber), QStringLiteral("image"));

    // Filed in the opposite order to the ranking as well: exifTool comes first, yet avKit is
    // preferred.
    storage.store(path, MetadataSource::exifTool, QStringLiteral("k"), QStringLiteral("exif"));
    storage.store(path, MetadataSource::avKit, QStringLiteral("k"), QStringLiteral("av"));
    EXPECT_EQ(storage.getPreferredStringValue(path, QStringLiteral("k")), QStringLiteral("av"));

    // These three sources take no part in the preferred order, so a key known only to them gives
    // nothing rather than a last resort.
    storage.store(path, MetadataSource::fileSystem, QStringLiteral("own"), QStringLiteral("fs"));
    storage.store(path, MetadataSource::preview, QStringLiteral("own"), QStringLiteral("pv"));
    storage.store(path, MetadataSource::none, QStringLiteral("own"), QStringLiteral("none"));
    EXPECT_FALSE(storage.getPreferredStringValue(path, QStringLiteral("own")));
}

TEST(MetadataStorage, WrappedValueTakesStringThenBoolThenDateThenInteger)
{
    MetadataStorage storage;
    const auto src = MetadataSource::preview;
    // One key receives the four kinds from the weakest to the strongest, so each read must return
    // the kind just filed: integer 7, then the date, then the bool, then the string.
    storage.store(path, src, QStringLiteral("all"), std::int64_t(7));
    EXPECT_EQ(storage.getWrappedValue(path, QStringLiteral("all"), src), WrappedMetaDataValue::nsInteger(7));
    storage.store(path, src, QStringLiteral("all"), Date(3.0));
    EXPECT_EQ(storage.getWrappedValue(path, QStringLiteral("all"), src), WrappedMetaDataValue::dateValue(Date(3.0)));
    storage.store(path, src, QStringLiteral("all"), false);
    // A stored false is still a value and outranks the date. The wrapped value reports presence,
    // unlike boolValueExistsAndIsTrue(), which would answer false here and for a missing flag
    // alike.
    EXPECT_EQ(storage.getWrappedValue(path, QStringLiteral("all"), src), WrappedMetaDataValue::boolValue(false));
    storage.store(path, src, QStringLiteral("all"), QStringLiteral("text"));
    const WrappedMetaDataValue value = storage.getWrappedValue(path, QStringLiteral("all"), src);
    EXPECT_EQ(value.kind(), WrappedMetaDataValue::Kind::StringValue);
    EXPECT_EQ(value.string(), QStringLiteral("text"));
    // Asking a wrapped value for a kind it does not hold gives nothing; no conversion is tried.
    EXPECT_FALSE(value.date());
}

TEST(MetadataStorage, ClearEmptiesEverythingButKeepsLaterStores)
{
    MetadataStorage storage;
    storage.store(path, MetadataSource::exifTool, QString::fromLatin1(MetadataStorage::retrievedKey), true);
    storage.store(path, MetadataSource::imageIO, fNumber, QStringLiteral("2.8"));
    storage.store(path, MetadataSource::imageIO, QStringLiteral("d"), Date(1.0));
    storage.clear();
    // Stored right behind clear() with no read between them, so the two must take effect in the
    // order they were called; a clear that ran late would wipe this value too.
    storage.store(path, MetadataSource::imageIO, QStringLiteral("after"), QStringLiteral("kept"));
    EXPECT_FALSE(storage.boolValueExistsAndIsTrue(path, QString::fromLatin1(MetadataStorage::retrievedKey),
                                                  MetadataSource::exifTool));
    EXPECT_FALSE(storage.getStringValue(path, fNumber, MetadataSource::imageIO));
    EXPECT_EQ(storage.getTimeIntervalValue(path, QStringLiteral("d"), MetadataSource::imageIO), Date::distantPastSeconds);
    EXPECT_EQ(storage.getStringValue(path, QStringLiteral("after"), MetadataSource::imageIO), QStringLiteral("kept"));
    storage.clear();
    EXPECT_FALSE(storage.getStringValue(path, QStringLiteral("after"), MetadataSource::imageIO));
    // clear() sets the counter back to zero as well, so the later counts in other tests start from
    // their last clear().
    EXPECT_EQ(storage.itemCounter(), 0);
    // The source ranking is a setting, not content, and survives clear() with its four sources.
    EXPECT_EQ(storage.preferredSourceOrder().size(), 4u);
}

TEST(MetadataStorage, ListsEachKeyOfASourceOnce)
{
    MetadataStorage storage;
    // The same key is stored twice with different values; the listing must name it once.
    storage.store(path, MetadataSource::exifTool, QStringLiteral("IFD0:Make#"), QStringLiteral("A"));
    storage.store(path, MetadataSource::exifTool, QStringLiteral("IFD0:Make#"), QStringLiteral("B"));
    storage.store(path, MetadataSource::exifTool, QStringLiteral("ExifIFD:DateTimeOriginal#"), QStringLiteral("x"));
    // This key belongs to another source and the next one holds a bool, so neither may turn up in
    // the list of exifTool strings.
    storage.store(path, MetadataSource::imageIO, QStringLiteral("tiff_make"), QStringLiteral("A"));
    storage.store(path, MetadataSource::exifTool, QStringLiteral("flag"), true);
    QStringList keys = storage.getKeysForAllAvailableStringValues(path, MetadataSource::exifTool);
    // Sorted before comparing, so the test does not depend on the order in which the storage lists
    // keys.
    keys.sort();
    EXPECT_EQ(keys, (QStringList{QStringLiteral("ExifIFD:DateTimeOriginal#"), QStringLiteral("IFD0:Make#")}));
}

// On Linux a composed and a decomposed "café.jpg" are two files in one folder, and a name need not be
// UTF-8 at all: each path is its own entry. Keys, which name no file, still meet in either spelling.
TEST(MetadataStorage, PathsMeetOnlyByTheirExactBytesKeysInAnySpelling)
{
    MetadataStorage storage;
    // Here the letter is the single character U+00E9; in the next path it is a plain e followed by
    // the combining accent U+0301. They look the same but differ in bytes.
    const QString composed = QStringLiteral("/Fotos/Caf\u00e9.jpg");
    const QString decomposed = QStringLiteral("/Fotos/Cafe\u0301.jpg");
    // The lone byte E9 is not valid UTF-8, so pathFromNative() has to carry it in a form that
    // stays distinct from any properly encoded name.
    const QString latin1 = pathFromNative("/Fotos/Caf\xe9.jpg");
    storage.store(decomposed, MetadataSource::imageIO, QStringLiteral("k\u0301"), QStringLiteral("decomposed"));
    storage.store(composed, MetadataSource::imageIO, QStringLiteral("k\u0301"), QStringLiteral("composed"));
    storage.store(latin1, MetadataSource::imageIO, QStringLiteral("k"), QStringLiteral("latin1"));
    // The key was filed as k plus a combining accent and is asked for as the single character
    // U+1E31, which is its composed form. Both files answer with their own value, so only the key
    // is normalised.
    EXPECT_EQ(storage.getStringValue(decomposed, QStringLiteral("\u1e31"), MetadataSource::imageIO), QStringLiteral("decomposed"));
    EXPECT_EQ(storage.getStringValue(composed, QStringLiteral("\u1e31"), MetadataSource::imageIO), QStringLiteral("composed"));
    EXPECT_EQ(storage.getStringValue(latin1, QStringLiteral("k"), MetadataSource::imageIO), QStringLiteral("latin1"));
    // EF BF BD is the UTF-8 form of U+FFFD, the replacement character. A lossy decoding would turn
    // the byte E9 into it and make these two paths meet.
    EXPECT_FALSE(storage.getStringValue(pathFromNative("/Fotos/Caf\xef\xbf\xbd.jpg"), QStringLiteral("k"), MetadataSource::imageIO));
    storage.store(QStringLiteral("/dir"), MetadataSource::imageIO, QStringLiteral("k"), QStringLiteral("v"));
    // Paths are not tidied either: a trailing slash or a change of case makes another path.
    EXPECT_FALSE(storage.getStringValue(QStringLiteral("/dir/"), QStringLiteral("k"), MetadataSource::imageIO));
    EXPECT_FALSE(storage.getStringValue(QStringLiteral("/DIR"), QStringLiteral("k"), MetadataSource::imageIO));
}

TEST(MetadataStorage, BatchFilesEachValueAsASingleStoreWould)
{
    MetadataStorage storage;
    storage.store(path, MetadataSource::preview, QStringLiteral("kept"), QStringLiteral("earlier"));
    const QString retrieved = QString::fromLatin1(MetadataStorage::retrievedKey);
    std::vector<MetadataStorage::PathValues> batch;
    // The key "name" occurs twice in this list, and the later value must win, just as with two
    // single stores.
    batch.push_back({path, MetadataSource::preview,
                     {{QStringLiteral("name"), WrappedMetaDataValue::stringValue(QStringLiteral("first"))},
                      {QStringLiteral("date"), WrappedMetaDataValue::dateValue(Date(5.0))},
                      {QStringLiteral("skipped"), WrappedMetaDataValue()},
                      {QStringLiteral("count"), WrappedMetaDataValue::nsInteger(-3)},
                      {QStringLiteral("name"), WrappedMetaDataValue::stringValue(QStringLiteral("second"))},
                      {retrieved, WrappedMetaDataValue::boolValue(true)}}});
    // As with single stores: a decomposed key meets the composed one, a decomposed path does not.
    batch.push_back({QStringLiteral("/Fotos/Cafe\u0301.jpg"), MetadataSource::exifTool,
                     {{QStringLiteral("k\u0301"), WrappedMetaDataValue::stringValue(QStringLiteral("v"))}}});
    // A path with no values is allowed in a batch and adds nothing to the count.
    batch.push_back({QStringLiteral("/empty"), MetadataSource::preview, {}});
    storage.storeAll(std::move(batch));
    // 1 is the single store above. The first path brings 5, since the valueless entry is not
    // counted but both "name" entries are; the second brings 1 and the empty one 0.
    EXPECT_EQ(storage.itemCounter(), 1 + 6);

    EXPECT_EQ(storage.getStringValue(path, QStringLiteral("name"), MetadataSource::preview), QStringLiteral("second"));
    EXPECT_EQ(storage.getTimeIntervalValue(path, QStringLiteral("date"), MetadataSource::preview), 5.0);
    EXPECT_EQ(storage.getNSIntegerValue(path, QStringLiteral("count"), MetadataSource::preview), -3);
    EXPECT_TRUE(storage.boolValueExistsAndIsTrue(path, retrieved, MetadataSource::preview));
    EXPECT_TRUE(storage.getWrappedValue(path, QStringLiteral("skipped"), MetadataSource::preview).isNone());
    // A batch for a path adds to what is already filed there and does not replace the whole entry.
    EXPECT_EQ(storage.getStringValue(path, QStringLiteral("kept"), MetadataSource::preview), QStringLiteral("earlier"));
    EXPECT_FALSE(storage.getStringValue(path, QStringLiteral("name"), MetadataSource::imageIO));
    EXPECT_EQ(storage.getStringValue(QStringLiteral("/Fotos/Cafe\u0301.jpg"), QStringLiteral("\u1e31"), MetadataSource::exifTool),
              QStringLiteral("v"));
    EXPECT_FALSE(storage.getStringValue(QStringLiteral("/Fotos/Caf\u00e9.jpg"), QStringLiteral("\u1e31"), MetadataSource::exifTool));

    // A path filed again from a new item's copy lets go of the old copy.
    QString oldCopy = QString::fromLatin1("/photos/b.jpg");
    // fromLatin1() gives each copy a buffer of its own, so equal text does not mean shared data
    // and the isDetached() check below can tell which copy the storage holds.
    const QString newCopy = QString::fromLatin1("/photos/b.jpg");
    storage.store(oldCopy, MetadataSource::preview, QStringLiteral("name"), QStringLiteral("b"));
    storage.storeAll(newCopy, MetadataSource::preview, {{QStringLiteral("name"), WrappedMetaDataValue::nsInteger(1)}});
    EXPECT_EQ(storage.getNSIntegerValue(oldCopy, QStringLiteral("name"), MetadataSource::preview), 1);
    // True only when no other QString shares this buffer. If the storage still kept the old path,
    // the data would have a second owner and this would fail.
    EXPECT_TRUE(oldCopy.isDetached());

    // Queued in order with single stores and clear(), from the same thread.
    storage.clear();
    // The batch files false and the single store after it files true, so the read shows true only
    // if both kinds of call keep one common order.
    storage.storeAll(path, MetadataSource::preview, {{QStringLiteral("name"), WrappedMetaDataValue::boolValue(false)}});
    storage.store(path, MetadataSource::preview, QStringLiteral("name"), true);
    EXPECT_TRUE(storage.boolValueExistsAndIsTrue(path, QStringLiteral("name"), MetadataSource::preview));
    // The string "second" was filed under these coordinates before clear() and must not come back.
    EXPECT_FALSE(storage.getStringValue(path, QStringLiteral("name"), MetadataSource::preview));
}

// Values made ready on one thread and filed later: nothing shows before they are filed, and a clear in
// between (which numbers the keys anew) leaves them whole and findable.
TEST(MetadataStorage, ValuesMadeReadyAreFiledWhenStoredEvenAfterAClear)
{
    MetadataStorage storage;
    const QString a = QStringLiteral("a"), b = QStringLiteral("b"), c = QStringLiteral("c");
    // Builds the same three values for whichever path is given. The last member is the path's
    // hash, worked out by the caller in advance; the batch test above leaves it out, and both
    // forms must file alike.
    const auto batch = [&](const QString &where) {
        std::vector<MetadataStorage::PathValues> values;
        values.push_back({where, MetadataSource::preview,
                          {{a, WrappedMetaDataValue::nsInteger(1)},
                           {b, WrappedMetaDataValue::stringValue(QStringLiteral("two"))},
                           {c, WrappedMetaDataValue::boolValue(true)}},
                          HashedPath::hashOf(where)});
        return values;
    };
    MetadataStorage::PreparedValues ready;
    // Joined at once: the join makes the worker's write to ready visible here and keeps the
    // captured references alive while the thread runs.
    std::thread([&] { ready = storage.prepare(batch(path)); }).join();
    EXPECT_FALSE(storage.getNSIntegerValue(path, a, MetadataSource::preview));
    storage.storePrepared(ready);
    EXPECT_EQ(storage.getNSIntegerValue(path, a, MetadataSource::preview), 1);
    storage.storePrepared(ready); // filed once only
    EXPECT_EQ(storage.getNSIntegerValue(path, a, MetadataSource::preview), 1);
    // 3, not 6: the first storePrepared() leaves the prepared values spent, so handing them in
    // again files and counts nothing.
    EXPECT_EQ(storage.itemCounter(), 3);

    const QString other = QStringLiteral("/photos/other.jpg");
    // Prepared before the clear and filed after it, when the numbers its keys had been given no
    // longer hold.
    ready = storage.prepare(batch(other));
    storage.clear();
    // The keys are met in another order now, so they get other numbers.
    storage.store(path, MetadataSource::imageIO, c, QStringLiteral("c"));
    // With c and b met first after the clear, a value filed under its old number could land on the
    // wrong key. The checks below read all three back by name to rule that out.
    storage.store(path, MetadataSource::imageIO, b, QStringLiteral("b"));
    storage.storePrepared(ready);
    EXPECT_EQ(storage.getNSIntegerValue(other, a, MetadataSource::preview), 1);
    EXPECT_EQ(storage.getStringValue(other, b, MetadataSource::preview), QStringLiteral("two"));
    EXPECT_TRUE(storage.boolValueExistsAndIsTrue(other, c, MetadataSource::preview));
    EXPECT_EQ(storage.getStringValue(path, c, MetadataSource::imageIO), QStringLiteral("c"));
    // The value filed for this path before the clear stays gone; the late batch belongs to the
    // other path.
    EXPECT_FALSE(storage.getNSIntegerValue(path, a, MetadataSource::preview));
    // Two single stores since the clear plus the three prepared values; a value counts when it is
    // filed, not when it is prepared.
    EXPECT_EQ(storage.itemCounter(), 2 + 3);
}

TEST(MetadataStorage, StoresFromManyThreadsAreAllKeptAndCounted)
{
    MetadataStorage storage;
    // All threads share 50 paths but no keys, since each key holds the thread and the index. Every
    // path thus gets 40 stores from each thread, and no store replaces another.
    constexpr int threads = 6, perThread = 2000;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&storage, t] {
            for (int i = 0; i < perThread; ++i) {
                const QString p = QStringLiteral("/f/%1").arg(i % 50);
                storage.store(p, MetadataSource::exifTool, QStringLiteral("t%1-%2").arg(t).arg(i), std::int64_t(i));
                // An occasional read mixes reading with the stores of the other threads. Its
                // result is dropped, because only the final state is judged.
                if (i % 7 == 0)
                    (void)storage.getNSIntegerValue(p, QStringLiteral("t%1-%2").arg(t).arg(i), MetadataSource::exifTool);
            }
        });
    }
    for (auto &worker : workers)
        worker.join();
    // 6 threads with 2000 stores each give 12000. Read after the joins, so no store can still be
    // on its way.
    EXPECT_EQ(storage.itemCounter(), threads * perThread);
    // The last store of the last thread: index 1999 gives 1999 % 50 = 49, hence this path.
    EXPECT_EQ(storage.getNSIntegerValue(QStringLiteral("/f/49"), QStringLiteral("t5-1999"), MetadataSource::exifTool), 1999);
}

// Readers take no queue. While other threads file batches (each path's figure grows from batch to
// batch, its flag filed last), a reader that finds the flag finds the batch's values, and reads one
// after another never go back in time.
TEST(MetadataStorage, ReadsStayConsistentWhileOtherThreadsStore)
{
    MetadataStorage storage;
    constexpr int writers = 3, readers = 3, paths = 300, rounds = 40;
    const QString retrieved = QString::fromLatin1(MetadataStorage::retrievedKey);
    const QString size = QStringLiteral("size"), date = QStringLiteral("modification_date"),
                  text = QStringLiteral("size_in_bytes");
    constexpr MetadataSource source = MetadataSource::fileSystem;
    std::atomic<int> writersDone{0};
    // Worker threads only count faults; the expectations run on the main thread after the joins.
    std::atomic<int> faults{0};
    std::atomic<std::int64_t> flagsSeen{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        threads.emplace_back([&, w] {
            for (int round = 1; round <= rounds; ++round) {
                std::vector<MetadataStorage::PathValues> batch;
                // Each writer takes every third path from its own start, so a path has one writer
                // and its rounds rise from 1 to 40. With two writers on a path, older rounds could
                // follow newer ones and the readers' check would not hold.
                for (int i = w; i < paths; i += writers) {
                    batch.push_back({QStringLiteral("/many/%1.jpg").arg(i), source,
                                     {{size, WrappedMetaDataValue::nsInteger(round)},
                                      {date, WrappedMetaDataValue::dateValue(Date(round))},
                                      {text, WrappedMetaDataValue::stringValue(QString::number(round))},
                                      {retrieved, WrappedMetaDataValue::boolValue(true)}}});
                }
                storage.storeAll(std::move(batch));
            }
            // Raised only after the writer's last storeAll() has returned, so once all three are
            // counted every path has been handed over and a reader's search must end.
            writersDone.fetch_add(1);
        });
    }
    for (int r = 0; r < readers; ++r) {
        threads.emplace_back([&, r] {
            // A reader that got no time before the writers were done still reads once what they left.
            bool seen = false;
            // Steps of 7 share no factor with 300, so the walk reaches every path before
            // repeating. It goes on until the writers are done and this reader has found at least
            // one flag.
            for (int i = r; writersDone.load() < writers || !seen; i = (i + 7) % paths) {
                const QString p = QStringLiteral("/many/%1.jpg").arg(i);
                if (!storage.boolValueExistsAndIsTrue(p, retrieved, source))
                    continue;
                seen = true;
                flagsSeen.fetch_add(1);
                // The order of these three reads matters: a batch may land between them, so a
                // later read may be newer but never older. For example, size may give 5 and, after
                // round 6 lands, date and text give 6.
                const std::int64_t first = storage.getNSIntegerValue(p, size, source).value_or(0);
                const double second = storage.getTimeIntervalValue(p, date, source);
                const std::int64_t third = storage.getStringValue(p, text, source).value_or(QString()).toLongLong();
                // The fallbacks also count as faults: a missing size reads as 0, a missing date as
                // the distant past, and a missing text as 0, each below what is required.
                if (first < 1 || second < double(first) || double(third) < second)
                    faults.fetch_add(1);
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(faults.load(), 0);
    // Without this, the test would pass even if no reader had ever found a flag and compared
    // values.
    EXPECT_GT(flagsSeen.load(), 0);
    // 300 paths, 40 rounds and 4 values each make 48000: values replaced by a later round still
    // count.
    EXPECT_EQ(storage.itemCounter(), std::int64_t(paths) * rounds * 4);
    for (int i = 0; i < paths; ++i) {
        const QString p = QStringLiteral("/many/%1.jpg").arg(i);
        // The last round must be what remains, for the integer and the string alike.
        EXPECT_EQ(storage.getNSIntegerValue(p, size, source), rounds) << i;
        EXPECT_EQ(storage.getStringValue(p, text, source), QString::number(rounds)) << i;
    }
}

TEST(MetadataSource, RawValuesOutsideTheRangeGiveNothing)
{
    // 7 and -1 lie outside the range and must give an empty result, not a made-up source.
    EXPECT_FALSE(metadataSourceFromRaw(7));
    EXPECT_FALSE(metadataSourceFromRaw(-1));
    // Pins the raw number of exifTool, so renumbering the sources shows up here.
    EXPECT_EQ(metadataSourceFromRaw(3), MetadataSource::exifTool);
    EXPECT_EQ(allMetadataSources.size(), 7u);
    EXPECT_EQ(allMetadataSources.front(), MetadataSource::none);
}
