// Label, lock, extension visibility and the file manager update on real files: the label is compared on the
// raw bytes of the Mac attributes blob, a refused setting writes nothing, and a lock set by the action holds
// off later date and tag writes until it is lifted.

#include "support/FileDatesOnDisk.h"

#include "AttributeActionRun.h"

#include "actions/classic/ChangeCreationDateAction.h"
#include "actions/classic/FinderAttributeActions.h"
#include "actions/classic/TagActions.h"
#include "core/actions/ErrorMessageHelper.h"
#include "metadata/attributes/CustomFileManager.h"
#include "platform/FilePath.h"
#include "platform/files/AppleDoubleBlob.h"
#include "platform/files/FileAttributes.h"
#include "platform/layout/AutoLayout.h"
#include "support/TestSupport.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>

#include <sys/xattr.h>

#include <gtest/gtest.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {

// A blob whose Finder flags have every bit set but the label's, with codes and a comment, so that any bit
// or byte a writer touches by mistake shows.
void setBusyBlob(const QString &path)
{
    AppleDoubleBlob blob = AppleDoubleBlob::makeStandard();
    blob.setFinderFlags(0xFFF1);
    blob.setTypeCode(0x54455854);
    blob.setCreatorCode(0x74747874);
    const QByteArray bytes = blob.bytes();
    // Flags of 0 let the call create the attribute or replace one already there, so the same
    // helper serves new and existing files. A failure is recorded without stopping the caller.
    EXPECT_EQ(lsetxattr(nativePath(path).constData(), AppleDoubleBlob::attributeName, bytes.constData(),
                        std::size_t(bytes.size()), 0),
              0);
}

QString makeBusyFile(const TempDir &dir, const QString &name)
{
    const QString path = makeSmallFile(dir, name);
    setBusyBlob(path);
    return path;
}

std::uint16_t finderFlags(const QString &path)
{
    // An item without this entry reads as 32 zero bytes, so its flags come out as 0 instead of
    // failing; an entry that is present must hold at least ten bytes.
    const QByteArray info = macAttributesEntry(path, AppleDoubleBlob::finderInfoId).value_or(QByteArray(32, 0));
    // The flags are stored high byte first: FF F1 becomes 0xFFF1. The quint8 casts matter where
    // char is signed, since 0xF1 would otherwise widen to a negative number and its sign bits
    // would overwrite the high byte.
    return std::uint16_t(quint8(info[8]) << 8 | quint8(info[9]));
}

} // namespace

TEST(FinderLabel, EachLabelChangesOnlyTheLabelBits)
{
    TempDir dir;
    const QString path = makeBusyFile(dir, "busy.txt");
    const QByteArray original = *rawMacAttributes(path);
    ChangeLabelAction action;
    // The order makes old bits show if they are not cleared first: going from 1 to 2 by setting
    // bits alone would give 3. Ending on 0 must bring back the original bytes.
    for (int label : {5, 0, 1, 2, 3, 4, 6, 7, 0}) {
        SCOPED_TRACE(label);
        action.setParameterList({{"labelIndex", label}});
        EXPECT_TRUE(runItem(action, path).isEmpty());
        // Built from the original blob in each round, not from the previous result, so that small
        // damage cannot carry over unnoticed. For label 5 the flag byte is 0xF1 with 5 << 1 = 0x0A
        // added, which is 0xFB.
        QByteArray expected = original;
        // Finder information starts at 122 in the standard blob; its flags are bytes 8 and 9.
        expected[122 + 9] = char((0xF1 & ~0x0E) | (label << 1));
        EXPECT_EQ(*rawMacAttributes(path), expected);
        // The same flags, found this time through the entry lookup and not at a fixed offset; for
        // label 5 they are 0xFFFB.
        EXPECT_EQ(finderFlags(path), 0xFFF1 | (label << 1));
        QVariantMap row;
        action.addPreviewDataFor(path, row);
        EXPECT_EQ(row.value("label").toString(), QString::number(label));
    }
}

