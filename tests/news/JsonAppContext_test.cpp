/*
 * Checks what the program tells the news servers about itself and which links it marks for the
 * store. A context is made from identifier, version, system and channel, and exists only if the
 * first two are usable; its user agents are then assembled from those values with slashes between
 * them. The system version comes from the kernel release text. Link tracking is separate and works
 * on a URL, a campaign, a store host and a token passed in.
 */
#include "news/AppStoreCampaignTracking.h"
#include "news/JsonAppContext.h"

#include "support/TestSupport.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace varnelle {
namespace {

// The version has to fit the feed's two-number form, so 7.0.1 is refused although it looks like a
// version. An empty identifier or version gives no context either.
TEST(JsonAppContext, NeedsAnIdentifierAndAVersionThatParses)
{
    const JsonMacOSVersionString system{6, 1, 0};
    const auto channel = JsonNewsItem::Channel::direct;
    EXPECT_FALSE(JsonAppContext::make(QString(), QStringLiteral("7.0"), system, channel, {}, {}));
    EXPECT_FALSE(JsonAppContext::make(QStringLiteral("org.example.Varnelle"), QStringLiteral("7.0.1"), system, channel, {}, {}));
    EXPECT_FALSE(JsonAppContext::make(QStringLiteral("org.example.Varnelle"), QString(), system, channel, {}, {}));
    const auto current = JsonAppContext::current(JsonNewsItem::Channel::mas, {QStringLiteral("k")}, {});
    // Guards the build settings: a program version in another form would leave the running program
    // without a context.
    ASSERT_TRUE(current) << "the build's own version is a feed version";
    EXPECT_EQ(current->channel, JsonNewsItem::Channel::mas);
    EXPECT_EQ(current->featureSignals, QSet<QString>{QStringLiteral("k")});
}

TEST(JsonAppContext, UserAgentsNameProgramVersionSystemAndOccasion)
{
    // Dereferences without a check, which holds because identifier and version are fixed here and
    // valid.
    const auto make = [](JsonMacOSVersionString system) {
        return *JsonAppContext::make(QStringLiteral("org.example.Varnelle"), QStringLiteral("7.5b2"), system,
                                     JsonNewsItem::Channel::direct, {}, {});
    };
    const JsonAppContext withPatch = make({6, 1, 4});
    EXPECT_EQ(withPatch.userAgent(), QStringLiteral("AppNews/1/org.example.Varnelle/7.05b02/6.1.4"));
    // A patch of zero is not written, so 6.8.0 appears as 6.8.
    EXPECT_EQ(make({6, 8, 0}).userAgent(), QStringLiteral("AppNews/1/org.example.Varnelle/7.05b02/6.8"));
    // The slash count is part of the format: five pieces here, and the page's user agent adds the
    // occasion as a sixth.
    EXPECT_EQ(withPatch.userAgent().split(QLatin1Char('/')).size(), 5);
    struct Row {
        NewsPagePresentationSource source;
        const char *last;
    } rows[] = {
        {NewsPagePresentationSource::manual, "manual"},
        {NewsPagePresentationSource::launch, "launch"},
        {NewsPagePresentationSource::postUpdate, "post_update"},
        {NewsPagePresentationSource::finishedProcessing, "finished_processing"},
        {NewsPagePresentationSource::nextLaunchShowFirstEligible, "next_launch_show_first_eligible"},
        {NewsPagePresentationSource::nextLaunchShowItem, "next_launch_show_item"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.last);
        const QStringList parts = withPatch.newsPageUserAgent(row.source).split(QLatin1Char('/'));
        ASSERT_EQ(parts.size(), 6);
        EXPECT_EQ(parts.last(), QString::fromUtf8(row.last));
        // Each name must also read back to its source, so a new source needs both directions.
        EXPECT_EQ(newsPagePresentationSourceFromRawValue(parts.last()), row.source);
    }
    EXPECT_EQ(newsPagePresentationSource(JsonNewsItem::Trigger::postUpdate), NewsPagePresentationSource::postUpdate);
    // Names are matched with their case, so Manual is unknown.
    EXPECT_FALSE(newsPagePresentationSourceFromRawValue(QStringLiteral("Manual")));
}

TEST(JsonAppContext, SystemVersionIsTheKernelRelease)
{
    struct Row {
        const char *release;
        JsonMacOSVersionString expected;
    } rows[] = {
        {"6.1.0-13-amd64", {6, 1, 0}},
        {"6.8.12-arch1-1", {6, 8, 12}},
        {"5.15.153.1-microsoft-standard-WSL2", {5, 15, 153}},
        {"6.10", {6, 10, 0}},
        {"6", {0, 0, 0}},
        {"", {0, 0, 0}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.release);
        EXPECT_EQ(systemVersionFromLinuxRelease(QString::fromUtf8(row.release)), row.expected);
    }
}

// A link is tagged when its host equals the store host or ends with a point and that host. The
// point matters: evilapps.example.com ends with the same letters but is another site. Tags are
// appended and nothing is replaced, so a link with mt=8 carries mt twice afterwards.
TEST(AppStoreCampaignTracking, TagsOnlyLinksToTheStore)
{
    const QString host = QStringLiteral("apps.example.com");
    const QString token = QStringLiteral("424242");
    struct Row {
        const char *name;
        const char *url;
        QString campaign;
        const char *expected; // nullptr: unchanged
    } rows[] = {
        {"store link", "https://apps.example.com/app/id1", QStringLiteral("welcome"),
         "https://apps.example.com/app/id1?pt=424242&ct=welcome&mt=12"},
        {"subdomain of the store", "https://eu.apps.example.com/x", QStringLiteral("w"),
         "https://eu.apps.example.com/x?pt=424242&ct=w&mt=12"},
        {"existing items stay in front, also mt", "https://apps.example.com/x?mt=8&l=en", QStringLiteral("w"),
         "https://apps.example.com/x?mt=8&l=en&pt=424242&ct=w&mt=12"},
        {"empty token", "https://apps.example.com/x", QString(), "https://apps.example.com/x?pt=424242&ct=&mt=12"},
        {"look-alike host gets no token", "https://evilapps.example.com/x", QStringLiteral("w"), nullptr},
        {"host that only starts alike", "https://apps.example.com.attacker.example/x", QStringLiteral("w"), nullptr},
        {"other site", "https://www.example.org/x", QStringLiteral("w"), nullptr},
        {"file", "file:///tmp/apps.example.com", QStringLiteral("w"), nullptr},
        {"relative link", "apps.example.com/x", QStringLiteral("w"), nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QUrl url(QString::fromUtf8(row.url));
        const QUrl tracked = AppStoreCampaignTracking::trackedURL(url, row.campaign, host, token);
        // An untagged link is compared with its own text form, so the row also fails if it was
        // changed in another way.
        EXPECT_EQ(tracked.toString(), row.expected ? QString::fromUtf8(row.expected) : url.toString());
    }

    // The token is cut at 40 characters as the user sees them and encoded as a query value.
    const QString forty = QString(39, QLatin1Char('x'));
    // The campaign has 39 letters x, then an e with a combining accent, then more text. The e and
    // its accent are two code units but one visible character, the 40th, so the cut falls after
    // the accent; counting code units would strip it from its letter.
    const QUrl cut = AppStoreCampaignTracking::trackedURL(QUrl(QStringLiteral("https://apps.example.com/x")),
                                                          QString(39, QLatin1Char('x')) + QStringLiteral("e\u0301=&%41"),
                                                          host, token);
    EXPECT_EQ(QUrlQuery(cut).queryItemValue(QStringLiteral("ct"), QUrl::FullyDecoded), forty + QStringLiteral("e\u0301"));
    // Unencoded, the & would end the value, and %41 would come back as the letter A. Decoding the
    // query once must give exactly the text that went in.
    const QUrl special = AppStoreCampaignTracking::trackedURL(QUrl(QStringLiteral("https://apps.example.com/x")),
                                                              QStringLiteral("a&b=c%41 d"), host, token);
    EXPECT_EQ(QUrlQuery(special).queryItemValue(QStringLiteral("ct"), QUrl::FullyDecoded), QStringLiteral("a&b=c%41 d"));
    // A single mt shows that the & in the campaign did not disturb the items after it.
    EXPECT_EQ(QUrlQuery(special).allQueryItemValues(QStringLiteral("mt")), QStringList{QStringLiteral("12")});
}

} // namespace
} // namespace varnelle
