/*
 * Feeds hand-over maps to DropletHandOverReader::check and looks at what comes back: an optional
 * hand-over, a problem text and a stale flag. The tests build on one good map and swap or drop
 * entries, so a refusal can be put down to the entry that changed. The check's second argument
 * says whether the map waited in the settings, which is when its date counts. Registering "file
 * lock" comes first, because a name with no registered action is refused and even the good map
 * would fail.
 */
#include "../CoreTestHelpers.h"

#include "core/droplet/DropletHandOver.h"
#include "droplet/DropletSettings.h"
#include "platform/FilePath.h"
#include "platform/defaults/PropertyList.h"
#include "support/StoredActions.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {

// Passed to the check as the present moment, so the ages in these tests do not depend on the real
// clock.
const QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc());

// A hand-over as the droplet program writes it, for the registered stand-in of "file lock".
QVariantMap goodHandOver()
{
    // The value types are mixed on purpose: "count" is a bool, "processFiles" an integer and
    // "showSummary" a double, and the check must accept them all. It must also put up with a
    // parameter the action does not know. The date lies five seconds before `now`, recent enough
    // to pass when the date counts.
    return {{QStringLiteral("composite action"),
             compositeOf({actionEntry(QStringLiteral("file lock"),
                                    QVariantMap{{QStringLiteral("label"), QStringLiteral("blue")},
                                                {QStringLiteral("count"), true},
                                                {QStringLiteral("unknown to the action"), QVariantList()}})})},
            {QStringLiteral("global settings"),
             QVariantMap{{QStringLiteral("processFiles"), qint64(1)}, {QStringLiteral("showSummary"), 0.0}}},
            {QStringLiteral("settings plist path"), QStringLiteral("/home/u/Photos/Settings.plist")},
            {QStringLiteral("file list"), QVariantList{QStringLiteral("/home/u/a.jpg"), QStringLiteral("/home/u/b c.mov")}},
            {QStringLiteral("hand-over date"), now.addSecs(-5)}};
}

// The map comes in by value, so the caller's map stays as it was and one good map can serve many
// rows.
QVariantMap with(QVariantMap map, const char *key, const QVariant &value)
{
    // Only an invalid QVariant removes the key, which is what `{}` gives as an argument. An empty
    // list or map is still valid and is inserted: `QVariantMap()` for "composite action" leaves an
    // empty dictionary there, not a missing entry.
    if (value.isValid())
        map.insert(QString::fromLatin1(key), value);
    else
        map.remove(QString::fromLatin1(key));
    return map;
}

} // namespace

TEST(DropletHandOver, AGoodHandOverIsTakenWhole)
{
    registerTestAction(QStringLiteral("file lock"));
    const DropletHandOverCheck check = DropletHandOverReader::check(goodHandOver(), true, now);
    // Fatal on failure, because the lines below dereference the optional.
    ASSERT_TRUE(check.handOver) << check.problem.toStdString();
    EXPECT_TRUE(check.problem.isEmpty());
    EXPECT_EQ(check.handOver->files, (QStringList{QStringLiteral("/home/u/a.jpg"), QStringLiteral("/home/u/b c.mov")}));
    EXPECT_EQ(check.handOver->settingsPlistPath, QStringLiteral("/home/u/Photos/Settings.plist"));
    ASSERT_TRUE(check.handOver->globalSettings);
    // Compares the whole map, so the parameter unknown to the action has to come through as well,
    // not be dropped by the check.
    EXPECT_EQ(check.handOver->compositeAction, goodHandOver().value(QStringLiteral("composite action")).toMap());

    // Without files (the droplet is to be edited) and without general settings (the user's stay).
    const QVariantMap bare = with(with(goodHandOver(), "file list", {}), "global settings", {});
    // These two entries may be missing, unlike the composite action and the settings path, whose
    // absence is refused in the next test.
    const DropletHandOverCheck editing = DropletHandOverReader::check(bare, true, now);
    ASSERT_TRUE(editing.handOver);
    EXPECT_TRUE(editing.handOver->files.isEmpty());
    EXPECT_FALSE(editing.handOver->globalSettings);
}

