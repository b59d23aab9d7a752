// "remove invisibles" on real trees: what moves to the trash and what stays, the records in the trash
// that restore each item to where it was, nothing reached through a symbolic link, failures counted as
// failures (a dangling link, a name that is not UTF-8), and the summary's wording.

#include "DeclarativeTestSupport.h"
#include "core/CoreTestHelpers.h"
#include "support/ScriptedAlerts.h"

#include "actions/declarative/RemoveInvisiblesAction.h"
#include "core/actions/ErrorMessageHelper.h"
#include "platform/FilePath.h"
#include "platform/files/FileAttributes.h"
#include "platform/files/Trash.h"
#include "support/TestSupport.h"
#include "support/UiTestHelpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace varnelle;
using namespace varnelle::test;
using K = InvisibleItemKind;

namespace {

// lstat looks at the entry itself and not at what a link points to, so a dangling link still
// counts as present. Any failure of lstat gives false, also one caused by a closed parent folder,
// so permissions have to be restored before this is asked.
bool invisibleExists(const QString &path)
{
    struct stat info {};
    return ::lstat(nativePath(path).constData(), &info) == 0;
}

// The trash's records of items that were below `folder`: original path -> the item's place in the trash.
QMap<QString, QString> invisibleTrashRecords(const QString &folder)
{
    // The trash keeps pairs: info/NAME.trashinfo describes files/NAME, so the place of an item
    // follows from the name of its record. The folder is found through XDG_DATA_HOME, which has to
    // be set for the process.
    const QString trash = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/Trash");
    QMap<QString, QString> records;
    // Hidden is needed because the record of a dot file, such as .DS_Store.trashinfo, starts with
    // a dot itself and would otherwise be passed over.
    QDirIterator it(trash + QStringLiteral("/info"), QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        const QString info = it.next();
        QFile file(info);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (!line.startsWith("Path="))
                continue;
            // The value after the five characters of "Path=" is percent-encoded. It is decoded to
            // bytes first and turned into a QString afterwards, so "/tmp/a%20b/.DS_Store" gives
            // "/tmp/a b/.DS_Store".
            const QString original = pathFromNative(QByteArray::fromPercentEncoding(line.mid(5)));
            // The trash may also hold items from elsewhere, so records outside the folder are
            // dropped. The added slash keeps a sibling out: for /tmp/a, the item /tmp/ab/.DS_Store
            // does not match.
            if (original.startsWith(folder + QLatin1Char('/'))) {
                QString name = it.fileName();
                // Chopping the ten characters of ".trashinfo" leaves the name under files/, which
                // need not equal the original name when two items called .DS_Store are in the
                // trash. That is why the name comes from the record file and not from the original
                // path.
                name.chop(QStringLiteral(".trashinfo").size());
                records.insert(original, trash + QStringLiteral("/files/") + name);
            }
        }
    }
    return records;
}

void invisibleRun(RemoveInvisiblesAction &action, const QStringList &folders)
{
    // Called once for the whole list and not once per folder, so the tally and the summary read
    // afterwards cover all the folders together.
    action.batchWillStart();
    for (const QString &folder : folders)
        runDeclarativeItem(action, folder);
}

// Hands back the same action it was given. Options missing from the map have the action's own
// defaults on a fresh action, which is how the dev items test gets keepDevItems without naming it.
RemoveInvisiblesAction &invisibleOptions(RemoveInvisiblesAction &action, const QVariantMap &on)
{
    action.setParameterList(on);
    return action;
}

} // namespace

