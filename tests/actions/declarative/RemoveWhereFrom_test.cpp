// "remove wherefroms" on real files whose download records the test writes: the Mac list (a binary
// property list) and the freedesktop origin and referrer show in the preview and are gone after Apply;
// an item that cannot be changed is a failed item that names the file. A symbolic link the user listed is
// followed; one inside a listed folder is passed over.

#include "ActionItemRun.h"

#include "actions/declarative/RemoveWhereFromAction.h"
#include "core/CoreTestHelpers.h"
#include "core/model/FileScanner.h"
#include "core/model/Node.h"
#include "core/preview/PreviewValues.h"
#include "platform/FilePath.h"
#include "platform/files/FileAttributes.h"
#include "platform/files/WhereFroms.h"
#include "support/ScriptedAlerts.h"

#include <QDir>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {

// A binary property list holding an array of short ASCII texts, as the Mac writes where-froms.
QByteArray whereFromList(const QList<QByteArray> &texts)
{
    QByteArray data("bplist00");
    QList<int> offsets;
    offsets << int(data.size());
    data.append(char(0xA0 | texts.size()));
    for (int i = 0; i < texts.size(); ++i)
        data.append(char(i + 1));
    for (const QByteArray &text : texts) {
        offsets << int(data.size());
        if (text.size() < 15) {
            data.append(char(0x50 | text.size()));
        } else {
            data.append(char(0x5F));
            data.append(char(0x10));
            data.append(char(text.size()));
        }
        data.append(text);
    }
    const int tableOffset = int(data.size());
    for (int offset : offsets)
        data.append(char(offset));
    QByteArray trailer(32, '\0');
    trailer[6] = 1; // offset size
    trailer[7] = 1; // reference size
    trailer[15] = char(offsets.size());
    trailer[31] = char(tableOffset);
    return data + trailer;
}

void whereFromSet(const QString &path, const char *name, const QByteArray &value)
{
    ASSERT_EQ(0, ::setxattr(nativePath(path).constData(), name, value.constData(), size_t(value.size()), 0)) << name;
}

bool whereFromHas(const QString &path, const char *name)
{
    return ::getxattr(nativePath(path).constData(), name, nullptr, 0) >= 0;
}

// A downloaded file with all three records and one unrelated attribute.
QString whereFromFile(const TempDir &dir, const QString &name)
{
    const QString path = dir.filePath(name);
    makeFile(path, 10);
    whereFromSet(path, whereFromAttributes::macList,
                 whereFromList({"https://example.com/files/photo.jpg", "https://example.com/gallery"}));
    whereFromSet(path, whereFromAttributes::origin, "https://alex:secret@downloads.example.org/photo.jpg");
    whereFromSet(path, whereFromAttributes::referrer, "https://example.org/");
    whereFromSet(path, "user.note", "kept");
    return path;
}

QVariantMap whereFromPreview(RemoveWhereFromAction &action, const QString &path)
{
    const NodePtr node = std::make_shared<FileNode>(QFileInfo(path).fileName(), path, QFileInfo(path).fileName(), true);
    QVariantMap context{{contextkeys::node, QVariant::fromValue(node)}};
    QVariantMap row;
    action.addPreviewDataFor(path, row, context);
    return row;
}

} // namespace

TEST(RemoveWhereFroms, PreviewShowsEveryRecordAndApplyRemovesThemAll)
{
    TempDir dir;
    const QString path = whereFromFile(dir, "photo.jpg");
    RemoveWhereFromAction action;

    const QVariantMap row = whereFromPreview(action, path);
    EXPECT_EQ(row.keys(), QStringList{"whereFroms"}) << "the row holds nothing else";
    EXPECT_EQ(row.value("whereFroms").toString(),
              "https://example.com/files/photo.jpg, https://example.com/gallery, "
              "https://downloads.example.org/photo.jpg, https://example.org/");

    const ItemRun run = runActionItem(action, path);
    ASSERT_TRUE(run.proceeded());
    EXPECT_TRUE(run.output.isEmpty());
    for (const char *name : {whereFromAttributes::macList, whereFromAttributes::origin, whereFromAttributes::referrer})
        EXPECT_FALSE(whereFromHas(path, name)) << name;
    EXPECT_TRUE(whereFromHas(path, "user.note"));
    EXPECT_TRUE(whereFroms(path).isEmpty());
}

TEST(RemoveWhereFroms, AFileWithoutRecordsIsNoError)
{
    TempDir dir;
    const QString path = dir.filePath("plain.txt");
    makeFile(path, 3);
    whereFromSet(path, whereFromAttributes::referrer, "https://example.org/");
    RemoveWhereFromAction action;
    EXPECT_TRUE(runActionItem(action, path).output.isEmpty()) << "only some records";
    EXPECT_EQ(whereFromPreview(action, path).value("whereFroms").toString(), "----");
    EXPECT_TRUE(runActionItem(action, path).output.isEmpty()) << "none left";
}

