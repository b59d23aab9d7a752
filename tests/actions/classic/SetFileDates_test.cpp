// The set-dates actions and the two file-date copies on real files: what each writes for whole, day-only
// and time-only changes, the checks' replacements and tokens, the items whose current date cannot be had,
// and locked items. Dates are read back with statx and the test's own decoder of the Mac attributes blob.

#include "ClassicTestSupport.h"
#include "support/FileDatesOnDisk.h"

#include "actions/classic/ChangeContentDateAction.h"
#include "actions/classic/ChangeCreationDateAction.h"
#include "actions/classic/CopyDateActions.h"
#include "core/actions/ErrorMessageHelper.h"
#include "platform/FilePath.h"
#include "platform/files/AttributeSnapshot.h"
#include "platform/files/FileAttributes.h"
#include "shell/time/DateOperations.h"
#include "support/QtTestHelpers.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <memory>

using namespace varnelle;
using namespace varnelle::test;

namespace {

using Parts = DateComponentsSix;
using A = ChangeCreationDateAction;


std::int64_t unixSeconds(const Parts &p)
{
    return std::int64_t(date(p.year, p.month, p.day, p.hour, p.minute, p.second)->unixSeconds());
}

std::unique_ptr<A> makeAction(const QString &name)
{
    if (name == QLatin1String("modification date"))
        return std::make_unique<ChangeModificationDateAction>();
    if (name == QLatin1String("both dates"))
        return std::make_unique<ChangeCreationDateAndModificationDateAction>();
    return std::make_unique<A>();
}

void setEntered(A &action, const Parts &p, bool changeDate, bool changeTime, bool automatic)
{
    action.setParameterList({{A::yearKey, qint64(p.year)},
                             {A::monthKey, qint64(p.month)},
                             {A::dayKey, qint64(p.day)},
                             {A::hourKey, qint64(p.hour)},
                             {A::minuteKey, qint64(p.minute)},
                             {A::secondKey, qint64(p.second)},
                             {A::changeDateKey, changeDate},
                             {A::changeTimeKey, changeTime},
                             {A::automaticResolutionKey, qint64(automatic ? 1 : 0)}});
}

struct ItemResult {
    QString token;
    QVariantMap output;
};

// One item of a run, with every question answered "proceed", as the processing loop does.
ItemResult runOne(Action &action, const QString &path)
{
    const QVariantMap input{{QString::fromLatin1(contextkeys::inputPath), path}};
    ItemResult result;
    action.batchWillStart();
    result.token = action.prepareWithInputContext(input);
    if (result.token != QLatin1String(ErrorMessageHelper::DO_NOT_ASK_BECAUSE_IT_DOES_NOT_APPLY))
        action.executeWithInputContext(input, result.output);
    return result;
}

// A file whose dates are given as local wall-clock parts.
QString fileDatedAt(const TempDir &dir, const QString &name, std::optional<Parts> creation, const Parts &modification,
                    std::uint32_t modificationNanoseconds = 0)
{
    std::optional<Date> created;
    if (creation)
        created = Date::fromUnixSeconds(double(unixSeconds(*creation)));
    return makeDatedFile(dir, name, created, unixSeconds(modification), modificationNanoseconds, "content");
}

struct SetCase {
    const char *name;
    const char *action;
    bool changeDate, changeTime, automatic;
    Parts entered;
    Parts creation, modification;
    std::uint32_t modificationNanoseconds;
    QString token;
    Parts expectedCreation;
    std::optional<Parts> expectedModification; // none: unchanged to the nanosecond
};

} // namespace

