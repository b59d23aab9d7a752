#include "ReaderFixtures.h"

#include "metadata/readers/ImageFacts.h"
#include "platform/modules/OwnModule.h"
#include "support/QtTestHelpers.h"
#include "support/TestSupport.h"

#include <algorithm>

#include <gtest/gtest.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {

// exiv2, the expat it needs, and the module that links them, mapped into this process.
QStringList mappedImageLibraries()
{
    return mappedLibrariesStartingWith(
        {QStringLiteral("libexiv2"), QStringLiteral("libexpat"), QStringLiteral("varnelle-exiv2")});
}

} // namespace

// Nothing of exiv2 is linked: the module and exiv2 come into the process with the first image read.
// (Each test runs in its own process under ctest; run together, an earlier test may have read an image.)
TEST(ImageModule, LoadedAtTheFirstImageReadOnly)
{
    const QString jpeg = ReaderFixtures::shared().jpeg(); // made by other programs, not in this process
    if (!mappedImageLibraries().isEmpty())
        GTEST_SKIP() << "an earlier test of this process read an image";
    // A file that is no regular one is turned away before the module is needed.
    EXPECT_FALSE(readImageFacts(QStringLiteral("/dev/null")));
    EXPECT_EQ(mappedImageLibraries(), QStringList());

    const std::optional<ImageFacts> facts = readImageFacts(jpeg);
    ASSERT_TRUE(facts);
    const ImageValue *date = facts->value("Exif.Photo.DateTimeOriginal");
    ASSERT_TRUE(date && date->kind == ImageValue::Kind::text);
    EXPECT_FALSE(date->texts.value(0).isEmpty());
    const QStringList mapped = mappedImageLibraries();
    for (const QString &library : {QStringLiteral("varnelle-exiv2.so"), QStringLiteral("libexiv2")})
        EXPECT_TRUE(std::any_of(mapped.begin(), mapped.end(), [&](const QString &file) { return file.startsWith(library); }))
            << library.toStdString() << " not in " << mapped.join(u' ').toStdString();
}

// Without the module, every image reads as an unreadable file does, nothing crashes, and the reason is
// logged once per run, not once per file.
TEST(ImageModule, WithoutTheModuleImagesHaveNoValueAndTheReasonIsLoggedOnce)
{
    const ReaderFixtures &fixtures = ReaderFixtures::shared();
    const TempDir emptyFolder;
    if (!useOwnModuleFoldersForTesting({emptyFolder.path()}))
        GTEST_SKIP() << "a module was looked for by an earlier test of this process";

    LogCapture log;
    for (const QString &image : {fixtures.jpeg(), fixtures.png(), fixtures.tiff(), fixtures.heic()}) {
        EXPECT_FALSE(readImageFacts(image)) << image.toStdString();
        EXPECT_FALSE(readImageFacts(fileBytes(image))) << image.toStdString();
        EXPECT_TRUE(readEmbeddedPreview(image).isEmpty()) << image.toStdString();
    }
    const QStringList lines = log.lines().filter(QStringLiteral("varnelle-exiv2"));
    ASSERT_EQ(lines.size(), 1) << log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(lines.first().contains(emptyFolder.path())) << lines.first().toStdString();
    EXPECT_EQ(mappedImageLibraries(), QStringList());
}
