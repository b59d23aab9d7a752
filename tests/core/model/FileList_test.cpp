#include "core/model/FileList.h"
#include "shell/text/StringUtilities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <thread>

using namespace varnelle;

namespace {

// 20,000 nodes, long enough a list for the sort to share its work among threads, shuffled. Names and
// paths need no files behind them. 500 names in 40 folders, a third of them in lower case (equal once
// case-folded), so the name modes leave many ties for the second mode.
std::vector<NodePtr> shuffledNodesWithTies()
{
    std::vector<NodePtr> nodes;
    for (int i = 0; i < 20000; ++i) {
        const QString name = QStringLiteral("%1_%2.jpg").arg(i % 3 == 0 ? "img" : "IMG").arg(i % 500);
        const QString path = QStringLiteral("/photos/Roll %1/%2").arg(i / 500).arg(name);
        nodes.push_back(std::make_shared<FileNode>(name, path, QString(), true, true));
    }
    std::mt19937 random(34);
    std::shuffle(nodes.begin(), nodes.end(), random);
    return nodes;
}

} // namespace

// Name and path keys are folded by a quicker way for ASCII text; the keys stay those of toCaseFolded().
TEST(FileList, TextKeysAreTheCaseFoldedTexts)
{
    QString everyAscii;
    for (char16_t unit = 1; unit < 0x80; ++unit)
        everyAscii += QChar(unit);
    const QString names[] = {QStringLiteral("IMG_0001.JPG"), QStringLiteral("already lower 7"), QStringLiteral("@AZ[`az{"),
                             everyAscii, QString::fromUtf8("\u00c9COLE 2"), QString::fromUtf8("Stra\u00dfe"),
                             QString::fromUtf8("\u03a3\u038a\u03a3\u03a5\u03a6\u039f\u03a3"),
                             QString::fromUtf8("\u0130stanbul"), QString::fromUtf8("\U00010400x")};
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        FileNode node(name, QStringLiteral("/Photos/") + name, QString(), true, true);
        EXPECT_EQ(sortKeyFor(node, 12).text, name.toCaseFolded());
        EXPECT_EQ(sortKeyFor(node, 15).text, node.absolutePathRef().toCaseFolded());
        EXPECT_EQ(sortKeyFor(node, 0).text, stringByExpandingAllNumberGroups(name).toCaseFolded());
        EXPECT_EQ(sortKeyFor(node, 3).text, stringByExpandingAllNumberGroups(node.absolutePathRef()).toCaseFolded());
    }
}

// The sort gives the order of one plain stable sort by the first key, the second deciding ties, and
// counts on the calling thread every key it computed, on whichever thread.
TEST(FileList, LongListsSortAsOneStableSortByBothKeys)
{
    const std::vector<NodePtr> nodes = shuffledNodesWithTies();
    const struct {
        qint64 first, second;
    } rows[] = {{12, 15}, {13, 2}, {0, 14}, {1, 3}, {18, 13}, {14, 12}, {12, 13}, {1, 18}};
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << row.first << " then " << row.second);
        std::vector<NodeSortKey> first, second;
        for (const NodePtr &node : nodes) {
            first.push_back(sortKeyFor(*node, row.first));
            second.push_back(sortKeyFor(*node, row.second));
        }
        std::vector<std::size_t> expected(nodes.size());
        std::iota(expected.begin(), expected.end(), std::size_t(0));
        std::stable_sort(expected.begin(), expected.end(), [&](std::size_t a, std::size_t b) {
            const NodeComparisonResult r = compareSortKeys(first[a], first[b], row.first);
            if (r != NodeComparisonResult::same)
                return r == NodeComparisonResult::after;
            return compareSortKeys(second[a], second[b], row.second) == NodeComparisonResult::after;
        });
        // Second keys are read for the nodes in ties only, and not at all without a second mode.
        std::size_t tied = 0;
        for (std::size_t i = 0; row.second != 18 && i < expected.size(); ++i) {
            const auto same = [&](std::size_t j) {
                return j < expected.size()
                       && compareSortKeys(first[expected[i]], first[expected[j]], row.first) == NodeComparisonResult::same;
            };
            tied += (i > 0 && same(i - 1)) || same(i + 1) ? 1 : 0;
        }

        FileList list(nodes);
        const std::uint64_t before = detail::sortKeysComputedOnThisThread();
        list.sort(row.first, row.second);
        EXPECT_EQ(detail::sortKeysComputedOnThisThread() - before, nodes.size() + tied);
        ASSERT_EQ(list.files().size(), nodes.size());
        std::size_t misplaced = 0;
        for (std::size_t i = 0; i < nodes.size(); ++i)
            misplaced += list.files()[i] == nodes[expected[i]] ? 0 : 1;
        EXPECT_EQ(misplaced, 0u);
    }
}

// Wherever the sort is when it is cancelled (keys, chunks, merges, second keys), the list stays as it
// was, and a sort never asked again after a cancel was wanted is a whole one. Only the calling thread is
// asked, so the question need not be safe to ask from other threads.
TEST(FileList, ACancelledSortLeavesTheListAsItWas)
{
    const std::vector<NodePtr> nodes = shuffledNodesWithTies();
    const std::thread::id caller = std::this_thread::get_id();
    for (const auto &[first, second] : {std::pair<qint64, qint64>{12, 2}, {0, 18}}) {
        // How often an uncancelled sort asks; threads take tasks as they come, so another sort may ask
        // a few times more or fewer. Cancels at the first questions fall among the keys, those at the
        // last ones among the last merges or the second keys.
        int questions = 0;
        FileList uncancelled(nodes);
        uncancelled.sort(first, second, [&] { return ++questions < 0; });
        for (const int cancelAt : {1, 2, questions / 2, questions - 2, questions - 1, questions}) {
            SCOPED_TRACE(testing::Message() << first << " then " << second << ", cancelled at question " << cancelAt
                                            << " of " << questions);
            int calls = 0;
            bool askedElsewhere = false;
            FileList list(nodes);
            list.sort(first, second, [&] {
                askedElsewhere = askedElsewhere || std::this_thread::get_id() != caller;
                return ++calls >= cancelAt;
            });
            EXPECT_FALSE(askedElsewhere);
            EXPECT_EQ(list.files() == nodes, calls >= cancelAt);
            if (cancelAt == 1) {
                EXPECT_EQ(calls, 1); // nothing was done
            }
        }
    }
}
