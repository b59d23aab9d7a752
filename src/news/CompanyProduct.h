#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace varnelle {

// One edition of a product of the maker, as a separately identified application.
struct CompanyAppVariant {
    enum class Channel { direct, mas };

    QString bundleID;
    QString appName;
    Channel channel = Channel::direct;
    std::optional<qint64> majorVersion; // none: not tied to one major version

    static std::optional<Channel> channelFromRawValue(const QString &text);
    static QString rawValue(Channel channel);
};

// The maker's products, in the table's fixed order (also the order of every search). The raw value
// is the product key that feeds use in product specifiers.
enum class CompanyProduct {
    varnelle,
    geomarker,
    stillroom,
    ledgerline,
    tidemark,
    quaylight,
    fernwick,
    brambling,
    cobaltNotes,
    moorhen,
};

namespace company_products {

const std::vector<CompanyProduct> &allCases();
std::optional<CompanyProduct> fromRawValue(const QString &key);
QString rawValue(CompanyProduct product);
QString productName(CompanyProduct product);
const std::vector<CompanyAppVariant> &variants(CompanyProduct product);

// The product's bundle identifiers, narrowed to a major version (editions without one are then
// left out) and to a channel when given.
QSet<QString> bundleIDs(CompanyProduct product, std::optional<qint64> version = std::nullopt,
                        std::optional<CompanyAppVariant::Channel> channel = std::nullopt);
// Every bundle identifier in the table; made once.
const QSet<QString> &allBundleIDs();
// The product whose editions include the identifier.
std::optional<CompanyProduct> product(const QString &bundleID);
// Bundle identifiers of feed product specifiers: a bundle identifier (any text with a "."), or a
// product key optionally narrowed by ":<major version>" and/or ":mas"/":direct" in either order. A text
// that names no product passes through as an identifier.
QSet<QString> resolveBundleIDs(const QStringList &specifiers);

} // namespace company_products

} // namespace varnelle
