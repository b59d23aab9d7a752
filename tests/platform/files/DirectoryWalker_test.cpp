/*
 * Builds small folder trees from raw byte names and checks which items a directory walk reports,
 * in what order, and how a visitor steers it. The walk calls the visitor for each item, and the
 * returned step decides whether it enters a folder, passes over its contents or ends. Folders that
 * cannot be listed go to a second callback and do not end the walk. The last tests cover path
 * helpers that must likewise keep bytes that are not valid UTF-8.
 */
#include "platform/FilePath.h"
#include "platform/files/DirectoryWalker.h"
#include "platform/files/PathChecks.h"
#include "support/TestSupport.h"

#include <QMap>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace varnelle;
using varnelle::test::TempDir;
using varnelle::test::makeRawFile;
using varnelle::test::removeRawTree;

namespace {


// What the visitor was told about one item. The order is kept as a number because the map holding
// these records sorts by path and so loses the sequence of visits.
struct Seen {
    QString relativeFolder;
    FileKind kind;
    int order;
};

// Every item the walk visits, by path relative to the root, entering every folder.
QMap<QString, Seen> walkAll(const QString &root, QStringList *errors = nullptr)
{
    QMap<QString, Seen> seen;
    walkDirectory(
        root,
        [&](const DirectoryEntry &entry) {
            EXPECT_EQ(entry.path.section(QLatin1Char('/'), -1), entry.name);
            const QString relative = entry.path.mid(root.size() + 1);
            // The map's size is read before the insertion, so the first item gets order 0, the
            // next 1 and so on.
            seen.insert(relative, {entry.relativeFolder, entry.kind, int(seen.size())});
            // Returned for files and links as well as folders. For an item that is not a folder
            // there is nothing to enter, which also makes this the test that links are not
            // followed.
            return WalkStep::enter;
        },
        [&](const QString &folder, int errorNumber) {
            if (errors)
                *errors << folder + QStringLiteral(": ") + QString::number(errorNumber);
        });
    return seen;
}

} // namespace

TEST(DirectoryWalker, ListsRawNamesAndNeverFollowsLinks)
{
    TempDir dir;
    const QByteArray top = nativePath(dir.path());
    const QByteArray root = top + "/root";
    // Lies beside the root and not below it, so the link is the only way from the root to its
    // file.
    const QByteArray outside = top + "/outside";
    ASSERT_EQ(::mkdir(root.constData(), 0755), 0);
    ASSERT_EQ(::mkdir(outside.constData(), 0755), 0);
    ASSERT_TRUE(makeRawFile(outside + "/secret.txt"));
    ASSERT_TRUE(makeRawFile(root + "/\xff\xfe.jpg"));
    // The byte 0xE9 alone is not valid UTF-8. Used as a folder name, it tests that the walk can
    // open such a folder and not merely list it.
    ASSERT_EQ(::mkdir((root + "/caf\xe9").constData(), 0755), 0);
    ASSERT_TRUE(makeRawFile(root + "/caf\xe9/inside \x80.txt"));
    ASSERT_EQ(::mkdir((root + "/.hidden").constData(), 0755), 0);
    ASSERT_TRUE(makeRawFile(root + "/.hidden/a.txt"));
    ASSERT_EQ(::symlink(outside.constData(), (root + "/link").constData()), 0);
    ASSERT_EQ(::symlink("nowhere", (root + "/broken").constData()), 0);
    // A named pipe blocks a reader that opens it while there is no writer, so a walk that opened
    // it to learn its kind could hang here.
    ASSERT_EQ(::mkfifo((root + "/pipe").constData(), 0644), 0);

    const QString rootPath = pathFromNative(root);
    QStringList errors;
    const QMap<QString, Seen> seen = walkAll(rootPath, &errors);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();

    const QString cafe = pathFromNative("caf\xe9");
    // The relative folder is empty for items directly in the root. It names the parent folder for
    // the two items that lie deeper.
    const struct {
        QByteArray relative;
        QString relativeFolder;
        FileKind kind;
    } expected[] = {
        {"\xff\xfe.jpg", QString(), FileKind::regular},
        {"caf\xe9", QString(), FileKind::directory},
        {"caf\xe9/inside \x80.txt", cafe, FileKind::regular},
        {".hidden", QString(), FileKind::directory},
        {".hidden/a.txt", QStringLiteral(".hidden"), FileKind::regular},
        {"link", QString(), FileKind::symbolicLink},
        {"broken", QString(), FileKind::symbolicLink},
        {"pipe", QString(), FileKind::fifo},
    };
    // Catches items that should not be there, which the loop below would miss. Following the link
    // would add "link/secret.txt" as a ninth item to the eight expected.
    EXPECT_EQ(seen.size(), qsizetype(std::size(expected))) << QStringList(seen.keys()).join(QLatin1Char(' ')).toStdString();
    for (const auto &row : expected) {
        SCOPED_TRACE(row.relative.toStdString());
        const QString relative = pathFromNative(row.relative);
        ASSERT_TRUE(seen.contains(relative));
        EXPECT_EQ(seen[relative].relativeFolder, row.relativeFolder);
        EXPECT_EQ(seen[relative].kind, row.kind);
        // The path handed out names the very item: its bytes are the real ones.
        const QByteArray bytes = nativePath(rootPath + QLatin1Char('/') + relative);
        EXPECT_EQ(bytes, root + '/' + row.relative);
        struct stat info {};
        // Asks the file system whether the path really names an item. Equal text alone would not
        // prove that.
        EXPECT_EQ(::lstat(bytes.constData(), &info), 0);
    }
    // A folder's contents come right after the folder.
    EXPECT_EQ(seen[cafe + pathFromNative("/inside \x80.txt")].order, seen[cafe].order + 1);
    // The difference is exactly 1 because the folder holds a single item. With more items only the
    // first of them would follow directly.
    EXPECT_EQ(seen[QStringLiteral(".hidden/a.txt")].order, seen[QStringLiteral(".hidden")].order + 1);
    removeRawTree(top);
}