TEST(FinderLabel, AStoredLabelOutsideTheRangeIsRefusedWithNothingWritten)
{
    TempDir dir;
    const QString path = makeBusyFile(dir, "busy.txt");
    // Label 3 makes a silent fallback visible: writing 0, or clamping 9 to 7, would change the
    // bytes.
    ASSERT_TRUE(FileAttributes::setLabel(path, 3));
    const QByteArray before = *rawMacAttributes(path);
    // A label sits in three bits above bit 0, so 8 << 1 is 0x10 and would land on the flag that
    // hides the extension. Rounding 2.5 up gives 3, the label already stored, so for that value it
    // is the error checks, not the byte comparison, that prove the refusal.
    for (const QVariant &stored : {QVariant(9), QVariant(8), QVariant(-1), QVariant("red"), QVariant(2.5)}) {
        SCOPED_TRACE(stored.toString().toStdString());
        ChangeLabelAction action;
        action.setParameterList({{"labelIndex", stored}});
        const QVariantMap output = runItem(action, path);
        EXPECT_EQ(output.value(outputkeys::errorPath).toString(), path);
        EXPECT_TRUE(output.value(outputkeys::errorTitle).toString().contains("busy.txt"));
        EXPECT_EQ(*rawMacAttributes(path), before);
    }
    // An item without a blob keeps having none.
    const QString plain = makeSmallFile(dir, "plain");
    ChangeLabelAction action;
    action.setParameterList({{"labelIndex", 9}});
    EXPECT_FALSE(runItem(action, plain).isEmpty());
    // The refusal has to come before a blob is created, or the item would be left with an empty
    // standard one.
    EXPECT_FALSE(rawMacAttributes(plain));
}

TEST(FinderLabel, AFailedWriteIsReportedAndADamagedBlobKept)
{
    TempDir dir;
    const QString damaged = makeSmallFile(dir, "damaged");
    const QByteArray garbage("not an AppleDouble header at all, but long enough to be read as one");
    ASSERT_EQ(lsetxattr(nativePath(damaged).constData(), AppleDoubleBlob::attributeName, garbage.constData(),
                        std::size_t(garbage.size()), 0),
              0);
    ChangeLabelAction label;
    label.setParameterList({{"labelIndex", 2}});
    // Two different failures must give the same report: a blob that cannot be parsed and a path
    // where no file exists.
    for (const QString &path : {damaged, dir.filePath("missing")}) {
        const QVariantMap output = runItem(label, path);
        EXPECT_TRUE(output.value(outputkeys::errorTitle).toString().startsWith("Could not change the file flag of"));
        EXPECT_EQ(output.value(outputkeys::errorPath).toString(), path);
    }
    // Starting afresh with a standard blob would let the write succeed but destroy whatever the
    // attribute held.
    EXPECT_EQ(*rawMacAttributes(damaged), garbage);
    ChangeFileExtensionVisibilityAction hide;
    hide.setParameterList({{"hideExtension", true}});
    EXPECT_FALSE(runItem(hide, damaged).isEmpty());
    EXPECT_EQ(*rawMacAttributes(damaged), garbage);
}

TEST(FinderLabel, ThePopUpShowsTheLabelNamesAndFollowsTheParameter)
{
    ChangeLabelAction action;
    QWidget *view = action.parameterView();
    ASSERT_TRUE(view);
    QComboBox *popUp = action.labelPopUp();
    ASSERT_TRUE(popUp);
    ASSERT_EQ(popUp->count(), 8);
    EXPECT_EQ(popUp->itemText(0), "None");
    EXPECT_EQ(popUp->itemText(7), "Orange");
    EXPECT_FALSE(popUp->itemIcon(6).isNull());
    EXPECT_EQ(ChangeLabelAction::imageNameForLabelIndex(6), "redLabel");
    // An index past the last label falls back to the image for no label, although the action
    // refuses to write such an index.
    EXPECT_EQ(ChangeLabelAction::imageNameForLabelIndex(9), "noneLabel");
    // Laid out, then given their colour marks as the window's switch to the action does, the names show
    // whole ("Orange", not "Or…ge").
    view->resize(600, 120);
    view->show();
    // Handling one layout request can post another, so a single pass may measure half-finished
    // widths. The fixed number of rounds also keeps a layout that never comes to rest from hanging
    // the test.
    const auto settle = [view] {
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
            layoutSubtreeIfNeeded(view);
        }
    };
    settle();
    action.activate(nullptr);
    settle();
    EXPECT_GE(popUp->width(), popUp->sizeHint().width()) << "the pop-up is narrower than its names and marks";
    // Open, its list shows every name whole too: the list's rows leave room for the check mark as menus do.
    popUp->showPopup();
    QAbstractItemView *list = popUp->view();
    for (int i = 0; i < popUp->count(); ++i) {
        const QModelIndex item = list->model()->index(i, 0);
        // The viewport is what remains for the rows once the frame and any scroll bar are taken
        // off, so it is compared instead of the list's own width.
        EXPECT_GE(list->viewport()->width(), list->sizeHintForIndex(item).width())
            << popUp->itemText(i).toStdString() << " does not fit in the open list";
    }
    popUp->hidePopup();
    action.setParameterList({{"labelIndex", 4}});
    EXPECT_EQ(popUp->currentIndex(), 4);
    popUp->setCurrentIndex(6);
    // QComboBox sends activated only for a choice made by the user, not for setCurrentIndex, so
    // the test sends it to stand in for a click.
    emit popUp->activated(6);
    EXPECT_EQ(action.getParamInt("labelIndex", -1), 6);
    delete view;
}