TEST(SetFileDates, WritesTheEnteredPartsAndWhatTheChecksMove)
{
    TimeZoneScope berlin("Europe/Berlin");
    TempDir dir;
    const Parts entered{2021, 1, 2, 8, 9, 10};
    const SetCase cases[] = {
        {"creation, day only: the item's time stays, the later modification date stays to the nanosecond",
         "creation date", true, false, true, entered, {2019, 3, 4, 15, 16, 17}, {2022, 1, 1, 10, 0, 0}, 123456789,
         proceed, {2021, 1, 2, 15, 16, 17}, std::nullopt},
        {"creation, day only: an earlier modification date follows the new creation date", "creation date", true,
         false, true, entered, {2019, 3, 4, 15, 16, 17}, {2020, 6, 1, 10, 0, 0}, 5, proceed, {2021, 1, 2, 15, 16, 17},
         Parts{2021, 1, 2, 15, 16, 17}},
        {"creation, asking: the same move comes with the question", "creation date", true, true, false, entered,
         {2019, 3, 4, 15, 16, 17}, {2020, 6, 1, 10, 0, 0}, 0, inconsistent, entered, entered},
        {"creation, day and time", "creation date", true, true, true, entered, {2019, 3, 4, 15, 16, 17},
         {2022, 1, 1, 10, 0, 0}, 7, proceed, entered, std::nullopt},
        {"modification before the creation date: the creation date moves", "modification date", true, true, true,
         entered, {2022, 5, 5, 12, 0, 0}, {2022, 6, 1, 0, 0, 0}, 0, proceed, entered, entered},
        {"modification, time only: each item keeps its day", "modification date", false, true, true, entered,
         {2020, 1, 1, 0, 0, 0}, {2022, 6, 1, 10, 11, 12}, 500000000, proceed, {2020, 1, 1, 0, 0, 0},
         Parts{2022, 6, 1, 8, 9, 10}},
        {"both, day only: each date keeps its own time, then the creation check moves the modification date",
         "both dates", true, false, true, entered, {2019, 3, 4, 15, 16, 17}, {2019, 5, 6, 7, 8, 9}, 0, proceed,
         {2021, 1, 2, 15, 16, 17}, Parts{2021, 1, 2, 15, 16, 17}},
        {"both, day only, consistent: each keeps its time", "both dates", true, false, true, entered,
         {2019, 3, 4, 7, 8, 9}, {2019, 5, 6, 15, 16, 17}, 0, proceed, {2021, 1, 2, 7, 8, 9},
         Parts{2021, 1, 2, 15, 16, 17}},
        {"both, asking, inconsistent", "both dates", true, false, false, entered, {2019, 3, 4, 15, 16, 17},
         {2019, 5, 6, 7, 8, 9}, 0, inconsistent, {2021, 1, 2, 15, 16, 17}, Parts{2021, 1, 2, 15, 16, 17}},
        {"both, a day the spring change shortens: 02:30 is read as 03:30", "both dates", true, true, true,
         {2024, 3, 31, 2, 30, 0}, {2019, 3, 4, 15, 16, 17}, {2019, 5, 6, 7, 8, 9}, 0, proceed, {2024, 3, 31, 3, 30, 0},
         Parts{2024, 3, 31, 3, 30, 0}},
    };
    int index = 0;
    for (const SetCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path =
            fileDatedAt(dir, QStringLiteral("item%1").arg(index++), c.creation, c.modification, c.modificationNanoseconds);
        const auto action = makeAction(QString::fromLatin1(c.action));
        ASSERT_EQ(action->actionName(), QString::fromLatin1(c.action));
        setEntered(*action, c.entered, c.changeDate, c.changeTime, c.automatic);

        const ItemResult result = runOne(*action, path);
        EXPECT_EQ(result.token, c.token);
        EXPECT_TRUE(result.output.isEmpty()) << result.output.value(outputkeys::errorTitle).toString().toStdString();

        const BlobCreationDate creation = blobCreationDate(path);
        EXPECT_TRUE(creation.blobPresent && !creation.notSet);
        EXPECT_EQ(creation.unixSeconds, unixSeconds(c.expectedCreation));
        const std::optional<ModificationTime> modification = statxModificationTime(path);
        ASSERT_TRUE(modification);
        if (c.expectedModification) {
            EXPECT_EQ(modification->seconds, unixSeconds(*c.expectedModification));
            EXPECT_EQ(modification->nanoseconds, 0u);
        } else {
            EXPECT_EQ(modification->seconds, unixSeconds(c.modification));
            EXPECT_EQ(modification->nanoseconds, c.modificationNanoseconds);
        }
    }
}

