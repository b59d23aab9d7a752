// The attribute actions on items their owner keeps read-only (a file 0444, a folder 0555), run by the owner
// as an ordinary user (root may write any item whatever its mode): each change is made, and the mode is as
// it was afterwards. Read-only files of another user are refused by name and keep their mode. (Here, where
// the classic actions and the code-built ones are both linked.)

#include "ActionItemRun.h"

#include "actions/classic/ChangeCreationDateAction.h"
#include "actions/classic/CreatorTypeCodeActions.h"
#include "actions/classic/FinderAttributeActions.h"
#include "actions/declarative/RemoveWhereFromAction.h"
#include "core/actions/BaseAction.h"
#include "core/actions/ErrorMessageHelper.h"
#include "platform/FilePath.h"
#include "platform/files/FileAttributes.h"
#include "platform/files/WhereFroms.h"
#include "shell/time/DateOperations.h"
#include "support/TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {

using DateAction = ChangeCreationDateAction;

// The date every date action enters, in local time: before the items' own dates.
std::int64_t readOnlyEnteredSeconds()
{
    // These parts must stay the same as those dateActionEntering puts in, because the date cases
    // compare the attributes read back with this value.
    return std::int64_t(date(2021, 1, 2, 8, 9, 10)->unixSeconds());
}

// An instantiation of this template has the signature of ReadOnlyCase::action, so the table can
// name it directly without a lambda. The three date actions all receive the keys of
// ChangeCreationDateAction.
template <typename Action>
std::unique_ptr<BaseAction> dateActionEntering()
{
    auto action = std::make_unique<Action>();
    // Both change flags are on because the cases compare whole seconds, which cover the day and
    // the time of day together.
    action->setParameterList({{DateAction::yearKey, qint64(2021)},
                              {DateAction::monthKey, qint64(1)},
                              {DateAction::dayKey, qint64(2)},
                              {DateAction::hourKey, qint64(8)},
                              {DateAction::minuteKey, qint64(9)},
                              {DateAction::secondKey, qint64(10)},
                              {DateAction::changeDateKey, true},
                              {DateAction::changeTimeKey, true},
                              {DateAction::automaticResolutionKey, qint64(1)}});
    return action;
}

template <typename Action>
std::unique_ptr<BaseAction> actionWith(const QVariantMap &parameters)
{
    auto action = std::make_unique<Action>();
    action->setParameterList(parameters);
    return action;
}

// The two dates differ, so a case can tell which of them an action touched.
constexpr std::int64_t itemsCreated = 1651752000;  // 2022-05-05 12:00:00 UTC
constexpr std::int64_t itemsModified = 1654077600; // 2022-06-01 10:00:00 UTC

// One row serves two processes. The test process uses the folder, lock and preparation settings to
// make the item and holds to judge it; the child process finds the same row by its index and uses
// only action. The table must therefore come out in the same order in both.
struct ReadOnlyCase {
    const char *name;
    std::function<std::unique_ptr<BaseAction>()> action;
    // The path is passed along with the attributes for checks that look at the file itself, as
    // hasNoWhereFroms does.
    std::function<bool(const QString &path, const FileAttributeSet &)> holds;
    bool folder = false;
    bool lockedBefore = false;
    // What the item gets besides its dates, before it is made read-only.
    std::function<void(const QString &path)> prepare = {};
};

const char *const whereFromNames[] = {whereFromAttributes::macList, whereFromAttributes::origin,
                                      whereFromAttributes::referrer};

// A failed ASSERT leaves only this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE
// to stop the test as well.
void giveWhereFroms(const QString &path)
{
    // 20 is the length of the text without its terminating zero byte; the last argument 0 lets the
    // call create the attribute or replace one that exists.
    for (const char *name : whereFromNames)
        ASSERT_EQ(0, ::setxattr(nativePath(path).constData(), name, "https://example.org/", 20, 0)) << name;
}

bool hasNoWhereFroms(const QString &path, const FileAttributeSet &)
{
    // With a size of 0 getxattr only reports the length, so a result of 0 or more means the
    // attribute is there. Of the failures only ENODATA counts as absent; another error, such as a
    // missing file, makes the check fail instead of passing for a removed attribute.
    for (const char *name : whereFromNames)
        if (::getxattr(nativePath(path).constData(), name, nullptr, 0) >= 0 || errno != ENODATA)
            return false;
    return true;
}

