/*
 * Checks the built-in table of products and the text specifiers that select editions from it. A
 * specifier starts with a product key, and parts after colons narrow the result by version or
 * sales channel; text whose first part is no key passes through unchanged as a bundle identifier.
 * The table test guards what this rests on: keys that cannot be mistaken for identifiers, and
 * identifiers that lead back to one product.
 */
#include "news/CompanyProduct.h"

#include "platform/BuildSettings.h"
#include "support/TestSupport.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace varnelle {
namespace {

namespace cp = company_products;
using VariantChannel = CompanyAppVariant::Channel;

// A set, because the resolver's result has no order.
QSet<QString> ids(std::initializer_list<const char *> list)
{
    QSet<QString> set;
    for (const char *id : list)
        set.insert(QString::fromUtf8(id));
    return set;
}

TEST(CompanyProduct, TableHoldsTenProductsWithFortySevenFictionalEditions)
{
    ASSERT_EQ(cp::allCases().size(), 10u);
    size_t editions = 0;
    QSet<QString> keys;
    for (const CompanyProduct product : cp::allCases()) {
        const QString key = cp::rawValue(product);
        SCOPED_TRACE(key.toStdString());
        // A colon separates the parts of a specifier and a point is typical of bundle identifiers,
        // so a key with either would be ambiguous.
        EXPECT_FALSE(key.contains(QLatin1Char('.')) || key.contains(QLatin1Char(':')));
        EXPECT_EQ(cp::fromRawValue(key), product);
        keys.insert(key);
        const auto &variants = cp::variants(product);
        EXPECT_GE(variants.size(), 1u);
        EXPECT_LE(variants.size(), 13u);
        editions += variants.size();
        for (const CompanyAppVariant &variant : variants) {
            EXPECT_TRUE(variant.bundleID.startsWith(QStringLiteral("org.example."))) << "reserved example domain";
            EXPECT_EQ(cp::product(variant.bundleID), product);
        }
    }
    // A key used twice would make this set smaller than the ten products; the two 47s below do the
    // same for the editions.
    EXPECT_EQ(keys.size(), 10);
    EXPECT_EQ(editions, 47u);
    EXPECT_EQ(cp::allBundleIDs().size(), 47) << "every edition has its own identifier";
    EXPECT_EQ(cp::product(QString::fromUtf8(build::appId)), CompanyProduct::varnelle);
    EXPECT_EQ(cp::productName(CompanyProduct::geomarker), QStringLiteral("Geomarker")); // the geotagging product
    EXPECT_FALSE(cp::product(QStringLiteral("org.example.NotOurs")));
}

TEST(CompanyProduct, ResolvesSpecifiers)
{
    const QSet<QString> allGeomarker = ids({"org.example.Geomarker", "org.example.Geomarker4", "org.example.Geomarker5",
                                            "org.example.Geomarker4.store", "org.example.Geomarker5.store"});
    // Version and channel may come in either order, an empty part is skipped, and a later channel
    // replaces an earlier one, so direct:mas gives the store editions. In 5:mas:x the unknown x
    // lifts the channel limit again. A known product without a matching version gives an empty
    // set, while an unknown or differently cased key gives the text itself.
    struct Row {
        const char *specifier;
        QSet<QString> expected;
    } rows[] = {
        {"geomarker", allGeomarker},
        {"geomarker:", allGeomarker},
        {"geomarker:5", ids({"org.example.Geomarker5", "org.example.Geomarker5.store"})},
        {"geomarker:9", {}},
        {"geomarker:mas", ids({"org.example.Geomarker4.store", "org.example.Geomarker5.store"})},
        {"geomarker:mas:5", ids({"org.example.Geomarker5.store"})},
        {"geomarker:5:mas", ids({"org.example.Geomarker5.store"})},
        {"geomarker:5:mas:x", ids({"org.example.Geomarker5", "org.example.Geomarker5.store"})},
        {"geomarker:direct:mas", ids({"org.example.Geomarker4.store", "org.example.Geomarker5.store"})},
        {"geomarker::4", ids({"org.example.Geomarker4", "org.example.Geomarker4.store"})},
        {"geomarker:+4", ids({"org.example.Geomarker4", "org.example.Geomarker4.store"})},
        {"Geomarker", ids({"Geomarker"})},
        {"nosuchproduct", ids({"nosuchproduct"})},
        {":7", ids({":7"})},
        {"org.example.Anything:5", ids({"org.example.Anything:5"})},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.specifier);
        EXPECT_EQ(cp::resolveBundleIDs({QString::fromUtf8(row.specifier)}), row.expected);
    }
    // Several specifiers give the union of their results, and keys and plain identifiers may be
    // mixed.
    EXPECT_EQ(cp::resolveBundleIDs({QStringLiteral("fernwick"), QStringLiteral("org.example.X")}),
              ids({"org.example.Fernwick", "org.example.X"}));
    EXPECT_EQ(cp::bundleIDs(CompanyProduct::varnelle, 7, VariantChannel::mas), ids({"org.example.Varnelle7.store"}));
}

} // namespace
} // namespace varnelle