// Whatever a hand-over holds, it is checked, never trusted: each of these is refused with a reason for the
// alert, and nothing stops the program.
TEST(DropletHandOver, BadInputIsRefusedWithAReason)
{
    registerTestAction(QStringLiteral("file lock"));
    const QVariantMap good = goodHandOver();
    const QVariant goodComposite = good.value(QStringLiteral("composite action"));
    struct Row {
        const char *name;
        QVariant handOver;
    };
    // The rows go from the outside in: the whole value, the list of actions, one entry, its name
    // and parameters, then the settings and paths. Text is not converted: "3" is refused for
    // "count" although the good map's `true` passes. "remove invisibles" is refused because only
    // "file lock" is registered here.
    const Row rows[] = {
        {"not a dictionary", QVariantList{good}},
        {"no composite action", with(good, "composite action", {})},
        {"composite action not a dictionary", with(good, "composite action", QStringLiteral("file lock"))},
        {"no list of actions", with(good, "composite action", QVariantMap())},
        {"empty list of actions", with(good, "composite action", compositeOf({}))},
        {"list of actions is text",
         with(good, "composite action", QVariantMap{{QStringLiteral("composite actions array"), QStringLiteral("x")}})},
        {"entry not a dictionary", with(good, "composite action", compositeOf({QStringLiteral("file lock")}))},
        {"action name missing", with(good, "composite action", compositeOf({QVariantMap()}))},
        {"action name a number", with(good, "composite action", compositeOf({actionEntry(qint64(3))}))},
        {"unknown action name", with(good, "composite action", compositeOf({actionEntry(QStringLiteral("format disk"))}))},
        {"known name not in this build",
         with(good, "composite action", compositeOf({actionEntry(QStringLiteral("remove invisibles"))}))},
        {"parameters not a dictionary",
         with(good, "composite action", compositeOf({actionEntry(QStringLiteral("file lock"), QStringLiteral("red"))}))},
        {"parameter of the wrong type",
         with(good, "composite action",
              compositeOf({actionEntry(QStringLiteral("file lock"), QVariantMap{{QStringLiteral("count"), QStringLiteral("3")}})}))},
        {"general settings not a dictionary", with(good, "global settings", QVariantList())},
        {"general setting of the wrong type",
         with(good, "global settings", QVariantMap{{QStringLiteral("processFiles"), QStringLiteral("yes")}})},
        {"no settings file path", with(good, "settings plist path", {})},
        {"relative settings file path", with(good, "settings plist path", QStringLiteral("Photos/Settings.plist"))},
        {"file list not a list", with(good, "file list", QStringLiteral("/home/u/a.jpg"))},
        {"file list holds a number", with(good, "file list", QVariantList{qint64(1)})},
        {"relative file", with(good, "file list", QVariantList{QStringLiteral("a.jpg")})},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // With `false` the date plays no part, so a refusal can only come from the content.
        const DropletHandOverCheck check = DropletHandOverReader::check(row.handOver, false, now);
        EXPECT_FALSE(check.handOver);
        EXPECT_FALSE(check.problem.isEmpty());
        // The flag is kept for the date: a hand-over refused for its content is not stale.
        EXPECT_FALSE(check.stale);
    }
    EXPECT_TRUE(goodComposite.isValid());
}