TEST(SetFileDates, AFutureDateBecomesTheRunsNow)
{
    TempDir dir;
    const Date tomorrow = Date::now().addingTimeInterval(86400);
    for (const bool automatic : {true, false}) {
        SCOPED_TRACE(automatic ? "automatic" : "asking");
        const QString path = fileDatedAt(dir, automatic ? "a" : "b", Parts{2020, 1, 1, 0, 0, 0}, {2020, 2, 1, 0, 0, 0});
        A action;
        setEntered(action, splitIntoComponents(tomorrow), true, true, automatic);
        const std::int64_t before = std::int64_t(std::floor(Date::now().unixSeconds()));
        const ItemResult result = runOne(action, path);
        const std::int64_t after = std::int64_t(std::floor(Date::now().unixSeconds()));
        EXPECT_EQ(result.token, automatic ? proceed : crFuture);
        const BlobCreationDate creation = blobCreationDate(path);
        EXPECT_GE(creation.unixSeconds, before);
        EXPECT_LE(creation.unixSeconds, after);
        // Resolving on its own, the check moves the now earlier modification date along; asking, the
        // question's answer ("Change Both Dates to Now", as the loop's "proceed") does the same.
        EXPECT_EQ(statxModificationTime(path)->seconds, creation.unixSeconds);
    }
}

// A date that lay ahead when the program first asked for the time, but lies behind when the run starts, is
// not in the future: each run takes its own now.
TEST(SetFileDates, NowIsTakenPerRunNotOncePerProcess)
{
    TempDir dir;
    const Date processNow = currentTimeAndDateWhenFirstAsked();
    const Date entered = Date::fromUnixSeconds(std::floor(std::max(processNow, Date::now()).unixSeconds()) + 1);
    ASSERT_TRUE(waitUntil([&] { return Date::now() > entered.addingTimeInterval(0.01); }, 5000));
    const QString path = fileDatedAt(dir, "item", Parts{2020, 1, 1, 0, 0, 0}, {2040, 2, 1, 0, 0, 0});
    A action;
    setEntered(action, splitIntoComponents(entered), true, true, false);
    EXPECT_EQ(runOne(action, path).token, proceed);
    EXPECT_EQ(blobCreationDate(path).unixSeconds, std::int64_t(entered.unixSeconds()));
}

// A day-only or time-only change takes the rest from the item's current date. Where that date cannot be
// had the item is skipped with an error, never given a date built from zeros; "both dates" on an item
// without a creation date still moves its modification date, and leaves it without one.
TEST(SetFileDates, APartialChangeWithoutTheCurrentDateSkipsTheItemWithAnError)
{
    TimeZoneScope berlin("Europe/Berlin");
    TempDir dir;
    const Parts entered{2021, 1, 2, 8, 9, 10};
    struct Row {
        const char *name;
        const char *action;
        bool changeDate, changeTime;
        bool vanished;        // else: the item's creation date was removed
        bool fails;
        const char *errorStart;
        Parts modificationAfter; // when the item was not vanished
    };
    const Parts kept{2020, 6, 1, 10, 0, 0};
    const Row rows[] = {
        {"creation, time only, vanished item", "creation date", false, true, true, true, "Could not read the current date", kept},
        {"modification, day only, vanished item", "modification date", true, false, true, true,
         "Could not read the current date", kept},
        {"both, time only, vanished item", "both dates", false, true, true, true, "Could not read the current date", kept},
        {"creation, whole date, vanished item: the write fails", "creation date", true, true, true, true,
         "Could not change the date", kept},
        {"creation, time only, no creation date", "creation date", false, true, false, true,
         "Could not read the current date", kept},
        {"both, day only, no creation date: the modification date moves alone", "both dates", true, false, false, false,
         "", {2021, 1, 2, 10, 0, 0}},
        {"both, time only, no creation date: the modification date moves alone", "both dates", false, true, false, false,
         "", {2020, 6, 1, 8, 9, 10}},
        {"modification, time only, no creation date: needs none", "modification date", false, true, false, false, "",
         {2020, 6, 1, 8, 9, 10}},
    };
    int index = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = dir.filePath(QStringLiteral("item%1").arg(index++));
        if (!row.vanished) {
            fileDatedAt(dir, path.section('/', -1), Parts{2019, 3, 4, 15, 16, 17}, {2020, 6, 1, 10, 0, 0});
            ASSERT_TRUE(FileAttributes::setCreationDate(path, Date::fromUnixSeconds(-2082844800.0)));
            ASSERT_TRUE(blobCreationDate(path).notSet);
        }
        const auto action = makeAction(QString::fromLatin1(row.action));
        setEntered(*action, entered, row.changeDate, row.changeTime, true);
        const ItemResult result = runOne(*action, path);
        EXPECT_EQ(result.token, proceed);
        EXPECT_EQ(result.output.contains(outputkeys::errorTitle), row.fails);
        if (row.fails) {
            EXPECT_TRUE(result.output.value(outputkeys::errorTitle).toString().startsWith(row.errorStart))
                << result.output.value(outputkeys::errorTitle).toString().toStdString();
            EXPECT_EQ(result.output.value(outputkeys::errorPath).toString(), path);
        }
        if (row.vanished) {
            EXPECT_FALSE(QFile::exists(path));
            continue;
        }
        EXPECT_TRUE(blobCreationDate(path).notSet);
        EXPECT_EQ(statxModificationTime(path)->seconds, unixSeconds(row.modificationAfter));
    }
}

