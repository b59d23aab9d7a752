/*
 * Checks the table that holds one row of display values per path and answers lookups by path and
 * key. Rows go in through addData, made by hand or by a PreviewRowBuilder, which also fills in the
 * values meant for a MetadataStorage. A cell filed that way is read from the store, so its text
 * appears only once the store has the value. Observers of a path are called later from the main
 * queue, which the tests therefore drain before they look at what a Cell received.
 */
#include "../CoreTestHelpers.h"

#include "core/preview/PreviewData.h"
#include "metadata/store/MetadataStorage.h"

#include <QDateTime>
#include <QObject>

#include <thread>

#include <gtest/gtest.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {
// Keeps the paths it is told about in order, so a test can count the calls as well as see that one
// came. One test destroys a Cell while it is still registered.
class Cell : public QObject, public PreviewDataIsReadyObserver {
public:
    QStringList updates;
    void update(const QString &path) override { updates << path; }
};
} // namespace

TEST(PreviewData, LookupsRowsAndReplacement)
{
    PreviewData data;
    // With no row for the path the answer is waiting, which is not the same as a value known to be
    // missing.
    EXPECT_EQ(data.getCurrentData(QStringLiteral("/p"), QStringLiteral("k")), PreviewDisplayStringWrapper::waiting());
    data.addData(QStringLiteral("/p"), {{QStringLiteral("k"), PreviewDisplayStringWrapper::present(QStringLiteral("v"))}});
    EXPECT_EQ(data.getCurrentData(QStringLiteral("/p"), QStringLiteral("k")), PreviewDisplayStringWrapper::present(QStringLiteral("v")));
    // Once the row is there, a key it lacks is a value the item does not have: nothing more will come.
    EXPECT_EQ(data.getCurrentData(QStringLiteral("/p"), QStringLiteral("other")), PreviewDisplayStringWrapper::notPresent());
    // An empty row is still a row and replaces the earlier one whole, so k becomes not present
    // instead of going back to waiting.
    data.addData(QStringLiteral("/p"), {});
    EXPECT_EQ(data.getCurrentData(QStringLiteral("/p"), QStringLiteral("k")), PreviewDisplayStringWrapper::notPresent());
    // A row stored again for an equal path from a new item lets go of the old item's copy of the path.
    QString oldCopy = QString::fromLatin1("/p/item");
    // fromLatin1 gives each string a buffer of its own. A QStringLiteral points at static data,
    // and isDetached could not show there whether the table holds a reference.
    QString newCopy = QString::fromLatin1("/p/item");
    data.addData(oldCopy, {});
    // Not detached means that the buffer has a second owner, here the table.
    EXPECT_FALSE(oldCopy.isDetached());
    data.addData(newCopy, {{QStringLiteral("k"), PreviewDisplayStringWrapper::note(QStringLiteral("n"))}});
    EXPECT_TRUE(oldCopy.isDetached());
    // The lookup goes by equal text, not by buffer: oldCopy finds the row stored under newCopy.
    EXPECT_EQ(data.getCurrentData(oldCopy, QStringLiteral("k")), PreviewDisplayStringWrapper::note(QStringLiteral("n")));
    QVariantMap row;
    PreviewData::utilityAddNotApplicable(QStringLiteral("k"), row);
    EXPECT_EQ(row.value(QStringLiteral("k")).value<PreviewDisplayStringWrapper>(), PreviewDisplayStringWrapper::notApplicable());
    EXPECT_EQ(previewTooltipKey(QStringLiteral("creation")), QStringLiteral("creation_tooltip"));
}

