// "delete tag" and "remove gps data" on real photos, checked with exiftool: what is asked goes, everything
// else stays; a tag name from hand-edited settings that is not a plain library tag never reaches a script;
// a file the script cannot write is a failed item that names the file.

#include "AttributeActionRun.h"

#include "actions/classic/EditTagMultiLineView.h"
#include "actions/classic/TagActions.h"
#include "core/actions/ErrorMessageHelper.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {

// Every tag exiftool reads, as "Group1:Tag" -> value, leaving out what describes the file rather than its
// metadata.
QMap<QString, QString> allTags(const QString &path)
{
    QByteArray out;
    // The File, System and ExifTool groups hold sizes, dates and the like that can differ between
    // two copies or after a rewrite, and Composite values are derived from other tags, so whole
    // maps are compared without them. A failed run is only recorded here, because ASSERT cannot be
    // used in a function that returns a value.
    EXPECT_EQ(runProgram("exiftool", {"-s", "-G1", "-n", "-a", "--File:all", "--System:all", "--ExifTool:all",
                                      "--Composite:all", path},
                         &out),
              0);
    QMap<QString, QString> tags;
    for (const QByteArray &line : out.split('\n')) {
        // Searching from the closing bracket skips the group name, and only the first colon
        // splits, so a date such as 2020:01:02 03:04:05 stays whole in the value. The empty piece
        // after the last newline has no colon and is skipped.
        const int colon = line.indexOf(':', line.indexOf(']'));
        if (colon < 0)
            continue;
        // simplified() shrinks the padding between the columns, so the line for Artist gets the
        // key "[IFD0] Artist", the spelling the tests look up. When -a lists a tag twice in one
        // group, the later value replaces the earlier.
        tags.insert(QString::fromUtf8(line.left(colon)).simplified(), QString::fromUtf8(line.mid(colon + 1)).trimmed());
    }
    return tags;
}

// A photo with owner, artist, camera, GPS and IPTC and XMP location tags; made once per test program.
QString photoFixture()
{
    // The lambda runs on the first call only. The folder is static as well, so it outlives the
    // lambda and the returned path stays usable. The tests read or copy this photo and do not
    // change it.
    static const QString path = [] {
        static TempDir folder;
        const QString photo = folder.filePath("photo.jpg");
        EXPECT_EQ(runProgram("convert", {"-size", "16x16", "gradient:red-blue", photo}), 0);
        // City is written to both IPTC and XMP because the location removal must reach both.
        // Keywords and Title sit beside it in those two formats and must survive.
        EXPECT_EQ(runProgram("exiftool",
                             {"-q", "-overwrite_original", "-OwnerName=Alex Example", "-Artist=Sam Example",
                              "-Make=Example Cameras", "-Model=X1", "-ISO=200",
                              "-DateTimeOriginal=2020:01:02 03:04:05", "-Copyright=Example", "-GPSLatitude=48.8584",
                              "-GPSLatitudeRef=N", "-GPSLongitude=2.2945", "-GPSLongitudeRef=E", "-GPSAltitude=35",
                              "-IPTC:City=Paris", "-IPTC:Country-PrimaryLocationName=France", "-IPTC:Keywords=tower",
                              "-XMP-photoshop:City=Paris", "-XMP-dc:Title=Tower", photo}),
                  0);
        return photo;
    }();
    return path;
}

// Gives a test its own photo to change. QFile::copy does not overwrite, so a second call with the
// same name in one folder fails the expectation.
QString copyPhoto(const TempDir &dir, const QString &name = "photo.jpg")
{
    const QString path = dir.filePath(name);
    EXPECT_TRUE(QFile::copy(photoFixture(), path));
    return path;
}

// Builds the stored form of a tag list: one single-entry map per tag, in order, with an empty
// value. {"OwnerName", "Artist"} becomes [{OwnerName: ""}, {Artist: ""}].
QVariantList tagList(const QStringList &tags)
{
    QVariantList list;
    for (const QString &tag : tags)
        list << QVariantMap{{tag, QString()}};
    return list;
}

// Matches against the whole key, group included, so "GPS" finds a tag in the GPS group whatever
// its own name is.
bool anyKeyContains(const QMap<QString, QString> &tags, const QString &part)
{
    for (auto it = tags.begin(); it != tags.end(); ++it)
        if (it.key().contains(part))
            return true;
    return false;
}

} // namespace