// Numbers that name no date (a settings file or a droplet's settings changed by hand: 30 February, hour 25)
// fail each item with an error that names the setting, never with one about the item's current date; the
// item keeps its dates. The embedded-date setter says the same.
TEST(SetFileDates, ImpossibleEnteredPartsNameTheirSetting)
{
    TempDir dir;
    struct Row {
        const char *name;
        const char *action;
        Parts entered;
        bool changeDate, changeTime;
        const char *setting;
    };
    const Row rows[] = {
        {"30 February", "creation date", {2021, 2, 30, 10, 0, 0}, true, true, "\"day\" holds 30"},
        {"hour 25", "modification date", {2021, 1, 2, 25, 0, 0}, true, true, "\"hour\" holds 25"},
        {"hour 25, time only", "both dates", {2021, 1, 2, 25, 0, 0}, false, true, "\"hour\" holds 25"},
        {"month 13, day only", "creation date", {2021, 13, 2, 10, 0, 0}, true, false, "\"month\" holds 13"},
        {"minute 60", "both dates", {2021, 1, 2, 10, 60, 0}, true, true, "\"minute\" holds 60"},
        {"31 April, embedded", "EXIF date", {2021, 4, 31, 10, 0, 0}, true, true, "\"day\" holds 31"},
    };
    int index = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const Parts creation{2019, 3, 4, 15, 16, 17};
        const Parts modification{2020, 6, 1, 10, 0, 0};
        const QString name = QStringLiteral("item%1.jpg").arg(index++);
        const QString path = fileDatedAt(dir, name, creation, modification, 77);
        std::unique_ptr<A> action = QLatin1String(row.action) == QLatin1String("EXIF date")
                                        ? std::make_unique<ChangeContentDateAction>()
                                        : makeAction(QString::fromLatin1(row.action));
        setEntered(*action, row.entered, row.changeDate, row.changeTime, true);
        const QByteArray bytes = fileBytes(path);
        const ItemResult result = runOne(*action, path);
        EXPECT_EQ(result.output.value(outputkeys::errorPath).toString(), path);
        const QString title = result.output.value(outputkeys::errorTitle).toString();
        EXPECT_TRUE(title.startsWith(QLatin1String("The settings of the action cannot be used for '") + name))
            << title.toStdString();
        const QString message = result.output.value(outputkeys::errorMessage).toString();
        EXPECT_TRUE(message.contains(QLatin1String(row.setting))) << message.toStdString();
        EXPECT_EQ(blobCreationDate(path).unixSeconds, unixSeconds(creation));
        EXPECT_EQ(statxModificationTime(path)->seconds, unixSeconds(modification));
        EXPECT_EQ(statxModificationTime(path)->nanoseconds, 77u);
        EXPECT_EQ(fileBytes(path), bytes);
    }
}