TEST(RemoveInvisibles, threeDSStoreFilesInTwoFoldersMoveAndTheirRecordsRestoreThem)
{
    TempDir dir;
    // Listed in sorted order, because the keys of the records map are compared with this list
    // further down and a QMap returns its keys sorted; "two/.DS_Store" comes before "two/.hidden"
    // since 'D' sorts before 'h'.
    const QStringList stores = {dir.filePath("one/.DS_Store"), dir.filePath("two/.DS_Store"),
                                dir.filePath("two/.hidden/.DS_Store")};
    // Nine bytes is a size no other file in this test has, so the size check after restoring shows
    // that the right content came back.
    for (const QString &path : stores)
        makeFile(path, 9);
    makeFile(dir.filePath("two/photo.jpg"), 5);
    makeFile(dir.filePath("two/Visible/.DS_Store"), 4);
    makeFile(dir.filePath("one/._photo.jpg"), 3);

    RemoveInvisiblesAction action;
    invisibleOptions(action, {{RemoveInvisiblesAction::dsStoreKey, true}});
    invisibleRun(action, {dir.filePath("one"), dir.filePath("two")});
    EXPECT_EQ(action.completionSummary(), "3 .DS_Store files moved to the Bin from 2 folders.");
    EXPECT_EQ(action.tally().kept.value(K::otherDotFile), 1) << ".hidden was kept and searched";
    // A name starting with "._" is tallied as AppleDouble and not as another dot file, so the
    // count for .hidden above stays at 1.
    EXPECT_EQ(action.tally().kept.value(K::appleDouble), 1);

    for (const QString &path : stores)
        EXPECT_FALSE(invisibleExists(path)) << path.toStdString();
    EXPECT_TRUE(invisibleExists(dir.filePath("two/photo.jpg")));
    EXPECT_TRUE(invisibleExists(dir.filePath("one/._photo.jpg")));
    EXPECT_TRUE(invisibleExists(dir.filePath("two/Visible/.DS_Store"))) << "a visible subfolder is not entered";

    const QMap<QString, QString> records = invisibleTrashRecords(dir.path());
    // Equality of the whole key list proves two things: each expected file has a record, and
    // nothing else below the temporary folder went to the trash.
    ASSERT_EQ(records.keys(), stores);
    for (auto it = records.cbegin(); it != records.cend(); ++it) {
        // QFile::rename refuses to replace an existing file, so a successful restore also shows
        // that the original place was empty and its parent folder was left standing.
        ASSERT_TRUE(QFile::rename(it.value(), it.key())) << it.key().toStdString();
        EXPECT_EQ(QFileInfo(it.key()).size(), 9);
    }
}

TEST(RemoveInvisibles, nothingIsReachedThroughASymbolicLink)
{
    TempDir dir;
    TempDir outside;
    // Both files in the shared folder have names that the options below would select, so if one of
    // them disappears, a link was followed.
    makeFile(outside.filePath("shared/.DS_Store"), 2);
    makeFile(outside.filePath("shared/.config"), 2);
    makeFile(dir.filePath("listed/.DS_Store"), 2);
    // Three links to the same folder differ only in their names: a dot name, a visible name and a
    // name with the AppleDouble prefix.
    makeSymlink(outside.filePath("shared"), dir.filePath("listed/.linked"));
    makeSymlink(outside.filePath("shared"), dir.filePath("listed/Visible link"));
    makeSymlink(outside.filePath("shared"), dir.filePath("listed/._linked"));
    struct Case {
        const char *name;
        QVariantMap options;
        bool linksGoToTheTrash;
    };
    // Neither case turns the AppleDouble option on, yet ._linked goes in the second one: for a
    // link with that prefix the other UNIX option decides.
    const Case cases[] = {
        {"a kept dot-named link is not entered", {{RemoveInvisiblesAction::dsStoreKey, true}}, false},
        {"a trashed link goes as itself",
         {{RemoveInvisiblesAction::dsStoreKey, true}, {RemoveInvisiblesAction::otherUnixKey, true},
          {RemoveInvisiblesAction::keepDevItemsKey, false}},
         true},
    };
    // Both cases work on the same tree, so their order matters. The first leaves all the links in
    // place for the second; turned round, the links would be gone before the case that expects
    // them to stay.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RemoveInvisiblesAction action;
        invisibleOptions(action, c.options);
        invisibleRun(action, {dir.filePath("listed")});
        EXPECT_TRUE(invisibleExists(outside.filePath("shared/.DS_Store")));
        EXPECT_TRUE(invisibleExists(outside.filePath("shared/.config")));
        EXPECT_EQ(invisibleExists(dir.filePath("listed/.linked")), !c.linksGoToTheTrash);
        EXPECT_EQ(invisibleExists(dir.filePath("listed/._linked")), !c.linksGoToTheTrash);
        EXPECT_TRUE(invisibleExists(dir.filePath("listed/Visible link")));
        EXPECT_EQ(action.tally().failed, 0);
    }
}