TEST(FileLock, ALockedItemRefusesDateAndTagWritesUntilUnlocked)
{
    TempDir dir;
    const QString path = dir.filePath("photo.jpg");
    ASSERT_EQ(runProgram("convert", {"-size", "8x8", "xc:white", path}), 0);
    ASSERT_EQ(runProgram("exiftool", {"-q", "-overwrite_original", "-Artist=Someone", path}), 0);
    // Written after exiftool has finished, because its rewrite puts a new file in place of the old
    // one and the attribute might not come along.
    setBusyBlob(path);
    ChangeLockAction lock;
    lock.setParameterList({{"lock", true}});
    EXPECT_TRUE(runItem(lock, path).isEmpty());
    QVariantMap row;
    lock.addPreviewDataFor(path, row);
    EXPECT_EQ(row.value("lock").toString(), "Locked");
    const QByteArray afp = *macAttributesEntry(path, AppleDoubleBlob::afpFileInfoId);
    // The lock bits lie in the low half of a big-endian value, hence bytes 2 and 3. Comparing the
    // masked value with the whole mask demands every lock bit, not just one of them.
    EXPECT_EQ((quint8(afp[2]) << 8 | quint8(afp[3])) & AppleDoubleBlob::afpLockBits, AppleDoubleBlob::afpLockBits);
    // Locking a locked item again is no failure.
    EXPECT_TRUE(runItem(lock, path).isEmpty());
    // Taken with the lock already in place, so any later difference comes from the refused
    // actions.
    const QByteArray lockedBlob = *rawMacAttributes(path);

    ChangeCreationDateAction date;
    date.setParameterList({{"automaticResolution", 1}, {"changeDate", true}, {"changeTime", true}, {"year", 2001},
                           {"month", 2}, {"day", 3}, {"hour", 4}, {"minute", 5}, {"second", 6}});
    RemoveTagAction tags;
    tags.setParameterList({{"tagsAndValues", QVariantList{QVariantMap{{"Artist", ""}}}}});

    QVariantMap output = runItem(date, path);
    EXPECT_EQ(output.value(outputkeys::errorTitle).toString(), "Could not change the date of file 'photo.jpg' at '" + dir.path() + "'.");
    output = runItem(tags, path);
    EXPECT_EQ(output.value(outputkeys::errorTitle).toString(),
              "Could not change the embedded tags of file 'photo.jpg' at '" + dir.path() + "'.");
    EXPECT_EQ(exiftoolValue(path, "-Artist"), "Someone");
    // The creation date is kept in this blob, so a date write that was reported as refused but
    // partly carried out would show here.
    EXPECT_EQ(*rawMacAttributes(path), lockedBlob);

    ChangeLockAction unlock;
    unlock.setParameterList({{"lock", false}});
    EXPECT_TRUE(runItem(unlock, path).isEmpty());
    // The preview reads through the attribute cache, which is emptied after every run.
    CustomFileManager::instance().invalidateCache();
    row.clear();
    unlock.addPreviewDataFor(path, row);
    EXPECT_EQ(row.value("lock").toString(), "Not Locked");
    // The very same action objects that were refused above now succeed, which leaves the lock as
    // the only cause of the refusal.
    EXPECT_TRUE(runItem(date, path).isEmpty());
    // The expected moment is worked out in the local time zone, so no fixed number of seconds is
    // used and the test holds in any zone.
    EXPECT_EQ(blobCreationDate(path).unixSeconds,
              qint64(Date::fromQDateTime(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6))).unixSeconds()));
    EXPECT_TRUE(runItem(tags, path).isEmpty());
    EXPECT_EQ(exiftoolValue(path, "-Artist"), "");
    // The Finder flags survived all of it.
    EXPECT_EQ(finderFlags(path), 0xFFF1);
}

