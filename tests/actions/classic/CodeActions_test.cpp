// The creator and type code actions on real files: codes are read back from the Mac attributes blob by the
// test's own decoder, a setting that fits no code writes nothing, and the dialogs refuse what no code holds.

#include "support/FileDatesOnDisk.h"

#include "AttributeActionRun.h"

#include "actions/classic/CreatorTypeCodeActions.h"
#include "actions/classic/CreatorTypeCodeDialogs.h"
#include "core/actions/ErrorMessageHelper.h"
#include "platform/files/FileAttributes.h"
#include "support/ScriptedAlerts.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {

// The type and creator code bytes of the Finder information, as stored.
QByteArray storedCodes(const QString &path)
{
    // Entry 9 holds the Finder information, whose first eight bytes are the type code and then the
    // creator code. A file without that entry gives an empty array, which is not equal to eight
    // zero bytes, so a comparison can tell "no entry" from "entry with unset codes".
    const std::optional<QByteArray> finderInfo = macAttributesEntry(path, 9);
    return finderInfo ? finderInfo->left(8) : QByteArray();
}

// The arguments come creator first, while the stored bytes come type first: preset("8BIM", "8BPS")
// ends up on disk as "8BPS8BIM".
QVariantMap preset(const QString &creator, const QString &type)
{
    return {{"description", "a preset"}, {"creator", creator}, {"type", type}};
}

// Answers the next modal code dialog: fills its fields (name, creator, type; an empty optional leaves a field
// as it is), notes what it found there, and presses OK or Cancel.
struct DialogDriver {
    // Grows by one text per field for each answer and is not emptied between dialogs, so a test
    // either clears it or looks only at the first entries.
    QStringList found;
    // Call this before the code that opens the dialog, since that call blocks until the dialog
    // ends. Several calls queue several answers: when OK is refused the dialog stays open and the
    // next answer meets it with the texts left by the one before. The last answer has to close the
    // dialog. The driver must outlive the queued answers, which write into it.
    void answer(std::optional<QString> name, std::optional<QString> code1, std::optional<QString> code2, bool ok)
    {
        // A zero timer fires only once an event loop runs, here the dialog's own modal loop, so
        // the dialog is already active when the lambda looks for it.
        QTimer::singleShot(0, [this, name, code1, code2, ok] {
            auto *dialog = qobject_cast<CodeDialogController *>(QApplication::activeModalWidget());
            // A failed assertion leaves only this lambda, not the test that queued the answer.
            ASSERT_TRUE(dialog);
            const QList<QLineEdit *> fields = dialog->findChildren<QLineEdit *>();
            const std::optional<QString> wanted[] = {name, code1, code2};
            for (int i = 0; i < fields.size(); ++i) {
                found << fields[i]->text();
                // A dialog for a single code has two fields, so code1 fills its only code and
                // code2 goes unused. An optional holding an empty string clears the field, unlike
                // an empty optional.
                if (i < 3 && wanted[i])
                    fields[i]->setText(*wanted[i]);
            }
            ok ? dialog->ok() : dialog->cancel();
        });
    }
};

} // namespace

// One action instance handles all the files, so anything it carried over from one item to the next
// would show up as wrong codes or an error at a later file.
TEST(CreatorTypeCodes, ThousandFilesGetTheCodesOfTheSelectedPreset)
{
    TempDir dir;
    SetCreatorAndTypeCode action;
    // Index 1 selects the second preset; had the index been ignored, the files would get
    // "TEXTttxt".
    action.setParameterList({{"list", QVariantList{preset("ttxt", "TEXT"), preset("8BIM", "8BPS")}}, {"index", 1}});
    for (int i = 0; i < 1000; ++i) {
        const QString path = makeSmallFile(dir, QStringLiteral("file%1").arg(i));
        const QVariantMap output = runItem(action, path);
        // An item that succeeds leaves its output empty; the error keys appear only on failure.
        ASSERT_TRUE(output.isEmpty()) << output.value(outputkeys::errorMessage).toString().toStdString();
        ASSERT_EQ(storedCodes(path), QByteArray("8BPS8BIM")) << i;
    }
    QVariantMap row;
    action.addPreviewDataFor(dir.filePath("file999"), row);
    EXPECT_EQ(row.value("creator").toString(), "8BIM");
    EXPECT_EQ(row.value("type").toString(), "8BPS");
}

