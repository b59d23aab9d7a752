/*
 * Holds a fixed catalogue of products with their editions and answers lookups in both directions
 * between products and bundle identifiers. All lookups read one table that is built on first use
 * and never changed afterwards, so references into it stay valid. resolveBundleIDs is the widest
 * entry point: it takes short specifiers such as "varnelle:7:mas", has parseSpecifier split them,
 * and filters the product's editions through bundleIDs. Text that names no product passes through
 * as a literal identifier.
 */
#include "news/CompanyProduct.h"

#include "news/FeedValueTypes.h"

#include <array>

namespace varnelle {

namespace {

using Channel = CompanyAppVariant::Channel;

// `key` is the text that specifiers are matched against, `name` the one shown by productName. Keys
// should stay plain ASCII, because fromRawValue reads them as Latin-1 and rawValue as UTF-8.
struct ProductRow {
    CompanyProduct product;
    const char *key;
    const char *name;
    std::vector<CompanyAppVariant> variants;
};

// Leaving out `major` marks an edition without a version number; a lookup for a particular version
// then passes it over.
CompanyAppVariant edition(const char *bundleID, const char *appName, Channel channel,
                          std::optional<qint64> major = std::nullopt)
{
    return CompanyAppVariant{QString::fromUtf8(bundleID), QString::fromUtf8(appName), channel, major};
}

// The catalogue of a fictional maker; every identifier lives under the reserved example.org domain.
const std::vector<ProductRow> &table()
{
    // The rows must stand in the order of the CompanyProduct values, because row() uses the value
    // as an index. Within a row the order of editions does not affect the sets built from them.
    static const std::vector<ProductRow> rows = {
        {CompanyProduct::varnelle, "varnelle", "Varnelle",
         {edition("org.example.Varnelle", "Varnelle", Channel::direct),
          edition("org.example.Varnelle5", "Varnelle 5", Channel::direct, 5),
          edition("org.example.Varnelle6", "Varnelle 6", Channel::direct, 6),
          edition("org.example.Varnelle7", "Varnelle 7", Channel::direct, 7),
          edition("org.example.Varnelle.store", "Varnelle", Channel::mas),
          edition("org.example.Varnelle6.store", "Varnelle 6", Channel::mas, 6),
          edition("org.example.Varnelle7.store", "Varnelle 7", Channel::mas, 7)}},
        {CompanyProduct::geomarker, "geomarker", "Geomarker",
         {edition("org.example.Geomarker", "Geomarker", Channel::direct),
          edition("org.example.Geomarker4", "Geomarker 4", Channel::direct, 4),
          edition("org.example.Geomarker5", "Geomarker 5", Channel::direct, 5),
          edition("org.example.Geomarker4.store", "Geomarker 4", Channel::mas, 4),
          edition("org.example.Geomarker5.store", "Geomarker 5", Channel::mas, 5)}},
        {CompanyProduct::stillroom, "stillroom", "Stillroom",
         {edition("org.example.Stillroom", "Stillroom", Channel::direct),
          edition("org.example.Stillroom1", "Stillroom 1", Channel::direct, 1),
          edition("org.example.Stillroom2", "Stillroom 2", Channel::direct, 2),
          edition("org.example.Stillroom3", "Stillroom 3", Channel::direct, 3),
          edition("org.example.Stillroom4", "Stillroom 4", Channel::direct, 4),
          edition("org.example.Stillroom5", "Stillroom 5", Channel::direct, 5),
          edition("org.example.Stillroom6", "Stillroom 6", Channel::direct, 6),
          edition("org.example.Stillroom1.store", "Stillroom 1", Channel::mas, 1),
          edition("org.example.Stillroom2.store", "Stillroom 2", Channel::mas, 2),
          edition("org.example.Stillroom3.store", "Stillroom 3", Channel::mas, 3),
          edition("org.example.Stillroom4.store", "Stillroom 4", Channel::mas, 4),
          edition("org.example.Stillroom5.store", "Stillroom 5", Channel::mas, 5),
          edition("org.example.Stillroom6.store", "Stillroom 6", Channel::mas, 6)}},
        {CompanyProduct::ledgerline, "ledgerline", "Ledgerline",
         {edition("org.example.Ledgerline", "Ledgerline", Channel::direct),
          edition("org.example.Ledgerline2", "Ledgerline 2", Channel::direct, 2),
          edition("org.example.Ledgerline3", "Ledgerline 3", Channel::direct, 3),
          edition("org.example.Ledgerline.store", "Ledgerline", Channel::mas)}},
        {CompanyProduct::tidemark, "tidemark", "Tidemark",
         {edition("org.example.Tidemark1", "Tidemark 1", Channel::direct, 1),
          edition("org.example.Tidemark2", "Tidemark 2", Channel::direct, 2),
          edition("org.example.Tidemark3", "Tidemark 3", Channel::direct, 3),
          edition("org.example.Tidemark1.store", "Tidemark 1", Channel::mas, 1),
          edition("org.example.Tidemark2.store", "Tidemark 2", Channel::mas, 2),
          edition("org.example.Tidemark3.store", "Tidemark 3", Channel::mas, 3)}},
        {CompanyProduct::quaylight, "quaylight", "Quaylight",
         {edition("org.example.Quaylight", "Quaylight", Channel::direct),
          edition("org.example.Quaylight2", "Quaylight 2", Channel::direct, 2),
          edition("org.example.Quaylight.store", "Quaylight", Channel::mas)}},
        {CompanyProduct::fernwick, "fernwick", "Fernwick",
         {edition("org.example.Fernwick", "Fernwick", Channel::direct)}},
        {CompanyProduct::brambling, "brambling", "Brambling",
         {edition("org.example.Brambling", "Brambling", Channel::direct),
          edition("org.example.Brambling.store", "Brambling", Channel::mas)}},
        {CompanyProduct::cobaltNotes, "cobaltnotes", "Cobalt Notes",
         {edition("org.example.CobaltNotes", "Cobalt Notes", Channel::direct),
          edition("org.example.CobaltNotes.store", "Cobalt Notes", Channel::mas)}},
        {CompanyProduct::moorhen, "moorhen", "Moorhen",
         {edition("org.example.Moorhen", "Moorhen", Channel::direct),
          edition("org.example.Moorhen2", "Moorhen 2", Channel::direct, 2),
          edition("org.example.Moorhen2.store", "Moorhen 2", Channel::mas, 2),
          edition("org.example.Moorhen3.store", "Moorhen 3", Channel::mas, 3)}},
    };
    return rows;
}

const ProductRow &row(CompanyProduct product)
{
    // There is no bounds check: each product value needs a row at its own index, counted from 0. A
    // new product therefore has to be added to the enum and the table at the same place.
    return table()[size_t(product)];
}

// Decides one specifier's product, version and channel; none when it names no product.
struct ParsedSpecifier {
    CompanyProduct product;
    // None in this field or in `channel` means no restriction, not "unnumbered" or "unknown".
    std::optional<qint64> version;
    std::optional<Channel> channel;
};

// Splits at colons, takes the first piece as the product and reads the others as version or
// channel. "varnelle:7:mas" gives Varnelle, 7 and mas; "varnelle" alone leaves both filters open.
std::optional<ParsedSpecifier> parseSpecifier(const QString &specifier)
{
    // At most three non-empty pieces: once two are cut off, the rest (colons and all) is the third.
    QStringList pieces;
    qsizetype position = 0;
    while (position <= specifier.size() && pieces.size() < 3) {
        if (pieces.size() == 2) {
            // The third piece keeps its inner colons and loses only leading ones.
            // "varnelle:7:mas:x" gives "mas:x" as third piece, which is no channel name, so the
            // channel stays open instead of becoming mas.
            QString rest = specifier.mid(position);
            while (rest.startsWith(QLatin1Char(':')))
                rest.remove(0, 1);
            if (!rest.isEmpty())
                pieces.append(rest);
            break;
        }
        qsizetype colon = specifier.indexOf(QLatin1Char(':'), position);
        // With no colon left the piece runs to the end of the text; `position` then lands one past
        // the size and ends the loop.
        if (colon < 0)
            colon = specifier.size();
        // Skips empty pieces, so "varnelle::mas" reads the same as "varnelle:mas".
        if (colon > position)
            pieces.append(specifier.mid(position, colon - position));
        position = colon + 1;
    }
    // Reached with empty text or nothing but colons; it also guards the access to pieces[0] below.
    if (pieces.isEmpty())
        return std::nullopt;
    const auto product = company_products::fromRawValue(pieces[0]);
    if (!product)
        return std::nullopt;
    ParsedSpecifier parsed{*product, std::nullopt, std::nullopt};
    // Each piece is recognised by its form, so "varnelle:mas:7" equals "varnelle:7:mas". Of two
    // versions the later wins: "varnelle:5:6" means 6. A piece that is neither number nor channel
    // is ignored, which widens the result rather than emptying it.
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        if (const auto number = parseStrictInteger(pieces[i]))
            parsed.version = number;
        else if (const auto channel = CompanyAppVariant::channelFromRawValue(pieces[i]))
            parsed.channel = channel;
    }
    return parsed;
}

} // namespace

