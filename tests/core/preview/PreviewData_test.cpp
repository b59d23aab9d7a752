#include "../CoreTestHelpers.h"

#include "core/preview/PreviewData.h"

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