// A hand-over that waited in the settings must be the one just written: one left behind by a droplet
// while the main program was running, or by a crash, is never run at a later launch.
TEST(DropletHandOver, OldHandOversFromTheSettingsAreNotRun)
{
    registerTestAction(QStringLiteral("file lock"));
    // The age limit itself still passes, and a time ahead of `now` is as stale as one too far
    // back. The text row names a moment only five seconds before `now`, so it would pass if text
    // were read as a date; it is stale because of its type.
    const struct {
        const char *name;
        QVariant written;
        bool stale;
    } rows[] = {
        {"just written", now.addSecs(-2), false},
        {"at the limit", now.addSecs(-DropletHandOverReader::maximumAgeSeconds), false},
        {"a day old", now.addDays(-1), true},
        {"in the future", now.addSecs(3600), true},
        {"no time", QVariant(), true},
        {"time as text", QStringLiteral("2023-11-14T22:13:15Z"), true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // The "no time" row holds an invalid QVariant, so here the date entry is removed, not set
        // to an empty value.
        const QVariantMap handOver = with(goodHandOver(), "hand-over date", row.written);
        const DropletHandOverCheck check = DropletHandOverReader::check(handOver, true, now);
        EXPECT_EQ(check.stale, row.stale);
        EXPECT_EQ(bool(check.handOver), !row.stale);
        EXPECT_EQ(check.problem.isEmpty(), !row.stale);
        // Built in this process from the droplet's own settings file, a hand-over needs no time.
        EXPECT_TRUE(DropletHandOverReader::check(handOver, false, now).handOver);
    }
}

// Every dropped name reaches the main program byte for byte through the settings file, whatever text
// cannot carry; a hand-over written as text by an older droplet still reads.
TEST(DropletHandOver, EveryNameSurvivesTheSettingsFile)
{
    registerTestAction(QStringLiteral("file lock"));
    // The first two names look alike but differ in bytes, so nothing on the way may normalise
    // them. The byte 0xff is not valid UTF-8, and an XML parser turns a bare carriage return into
    // a line feed, so neither name would survive as plain text.
    const QStringList files{QStringLiteral("/home/u/Caf\u00e9.jpg"),
                            QStringLiteral("/home/u/Cafe\u0301.jpg"),
                            pathFromNative("/home/u/bad\xff" "name.txt"),
                            QStringLiteral("/home/u/two\nlines\r.jpg"),
                            QStringLiteral("/home/u/-tab\t.jpg")};
    const QString settingsPath = pathFromNative("/home/u/Dr\xf6plet/Settings.plist");
    const QVariantMap host = goodHandOver();
    // Only the composite action is passed on from the good map, and the date is `now`, giving an
    // age of zero.
    const QVariantMap handOver = droplet::makeHandOver(
        {{QStringLiteral("composite action"), host.value(QStringLiteral("composite action"))}}, settingsPath, files, now);
    QString error;
    // The check gets what was read back from the XML, since a loss would happen in writing or
    // parsing.
    const std::optional<QVariant> stored = propertyListFromData(xmlPropertyListData(handOver), &error);
    ASSERT_TRUE(stored) << error.toStdString();
    // Names that text carries stay text, for readers of the settings domain.
    EXPECT_EQ(stored->toMap().value(QStringLiteral("file list")).toList().first().typeId(), QMetaType::QString);
    const DropletHandOverCheck check = DropletHandOverReader::check(*stored, true, now);
    ASSERT_TRUE(check.handOver) << check.problem.toStdString();
    EXPECT_EQ(check.handOver->files, files);
    // Compares the native form too, which is what the file system is given.
    for (qsizetype i = 0; i < files.size(); ++i)
        EXPECT_EQ(nativePath(check.handOver->files.at(i)), nativePath(files.at(i))) << i;
    EXPECT_EQ(check.handOver->settingsPlistPath, settingsPath);

    // The good map lists its files as plain strings, which is the older form.
    const DropletHandOverCheck old = DropletHandOverReader::check(goodHandOver(), true, now);
    ASSERT_TRUE(old.handOver);
    EXPECT_EQ(old.handOver->files, (QStringList{QStringLiteral("/home/u/a.jpg"), QStringLiteral("/home/u/b c.mov")}));
}
