// The removal actions write 1904-01-01 00:00:00 UTC, which the Mac attributes keep as "not set", whatever
// the user's time zone; the creation-only one leaves the modification date exactly as it was.

#include "support/FileDatesOnDisk.h"

#include "actions/classic/RemoveCreationDateAction.h"
#include "core/actions/ErrorMessageHelper.h"
#include "platform/files/FileAttributes.h"
#include "support/QtTestHelpers.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {
// From 1904 to 1970 there are 66 years with 17 leap days, so 24107 days of 86400 seconds, negative
// because they lie before the Unix epoch.
constexpr std::int64_t macEpoch = -2082844800; // 1904-01-01 00:00:00 UTC

// A file with both dates set, the modification time to the nanosecond.
QString fileWithDates(const TempDir &dir, const QString &name)
{
    // The uneven nanoseconds reveal any rewrite of the modification time, even one that restores
    // the same whole second.
    return makeDatedFile(dir, name, Date::fromUnixSeconds(1600000000), 1650000000, 987654321);
}
} // namespace

// Runs both removal actions in three zones and reads the dates back from disk. Either one must
// leave the creation date not set, but only the combined one may touch the modification date.
TEST(RemoveDates, WritesTheMacZeroDateInEveryTimeZone)
{
    TempDir dir;
    int index = 0;
    // A date built from local midnight would miss the expected value by the zone's offset, in
    // opposite directions for Los Angeles and Kiritimati.
    for (const char *zone : {"Europe/Berlin", "America/Los_Angeles", "Pacific/Kiritimati"}) {
        TimeZoneScope scope(zone);
        for (const bool both : {false, true}) {
            SCOPED_TRACE(std::string(zone) + (both ? ", both dates" : ", creation date"));
            // The index runs on across both loops, item0 to item5, so each pass starts from a file
            // with both dates set.
            const QString path = fileWithDates(dir, QStringLiteral("item%1").arg(index++));
            std::unique_ptr<RemoveCreationDateAction> action =
                both ? std::make_unique<RemoveCreationDateAndModificationDateAction>()
                     : std::make_unique<RemoveCreationDateAction>();
            EXPECT_EQ(action->actionName(), both ? "remove creation and modification date" : "remove creation date");
            const QVariantMap input{{contextkeys::inputPath, path}};
            EXPECT_EQ(action->prepareWithInputContext(input), ErrorMessageHelper::DO_NOT_ASK_AND_PROCEED);
            QVariantMap output;
            action->executeWithInputContext(input, output);
            EXPECT_TRUE(output.isEmpty());

            const BlobCreationDate creation = blobCreationDate(path);
            // Shows that the date was stored as not set, rather than the whole blob being dropped.
            EXPECT_TRUE(creation.blobPresent);
            EXPECT_TRUE(creation.notSet);
            const ModificationTime modification = *statxModificationTime(path);
            EXPECT_EQ(modification.seconds, both ? macEpoch : 1650000000);
            EXPECT_EQ(modification.nanoseconds, both ? 0u : 987654321u);
        }
    }
}

// Executes directly, without preparing, on a locked file and on a path that was never created;
// each failure must name its own path.
TEST(RemoveDates, AFailedWriteIsReportedForTheItem)
{
    TempDir dir;
    const QString path = fileWithDates(dir, "locked");
    // The lock comes after the dates are written, since it makes later date changes fail.
    ASSERT_TRUE(FileAttributes::setLocked(path, true));
    for (const QString &missingOrLocked : {path, dir.filePath("gone")}) {
        RemoveCreationDateAndModificationDateAction action;
        QVariantMap output;
        action.executeWithInputContext({{contextkeys::inputPath, missingOrLocked}}, output);
        EXPECT_TRUE(output.value(outputkeys::errorTitle).toString().startsWith("Could not change the date of file"));
        EXPECT_EQ(output.value(outputkeys::errorPath).toString(), missingOrLocked);
    }
    EXPECT_FALSE(blobCreationDate(path).notSet);
    EXPECT_EQ(statxModificationTime(path)->seconds, 1650000000);
    EXPECT_TRUE(FileAttributes::setLocked(path, false));
}