// Both actions run on the same file in turn, so the second step also shows that the creator code
// written by the first survives.
TEST(CreatorTypeCodes, SingleCodeActionsLeaveTheOtherCode)
{
    TempDir dir;
    const QString path = makeSmallFile(dir, "item");
    ASSERT_TRUE(FileAttributes::setHFSCodes(path, 0x41414141, 0x42424242)); // type AAAA, creator BBBB
    SetCreatorCode creator;
    creator.setParameterList({{"list", QVariantList{QVariantMap{{"description", "x"}, {"creator", "R*ch"}}}}, {"index", 0}});
    EXPECT_TRUE(runItem(creator, path).isEmpty());
    EXPECT_EQ(storedCodes(path), QByteArray("AAAAR*ch"));
    SetTypeCode type;
    // The trailing space is the fourth character of the code and must be kept through storage and
    // preview.
    type.setParameterList({{"list", QVariantList{QVariantMap{{"description", "x"}, {"type", "PDF "}}}}, {"index", 0}});
    EXPECT_TRUE(runItem(type, path).isEmpty());
    EXPECT_EQ(storedCodes(path), QByteArray("PDF R*ch"));
    QVariantMap row;
    type.addPreviewDataFor(path, row);
    EXPECT_EQ(row.value("type").toString(), "PDF ");
    // The row has no creator key at all, rather than an empty one, because this action does not
    // change that code.
    EXPECT_FALSE(row.contains("creator"));
}

