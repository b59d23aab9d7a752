/*
 * Supplies the input data for the news tests: a complete feed as JSON text, a way to alter one
 * spot in such text, and a ready-made item built without any JSON. A test can take the full
 * document, swap a fragment with replaced() and decode the result, while tests that need no
 * decoding start from plainItem() and change single fields.
 */
#include "NewsTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace varnelle::test {

// The raw string leaves \" and \n as JSON escapes for the decoder to resolve. Tests depend on
// details here: "promo-a" is offered on direct only and "promo-b" on mas only, and two keys are
// unknown on purpose.
QByteArray fullFeedDocument()
{
    return R"({"spec_version":1,"database_date":"2025-03-01","unknown_top":{"x":1},
"items":[{"id":"welcome","title":"Welcome","body":"Hello \"there\"\n","url":"https://news.example.com/welcome.html",
 "channel":["direct","mas"],"category":"news","requires_internet_connection":true,
 "conditions":{"min_macos":"5.10","max_macos":"7.2.1",
  "products":{"current_app":["varnelle"],"not_current_app":[],"not_installed":["geomarker:5"],"any_installed":[]},
  "version":{"min":"7.0b2","max":"7.5"},"mutually_exclusive_with":["other"],
  "expires":"2026-01-01","not_before":"2025-02-01",
  "feature_signals_any":["a"],"feature_signals_all":[],"feature_signals_none":["b"],
  "shared_feature_signals_any":[],"shared_feature_signals_all":["c"],"shared_feature_signals_none":[]},
 "display":{"max_impressions":3,"min_days_between_impressions":30,"triggers":["launch","post_update"],"priority":10,
  "priority_adjustments":{"varnelle":5,"org.example.Unrelated":-3},"min_width":600,"min_height":500,"rollout_days":10},
 "ignored_key":true}],
"cancelled_items":["old"],
"test_groups":[{"id":"promo-group","name":"Spring promotion","category":"cross_sell",
 "conditions":{"products":{"current_app":[],"not_current_app":[],"not_installed":["geomarker"],"any_installed":[]},
  "version":{},"mutually_exclusive_with":[]},
 "display":{"max_impressions":2,"min_days_between_impressions":365,"triggers":["finished_processing"],"priority":1,
  "priority_adjustments":{}},
 "variants":[{"id":"promo-a","title":"A","body":"Text A","url":"https://news.example.com/a.html","channel":["direct"]},
  {"id":"promo-b","title":"B","body":"Text B","url":"https://news.example.com/b.html","channel":["mas"]}]}]})";
}

QByteArray replaced(const QByteArray &document, const QByteArray &from, const QByteArray &to)
{
    const qsizetype at = document.indexOf(from);
    // An ASSERT cannot be used in a function that returns a value, so the failure is recorded and
    // the document goes back unchanged.
    EXPECT_GE(at, 0) << "the fixture lacks " << from.constData();
    if (at < 0)
        return document;
    QByteArray result = document;
    result.replace(at, from.size(), to);
    return result;
}


JsonNewsItem plainItem(const QString &id)
{
    JsonNewsItem item;
    item.id = id;
    item.title = id;
    item.body = id;
    // The id "first" gives a page named first.html.
    item.url = QStringLiteral("https://news.example.com/%1.html").arg(id);
    item.channel = {JsonNewsItem::Channel::direct, JsonNewsItem::Channel::mas};
    item.category = JsonNewsItem::Category::news;
    item.display.maxImpressions = 1;
    item.display.minDaysBetweenImpressions = 0;
    item.display.triggers = {JsonNewsItem::Trigger::launch};
    item.display.priority = 0;
    return item;
}

} // namespace varnelle::test