TEST(RemoveWhereFroms, AnItemThatCannotBeChangedFailsWithItsName)
{
    TempDir dir;
    struct Row {
        const char *name;
        std::function<bool(const QString &)> seal;
        std::function<void(const QString &)> unseal;
    };
    const Row rows[] = {
        {"read-only and immutable",
         [](const QString &p) {
             ::chmod(nativePath(p).constData(), 0444);
             // Root may change a read-only file; the kernel's immutable flag stops everyone.
             return ::geteuid() != 0 || setImmutableFlag(p, true);
         },
         [](const QString &p) { setImmutableFlag(p, false); }},
        {"locked in its Mac attributes", [](const QString &p) { return FileAttributes::setLocked(p, true); },
         [](const QString &p) { FileAttributes::setLocked(p, false); }},
    };
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = whereFromFile(dir, QStringLiteral("sealed%1.jpg").arg(n++));
        if (!row.seal(path)) {
            GTEST_SKIP() << "the item cannot be sealed here";
        }
        RemoveWhereFromAction action;
        const ItemRun run = runActionItem(action, path);
        row.unseal(path);
        EXPECT_EQ(run.errorTitle(), "Could not remove the WhereFroms of file '" + QFileInfo(path).fileName() + "' at '"
                                        + dir.path() + "'.");
        EXPECT_EQ(run.output.value("error path").toString(), path);
        EXPECT_TRUE(run.output.value("error message").toString().contains(path));
        EXPECT_TRUE(whereFromHas(path, whereFromAttributes::origin));
    }
    RemoveWhereFromAction action;
    EXPECT_FALSE(runActionItem(action, dir.filePath("gone.jpg")).errorTitle().isEmpty()) << "a vanished file";
}

TEST(RemoveWhereFroms, StoredParametersReplaceTheDictionary)
{
    RemoveWhereFromAction action;
    EXPECT_EQ(action.parameterList(), (QVariantMap{{"active", true}}));
    QStringList heard;
    const auto observations = action.registerObserverForAllValues(
        [&heard](KeyValueObservable *, const QString &key) { heard << key; });
    action.setParameterList({{"other", 1}});
    EXPECT_EQ(action.parameterList(), (QVariantMap{{"other", 1}})) << "\"active\" is gone";
    heard.sort();
    EXPECT_EQ(heard, (QStringList{"active", "other"}));
    EXPECT_TRUE(action.usesFlexibleView());
    EXPECT_FALSE(action.shouldShowDataLossWarning());
}

// A symbolic link carries no records of its own. One the user listed is followed: the preview shows the
// records of the item it leads to, and Apply removes them. One inside a listed folder is not followed (it
// may lead outside what the user chose): it shows "not applicable", and Apply passes it over, leaving its
// item's records. A listed link that leads nowhere fails by name. No item is counted done for nothing.
TEST(RemoveWhereFroms, AListedLinkIsFollowedAndALinkInsideAListedFolderIsPassedOver)
{
    TempDir dir;
    const QString reached = whereFromFile(dir, "reached.jpg");
    const QString outside = whereFromFile(dir, "outside.jpg");
    ASSERT_TRUE(QDir().mkdir(dir.filePath("folder")));
    const QString own = whereFromFile(dir, "folder/own.jpg");
    const QString listedLink = dir.filePath("listed link");
    const QString dangling = dir.filePath("dangling");
    for (const auto &[target, link] : {std::pair{"reached.jpg", listedLink}, std::pair{"../outside.jpg", dir.filePath("folder/inner link")},
                                       std::pair{"nowhere.jpg", dangling}})
        ASSERT_EQ(0, ::symlink(target, nativePath(link).constData())) << link.toStdString();
    const QStringList records = whereFroms(reached);
    ASSERT_EQ(records.size(), 4);

    FileScanner scanner;
    for (const QString &dropped : {listedLink, dir.filePath("folder"), dangling})
        scanner.scan(dropped, true, false, true);
    scanner.sortFileList();
    const auto list = std::make_shared<FileList>(scanner.fileList.files());
    RemoveWhereFromAction action;
    QMap<QString, QVariant> shown;
    for (const NodePtr &node : list->files()) {
        QVariantMap context{{contextkeys::node, QVariant::fromValue(node)}};
        QVariantMap row;
        action.addPreviewDataFor(node->absolutePath(), row, context);
        shown.insert(node->name(), row.value("whereFroms"));
    }
    ASSERT_EQ(shown.keys(), (QStringList{"dangling", "inner link", "listed link", "own.jpg"}));
    EXPECT_EQ(shown.value("listed link").toString(), records.join(", "));
    EXPECT_EQ(shown.value("own.jpg").toString(), records.join(", "));
    EXPECT_EQ(shown.value("inner link").value<PreviewDisplayStringWrapper>().kind(),
              PreviewDisplayStringWrapper::Kind::NotApplicable);
    EXPECT_EQ(shown.value("dangling").toString(), "----");

    ScriptedAlerts alerts;
    alerts.fallback = {0, false}; // Continue
    const ProcessingTotals totals = applyThroughLoop(action, list);
    EXPECT_TRUE(whereFroms(reached).isEmpty());
    EXPECT_TRUE(whereFroms(own).isEmpty());
    EXPECT_EQ(whereFroms(outside), records) << "never reached through the link inside the folder";
    EXPECT_EQ(totals.succeeded, 2);
    EXPECT_EQ(totals.ignored, 1);
    EXPECT_EQ(totals.failed, 1);
    ASSERT_EQ(alerts.titles().size(), 1);
    EXPECT_EQ(alerts.titles().first(), "Could not remove the WhereFroms of file 'dangling' at '" + dir.path() + "'.");
}