TEST(CreatorTypeCodes, SettingsThatFitNoCodeWriteNothing)
{
    TempDir dir;
    struct Case {
        const char *name;
        QVariantMap parameters;
    };
    // Several rows would pass a simpler test. The accented text has four characters but five bytes
    // in UTF-8, and the one with a line break has four single-byte characters, so length alone
    // does not settle it. The index "first" would become 0, a valid row, if it were converted
    // without checking that the conversion worked.
    const Case cases[] = {
        {"a three-character creator code", {{"list", QVariantList{preset("abc", "TEXT")}}, {"index", 0}}},
        {"a five-character type code", {{"list", QVariantList{preset("ttxt", "TEXTS")}}, {"index", 0}}},
        {"the text <none>", {{"list", QVariantList{preset("<none>", "TEXT")}}, {"index", 0}}},
        {"a character of two bytes", {{"list", QVariantList{preset(QString::fromUtf8("ab\u00e9d"), "TEXT")}}, {"index", 0}}},
        {"a control character", {{"list", QVariantList{preset(QString("ab\nd"), "TEXT")}}, {"index", 0}}},
        {"an empty code", {{"list", QVariantList{preset("", "TEXT")}}, {"index", 0}}},
        {"an empty list", {{"list", QVariantList{}}, {"index", 0}}},
        {"an index past the end", {{"list", QVariantList{preset("ttxt", "TEXT")}}, {"index", 1}}},
        {"a negative index", {{"list", QVariantList{preset("ttxt", "TEXT")}}, {"index", -1}}},
        {"an index that is text", {{"list", QVariantList{preset("ttxt", "TEXT")}}, {"index", "first"}}},
        {"a list that is no list", {{"list", "ttxt"}, {"index", 0}}},
        {"a preset that is no dictionary", {{"list", QVariantList{"ttxt"}}, {"index", 0}}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = makeSmallFile(dir, QStringLiteral("item%1").arg(n++));
        ASSERT_TRUE(FileAttributes::setHFSCodes(path, 0x41414141, 0x42424242));
        // The codes set just above guarantee that the blob exists, which the dereference needs.
        // Comparing the whole blob instead of the eight code bytes also catches a change to any
        // other entry.
        const QByteArray before = *rawMacAttributes(path);
        SetCreatorAndTypeCode action;
        action.setParameterList(c.parameters);
        const QVariantMap output = runItem(action, path);
        EXPECT_EQ(output.value(outputkeys::errorPath).toString(), path);
        // n was already advanced when the file was made, so the current file carries n - 1.
        EXPECT_TRUE(output.value(outputkeys::errorTitle).toString().contains(QStringLiteral("item%1").arg(n - 1)));
        EXPECT_FALSE(output.value(outputkeys::errorMessage).toString().isEmpty());
        EXPECT_EQ(*rawMacAttributes(path), before);
    }
}

TEST(CreatorTypeCodes, RemovalPerModeAndItsFailures)
{
    TempDir dir;
    struct Case {
        const char *name;
        QVariant mode;
        const char *codesAfter; // type, then creator; nullptr: refused with nothing written
    };
    // Modes are checked, not coerced: "both" converted carelessly gives 0, which would remove both
    // codes, and 1.5 cut or rounded to a whole number gives 1 or 2, each a valid mode. A removed
    // code is stored as four hyphens, not as zero bytes.
    const Case cases[] = {
        {"mode 0: both codes", 0, "--------"},
        {"mode 1: the creator code", 1, "AAAA----"},
        {"mode 2: the type code", 2, "----BBBB"},
        {"mode 3 is no mode", 3, nullptr},
        {"mode -1 is no mode", -1, nullptr},
        {"a mode that is text", "both", nullptr},
        {"a fractional mode", 1.5, nullptr},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = makeSmallFile(dir, QStringLiteral("item%1").arg(n++));
        ASSERT_TRUE(FileAttributes::setHFSCodes(path, 0x41414141, 0x42424242));
        const QByteArray before = *rawMacAttributes(path);
        RemoveCreatorAndTypeCodeAction action;
        action.setParameterList({{"mode", c.mode}});
        const QVariantMap output = runItem(action, path);
        if (c.codesAfter) {
            EXPECT_TRUE(output.isEmpty());
            EXPECT_EQ(storedCodes(path), QByteArray(c.codesAfter));
        } else {
            EXPECT_EQ(output.value(outputkeys::errorPath).toString(), path);
            EXPECT_EQ(*rawMacAttributes(path), before);
        }
    }

    // A file without codes shows "<none>"; after the removal "----" in both.
    const QString plain = makeSmallFile(dir, "plain");
    // No parameters are set here, so this also exercises the default mode, which removes both
    // codes.
    RemoveCreatorAndTypeCodeAction action;
    QVariantMap row;
    action.addPreviewDataFor(plain, row);
    EXPECT_EQ(row.value("creator").toString(), "<none>");
    EXPECT_EQ(row.value("type").toString(), "<none>");
    EXPECT_TRUE(runItem(action, plain).isEmpty());
    // Without clearing, values left from the first preview could be mistaken for the second one's.
    row.clear();
    action.addPreviewDataFor(plain, row);
    EXPECT_EQ(row.value("creator").toString(), "----");
    EXPECT_EQ(row.value("type").toString(), "----");

    // A write the file system refuses is reported, not counted as done; a folder is left alone.
    const QString locked = makeSmallFile(dir, "locked");
    ASSERT_TRUE(FileAttributes::setLocked(locked, true));
    const QVariantMap output = runItem(action, locked);
    EXPECT_EQ(output.value(outputkeys::errorTitle).toString(), "Could not change the file flag of locked.");
    EXPECT_TRUE(output.value(outputkeys::errorMessage).toString().contains("locked"));
    // Locking left the file with Finder information whose codes are zero; hyphens here would mean
    // the refused removal had been written after all.
    EXPECT_EQ(storedCodes(locked), QByteArray(8, '\0'));
    EXPECT_TRUE(FileAttributes::setLocked(locked, false));
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    EXPECT_TRUE(runItem(action, dir.filePath("folder")).isEmpty());
    // Empty output alone could also mean a successful write, so the absence of a blob is what
    // proves the folder was passed over.
    EXPECT_FALSE(rawMacAttributes(dir.filePath("folder")));
}

TEST(CreatorTypeCodes, ShippedPresetListsHoldOnlyCodesThatFit)
{
    SetCreatorAndTypeCode both;
    SetCreatorCode creator;
    SetTypeCode type;
    // The casts give the three pointers one common type, which the braced list needs for its
    // element type to be deduced.
    for (VRNCTPresetAction *action : {static_cast<VRNCTPresetAction *>(&both), static_cast<VRNCTPresetAction *>(&creator),
                                      static_cast<VRNCTPresetAction *>(&type)}) {
        SCOPED_TRACE(action->actionName().toStdString());
        const QVariantMap defaults = action->defaultParameters();
        EXPECT_FALSE(defaults.contains("active"));
        EXPECT_EQ(defaults.value("index").toInt(), 0);
        const QVariantList list = defaults.value("list").toList();
        ASSERT_GE(list.size(), 3);
        for (const QVariant &entry : list) {
            const QVariantMap map = entry.toMap();
            EXPECT_FALSE(map.value("description").toString().isEmpty());
            // The keys must match the action exactly: an entry of the creator action that also
            // held a type would fail, as would one lacking its creator.
            EXPECT_EQ(map.contains("creator"), action->carriesCreator());
            EXPECT_EQ(map.contains("type"), action->carriesType());
            for (const char *key : {"creator", "type"})
                if (map.contains(key)) {
                    // The shipped texts go through the class's own conversion, so a preset that is
                    // too long, too short or not convertible is caught here.
                    EXPECT_TRUE(VRNCTAction::codeFromString(map.value(key).toString())) << map.value(key).toString().toStdString();
                }
        }
    }
}

TEST(CreatorTypeCodes, ExactlyOnePresetStaysSelected)
{
    SetCreatorAndTypeCode action;
    action.setParameterList({{"list", QVariantList{preset("aaaa", "AAAA"), preset("bbbb", "BBBB"), preset("cccc", "CCCC")}},
                             {"index", 1}});
    int announced = 0;
    const KeyValueObservation observation = action.observeKey("index", [&](KeyValueObservable *, const QString &) { ++announced; });
    // Three selections are refused in turn: none, two rows at once, and a row beyond the three
    // presets. Row 1 stays selected throughout.
    action.setIndexSet({});
    action.setIndexSet({0, 2});
    action.setIndexSet({7});
    EXPECT_EQ(action.indexSet(), QList<int>{1});
    EXPECT_EQ(announced, 3); // each refusal tells the table to select the stored row again
    action.setIndexSet({2});
    EXPECT_EQ(action.selectedIndex(), 2);

    // Removing the last row moves the selection onto the new last row; an empty list removes nothing.
    action.remove();
    // Row 2 was selected and removed, leaving rows 0 and 1, so the selection drops to 1. Two more
    // removals empty the list.
    EXPECT_EQ(action.presets().size(), 2);
    EXPECT_EQ(action.selectedIndex(), 1);
    action.remove();
    action.remove();
    EXPECT_TRUE(action.presets().isEmpty());
    EXPECT_TRUE(action.indexSet().isEmpty());
    action.remove();
    action.appendPreset("new", "nnnn", "NNNN");
    // A preset appended to an emptied list is selected at once, without a call to setIndexSet.
    EXPECT_EQ(action.selectedPreset()->value("creator").toString(), "nnnn");
}

TEST(CreatorTypeCodes, TheAddDialogAppendsOnlyCodesThatFit)
{
    ScriptedAlerts alerts;
    TempDir dir;
    SetCreatorAndTypeCode action;
    action.setParameterList({{"list", QVariantList{}}, {"index", 0}});

    DialogDriver driver;
    // A creator code of three characters is refused first even with a bad type code; then the type code.
    driver.answer(std::nullopt, QString("abc"), QString("TOOLONG"), true);
    // Only the creator code is corrected, so the type field still holds "TOOLONG" and the second
    // refusal concerns the type.
    driver.answer(std::nullopt, QString("abcd"), std::nullopt, true);
    // The creator field keeps "abcd" from the previous answer; this one clears the description and
    // supplies a valid type, which finally closes the dialog.
    driver.answer(QString(), std::nullopt, QString("TEXT"), true);
    action.add();
    EXPECT_EQ(alerts.titles(), (QStringList{"Invalid Creator Code.", "Invalid Type Code."}));
    // The three answers note nine texts in all; the first three are what the dialog showed on
    // opening.
    EXPECT_EQ(driver.found.mid(0, 3), (QStringList{"Please provide a description", "code", "code"}));
    ASSERT_EQ(action.presets().size(), 1);
    // An empty description is accepted.
    EXPECT_EQ(action.presets().first().toMap(), (QVariantMap{{"description", ""}, {"creator", "abcd"}, {"type", "TEXT"}}));

    // Taken from an item without codes: the dialog shows "<none>", which it refuses; Cancel adds nothing.
    const QString item = makeSmallFile(dir, "source.txt");
    driver.found.clear();
    driver.answer(std::nullopt, std::nullopt, std::nullopt, true);
    // The refused OK leaves the dialog open, so this Cancel is what lets addPresetFromItem return.
    driver.answer(std::nullopt, std::nullopt, std::nullopt, false);
    action.addPresetFromItem(item);
    EXPECT_EQ(driver.found.mid(0, 3), (QStringList{"Same as source.txt", "<none>", "<none>"}));
    EXPECT_EQ(alerts.titles().last(), "Invalid Creator Code.");
    EXPECT_EQ(action.presets().size(), 1);

    // A single-code action takes the codes of an item that has them.
    ASSERT_TRUE(FileAttributes::setHFSCodes(item, 0x54455854, 0x74747874)); // TEXT, ttxt
    SetTypeCode typeAction;
    typeAction.setParameterList({{"list", QVariantList{}}, {"index", 0}});
    driver.found.clear();
    driver.answer(std::nullopt, std::nullopt, std::nullopt, true);
    typeAction.addPresetFromItem(item);
    // The whole list can be compared, since this dialog has two fields and is answered once.
    EXPECT_EQ(driver.found, (QStringList{"Same as source.txt", "TEXT"}));
    EXPECT_EQ(typeAction.presets(), (QVariantList{QVariantMap{{"description", "Same as source.txt"}, {"type", "TEXT"}}}));
}

TEST(CreatorTypeCodes, ADialogClosedOtherwiseAddsNothing)
{
    AddCreatorCodeDialogController dialog;
    QTimer::singleShot(0, [&dialog] { dialog.close(); });
    // The code passed in is valid, so the cancel result comes from closing the window and not from
    // a refused code.
    EXPECT_EQ(dialog.runWithName("x", "abcd"), CodeDialogController::cancelCode);
    EXPECT_FALSE(dialog.shouldAddData());
}