TEST(DeleteTag, RemovesTheListedTagsAndKeepsEveryOther)
{
    TempDir dir;
    const QString path = copyPhoto(dir);
    // The expected result is what the photo holds now minus the two tags, so a further lost tag, a
    // new one or a changed value fails the comparison.
    QMap<QString, QString> expected = allTags(path);
    // Without these two checks a photo that lacked the tags from the start would pass, since
    // removing a missing key from the map does nothing.
    ASSERT_EQ(expected.value("[ExifIFD] OwnerName"), "Alex Example");
    ASSERT_EQ(expected.value("[IFD0] Artist"), "Sam Example");
    expected.remove("[ExifIFD] OwnerName");
    expected.remove("[IFD0] Artist");

    RemoveTagAction action;
    EXPECT_TRUE(action.shouldShowDataLossWarning());
    action.setParameterList({{"tagsAndValues", tagList({"OwnerName", "Artist"})}});
    EXPECT_TRUE(runItem(action, path).isEmpty());
    EXPECT_EQ(allTags(path), expected);
}

TEST(DeleteTag, HostileTagNamesFromSettingsNeverReachTheScript)
{
    TempDir dir;
    const QString path = copyPhoto(dir);
    // The cases share one photo, since each must leave it byte for byte as it was.
    const QByteArray before = fileBytes(path);
    struct Case {
        const char *name;
        QVariant list;
    };
    // One unusable name refuses the whole list: OwnerName is not removed when an option follows
    // it. Title is plain in form but still refused, and a bare string in place of the list counts
    // as unusable settings too.
    const Case cases[] = {
        {"-all", tagList({"-all"})},
        {"all", tagList({"all"})},
        {"*", tagList({"*"})},
        {"a group's all", tagList({"XMP:all"})},
        {"a wildcard", tagList({"GPS*"})},
        {"an option behind a good tag", tagList({"OwnerName", "-overwrite_original_in_place"})},
        {"a plain tag the library does not offer", tagList({"Title"})},
        {"an empty list", QVariantList{}},
        {"no list at all", QVariant("OwnerName")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RemoveTagAction action;
        action.setParameterList({{"tagsAndValues", c.list}});
        const QVariantMap output = runItem(action, path);
        EXPECT_EQ(output.value(outputkeys::errorPath).toString(), path);
        // Refused for its settings before any script ran, not failed by one.
        EXPECT_EQ(output.value(outputkeys::errorTitle).toString(),
                  "The settings of the action cannot be used for 'photo.jpg' at '" + dir.path() + "'.");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), before);
    }
}

TEST(RemoveGPSData, RemovesWhatIsAskedFor)
{
    TempDir dir;
    struct Case {
        const char *name;
        bool gps;
        bool iptc;
    };
    const Case cases[] = {{"both", true, true}, {"GPS only", true, false}, {"IPTC location only", false, true},
                          {"neither", false, false}};
    const QMap<QString, QString> original = allTags(photoFixture());
    ASSERT_TRUE(anyKeyContains(original, "GPSLatitude"));
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy per case, photo0.jpg to photo3.jpg, so that one case's removal cannot
        // satisfy the next.
        const QString path = copyPhoto(dir, QStringLiteral("photo%1.jpg").arg(n++));
        RemoveGPSDataAction action;
        action.setParameterList({{"gps", c.gps}, {"iptc", c.iptc}});
        EXPECT_TRUE(runItem(action, path).isEmpty());
        const QMap<QString, QString> tags = allTags(path);
        // A requested removal must leave no key with GPS in it; otherwise at least one must
        // remain. With both flags off the item still has to end without an error.
        EXPECT_EQ(anyKeyContains(tags, "GPS"), !c.gps);
        EXPECT_EQ(tags.contains("[IPTC] City"), !c.iptc);
        EXPECT_EQ(tags.contains("[IPTC] Country-PrimaryLocationName"), !c.iptc);
        // The iptc flag covers the XMP copy of the city as well.
        EXPECT_EQ(tags.contains("[XMP-photoshop] City"), !c.iptc);
        // Everything else stays.
        for (const char *kept : {"[ExifIFD] OwnerName", "[IFD0] Artist", "[IFD0] Make", "[IPTC] Keywords", "[XMP-dc] Title"})
            EXPECT_EQ(tags.value(kept), original.value(kept)) << kept;
    }
}