TEST(DirectoryWalker, VisitorSkipsContentsOrStops)
{
    TempDir dir;
    const QByteArray root = nativePath(dir.path());
    for (const char *folder : {"/a", "/b"}) {
        ASSERT_EQ(::mkdir((root + folder).constData(), 0755), 0);
        ASSERT_TRUE(makeRawFile(root + folder + "/x"));
        ASSERT_TRUE(makeRawFile(root + folder + "/y"));
    }
    QStringList skipping;
    // Passing over a folder's contents does not count as stopping, so the walk still returns true.
    // The folder "a" itself is reported, since the visitor has to see it before it can decline to
    // enter it.
    EXPECT_TRUE(walkDirectory(dir.path(), [&](const DirectoryEntry &entry) {
        skipping << entry.path.mid(dir.path().size());
        return entry.name == QLatin1String("a") ? WalkStep::skipContents : WalkStep::enter;
    }));
    // The order within a folder depends on the file system, so the paths are sorted before they
    // are compared.
    skipping.sort();
    EXPECT_EQ(skipping, QStringList({"/a", "/b", "/b/x", "/b/y"}));

    // Of the six items only two may be visited. The first is a folder, and as its contents come
    // next, the second lies inside it. Stopping must therefore end the outer level too, and false
    // tells the caller that the walk was cut off.
    int visits = 0;
    EXPECT_FALSE(walkDirectory(dir.path(), [&](const DirectoryEntry &) {
        return ++visits == 2 ? WalkStep::stop : WalkStep::enter;
    }));
    EXPECT_EQ(visits, 2);
}