TEST(SetFileDates, ALockedItemFailsAndKeepsItsDates)
{
    TempDir dir;
    const QString path = fileDatedAt(dir, "locked", Parts{2019, 3, 4, 15, 16, 17}, {2020, 6, 1, 10, 0, 0}, 42);
    ASSERT_TRUE(FileAttributes::setLocked(path, true));
    for (const char *name : {"creation date", "modification date", "both dates"}) {
        SCOPED_TRACE(name);
        const auto action = makeAction(QString::fromLatin1(name));
        setEntered(*action, {2021, 1, 2, 8, 9, 10}, true, true, true);
        const ItemResult result = runOne(*action, path);
        EXPECT_TRUE(result.output.value(outputkeys::errorTitle).toString().startsWith("Could not change the date of file 'locked'"));
        EXPECT_EQ(blobCreationDate(path).unixSeconds, unixSeconds({2019, 3, 4, 15, 16, 17}));
        EXPECT_EQ(statxModificationTime(path)->nanoseconds, 42u);
    }
    EXPECT_TRUE(FileAttributes::setLocked(path, false));
}

// A modification date set before the creation date moves the creation date along where the item can store
// one; a symbolic link cannot, and still gets the modification date asked for. A new creation date given
// for the link itself is refused by name.
TEST(SetFileDates, ALinkGetsTheModificationDateWhenItsCreationDateCannotFollow)
{
    TempDir dir;
    const QString target = fileDatedAt(dir, "target", std::nullopt, {2022, 6, 1, 10, 0, 0}, 42);
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_EQ(::symlink("target", QFile::encodeName(link).constData()), 0);
    const struct timespec times[2] = {{0, UTIME_OMIT}, {unixSeconds({2022, 6, 1, 10, 0, 0}), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(link).constData(), times, AT_SYMLINK_NOFOLLOW), 0);

    const auto modification = makeAction(QStringLiteral("modification date"));
    setEntered(*modification, {2021, 1, 2, 8, 9, 10}, true, true, true);
    const ItemResult result = runOne(*modification, link);
    EXPECT_TRUE(result.output.isEmpty()) << result.output.value(outputkeys::errorTitle).toString().toStdString();
    const std::optional<FileAttributeSet> linkNow = FileAttributes::read(link);
    ASSERT_TRUE(linkNow);
    EXPECT_EQ(linkNow->modificationDate.seconds, unixSeconds({2021, 1, 2, 8, 9, 10}));
    EXPECT_EQ(statxModificationTime(target)->nanoseconds, 42u); // never followed

    const auto creation = makeAction(QStringLiteral("creation date"));
    setEntered(*creation, {2021, 1, 2, 8, 9, 10}, true, true, true);
    EXPECT_TRUE(runOne(*creation, link).output.value(outputkeys::errorTitle).toString().contains(QStringLiteral("'link'")));
}