TEST(TagActions, AFileTheScriptCannotWriteFailsWithItsName)
{
    TempDir dir;
    QDir(dir.path()).mkdir("sealed");
    const QString path = dir.filePath("sealed/photo.jpg");
    ASSERT_TRUE(QFile::copy(photoFixture(), path));
    // The rewrite needs a new file beside the old one; a folder that takes no new file refuses it, even to root.
    if (!setImmutableFlag(dir.filePath("sealed"), true)) {
        GTEST_SKIP() << "the kernel's immutable flag cannot be set here";
    }
    RemoveTagAction deleteTag;
    deleteTag.setParameterList({{"tagsAndValues", tagList({"OwnerName"})}});
    // Runs with the parameters it was constructed with, unlike the action above.
    RemoveGPSDataAction removeGPS;
    // The casts give both pointers one type; a braced list of two different pointer types would
    // not compile here.
    for (BaseAction *action : {static_cast<BaseAction *>(&deleteTag), static_cast<BaseAction *>(&removeGPS)}) {
        SCOPED_TRACE(action->actionName().toStdString());
        const QVariantMap output = runItem(*action, path);
        // The checks in this loop are EXPECT, so a mismatch does not leave the test before the
        // flag is cleared below.
        EXPECT_EQ(output.value(outputkeys::errorTitle).toString(),
                  "Could not change the embedded tags of file 'photo.jpg' at '" + dir.filePath("sealed") + "'.");
        EXPECT_EQ(output.value(outputkeys::errorPath).toString(), path);
    }
    // While the flag is set, nothing in the folder can be deleted, so it has to go before the
    // temporary folder can be cleaned up.
    setImmutableFlag(dir.filePath("sealed"), false);
    EXPECT_EQ(allTags(path), allTags(photoFixture()));
}

TEST(TagActions, UnsupportedItemsAreIgnoredAndShownAsSuch)
{
    TempDir dir;
    const QString text = dir.filePath("notes.txt");
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString photo = copyPhoto(dir);
    RemoveTagAction deleteTag;
    RemoveGPSDataAction removeGPS;
    for (BaseAction *action : {static_cast<BaseAction *>(&deleteTag), static_cast<BaseAction *>(&removeGPS)}) {
        SCOPED_TRACE(action->actionName().toStdString());
        // Neither a text file nor a folder can carry these tags, and both must be passed over
        // without a question to the user.
        for (const QString &item : {text, dir.path()})
            EXPECT_EQ(action->prepareWithInputContext({{contextkeys::inputPath, item}}),
                      ErrorMessageHelper::DO_NOT_ASK_BECAUSE_IT_DOES_NOT_APPLY);
        QVariantMap row;
        action->addPreviewDataFor(text, row);
        EXPECT_EQ(row.value("supported").toString(), "no");
        // Clears the "no" from the text file, so the next check cannot read a stale value.
        row.clear();
        action->addPreviewDataFor(photo, row);
        EXPECT_EQ(row.value("supported").toString(), "yes");
        EXPECT_EQ(action->confirmedIncompatibleToolTipText(), "Tag changes are not supported for this file format.");
    }
}

TEST(DeleteTag, TheEditorsRowsTravelThroughTheParameters)
{
    RemoveTagAction action;
    EXPECT_EQ(action.defaultParameters(), (QVariantMap{{"tagsAndValues", tagList({"OwnerName"})}}));
    EXPECT_TRUE(action.usesFlexibleView());
    // Before its first activation the stored list stays as loaded.
    action.setParameterList({{"tagsAndValues", tagList({"Artist", "Make"})}});
    // The editor's rows become the parameter only after an activation, so this call must not
    // overwrite the loaded list with them.
    action.validateNow();
    EXPECT_EQ(action.storedTags(), (QStringList{"Artist", "Make"}));

    action.activate(nullptr);
    DeleteTagMultiLineView *editor = action.multiLineView();
    ASSERT_TRUE(editor);
    // Fatal on purpose, because front() below needs a row to exist.
    ASSERT_EQ(editor->itemViews().size(), 2u);
    EXPECT_EQ(editor->currentLabels(), (QStringList{"Artist", "Make"}));
    // Removing a row changes the editor only; validateNow() then carries the remaining rows into
    // the stored tags.
    editor->removeItem(editor->itemViews().front());
    action.validateNow();
    EXPECT_EQ(action.storedTags(), QStringList{"Make"});

    // An empty stored list shows one "OwnerName" row.
    action.setParameterList({{"tagsAndValues", QVariantList{}}});
    // Activating again reloads the same editor, so the pointer fetched earlier is still the one to
    // look at.
    action.activate(nullptr);
    EXPECT_EQ(editor->currentLabels(), QStringList{"OwnerName"});
}
