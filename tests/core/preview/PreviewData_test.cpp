#include "../CoreTestHelpers.h"

#include "core/preview/PreviewData.h"
#include "metadata/store/MetadataStorage.h"

#include <QDateTime>
#include <QObject>

#include <gtest/gtest.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {
class Cell : public QObject, public PreviewDataIsReadyObserver {
public:
    QStringList updates;
    void update(const QString &path) override { updates << path; }
};
} // namespace

TEST(PreviewData, LookupsRowsAndReplacement)
{
    PreviewData data;
    EXPECT_EQ(data.getCurrentData(QStringLiteral("/p"), QStringLiteral("k")), PreviewDisplayStringWrapper::waiting());
    data.addData(QStringLiteral("/p"), {{QStringLiteral("k"), PreviewDisplayStringWrapper::present(QStringLiteral("v"))}});
    EXPECT_EQ(data.getCurrentData(QStringLiteral("/p"), QStringLiteral("k")), PreviewDisplayStringWrapper::present(QStringLiteral("v")));
    // Once the row is there, a key it lacks is a value the item does not have: nothing more will come.
    EXPECT_EQ(data.getCurrentData(QStringLiteral("/p"), QStringLiteral("other")), PreviewDisplayStringWrapper::notPresent());
    data.addData(QStringLiteral("/p"), {});
    EXPECT_EQ(data.getCurrentData(QStringLiteral("/p"), QStringLiteral("k")), PreviewDisplayStringWrapper::notPresent());
    // A row stored again for an equal path from a new item lets go of the old item's copy of the path.
    QString oldCopy = QString::fromLatin1("/p/item");
    QString newCopy = QString::fromLatin1("/p/item");
    data.addData(oldCopy, {});
    EXPECT_FALSE(oldCopy.isDetached());
    data.addData(newCopy, {{QStringLiteral("k"), PreviewDisplayStringWrapper::note(QStringLiteral("n"))}});
    EXPECT_TRUE(oldCopy.isDetached());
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
    MetadataStorage store;
    PreviewData data;
    const QString text = QStringLiteral("text");
    const QString count = QStringLiteral("count");
    for (int i = 0; i < 3; ++i) {
        const QString path = QStringLiteral("/f/%1").arg(i);
        PreviewDisplayRow row;
        row.insert(text, W::present(QString::number(i)));
        row.insertFiled(count, WrappedMetaDataValue::Kind::NSInteger, store);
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
    second.insert(text, W::note(QStringLiteral("b")));
    second.insert(count, W::notApplicable());
    data.addData(QStringLiteral("/a"), first);
    data.addData(QStringLiteral("/b"), second);
    // A ready value filed later shows the store's value.
    first.insertFiled(text, WrappedMetaDataValue::Kind::NSInteger, store);
    data.addData(QStringLiteral("/c"), first);
    EXPECT_EQ(data.getCurrentData(QStringLiteral("/a"), text), W::present(QStringLiteral("a")));
    EXPECT_EQ(data.getCurrentData(QStringLiteral("/a"), count), W::notPresent());
    EXPECT_EQ(data.getCurrentData(QStringLiteral("/b"), text), W::note(QStringLiteral("b")));
    EXPECT_EQ(data.getCurrentData(QStringLiteral("/b"), count), W::notApplicable());
    EXPECT_EQ(data.getCurrentData(QStringLiteral("/c"), text), W::waiting());
    store.store(QStringLiteral("/c"), MetadataSource::preview, text, std::int64_t(7));
    EXPECT_EQ(data.getCurrentData(QStringLiteral("/c"), text), W::present(QStringLiteral("7")));
    EXPECT_EQ(data.getCurrentData(QStringLiteral("/f/0"), text), W::present(QStringLiteral("0")));
}

TEST(PreviewData, ObserversAreToldAsynchronouslyAndWeakly)
{
    PreviewData data;
    Cell early;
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
    EXPECT_EQ(late.updates.size(), 2);
}

TEST(PreviewData, DateFormatterFollowsTheLanguage)
{
    const Date date = Date::fromQDateTime(QDateTime(QDate(2021, 2, 5), QTime(23, 4, 9), Qt::LocalTime));
    EXPECT_EQ(PreviewDateFormatter(QLocale(QLocale::French, QLocale::Canada)).string(date),
              QLocale(QLocale::French, QLocale::France).toString(date.toQDateTime().toLocalTime(), QStringLiteral("d MMM yyyy")) +
                  QStringLiteral("\n23:04:09"));
    EXPECT_EQ(PreviewDateFormatter(QLocale(QLocale::Japanese, QLocale::Japan)).string(date), QStringLiteral("5 Feb 2021\n23:04:09"));
    EXPECT_EQ(PreviewDateFormatter(QLocale(QLocale::German)).locale().territory(), QLocale::Germany);
}