TEST(FileLock, AnImmutableItemThatCannotBeUnlockedIsReported)
{
    TempDir dir;
    const QString path = makeSmallFile(dir, "immutable");
    // Setting the flag takes a privilege and a file system that supports it, so the test is
    // skipped where either is lacking.
    if (!setImmutableFlag(path, true)) {
        GTEST_SKIP() << "the kernel's immutable flag cannot be set here";
    }
    ChangeLockAction unlock;
    unlock.setParameterList({{"lock", false}});
    const QVariantMap output = runItem(unlock, path);
    // Root may clear the flag, and then the item is unlocked; anyone else is told it stayed locked.
    const std::optional<FileAttributeSet> after = FileAttributes::read(path);
    ASSERT_TRUE(after);
    // Report and state must agree in both directions: an empty output with the flag still set
    // fails, and so does an error for an item that was unlocked.
    EXPECT_EQ(output.isEmpty(), !after->immutable);
    // An immutable file cannot be deleted, so the flag must go before the temporary directory is
    // cleaned up.
    setImmutableFlag(path, false);
}

TEST(HideExtension, RoundTripsThroughTheFinderFlags)
{
    TempDir dir;
    const QString path = makeBusyFile(dir, "report.pdf");
    ChangeFileExtensionVisibilityAction action;
    EXPECT_EQ(action.defaultParameters(), (QVariantMap{{"hideExtension", false}}));
    // The busy blob already has 0x0010 set, so the first round asks for what is there, the second
    // clears the bit and the third sets it again.
    for (const bool hide : {true, false, true}) {
        SCOPED_TRACE(hide);
        action.setParameterList({{"hideExtension", hide}});
        const QByteArray before = *rawMacAttributes(path);
        EXPECT_TRUE(runItem(action, path).isEmpty());
        EXPECT_EQ(bool(finderFlags(path) & 0x0010), hide);
        // Only that bit moved.
        QByteArray after = *rawMacAttributes(path);
        // Evening out the low flag byte lets the comparison cover all the other bytes; the
        // remaining bits of that byte are checked next, where 0xFFF1 without 0x0010 is 0xFFE1.
        after[122 + 9] = before[122 + 9];
        EXPECT_EQ(after, before);
        EXPECT_EQ((finderFlags(path) & ~0x0010), 0xFFE1);
    }
}

TEST(ForceFinderUpdate, ChangesNothingAndSucceeds)
{
    TempDir dir;
    const QString path = makeBusyFile(dir, "item");
    const QByteArray before = *rawMacAttributes(path);
    ForceFinderUpdateAction action;
    EXPECT_TRUE(action.defaultParameters().isEmpty());
    EXPECT_TRUE(runItem(action, path).isEmpty());
    EXPECT_EQ(*rawMacAttributes(path), before);
    QVariantMap row;
    action.addPreviewDataFor(path, row);
    // The action adds no column of its own to the preview. QVariantMap returns its keys sorted, so
    // the order here is fixed.
    EXPECT_EQ(row.keys(), (QStringList{"absolute_path", "name"}));
}

TEST(FileLock, OnOffSettingsFromAHandEditedFile)
{
    TempDir dir;
    struct Case {
        const char *name;
        QVariant stored;
        std::optional<bool> locked; // nullopt: refused, nothing written
    };
    const Case cases[] = {
        {"YES", "YES", true},    {"true", "true", true}, {"1", 1, true},          {"NO", "NO", false},
        {"0", 0, false},         {"maybe", "maybe", {}}, {"a fraction", 0.5, {}}, {"a list", QVariantList{1}, {}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own file, so a lock left by one cannot influence the next.
        const QString path = makeBusyFile(dir, QStringLiteral("item%1").arg(n++));
        const QByteArray before = *rawMacAttributes(path);
        ChangeLockAction lock;
        lock.setParameterList({{"lock", c.stored}});
        const QVariantMap output = runItem(lock, path);
        // This asks whether an outcome is expected at all, not whether it is a lock: "NO" holds
        // false and still takes this branch.
        if (c.locked) {
            EXPECT_TRUE(output.isEmpty());
            EXPECT_EQ(FileAttributes::read(path)->immutable, *c.locked);
        } else {
            EXPECT_EQ(output.value(outputkeys::errorPath).toString(), path);
            EXPECT_EQ(*rawMacAttributes(path), before);
        }
        // Done for refused cases too, so unlocking an item that was never locked must also
        // succeed. It keeps a locked file from blocking the removal of the directory.
        EXPECT_TRUE(FileAttributes::setLocked(path, false));
    }
}