TEST(RemoveInvisibles, keptDevItemsAndTheSummary)
{
    TempDir dir;
    // .git and .gitignore are the two version control items of the summary. The content of .git
    // adds nothing to the count, and .cache with its file inside counts as one item.
    makeFile(dir.filePath("project/.git/HEAD"), 4);
    makeFile(dir.filePath("project/.gitignore"), 4);
    makeFile(dir.filePath("project/.cache/data"), 4);
    makeFile(dir.filePath("project/.localized"), 0);
    RemoveInvisiblesAction action;
    // keepDevItems is left out on purpose of neither key here: with other UNIX items on, it is its
    // default that holds back .git and .gitignore.
    invisibleOptions(action, {{RemoveInvisiblesAction::otherUnixKey, true}, {RemoveInvisiblesAction::localizedKey, true}});
    invisibleRun(action, {dir.filePath("project")});
    EXPECT_TRUE(invisibleExists(dir.filePath("project/.git/HEAD")));
    EXPECT_TRUE(invisibleExists(dir.filePath("project/.gitignore")));
    EXPECT_FALSE(invisibleExists(dir.filePath("project/.cache"))) << "a trashed folder goes whole";
    EXPECT_EQ(action.completionSummary(),
              "1 .localized file and 1 other UNIX invisible item moved to the Bin from 1 folder. "
              "2 version control or config items were kept.");
}

TEST(RemoveInvisibles, summaryWording)
{
    // Each row describes a tally filled by hand, so the wording is checked without touching the
    // disk, including counts that would be tedious to produce with real files.
    struct Row {
        const char *name;
        std::vector<std::pair<K, int>> trashed;
        int devKept;
        int failed;
        int folders;
        QString expected;
    };
    // The kinds appear in a fixed order, not in the order they were recorded: the second row
    // records hidden, icon, .DS_Store and expects the reverse. Three parts take a comma before
    // "and", two do not. When nothing was moved the number of folders is left out, even though the
    // first row has 3.
    const Row rows[] = {
        {"nothing", {}, 0, 0, 3, "No invisible files were moved to the Bin."},
        {"one of each kind in order",
         {{K::otherHidden, 1}, {K::icon, 1}, {K::dsStore, 1}},
         0, 0, 1,
         "1 .DS_Store file, 1 Icon file, and 1 other hidden item moved to the Bin from 1 folder."},
        {"plurals", {{K::appleDouble, 4}, {K::localized, 2}}, 0, 0, 5,
         "2 .localized files and 4 AppleDouble files moved to the Bin from 5 folders."},
        {"kept and failed", {{K::dsStore, 1}}, 1, 2, 1,
         "1 .DS_Store file moved to the Bin from 1 folder. 1 version control or config item was kept. "
         "2 files could not be moved to the Bin."},
        {"only a failure", {}, 0, 1, 1, "No invisible files were moved to the Bin. 1 file could not be moved to the Bin."},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        RemoveInvisiblesTally tally;
        // recordTrashed takes one item at a time, so a count of 4 means four calls. The kept items
        // below are added in the same way, while failures and folders are plain numbers.
        for (const auto &[kind, count] : row.trashed)
            for (int i = 0; i < count; ++i)
                tally.recordTrashed(kind);
        for (int i = 0; i < row.devKept; ++i)
            tally.recordKept(K::devItem);
        tally.failed = row.failed;
        tally.foldersProcessed = row.folders;
        EXPECT_EQ(RemoveInvisiblesAction::summary(tally), row.expected);
    }
}

