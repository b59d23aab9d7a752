// "strip metadata" on the shared media fixtures, checked with exiftool: everything goes, the colour profile
// only when asked; unsupported items are ignored; a file the writer cannot change is a failed item.

#include "ActionItemRun.h"

#include "actions/declarative/RemoveAllMetadataAction.h"

#include <QDir>

using namespace varnelle;
using namespace varnelle::test;

namespace {

// Keys have the form "Group:Tag", so the prefix test accepts a tag from any group whose name
// begins with ICC; an empty map gives false.
bool stripHasProfile(const QMap<QString, QString> &tags)
{
    for (auto it = tags.cbegin(); it != tags.cend(); ++it)
        if (it.key().startsWith("ICC"))
            return true;
    return false;
}

} // namespace

TEST(StripMetadata, RemovesEverythingAndKeepsTheProfileOnlyWhenAsked)
{
    TempDir dir;
    // Without a profile in the fixture, the round that removes it would pass without proving
    // anything.
    ASSERT_TRUE(stripHasProfile(exiftoolTagsOf(fixturePath(profileFixtureName))));
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "profile kept" : "profile removed");
        // Each round strips a fresh copy, because the action changes the file in place.
        const QString path = copyFixture(profileFixtureName, dir, keep ? "kept.JPG" : "removed.jpg");
        RemoveAllMetadataAction action;
        EXPECT_TRUE(action.shouldShowDataLossWarning());
        action.setParameterList({{"preserveICCProfile", keep}});
        const ItemRun run = runActionItem(action, path);
        ASSERT_TRUE(run.proceeded()) << "the extension's case does not matter";
        EXPECT_TRUE(run.output.isEmpty()) << run.errorTitle().toStdString();
        const QMap<QString, QString> tags = exiftoolTagsOf(path);
        EXPECT_EQ(stripHasProfile(tags), keep);
        // With keep false, the check above has already ruled out ICC keys, so here only JFIF tags
        // can remain.
        for (auto it = tags.cbegin(); it != tags.cend(); ++it)
            EXPECT_TRUE(it.key().startsWith("ICC") || it.key().startsWith("JFIF:")) << it.key().toStdString();
    }
}

TEST(StripMetadata, AMovieLosesItsTags)
{
    TempDir dir;
    const QString path = copyFixture("movie.mp4", dir);
    // Shows that the artist tag is there beforehand, so its absence afterwards is the action's
    // doing.
    ASSERT_TRUE(exiftoolTagsOf(path).contains("ItemList:Artist"));
    RemoveAllMetadataAction action;
    EXPECT_TRUE(runActionItem(action, path).output.isEmpty());
    const QMap<QString, QString> tags = exiftoolTagsOf(path);
    EXPECT_FALSE(tags.contains("ItemList:Artist"));
    EXPECT_FALSE(tags.contains("ItemList:ContentCreateDate"));
}

TEST(StripMetadata, UnsupportedItemsAreIgnoredAndFailuresReported)
{
    TempDir dir;
    // A folder with a photo's extension: the name alone must not make an item supported.
    QDir(dir.path()).mkdir("album.jpg");
    makeFile(dir.filePath("clip.avi"), 4);
    makeFile(dir.filePath("drawing.gif"), 4);
    RemoveAllMetadataAction action;
    EXPECT_EQ(action.confirmedCompatibleToolTipText(), "Tag changes are supported for this file format.");
    for (const char *name : {"album.jpg", "clip.avi", "drawing.gif"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(runActionItem(action, dir.filePath(name)).token, "doesNotApply");
        QVariantMap row;
        action.addPreviewDataFor(dir.filePath(name), row);
        EXPECT_EQ(row.value("supported").toString(), "no");
    }

    QDir(dir.path()).mkdir("sealed");
    // The copy has to come before the flag, since an immutable folder takes no new entries. The
    // flag goes on the folder and not on the photo, so what is blocked is creating, renaming or
    // deleting files beside it.
    const QString path = copyFixture("photo.jpg", dir, "sealed/photo.jpg");
    if (!setImmutableFlag(dir.filePath("sealed"), true)) {
        GTEST_SKIP() << "the kernel's immutable flag cannot be set here";
    }
    const ItemRun run = runActionItem(action, path);
    // Lifted before the checks, so that the temporary folder can be deleted whatever they find.
    setImmutableFlag(dir.filePath("sealed"), false);
    EXPECT_EQ(run.errorTitle(),
              "Could not change the embedded tags of file 'photo.jpg' at '" + dir.filePath("sealed") + "'.");
    // A failed item must keep its original bytes, with no partial change.
    EXPECT_EQ(fileBytes(path), fileBytes(fixturePath("photo.jpg")));
}
