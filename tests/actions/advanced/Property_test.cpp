// For random settings over a small corpus of real items, what the preview promises is what a run writes:
// every new value of the first pass is the current value of a pass after the run, and every item the
// preview gives no new date keeps what it had.

#include "AdvancedTestSupport.h"

#include "support/MediaFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>

#include <cmath>
#include <random>

using namespace varnelle;
using namespace varnelle::test;

namespace {

// Photo, movie, text and folder in Work/Album; the photo and the movie also in Archive/Album. Every date
// is whole seconds (the preview shows seconds, the Mac attributes keep them).
struct PropertyCorpus {
    // All files and folders are created first and dated last, because adding an entry to a folder
    // moves that folder's modification date.
    PropertyCorpus()
    {
        const QString album = dir.filePath(QStringLiteral("Work/Album"));
        archive = dir.filePath(QStringLiteral("Archive"));
        QDir().mkpath(album + QStringLiteral("/Sub"));
        QDir().mkpath(archive + QStringLiteral("/Album"));
        // The photo's and the text file's names contain a date that differs from their file dates;
        // the names of the movie and the folder contain none. A source that reads names thus meets
        // both cases.
        const QString photoName = QStringLiteral("photo 2018-07-09 10_11_12.jpg");
        paths << album + QLatin1Char('/') + photoName << album + QStringLiteral("/movie.mov")
              << album + QStringLiteral("/notes 2017-01-02 03_04_05.txt") << album + QStringLiteral("/Sub");
        QFile::copy(fixturePath(QStringLiteral("photo.jpg")), paths[0]);
        QFile::copy(fixturePath(QStringLiteral("movie.mov")), paths[1]);
        makeFile(paths[2], 10);
        QFile::copy(fixturePath(QStringLiteral("photo.jpg")), archive + QStringLiteral("/Album/") + photoName);
        QFile::copy(fixturePath(QStringLiteral("movie.mov")), archive + QStringLiteral("/Album/movie.mov"));
        int step = 0;
        // Seven items get dates one day apart: the first is created on 1 January 2011 and modified
        // on 1 February 2012, the album, as the last, on the 7th of each. A date taken from the
        // wrong item is therefore visible.
        for (const QString &path : paths + QStringList{archive + QStringLiteral("/Album/") + photoName,
                                                       archive + QStringLiteral("/Album/movie.mov"), album}) {
            // QFile::copy carries the fixture's permissions over, so a read-only fixture would
            // give a copy that cannot be written. The execute bit is for the two folders in the
            // list, which could not be entered without it.
            QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup);
            setFileDates(path, utc(2011, 1, 1 + step, 8, 0, 0), utc(2012, 2, 1 + step, 9, 30, 0));
            ++step;
        }
    }
    TempDir dir;
    QString archive;
    QStringList paths;
};

// One draw per setting. The elements of a braced list are evaluated from left to right, so a given
// generator state leads to the same settings each time; adding or moving an entry changes every
// draw after it.
QVariantMap propertyRandomParameters(std::mt19937 &random, const QString &archive)
{
    const auto pick = [&random](qint64 low, qint64 high) {
        return std::uniform_int_distribution<qint64>(low, high)(random);
    };
    // The source modes as raw numbers, drawn by index because the list has gaps: 10 and 15 are not
    // in it.
    const std::vector<qint64> sources{0, 1, 2, 3, 4, 5, 13, 14, 16, 17, 6, 7, 8, 9, 11, 12, 18, 19};
    const qint64 specific = pick(-189345600, 946728000); // 1995 to 2030
    return {
        {QStringLiteral("sourceMode"), sources[std::size_t(pick(0, qint64(sources.size()) - 1))]},
        {QStringLiteral("changeMode"), pick(0, 3)},
        {QStringLiteral("overwriteCreationDate"), pick(0, 1) == 1},
        {QStringLiteral("overwriteModificationDate"), pick(0, 1) == 1},
        {QStringLiteral("years"), pick(-2, 2)},
        {QStringLiteral("months"), pick(-3, 3)},
        {QStringLiteral("days"), pick(-40, 40)},
        {QStringLiteral("hours"), pick(-30, 30)},
        {QStringLiteral("minutes"), pick(-90, 90)},
        {QStringLiteral("seconds"), pick(-100, 100)},
        {QStringLiteral("specificDate"), Date(double(specific)).toQDateTime()},
        {QStringLiteral("imageMode"), pick(0, 3)},
        {QStringLiteral("movieMode"), pick(0, 9)},
        {QStringLiteral("dateTakenSourcePath"), archive},
        {QStringLiteral("dateTakenFromDifferentHierarchyExtractionMode"), pick(0, 8)},
    };
}