// "creation same as modification" and "modification same as creation" write one date from the other on
// real files, whole, by day (the target keeps its time) or by time (the target keeps its day), across a
// change of the clocks; the other date stays to the nanosecond, and so does everything else of the item: its
// content, its label and the rest of its Mac attributes, its own extended attributes, its mode.
TEST(CopyFileDates, CopiesOneDateOntoTheOtherInEveryModeAndKeepsEverythingElse)
{
    TimeZoneScope berlin("Europe/Berlin");
    TempDir dir;
    const Parts creation{2020, 1, 1, 10, 0, 0};     // winter time
    const Parts modification{2021, 6, 15, 18, 30, 0}; // summer time, and a quarter of a second
    const std::uint32_t modificationNanoseconds = 250000000;
    struct Case {
        const char *action;
        qint64 mode;
        Parts expected; // the new creation date, or the new modification date
    };
    const Case cases[] = {
        {"creation same as modification", 0, {2021, 6, 15, 18, 30, 0}},
        {"creation same as modification", 1, {2021, 6, 15, 10, 0, 0}},
        {"creation same as modification", 2, {2020, 1, 1, 18, 30, 0}},
        {"modification same as creation", 0, {2020, 1, 1, 10, 0, 0}},
        {"modification same as creation", 1, {2020, 1, 1, 18, 30, 0}},
        {"modification same as creation", 2, {2021, 6, 15, 10, 0, 0}},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.action) + ", mode " + std::to_string(c.mode));
        const QString path =
            fileDatedAt(dir, QStringLiteral("item%1").arg(index++), creation, modification, modificationNanoseconds);
        MacAttributeChanges label;
        label.label = 5;
        ASSERT_TRUE(FileAttributes::apply(path, label, nullptr));
        const QByteArray name = nativePath(path);
        ASSERT_EQ(0, ::setxattr(name.constData(), "user.xdg.comment", "kept", 4, 0));
        ASSERT_TRUE(setModificationTime(path, unixSeconds(modification), modificationNanoseconds));
        const std::optional<AttributeSnapshot> before = AttributeSnapshot::take(path);
        ASSERT_TRUE(before);
        const std::optional<QByteArray> finderInfo = macAttributesEntry(path, 9);
        ASSERT_TRUE(finderInfo);

        std::unique_ptr<CopyModificationDateToCreationDateAction> action;
        if (QLatin1String(c.action) == QLatin1String("creation same as modification"))
            action = std::make_unique<CopyModificationDateToCreationDateAction>();
        else
            action = std::make_unique<CopyCreationDateToModificationDateAction>();
        ASSERT_EQ(action->actionName(), QString::fromLatin1(c.action));
        action->setParameterList({{QStringLiteral("mode"), c.mode}});
        const ItemResult result = runOne(*action, path);
        EXPECT_EQ(result.token, proceed);
        EXPECT_TRUE(result.output.isEmpty()) << result.output.value(outputkeys::errorMessage).toString().toStdString();

        const bool setsCreation = action->setsCreationDate();
        const BlobCreationDate created = blobCreationDate(path);
        EXPECT_TRUE(created.blobPresent && !created.notSet);
        EXPECT_EQ(created.unixSeconds, unixSeconds(setsCreation ? c.expected : creation));
        const std::optional<ModificationTime> modified = statxModificationTime(path);
        ASSERT_TRUE(modified);
        EXPECT_EQ(modified->seconds, unixSeconds(setsCreation ? modification : c.expected));
        EXPECT_EQ(modified->nanoseconds, setsCreation ? modificationNanoseconds : 0u);

        EXPECT_EQ(fileBytes(path), QByteArray("content"));
        EXPECT_EQ(macAttributesEntry(path, 9), finderInfo) << "the label and the Finder flags";
        std::optional<AttributeSnapshot> after = AttributeSnapshot::take(path);
        ASSERT_TRUE(after);
        // Samba's DOS attributes end with the creation date in Windows time (100 ns since 1601), as SMB shows it.
        const QByteArray dos = after->extendedAttributes["user.DOSATTRIB"];
        ASSERT_GE(dos.size(), 8);
        quint64 windowsTime = 0;
        for (int i = 0; i < 8; ++i)
            windowsTime |= quint64(quint8(dos.at(dos.size() - 8 + i))) << (8 * i);
        EXPECT_EQ(std::int64_t(windowsTime / 10000000) - 11644473600LL, unixSeconds(setsCreation ? c.expected : creation));
        AttributeSnapshot rest = *before;
        // The blob holds both dates (its own modification date follows the file's), the DOS attributes the
        // creation date: what they say is compared above.
        for (AttributeSnapshot *snapshot : {&rest, &*after}) {
            snapshot->extendedAttributes.erase("user.org.netatalk.Metadata");
            if (setsCreation)
                snapshot->extendedAttributes.erase("user.DOSATTRIB");
        }
        if (!setsCreation)
            after->modificationTime = rest.modificationTime;
        after->accessTime = rest.accessTime;
        EXPECT_EQ(rest.extendedAttributes, after->extendedAttributes);
        EXPECT_EQ(rest, *after);
    }
}
