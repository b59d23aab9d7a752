/*
 * Checks which formats the helper accepts and that it asks for an extraction only when the store
 * has no flag for the file. A fake script stands in for the real one, and the extraction's request
 * count shows whether a call reached it. Helper and extraction share one local store per test, so
 * clearing it is what makes a file extractable again.
 */
#include "metadata/extraction/ExifToolHelper.h"
#include "metadata/extraction/ModernExifExtracation.h"
#include "metadata/filetypes/FileFormat.h"
#include "metadata/store/MetadataStorage.h"

#include "metadata/extraction/FakeExtractionScript.h"
#include "support/QtTestHelpers.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

#include <optional>
#include <thread>

using namespace varnelle;
using varnelle::test::waitUntil;

namespace {
// Key of the flag that marks a file as dealt with, whether or not values were found.
const QString retrieved = QStringLiteral("retrieved");
} // namespace

TEST(ExifToolHelper, KnowsTheFormatsTheScriptReads)
{
    ExifToolHelper helper;
    // The extraction reads the rows the table gives it (which rows those are is FileFormat_test's), each once.
    const QStringList &formats = helper.supportedFileFormats();
    EXPECT_EQ(formats.size(),
              fileFormatExtensions([](const FileFormat &format) { return format.readBy(extractionReader); }).size());
    // The set drops repeats, so equal sizes mean that no format is listed twice.
    EXPECT_EQ(QSet<QString>(formats.cbegin(), formats.cend()).size(), formats.size());
    for (const QString &format : formats)
        EXPECT_TRUE(helper.fileFormatSupported(format)) << format.toStdString();
    // Mixed case is deliberate: extensions must match however they are written.
    for (const char *yes : {"jpg", "Jpeg", "dvr-ms", "HEIC", "mov", "avif", "hif", "jfif"})
        EXPECT_TRUE(helper.fileFormatSupported(QString::fromLatin1(yes))) << yes;
    for (const char *no : {"txt", "gz", ""})
        EXPECT_FALSE(helper.fileFormatSupported(QString::fromLatin1(no))) << no;
}

TEST(ExifToolHelper, ExtractsEachFileOncePerClearOfTheStore)
{
    test::TempDir dir;
    // Declared before the extraction and the helper, which hold pointers to it and are destroyed
    // first.
    MetadataStorage storage;
    ModernExifExtracation extraction({test::writeFakeExtractionScript(dir.path()), 10000, 2}, &storage);
    ExifToolHelper helper(&extraction, &storage);

    const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
    // Opening for writing creates the empty file; the temporary closes it at the end of the
    // statement.
    ASSERT_TRUE(QFile(photo).open(QIODevice::WriteOnly));
    helper.obtainMetaDataFor(photo);
    helper.obtainMetaDataFor(photo);
    EXPECT_EQ(extraction.requestCount(), 1);
    EXPECT_EQ(storage.getStringValue(photo, QStringLiteral("Test:Path#"), MetadataSource::exifTool), photo);
    EXPECT_TRUE(storage.boolValueExistsAndIsTrue(photo, retrieved, MetadataSource::exifTool));

    storage.clear();
    helper.obtainMetaDataFor(photo);
    EXPECT_EQ(extraction.requestCount(), 2);

    // An unsupported extension makes no request, so the count stays at 2, but the flag is set all
    // the same.
    const QString text = QStringLiteral("/x/notes.txt");
    helper.obtainMetaDataFor(text);
    EXPECT_EQ(extraction.requestCount(), 2);
    EXPECT_TRUE(storage.boolValueExistsAndIsTrue(text, retrieved, MetadataSource::exifTool));
}

TEST(ExifToolHelper, ASecondCallerWaitsForTheExtractionInFlight)
{
    test::TempDir dir;
    MetadataStorage storage;
    ModernExifExtracation extraction({test::writeFakeExtractionScript(dir.path()), 30000, 2}, &storage);
    ExifToolHelper helper(&extraction, &storage);
    // The fake script holds its reply for names starting with "gate" until told to go on.
    const QString gated = dir.filePath(QStringLiteral("gate-clip.mov"));
    ASSERT_TRUE(QFile(gated).open(QIODevice::WriteOnly));

    std::thread first([&] { helper.obtainMetaDataFor(gated); });
    // The caller that runs the extraction does not count as waiting, so the count is still 0 here.
    ASSERT_TRUE(waitUntil([&] { return helper.callersWaiting() == 0 && QFile::exists(gated + QStringLiteral(".started")); }))
        << "the first extraction never started";
    // Written by the second thread and read only after join(), so it needs no lock.
    std::optional<QString> seenBySecond;
    std::thread second([&] {
        helper.obtainMetaDataFor(gated);
        seenBySecond = storage.getStringValue(gated, QStringLiteral("Test:Path#"), MetadataSource::exifTool);
    });
    // Without this wait the second call might begin after the first had finished, find the flag
    // and pass without having waited.
    ASSERT_TRUE(waitUntil([&] { return helper.callersWaiting() == 1; }));
    QFile go(gated + QStringLiteral(".go"));
    ASSERT_TRUE(go.open(QIODevice::WriteOnly));
    go.close();
    first.join();
    second.join();
    // The second caller read the store as soon as its call returned, so the values must be filed
    // before waiting callers are let go.
    EXPECT_EQ(seenBySecond, gated);
    EXPECT_EQ(extraction.requestCount(), 1);
}