// Names the settings of a failing round. The map is sorted by key, so the text has a steady order,
// and the archive path is left out because it lies in the round's own temporary folder.
QString propertyDescribe(const QVariantMap &parameters)
{
    QStringList parts;
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        if (it.key() != QLatin1String("dateTakenSourcePath"))
            parts << it.key() + QLatin1Char('=') + it.value().toString();
    return parts.join(QStringLiteral(", "));
}

// Cuts a date to the whole second the preview can show. Floor also works before the reference
// date: -0.5 becomes -1, where a plain cast would give 0. No date becomes the smallest number, so
// absent equals absent and differs from a real date.
qint64 propertySeconds(const std::optional<Date> &date)
{
    return date ? qint64(std::floor(date->secondsSinceReferenceDate)) : std::numeric_limits<qint64>::min();
}

} // namespace

TEST(AdvancedDateTimeProperty, ThePreviewShowsWhatTheRunWrites)
{
    // The fixed seed makes a failure repeatable with the same standard library; the distribution's
    // algorithm is left to the library, so another one may draw other settings.
    std::mt19937 random(20260316);
    // Counts the written dates that were really compared. Without it, rounds that promise nothing
    // would let the test pass without having checked anything.
    int compared = 0;
    for (int round = 0; round < 30; ++round) {
        // A new corpus for each round, since the run changes the files and the next round needs
        // the original dates.
        PropertyCorpus corpus;
        const QVariantMap parameters = propertyRandomParameters(random, corpus.archive);
        SCOPED_TRACE(propertyDescribe(parameters).toStdString());
        AdvancedDateTimeAction action;
        action.setParameterList(parameters);
        const auto list = listOf(corpus.paths);
        // Has to be taken before the run; the same action and list are then previewed again
        // afterwards, so the two passes differ only by what was written.
        const std::vector<QVariantMap> promised = previewPass(action, *list);
        const AdvancedRunResult run = applyRun(action, list);
        const std::vector<QVariantMap> found = previewPass(action, *list);
        ASSERT_EQ(found.size(), promised.size());
        for (std::size_t i = 0; i < promised.size(); ++i) {
            SCOPED_TRACE(corpus.paths[int(i)].section(QLatin1Char('/'), -1).toStdString());
            bool promisedADate = false;
            bool promisedNoDate = false;
            for (auto it = promised[i].cbegin(); it != promised[i].cend(); ++it) {
                // Only cells for new values are promises, and a cell marked as not applicable
                // promises nothing for this item.
                if (!it.key().startsWith(QLatin1String("new_")) || cellIsNotApplicable(promised[i], it.key()))
                    continue;
                SCOPED_TRACE(it.key().toStdString());
                // Drops the four characters of the prefix to get the column with the present
                // value: new_creation is compared with creation.
                const QString current = it.key().mid(4);
                const std::optional<Date> next = cellDate(promised[i], it.key());
                ASSERT_TRUE(next);
                // The distant past is the preview's mark for a date that was not found. The
                // present value must then be the same in both passes, since nothing may be
                // written.
                if (next->isDistantPast()) {
                    promisedNoDate = true;
                    EXPECT_EQ(propertySeconds(cellDate(found[i], current)), propertySeconds(cellDate(promised[i], current)));
                } else {
                    promisedADate = true;
                    EXPECT_EQ(propertySeconds(cellDate(found[i], current)), propertySeconds(next));
                    ++compared;
                }
            }
            // An item the preview gives no date is reported; one it gives a date is not.
            const QString name = QLatin1Char('\'') + corpus.paths[int(i)].section(QLatin1Char('/'), -1) + QLatin1Char('\'');
            // The name is searched for with its quotation marks, so a title that merely contains
            // the same letters does not count.
            const bool reported = std::any_of(run.errorTitles.cbegin(), run.errorTitles.cend(),
                                              [&name](const QString &title) { return title.contains(name); });
            // An item with no applicable new value sets neither flag and must not be reported
            // either.
            EXPECT_EQ(reported, promisedNoDate && !promisedADate);
        }
        // Each item ends in exactly one of the three totals, and each failure brings exactly one
        // title.
        EXPECT_EQ(run.totals.succeeded + run.totals.failed + run.totals.ignored, qint64(corpus.paths.size()));
        EXPECT_EQ(run.errorTitles.size(), run.totals.failed);
        for (const QString &title : run.errorTitles)
            EXPECT_TRUE(title.startsWith(QStringLiteral("No new date was found"))) << title.toStdString();
    }
    // The rounds wrote something worth comparing.
    EXPECT_GT(compared, 80);
}