// Rows of the same keys share their layout once stored; each keeps its own values, and a row changed
// after it was copied leaves the copy as it was.
TEST(PreviewData, RowsOfOneLayoutKeepTheirOwnValues)
{
    using W = PreviewDisplayStringWrapper;
    // Filed cells are read from this store at lookup, so it is declared before the table and
    // destroyed after it.
    MetadataStorage store;
    PreviewData data;
    const QString text = QStringLiteral("text");
    const QString count = QStringLiteral("count");
    for (int i = 0; i < 3; ++i) {
        const QString path = QStringLiteral("/f/%1").arg(i);
        PreviewDisplayRow row;
        row.insert(text, W::present(QString::number(i)));
        // No number goes into the row here, only the kind and the store to ask; the path is not
        // known to the row until addData.
        row.insertFiled(count, WrappedMetaDataValue::Kind::NSInteger, store);
        // Item 1 gets no number, so its count stays waiting while items 0 and 2 show 10 and 12. A
        // value leaking between rows of one layout would show up here.
        if (i != 1)
            store.store(path, MetadataSource::preview, count, std::int64_t(10 + i));
        data.addData(path, row);
    }
    for (int i = 0; i < 3; ++i) {
        const QString path = QStringLiteral("/f/%1").arg(i);
        EXPECT_EQ(data.getCurrentData(path, text), W::present(QString::number(i)));
        EXPECT_EQ(data.getCurrentData(path, count), i == 1 ? W::waiting() : W::present(QString::number(10 + i)));
    }

    PreviewDisplayRow first{{text, W::present(QStringLiteral("a"))}};
    PreviewDisplayRow second = first;
    // The first change overwrites a key that the shared layout has, the second adds a key and so
    // needs another layout. Both must leave first alone.
    second.insert(text, W::note(QStringLiteral("b")));
    second.insert(count, W::notApplicable());
    data.addData(QStringLiteral("/a"), first);
    data.addData(QStringLiteral("/b"), second);
    // A ready value filed later shows the store's value.
    first.insertFiled(text, WrappedMetaDataValue::Kind::NSInteger, store);
    data.addData(QStringLiteral("/c"), first);
    EXPECT_EQ(data.getCurrentData(QStringLiteral("/a"), text), W::present(QStringLiteral("a")));
    // count was added to second only, so the row made from first lacks it.
    EXPECT_EQ(data.getCurrentData(QStringLiteral("/a"), count), W::notPresent());
    EXPECT_EQ(data.getCurrentData(QStringLiteral("/b"), text), W::note(QStringLiteral("b")));
    EXPECT_EQ(data.getCurrentData(QStringLiteral("/b"), count), W::notApplicable());
    // Filing dropped the ready text "a", and the store has nothing for /c yet.
    EXPECT_EQ(data.getCurrentData(QStringLiteral("/c"), text), W::waiting());
    // The number comes after the row and is shown without another addData, because the lookup asks
    // the store each time.
    store.store(QStringLiteral("/c"), MetadataSource::preview, text, std::int64_t(7));
    EXPECT_EQ(data.getCurrentData(QStringLiteral("/c"), text), W::present(QStringLiteral("7")));
    EXPECT_EQ(data.getCurrentData(QStringLiteral("/f/0"), text), W::present(QStringLiteral("0")));
}

// Rows a builder makes one after another on another thread (most take the layout of the row before)
// reach the store and the table just as rows made each on their own do, whatever changes from row to
// row: a kind, a key, a value left out, the number of values.
TEST(PreviewData, RowsMadeOnAnotherThreadMatchRowsMadeOneByOne)
{
    using W = PreviewDisplayStringWrapper;
    // Wraps a ready display value in a QVariant. Plain texts, dates, integers and Booleans in the
    // rows below are filed instead.
    const auto note = [](const char *text) { return QVariant::fromValue(W::note(QString::fromLatin1(text))); };
    const QString a = QStringLiteral("a"), b = QStringLiteral("b"), c = QStringLiteral("c"), d = QStringLiteral("d");
    const QDateTime date(QDate(2021, 3, 5), QTime(14, 5, 9), Qt::UTC);
    // The order matters, since each row is built right after the one above it. The row with "e"
    // has as many values as the row before, so comparing sizes alone would wrongly reuse the
    // layout; in the last row c turns from a ready value into a filed one.
    const std::vector<QVariantMap> rows{
        {{a, QStringLiteral("x")}, {b, date}, {c, note("n")}},
        {{a, QStringLiteral("y")}, {b, date.addDays(1)}, {c, note("o")}},
        {{a, note("ready")}, {b, date}, {c, note("p")}}, // a filed value becomes a ready one
        {{a, QStringLiteral("x")}, {b, 0.5}, {c, note("q")}}, // a kind no row holds: left out
        {{a, QStringLiteral("z")}, {c, note("r")}},
        {{a, QStringLiteral("w")}, {b, qint64(4)}, {c, note("s")}, {d, QVariant::fromValue(W::notApplicable())}},
        {},
        {{c, note("t")}, {d, note("u")}},
        {{c, note("v")}, {d, note("w")}},
        {{c, note("v")}, {QStringLiteral("e"), note("w")}}, // another key
        {{c, true}, {d, note("x")}},
    };
    MetadataStorage store;
    // Sized in advance, so each build fills the element with its row's own index.
    std::vector<MetadataStorage::PathValues> filed(rows.size());
    std::vector<PreviewDisplayRow> made;
    // The thread is joined in the same statement, so made and filed can be filled through
    // references without a lock.
    std::thread([&] {
        // One builder serves all the rows, which is what lets a row take over the layout before
        // it.
        PreviewRowBuilder builder(store);
        for (std::size_t i = 0; i < rows.size(); ++i)
            made.push_back(builder.build(QStringLiteral("/built/%1").arg(i), rows[i], filed[i]));
    }).join();

    PreviewData data;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const QString path = QStringLiteral("/built/%1").arg(i);
        const QString alone = QStringLiteral("/alone/%1").arg(i);
        MetadataStorage::PathValues filedAlone;
        // A new builder has no earlier row to lean on, so its result is the reference for the
        // shared one.
        PreviewDisplayRow row = PreviewRowBuilder(store).build(alone, rows[i], filedAlone);
        EXPECT_EQ(filed[i].fullPath, path);
        // The hash is used again below to key the row in the table, so it must equal the one
        // computed from the path.
        EXPECT_EQ(filed[i].pathHash, HashedPath::hashOf(path));
        EXPECT_EQ(filed[i].source, MetadataSource::preview);
        EXPECT_EQ(filed[i].values, filedAlone.values) << i;
        // Stops the test here if nothing was filed, because back() on an empty vector is
        // undefined.
        ASSERT_FALSE(filed[i].values.empty());
        // Even the empty row files this mark, and it comes last.
        EXPECT_EQ(filed[i].values.back(), MetadataStorage::KeyedValue(QStringLiteral("retrieved"), WrappedMetaDataValue::boolValue(true)));
        store.storeAll({filed[i], filedAlone});
        data.addData(HashedPath(path, *filed[i].pathHash), made[i]);
        data.addData(alone, row);
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (const QString &key : {a, b, c, d, QStringLiteral("e")}) {
            const W shown = data.getCurrentData(QStringLiteral("/built/%1").arg(i), key);
            EXPECT_EQ(shown, data.getCurrentData(QStringLiteral("/alone/%1").arg(i), key)) << i << " " << key.toStdString();
            // Only a ready value can be compared with the input directly. The text of a filed one
            // is derived, so the agreement above and the samples below cover it.
            if (rows[i].contains(key) && rows[i].value(key).typeId() == qMetaTypeId<W>()) {
                EXPECT_EQ(shown, rows[i].value(key).value<W>()) << i << " " << key.toStdString();
            }
        }
    }
    // Row 1 has the keys and kinds of row 0; a layout taken over together with its values would
    // show "x".
    EXPECT_EQ(data.getCurrentData(QStringLiteral("/built/1"), a), W::present(QStringLiteral("y")));
    // A value left out reads as not present, not as waiting, since nothing will be filed for it.
    EXPECT_EQ(data.getCurrentData(QStringLiteral("/built/3"), b), W::notPresent());
    EXPECT_EQ(data.getCurrentData(QStringLiteral("/built/5"), b), W::present(QStringLiteral("4")));
    EXPECT_EQ(data.getCurrentData(QStringLiteral("/built/10"), c), W::present(QStringLiteral("true")));
}