TEST(RemoveInvisibles, itemsThatCannotBeMovedAreFailuresEvenWhenTheyLookGone)
{
    TempDir dir;
    const QString folder = dir.filePath("stuck");
    QDir().mkpath(folder);
    // A dangling link and a name that is not UTF-8: neither "exists" to a test that follows links or
    // re-encodes names, so such a test would have counted them as moved.
    makeSymlink(QStringLiteral("/nonexistent/target"), folder + QStringLiteral("/.DS_Store"));
    // The byte 0xe9 alone at the end of a name is not valid UTF-8. The file is made with open on
    // the raw bytes, so no conversion of the name can change it on the way to the disk.
    const QByteArray oddName = nativePath(folder) + "/._caf" + char(0xe9);
    const int fd = ::open(oddName.constData(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // The flag is set after both entries exist, since an immutable folder accepts no new ones. It
    // also stops root from moving entries out, which permission bits would not do. Setting it
    // needs a privilege and a file system that supports it, hence the skip.
    if (!setImmutableFlag(folder, true)) {
        GTEST_SKIP() << "the file system does not take the immutable flag here";
    }
    RemoveInvisiblesAction action;
    invisibleOptions(action, {{RemoveInvisiblesAction::dsStoreKey, true}, {RemoveInvisiblesAction::appleDoubleKey, true}});
    // The steps of invisibleRun are written out here because the output map of the item is needed
    // for the error text.
    action.batchWillStart();
    const QVariantMap output = runDeclarativeItem(action, folder);
    // Cleared before the checks, so that the temporary folder can be deleted whatever they find.
    setImmutableFlag(folder, false);
    EXPECT_TRUE(invisibleExists(folder + QStringLiteral("/.DS_Store")));
    // The odd name has to survive the way from bytes to QString and back; if the byte were
    // replaced, lstat would look for a different file.
    EXPECT_TRUE(invisibleExists(pathFromNative(oddName)));
    EXPECT_EQ(output.value(outputkeys::errorTitle).toString(), "Some invisible files could not be moved to the Bin.");
    const QString message = output.value(outputkeys::errorMessage).toString();
    EXPECT_TRUE(message.startsWith("In the folder \"stuck\":\n\n")) << message.toStdString();
    // An immutable folder gives EPERM, whose text is "Operation not permitted"; EACCES would read
    // "Permission denied".
    EXPECT_TRUE(message.contains("\u2022 .DS_Store: Operation not permitted")) << message.toStdString();
    // One bullet for each item that stayed, so the file with the odd name is listed too, though
    // its text is not compared.
    EXPECT_EQ(message.count(QStringLiteral("\u2022 ")), 2);
    EXPECT_EQ(action.completionSummary(),
              "No invisible files were moved to the Bin. 2 files could not be moved to the Bin.");
}

TEST(RemoveInvisibles, failureLinesNameTheItemAndTheReason)
{
    TrashResult noTrash;
    // With this outcome the reason is a fixed phrase and no error number is needed.
    noTrash.outcome = TrashResult::Outcome::noTrash;
    EXPECT_EQ(RemoveInvisiblesAction::failureLine(".DS_Store", noTrash), "\u2022 .DS_Store: the volume does not have a Bin");
    TrashResult refused;
    // Only the error number is set, and the outcome a new TrashResult starts with leads to the
    // system's text for it. The carriage return in the name "Icon\r" is dropped, so the line stays
    // in one piece.
    refused.errorNumber = EACCES;
    EXPECT_EQ(RemoveInvisiblesAction::failureLine("Icon\r", refused), "\u2022 Icon: Permission denied");
}

TEST(RemoveInvisibles, worksOnFoldersOnly)
{
    TempDir dir;
    makeFile(dir.filePath("file.txt"), 1);
    RemoveInvisiblesAction action;
    // A plain file has to end as not applicable, which is neither a success nor a failure. The
    // same action then accepts a folder.
    runDeclarativeItem(action, dir.filePath("file.txt"), ErrorMessageHelper::DO_NOT_ASK_BECAUSE_IT_DOES_NOT_APPLY);
    runDeclarativeItem(action, dir.path());
    // No parameters were set on this action, so these two values are its defaults.
    EXPECT_EQ(action.parameterList().value("keepDevItems"), true);
    EXPECT_EQ(action.parameterList().value("otherOS9"), false);
}

// As an ordinary user: runs the action with .DS_Store files on over the folder and prints the outcome.
VARNELLE_CHILD_ENTRY(invisiblesAsUser)
{
    RemoveInvisiblesAction action;
    action.setParameterList({{RemoveInvisiblesAction::dsStoreKey, true}});
    action.batchWillStart();
    QVariantMap output;
    action.executeWithInputContext({{contextkeys::inputPath, arguments.value(0)}}, output);
    std::printf("%s\n%s\n%lld\n", qUtf8Printable(output.value(outputkeys::errorTitle).toString()),
                qUtf8Printable(output.value(outputkeys::errorMessage).toString()),
                static_cast<long long>(action.tally().foldersProcessed));
    // Zero is returned even when the action reported an error, so another status means that the
    // child itself broke down.
    return 0;
}

TEST(RemoveInvisibles, aListedFolderThatCannotBeOpenedIsReportedNotCounted)
{
    TempDir dir;
    const QString folder = dir.filePath("closed");
    makeFile(folder + QStringLiteral("/.DS_Store"), 1);
    // Mode 0 shuts out the owner as well, but not root, so the action has to run in a child
    // without privileges for the folder to be really closed.
    ASSERT_EQ(::chmod(nativePath(folder).constData(), 0), 0);
    // The whole temporary folder is handed over, so that the child can get as far as "closed" and
    // is stopped there and not earlier.
    giveToUnprivilegedUser(dir.path());
    QByteArray out;
    const int status = runUnprivilegedChild(QStringLiteral("invisiblesAsUser"), {folder}, &out);
    ::chmod(nativePath(folder).constData(), 0755);
    ASSERT_EQ(status, 0);
    // The last line is the folder count: a folder that could not be opened does not count as
    // processed.
    EXPECT_EQ(out, "The folder could not be opened.\nNothing was moved to the Bin from \"closed\": Permission denied\n0\n");
    EXPECT_TRUE(invisibleExists(folder + QStringLiteral("/.DS_Store")));
}

TEST(RemoveInvisibles, parameterViewIsBoundBothWays)
{
    RemoveInvisiblesAction action;
    QWidget *view = action.parameterView();
    view->resize(620, 420);
    view->show();
    // Lets Qt finish showing and laying out the view, since the positions compared below mean
    // nothing before that.
    QApplication::processEvents();
    auto *dsStore = qobject_cast<QCheckBox *>(action.captures().getView("cbDSStore"));
    auto *keepDev = qobject_cast<QCheckBox *>(action.captures().getView("cbKeepDevItems"));
    auto *otherHidden = qobject_cast<QCheckBox *>(action.captures().getView("cbOtherHidden"));
    ASSERT_TRUE(dsStore && keepDev && otherHidden);
    EXPECT_FALSE(dsStore->isChecked());
    EXPECT_TRUE(keepDev->isChecked());
    EXPECT_TRUE(keepDev->isEnabled());
    // From the view to the parameters: a click on the box must change the stored value, whose key
    // is "dsstore" in lower case.
    dsStore->click();
    EXPECT_EQ(action.parameterList().value("dsstore"), true);
    // From the parameters to the view: the stored key "otherOS9" belongs to the box cbOtherHidden,
    // so the two names must not be taken for different options.
    action.setParameterList({{"otherOS9", true}});
    EXPECT_TRUE(otherHidden->isChecked());
    // Vertical positions grow downwards, so a larger top means that the help button lies below the
    // caution text.
    EXPECT_GT(action.captures().getView("helpButton")->geometry().top(),
              action.captures().getView("caution")->geometry().top());
    EXPECT_TRUE(saveScreenshot(view, "remove-invisibles"));
    view->hide();
}

// Items from a Mac share: "Icon\r" and a hidden file carry the Finder's invisible flag in their Mac
// attributes; with both options on they go to the trash with ".DS_Store", and a file without the flag
// stays.
TEST(RemoveInvisibles, itemsWithTheFindersInvisibleFlagAreHidden)
{
    TempDir dir;
    const QString folder = dir.filePath("share");
    makeFile(folder + "/.DS_Store", 3);
    makeFile(folder + "/Icon\r", 3);
    makeFile(folder + "/notes.txt", 3);
    makeFile(folder + "/visible.txt", 3);
    // .DS_Store is left without the flag and must be found by its name alone. notes.txt has an
    // ordinary name and can be found only by the flag; visible.txt has neither.
    for (const char *name : {"/Icon\r", "/notes.txt"}) {
        QString error;
        ASSERT_TRUE(FileAttributes::setInvisible(folder + QString::fromLatin1(name), true, &error)) << error.toStdString();
    }
    RemoveInvisiblesAction action;
    invisibleOptions(action, {{RemoveInvisiblesAction::dsStoreKey, true},
                              {RemoveInvisiblesAction::iconKey, true},
                              {RemoveInvisiblesAction::otherHiddenKey, true}});
    invisibleRun(action, {folder});
    EXPECT_FALSE(invisibleExists(folder + "/.DS_Store"));
    EXPECT_FALSE(invisibleExists(folder + "/Icon\r"));
    EXPECT_FALSE(invisibleExists(folder + "/notes.txt"));
    EXPECT_TRUE(invisibleExists(folder + "/visible.txt"));
    EXPECT_EQ(action.tally().failed, 0);
    EXPECT_EQ(action.completionSummary(), "1 .DS_Store file, 1 Icon file, and 1 other hidden item moved to the Bin from 1 folder.");
}

// With subfolders and invisible items listed, the run reaches the items it moved to the trash itself, and
// everything that was inside them, gone: they are passed over, not reported as vanished. An item gone for
// another reason is still an error, its name's carriage return shown as a mark in the one-line title.
TEST(RemoveInvisibles, itemsTheRunMovedAwayAreNotErrorsWhenTheListReachesThem)
{
    TempDir dir;
    const QString folder = dir.filePath("share");
    makeFile(folder + "/Icon\r", 3);
    makeFile(folder + "/.hidden/inside.txt", 3);
    makeFile(folder + "/.hidden/deeper/more.txt", 3);
    makeFile(folder + "/gone\r", 3);
    makeFile(folder + "/kept.txt", 3);
    QString error;
    ASSERT_TRUE(FileAttributes::setInvisible(folder + "/Icon\r", true, &error)) << error.toStdString(); // as a Mac makes it
    // The folder comes first, so its turn moves .hidden and Icon away before the list reaches
    // them. With the children first, they would still be there when their turn came.
    const QStringList listed = {folder,
                                folder + "/.hidden",
                                folder + "/.hidden/deeper",
                                folder + "/.hidden/deeper/more.txt",
                                folder + "/.hidden/inside.txt",
                                folder + "/Icon\r",
                                folder + "/gone\r",
                                folder + "/kept.txt"};
    const auto list = listOf(listed);
    // Removed after the list was built, so the entry is in the list but its file is gone for a
    // reason the run knows nothing about.
    ASSERT_TRUE(QFile::remove(folder + "/gone\r"));

    RemoveInvisiblesAction action;
    invisibleOptions(action, {{RemoveInvisiblesAction::iconKey, true}, {RemoveInvisiblesAction::otherUnixKey, true}});
    ScriptedAlerts alerts;
    alerts.fallback = {0, false}; // Continue
    const ProcessingTotals totals = applyThroughLoop(action, list);
    EXPECT_FALSE(invisibleExists(folder + "/Icon\r"));
    EXPECT_FALSE(invisibleExists(folder + "/.hidden"));
    EXPECT_EQ(alerts.titles(), QStringList{"The file 'gone\u21b5' at '" + folder + "' no longer exists."});
    // The one success is the folder itself and the one failure is "gone\r". The six ignored are
    // .hidden, the three entries below it, Icon and kept.txt, which adds up to the eight listed.
    EXPECT_EQ(totals.succeeded, 1);
    EXPECT_EQ(totals.failed, 1);
    EXPECT_EQ(totals.ignored, 6) << "the moved items, and the file the action does not work on";
}