const std::vector<ReadOnlyCase> &readOnlyCases()
{
    // Built once on first use and constant afterwards, so references to its rows stay valid and an
    // index can stand for a case.
    static const std::vector<ReadOnlyCase> cases = {
        {"creation date", dateActionEntering<ChangeCreationDateAction>,
         [](const QString &, const FileAttributeSet &a) {
             // Only the creation date may move; the modification date must still be 1654077600.
             return a.creationDate && a.creationDate->seconds == readOnlyEnteredSeconds()
                    && a.modificationDate.seconds == itemsModified;
         }},
        {"both dates", dateActionEntering<ChangeCreationDateAndModificationDateAction>,
         [](const QString &, const FileAttributeSet &a) {
             return a.creationDate && a.creationDate->seconds == readOnlyEnteredSeconds()
                    && a.modificationDate.seconds == readOnlyEnteredSeconds();
         }},
        {"modification date before the creation date, which follows it",
         dateActionEntering<ChangeModificationDateAction>,
         [](const QString &, const FileAttributeSet &a) {
             // The entered date in 2021 lies before the creation date of May 2022, so the creation
             // date has to move back with it and both end on the same second.
             return a.creationDate && a.creationDate->seconds == readOnlyEnteredSeconds()
                    && a.modificationDate.seconds == readOnlyEnteredSeconds();
         }},
        {"label", [] { return actionWith<ChangeLabelAction>({{ChangeLabelAction::labelIndexKey, qint64(6)}}); },
         [](const QString &, const FileAttributeSet &a) { return a.label == 6; }},
        {"label of a folder",
         [] { return actionWith<ChangeLabelAction>({{ChangeLabelAction::labelIndexKey, qint64(6)}}); },
         [](const QString &, const FileAttributeSet &a) { return a.label == 6; }, true},
        {"creator and type codes",
         [] {
             // The list holds one preset and index 0 selects it.
             const QVariantMap preset{{"description", "text"}, {"creator", "ttxt"}, {"type", "TEXT"}};
             return actionWith<SetCreatorAndTypeCode>({{"list", QVariantList{preset}}, {"index", 0}});
         },
         [](const QString &, const FileAttributeSet &a) {
             // The codes are the four ASCII characters packed with the first one in the highest
             // byte: "ttxt" gives 0x74747874 and "TEXT" gives 0x54455854.
             return a.hfsCreatorCode == 0x74747874 && a.hfsTypeCode == 0x54455854;
         }},
        {"lock", [] { return actionWith<ChangeLockAction>({{ChangeLockAction::lockKey, true}}); },
         [](const QString &, const FileAttributeSet &a) { return a.lockedInMacAttributes && a.lockedInDosAttributes; }},
        {"unlock", [] { return actionWith<ChangeLockAction>({{ChangeLockAction::lockKey, false}}); },
         [](const QString &, const FileAttributeSet &a) { return !a.immutable; }, false, true},
        {"hidden extension",
         [] {
             return actionWith<ChangeFileExtensionVisibilityAction>(
                 {{ChangeFileExtensionVisibilityAction::hideExtensionKey, true}});
         },
         [](const QString &, const FileAttributeSet &a) { return a.extensionHidden; }},
        {"remove wherefroms", [] { return std::make_unique<RemoveWhereFromAction>(); }, hasNoWhereFroms,
         false, false, giveWhereFroms},
        {"remove wherefroms of a folder", [] { return std::make_unique<RemoveWhereFromAction>(); }, hasNoWhereFroms,
         true, false, giveWhereFroms},
    };
    return cases;
}

std::size_t readOnlyCaseNamed(const char *name)
{
    const std::vector<ReadOnlyCase> &cases = readOnlyCases();
    for (std::size_t i = 0; i < cases.size(); ++i)
        if (std::strcmp(cases[i].name, name) == 0)
            return i;
    // An unknown name marks the test as failed but does not stop it; the 0 returned is merely a
    // valid index to go on with.
    ADD_FAILURE() << name;
    return 0;
}

std::uint32_t modeOf(const QString &path)
{
    struct stat st {};
    // The mask keeps the permission bits and the set-id and sticky bits, at most 0xFFF, so the
    // 0xFFFF returned on failure can never equal a real mode.
    return ::lstat(nativePath(path).constData(), &st) == 0 ? std::uint32_t(st.st_mode & 07777) : 0xFFFF;
}

} // namespace

// Runs cases on items as the user it runs as: arguments are pairs of a case's index and an item's path. One
// line per item: its error title and message, empty when the change went through.
VARNELLE_CHILD_ENTRY(changeReadOnlyItems)
{
    // Arguments are taken two at a time, and a last one without a partner is ignored.
    for (qsizetype i = 0; i + 1 < arguments.size(); i += 2) {
        const ReadOnlyCase &c = readOnlyCases().at(std::size_t(arguments[i].toInt()));
        // A new action is made for each item, so no parameters or results carry over from the item
        // before.
        const std::unique_ptr<BaseAction> action = c.action();
        const ItemRun run = runActionItem(*action, arguments[i + 1]);
        // An item that was not processed gets a text of its own, because an empty line would read
        // as success in the parent.
        QString line = run.proceeded() ? run.errorTitle() : QStringLiteral("not processed: ") + run.token;
        // Any output makes the line non-empty, even when the title is empty, so the parent notices
        // it.
        if (!run.output.isEmpty())
            line += QStringLiteral(" (%1)").arg(
                run.output.value(QString::fromLatin1(outputkeys::errorMessage)).toString());
        // Line breaks inside a message become spaces, since the parent splits the output at line
        // breaks and matches lines to items by position.
        std::printf("%s\n", qPrintable(line.replace(QLatin1Char('\n'), QLatin1Char(' '))));
    }
    return 0;
}