TEST(PreviewData, ObserversAreToldAsynchronouslyAndWeakly)
{
    PreviewData data;
    Cell early;
    // Held by a pointer so that it can be destroyed while the table still has it registered.
    auto gone = std::make_unique<Cell>();
    data.addPreviewDataObserver(&early, QStringLiteral("/p"));
    data.addPreviewDataObserver(gone.get(), QStringLiteral("/p"));
    gone.reset(); // freed: skipped silently
    drainMainQueue(); // no row yet: registering tells nobody
    EXPECT_TRUE(early.updates.isEmpty());
    data.addData(QStringLiteral("/p"), {});
    EXPECT_TRUE(early.updates.isEmpty()); // never inside addData
    drainMainQueue();
    EXPECT_EQ(early.updates, QStringList{QStringLiteral("/p")});

    Cell late; // registered after the row arrived: told once, shortly after
    data.addPreviewDataObserver(&late, QStringLiteral("/p"));
    EXPECT_TRUE(late.updates.isEmpty());
    drainMainQueue();
    EXPECT_EQ(late.updates.size(), 1);

    const qsizetype earlyCount = early.updates.size();
    data.remove(&early, QStringLiteral("/p"));
    data.addData(QStringLiteral("/p"), {});
    drainMainQueue();
    EXPECT_EQ(early.updates.size(), earlyCount);
    // One call came from registering after the row was there, the second from the row just added.
    EXPECT_EQ(late.updates.size(), 2);
}

TEST(PreviewData, DateFormatterFollowsTheLanguage)
{
    // Made in local time, so the expected 23:04:09 holds in whatever zone the test runs.
    const Date date = Date::fromQDateTime(QDateTime(QDate(2021, 2, 5), QTime(23, 4, 9), Qt::LocalTime));
    // Canadian French is written as the French of France. The month comes from QLocale because its
    // short name belongs to Qt's locale data.
    EXPECT_EQ(PreviewDateFormatter(QLocale(QLocale::French, QLocale::Canada)).string(date),
              QLocale(QLocale::French, QLocale::France).toString(date.toQDateTime().toLocalTime(), QStringLiteral("d MMM yyyy")) +
                  QStringLiteral("\n23:04:09"));
    // Japanese gets the English month name.
    EXPECT_EQ(PreviewDateFormatter(QLocale(QLocale::Japanese, QLocale::Japan)).string(date), QStringLiteral("5 Feb 2021\n23:04:09"));
    EXPECT_EQ(PreviewDateFormatter(QLocale(QLocale::German)).locale().territory(), QLocale::Germany);
}