// The comparison is exact, so "MAS" or "Direct" gives none, and parseSpecifier then drops that
// piece.
std::optional<CompanyAppVariant::Channel> CompanyAppVariant::channelFromRawValue(const QString &text)
{
    if (text == QLatin1String("direct"))
        return Channel::direct;
    if (text == QLatin1String("mas"))
        return Channel::mas;
    return std::nullopt;
}

QString CompanyAppVariant::rawValue(Channel channel)
{
    // Whatever is not direct is written as "mas", so a further channel would need its own text
    // here and in channelFromRawValue.
    return channel == Channel::direct ? QStringLiteral("direct") : QStringLiteral("mas");
}

namespace company_products {

const std::vector<CompanyProduct> &allCases()
{
    // Collected once from the table, so a new row shows up here without a second list to maintain.
    static const std::vector<CompanyProduct> cases = [] {
        std::vector<CompanyProduct> all;
        for (const ProductRow &r : table())
            all.push_back(r.product);
        return all;
    }();
    return cases;
}

// Keys are matched exactly and in lower case: "cobaltnotes" is found, while "cobaltNotes" and the
// display name "Cobalt Notes" are not.
std::optional<CompanyProduct> fromRawValue(const QString &key)
{
    for (const ProductRow &r : table())
        if (key == QLatin1String(r.key))
            return r.product;
    return std::nullopt;
}

QString rawValue(CompanyProduct product)
{
    return QString::fromUtf8(row(product).key);
}

QString productName(CompanyProduct product)
{
    return QString::fromUtf8(row(product).name);
}

const std::vector<CompanyAppVariant> &variants(CompanyProduct product)
{
    return row(product).variants;
}

// An edition must pass both filters, and a filter that is none lets everything through. Varnelle
// with version 6 and no channel gives the direct and the store edition of 6; version 5 with mas
// gives an empty set, as 5 exists only as direct.
QSet<QString> bundleIDs(CompanyProduct product, std::optional<qint64> version,
                        std::optional<CompanyAppVariant::Channel> channel)
{
    QSet<QString> result;
    for (const CompanyAppVariant &variant : variants(product)) {
        // Compares two optionals, so an edition without a number differs from any requested
        // version and is left out. "Varnelle" itself appears only when no version is asked for.
        if (version && variant.majorVersion != version)
            continue;
        if (channel && variant.channel != *channel)
            continue;
        result.insert(variant.bundleID);
    }
    return result;
}

const QSet<QString> &allBundleIDs()
{
    // Flattens the editions of all products into one set, built at the first call and shared by
    // later ones.
    static const QSet<QString> all = [] {
        QSet<QString> ids;
        for (const ProductRow &r : table())
            for (const CompanyAppVariant &variant : r.variants)
                ids.insert(variant.bundleID);
        return ids;
    }();
    return all;
}

// Needs the exact identifier, including a ".store" ending. The first match in table order is
// returned, so an identifier listed under two products would only ever be found under the earlier
// one.
std::optional<CompanyProduct> product(const QString &bundleID)
{
    for (const ProductRow &r : table())
        for (const CompanyAppVariant &variant : r.variants)
            if (variant.bundleID == bundleID)
                return r.product;
    return std::nullopt;
}

// Merges the identifiers of all specifiers into one set, so overlapping ones such as "brambling"
// and "brambling:mas" add nothing twice.
QSet<QString> resolveBundleIDs(const QStringList &specifiers)
{
    QSet<QString> result;
    for (const QString &specifier : specifiers) {
        // A dot marks a complete identifier, which is kept whether or not the catalogue knows it.
        // This test comes before parsing, so "varnelle:7.1" is also kept as literal text; product
        // keys must therefore never contain a dot.
        if (specifier.contains(QLatin1Char('.'))) {
            result.insert(specifier);
            continue;
        }
        const auto parsed = parseSpecifier(specifier);
        if (!parsed) {
            // Kept as written instead of dropped. It cannot equal a catalogue identifier, since
            // those all contain dots, but the result is not empty because of an unknown name.
            result.insert(specifier);
            continue;
        }
        // May add nothing: "ledgerline:3:mas" is a valid specifier, yet Ledgerline's store edition
        // carries no version number.
        result.unite(bundleIDs(parsed->product, parsed->version, parsed->channel));
    }
    return result;
}

} // namespace company_products

} // namespace varnelle