// The order matters: items are made and prepared, handed to the unprivileged user, then made
// read-only; only then does the child run the actions, and this process reads the results back.
TEST(ReadOnlyItems, TheOwnerChangesThemAndTheirModeStays)
{
    TempDir dir;
    QStringList arguments;
    std::vector<QString> paths;
    for (std::size_t i = 0; i < readOnlyCases().size(); ++i) {
        const ReadOnlyCase &c = readOnlyCases()[i];
        const QString path = dir.filePath(QStringLiteral("item%1").arg(i));
        if (c.folder)
            ASSERT_TRUE(QDir().mkdir(path));
        else
            makeFile(path, 7);
        QString error;
        ASSERT_TRUE(FileAttributes::setDates(path, Date::fromUnixSeconds(double(itemsCreated)),
                                             FileTime{itemsModified, 0}, &error))
            << error.toStdString();
        if (c.lockedBefore) {
            ASSERT_TRUE(FileAttributes::setLocked(path, true));
        }
        if (c.prepare) {
            ASSERT_NO_FATAL_FAILURE(c.prepare(path));
        }
        paths.push_back(path);
        // The index i names the item and also tells the child which case to run on it.
        arguments << QString::number(i) << path;
    }
    // Read-only files of another user, which no one but their owner may open up.
    const QString others = dir.filePath(QStringLiteral("others"));
    const QString someoneElses = dir.filePath(QStringLiteral("someone-elses"));
    makeFile(others, 7);
    makeFile(someoneElses, 7);
    ASSERT_NO_FATAL_FAILURE(giveWhereFroms(someoneElses));
    giveToUnprivilegedUser(dir.path());
    // Only root can give files to another owner, so a run as an ordinary user leaves out the two
    // refusals.
    const bool anotherUser = ::geteuid() == 0;
    if (anotherUser) {
        // This comes after the directory was handed over, so that these two files end up owned by
        // root and not by the child's user.
        ASSERT_EQ(0, ::chown(nativePath(others).constData(), 0, 0));
        ASSERT_EQ(0, ::chown(nativePath(someoneElses).constData(), 0, 0));
        // These pairs come after those of the 11 cases, so their result lines are at positions 11
        // and 12.
        arguments << QString::number(readOnlyCaseNamed("label")) << others;
        arguments << QString::number(readOnlyCaseNamed("remove wherefroms")) << someoneElses;
    }
    // The modes are set last because the preparation writes extended attributes, which an ordinary
    // user may not do on a file of mode 0444.
    for (std::size_t i = 0; i < paths.size(); ++i)
        ASSERT_EQ(0, ::chmod(nativePath(paths[i]).constData(), readOnlyCases()[i].folder ? 0555 : 0444));
    for (const QString &path : {others, someoneElses})
        ASSERT_EQ(0, ::chmod(nativePath(path).constData(), 0444));

    QByteArray out;
    // The name must match the one given to VARNELLE_CHILD_ENTRY. The child returns 0 even when an
    // action fails; failures show only in its lines.
    ASSERT_EQ(0, runUnprivilegedChild(QStringLiteral("changeReadOnlyItems"), arguments, &out));
    const QList<QByteArray> titles = out.split('\n');
    // Guards the indexing below. The final line break adds one empty piece, so there may be more
    // pieces than items.
    ASSERT_GE(titles.size(), qsizetype(paths.size()) + (anotherUser ? 2 : 0)) << out.toStdString();
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const ReadOnlyCase &c = readOnlyCases()[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(titles[qsizetype(i)], QByteArray());
        // Catches an action that opens up the mode for its change and does not put it back.
        EXPECT_EQ(modeOf(paths[i]), c.folder ? 0555u : 0444u);
        const std::optional<FileAttributeSet> after = FileAttributes::read(paths[i]);
        ASSERT_TRUE(after);
        EXPECT_TRUE(c.holds(paths[i], *after));
    }
    if (anotherUser) {
        EXPECT_TRUE(titles[qsizetype(paths.size())].contains("others")) << out.toStdString();
        EXPECT_TRUE(titles[qsizetype(paths.size()) + 1].contains("someone-elses")) << out.toStdString();
        EXPECT_EQ(modeOf(others), 0444u);
        EXPECT_EQ(modeOf(someoneElses), 0444u);
        // The label was to be written to this file, which had none, so absent attributes show that
        // nothing reached it.
        EXPECT_EQ(FileAttributes::read(others)->macAttributes, MacAttributesState::absent);
        // A length of 0 or more means the attribute is still there, the reverse of
        // hasNoWhereFroms.
        for (const char *name : whereFromNames)
            EXPECT_GE(::getxattr(nativePath(someoneElses).constData(), name, nullptr, 0), 0) << name;
    }
}