TEST(DirectoryWalker, FolderThatCannotBeListedIsReportedAndTheWalkGoesOn)
{
    TempDir dir;
    const QByteArray root = nativePath(dir.path());
    ASSERT_EQ(::mkdir((root + "/gone").constData(), 0755), 0);
    ASSERT_EQ(::mkdir((root + "/kept").constData(), 0755), 0);
    ASSERT_TRUE(makeRawFile(root + "/kept/x"));
    ASSERT_TRUE(makeRawFile(root + "/file"));

    // The folder disappears between the listing that names it and the walk into it.
    QStringList errors;
    QStringList seen;
    EXPECT_TRUE(walkDirectory(
        dir.path(),
        [&](const DirectoryEntry &entry) {
            seen << entry.path.mid(dir.path().size());
            // The folder is removed inside the visitor, after it was listed and before the walk
            // tries to open it. It is empty, so rmdir succeeds, and the walk then fails with
            // ENOENT.
            if (entry.name == QLatin1String("gone")) {
                EXPECT_EQ(::rmdir(nativePath(entry.path).constData()), 0);
            }
            return WalkStep::enter;
        },
        [&](const QString &folder, int errorNumber) {
            errors << folder + QLatin1Char(' ') + QString::number(errorNumber);
        }));
    seen.sort();
    EXPECT_EQ(seen, QStringList({"/file", "/gone", "/kept", "/kept/x"}));
    // One error for the one folder, with its full path. The call above still returns true, because
    // an unreadable folder is not a stop asked for by the visitor.
    EXPECT_EQ(errors, QStringList{dir.path() + QStringLiteral("/gone ") + QString::number(ENOENT)});

    errors.clear();
    // A root that does not exist is handled like a folder lost on the way: it is reported through
    // the same callback, and the walk counts as finished.
    EXPECT_TRUE(walkDirectory(
        dir.path() + QStringLiteral("/missing"), [](const DirectoryEntry &) { return WalkStep::enter; },
        [&](const QString &folder, int errorNumber) {
            errors << folder + QLatin1Char(' ') + QString::number(errorNumber);
        }));
    EXPECT_EQ(errors, QStringList{dir.path() + QStringLiteral("/missing ") + QString::number(ENOENT)});
}

TEST(PathChecks, AbsoluteCleanPathIsTextWork)
{
    // The result depends on where the tests are started, so it is taken once and used to build the
    // expected value of the relative row.
    const QString cwd = absoluteCleanPath(QStringLiteral("."));
    ASSERT_TRUE(cwd.startsWith(QLatin1Char('/')));
    const QString odd = pathFromNative("/t/caf\xe9");
    // These folders need not exist, since the paths are worked out as text. An empty path stays
    // empty and does not become the current folder. Steps above the root stay at the root: in
    // "/a/b/../../../c" the first two ".." remove b and a, the third finds nothing left, and "/c"
    // remains. The relative row treats a current folder of "/" apart, as joining would give "//y".
    const struct {
        QString given;
        QString expected;
    } rows[] = {
        {QString(), QString()},
        {QStringLiteral("/"), QStringLiteral("/")},
        {QStringLiteral("//a//b/"), QStringLiteral("/a/b")},
        {QStringLiteral("/a/./b/.."), QStringLiteral("/a")},
        {QStringLiteral("/.."), QStringLiteral("/")},
        {QStringLiteral("/a/b/../../../c"), QStringLiteral("/c")},
        {QStringLiteral("x/../y"), cwd == QLatin1String("/") ? QStringLiteral("/y") : cwd + QStringLiteral("/y")},
        {odd + pathFromNative("/\xff/../\xfe/."), odd + pathFromNative("/\xfe")},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.given.toStdString());
        EXPECT_EQ(absoluteCleanPath(row.given), row.expected);
    }
}

TEST(PathChecks, WritableAskedOfTheRawName)
{
    TempDir dir;
    const QByteArray raw = nativePath(dir.path()) + "/\xff\xfe.jpg";
    ASSERT_TRUE(makeRawFile(raw));
    // The converted path has to lead back to the exact bytes on disk for this to be true.
    EXPECT_TRUE(isWritablePath(pathFromNative(raw)));
    // The look-alike that a lossy decoding would give names nothing.
    EXPECT_FALSE(isWritablePath(QString::fromUtf8(raw)));
    // A missing file is not writable even if its folder would allow creating it. The empty path is
    // refused too and not taken as the current folder.
    EXPECT_FALSE(isWritablePath(dir.filePath(QStringLiteral("missing"))));
    EXPECT_FALSE(isWritablePath(QString()));
    EXPECT_TRUE(isWritablePath(dir.path()));
    ::unlink(raw.constData());
}
