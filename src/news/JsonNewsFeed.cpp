/*
 * Turns feed JSON into JsonNewsFeed values and back, and works out an item's priority for an
 * application. decode parses the bytes into a JsonNode tree, and a Decoder walks it from feed down
 * to single values, tracking the path of keys. The first unsuitable value throws and decode
 * reports it with that path, so a feed is read whole or not at all. encode builds a node tree and
 * serializes it. Both directions share the raw value tables, and their member names must stay in
 * step.
 */
#include "news/JsonNewsFeed.h"

#include "news/CompanyProduct.h"
#include "news/JsonNode.h"
#include "news/RawValueTable.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace varnelle {

// Joins keys with dots and hangs array indexes on without one: the pieces "items", "[2]",
// "conditions", "min_macos" become "items[2].conditions.min_macos".
QString FeedDecodingError::pathText() const
{
    QString text;
    for (const QString &piece : codingPath) {
        if (!text.isEmpty() && !piece.startsWith(QLatin1Char('[')))
            text += QLatin1Char('.');
        text += piece;
    }
    return text;
}

QString FeedDecodingError::description() const
{
    const QString path = pathText();
    // The path is empty for JSON syntax errors and for faults of the top-level value itself, and
    // then no lone ": " is put in front.
    return path.isEmpty() ? debugDescription : path + QStringLiteral(": ") + debugDescription;
}

namespace {

// Used for reading, writing and the public raw value functions alike, so a text changed here
// changes the feed format in both directions.
constexpr RawValueTable<JsonNewsItem::Channel, 2> channelTexts{
    {{JsonNewsItem::Channel::mas, "mas"}, {JsonNewsItem::Channel::direct, "direct"}}};
constexpr RawValueTable<JsonNewsItem::Category, 3> categoryTexts{
    {{JsonNewsItem::Category::news, "news"},
     {JsonNewsItem::Category::crossSell, "cross_sell"},
     {JsonNewsItem::Category::upgrade, "upgrade"}}};
constexpr RawValueTable<JsonNewsItem::Trigger, 3> triggerTexts{
    {{JsonNewsItem::Trigger::launch, "launch"},
     {JsonNewsItem::Trigger::postUpdate, "post_update"},
     {JsonNewsItem::Trigger::finishedProcessing, "finished_processing"}}};

qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    // Overflow needs two operands of the same sign, so the sign of b tells which limit was passed:
    // the maximum plus 1 stays the maximum.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

// ---- Decoding ----

struct DecodeFailure {
    FeedDecodingError error;
};

QString kindName(const JsonNode &node)
{
    switch (node.kind) {
    case JsonNode::Kind::null: return QStringLiteral("null");
    case JsonNode::Kind::boolean: return QStringLiteral("a boolean");
    case JsonNode::Kind::integer:
    case JsonNode::Kind::number: return QStringLiteral("a number");
    case JsonNode::Kind::string: return QStringLiteral("a string");
    case JsonNode::Kind::array: return QStringLiteral("an array");
    case JsonNode::Kind::object: return QStringLiteral("an object");
    }
    return {};
}

// Walks the document with the path of keys that leads to the value being read.
class Decoder {
public:
    [[noreturn]] void fail(FeedDecodingError::Kind kind, const QString &description)
    {
        // m_path is copied here, before unwinding runs the Scope destructors that shorten it.
        throw DecodeFailure{FeedDecodingError{kind, m_path, description}};
    }

    // Holds one path piece for the lifetime of a local variable. The destructor also runs while a
    // DecodeFailure unwinds, and scopes nest, so removeLast takes off the piece that this scope
    // added.
    struct Scope {
        Decoder &decoder;
        Scope(Decoder &d, const QString &piece) : decoder(d) { decoder.m_path.append(piece); }
        ~Scope() { decoder.m_path.removeLast(); }
    };

    void expectKind(const JsonNode &node, JsonNode::Kind kind, const char *typeName)
    {
        // A number with a fraction or exponent passes where an integer is wanted; integer then
        // checks that its value is whole.
        const bool integral = kind == JsonNode::Kind::integer && node.kind == JsonNode::Kind::number;
        if (node.kind == kind || integral)
            return;
        // Null gets its own kind of error, so a reader can tell a missing value from one of the
        // wrong type.
        if (node.kind == JsonNode::Kind::null)
            fail(FeedDecodingError::Kind::valueNotFound,
                 QStringLiteral("Expected %1 value but found null instead.").arg(QLatin1String(typeName)));
        fail(FeedDecodingError::Kind::typeMismatch, QStringLiteral("Expected to decode %1 but found %2 instead.")
                                                        .arg(QLatin1String(typeName), kindName(node)));
    }

    // A required member: absent fails with keyNotFound, null with valueNotFound.
    const JsonNode &required(const JsonNode &object, const char *key)
    {
        // The key is not on the path yet, so keyNotFound names the enclosing object in its path
        // and the key in its text.
        const JsonNode *member = object.member(QLatin1String(key));
        if (!member)
            fail(FeedDecodingError::Kind::keyNotFound,
                 QStringLiteral("No value associated with key \"%1\".").arg(QLatin1String(key)));
        return *member;
    }

    // An optional member: absent or null is none.
    const JsonNode *optional(const JsonNode &object, const char *key)
    {
        // Presence alone is decided here; a member of the wrong type is returned and then fails in
        // its reader.
        const JsonNode *member = object.member(QLatin1String(key));
        if (!member || member->kind == JsonNode::Kind::null)
            return nullptr;
        return member;
    }

    void expectObject(const JsonNode &node) { expectKind(node, JsonNode::Kind::object, "a dictionary"); }

    QString string(const JsonNode &node)
    {
        expectKind(node, JsonNode::Kind::string, "String");
        return node.string;
    }

    bool boolean(const JsonNode &node)
    {
        expectKind(node, JsonNode::Kind::boolean, "Bool");
        return node.boolean;
    }

    qint64 integer(const JsonNode &node)
    {
        expectKind(node, JsonNode::Kind::integer, "Int");
        if (node.kind == JsonNode::Kind::integer)
            return node.integer;
        // A number written with a fraction or exponent is taken when it is a whole number that fits.
        const double value = node.number;
        // The upper bound is excluded because 9223372036854775808 is one more than qint64 holds,
        // while the lower bound itself fits; outside this range the cast below would be undefined.
        // So 3.0 gives 3 and 2.5 is refused.
        if (std::trunc(value) != value || value < -9223372036854775808.0 || value >= 9223372036854775808.0)
            fail(FeedDecodingError::Kind::dataCorrupted,
                 QStringLiteral("Parsed JSON number <%1> does not fit in Int.").arg(value, 0, 'g', 17));
        return qint64(value);
    }

    template <typename F>
    auto array(const JsonNode &node, F element)
    {
        expectKind(node, JsonNode::Kind::array, "an array");
        std::vector<decltype(element(node))> result;
        for (size_t i = 0; i < node.array.size(); ++i) {
            // The scope ends with each pass, so the third element is read under "[2]" and not
            // under the pieces of its predecessors.
            Scope scope(*this, QStringLiteral("[%1]").arg(i));
            result.push_back(element(node.array[i]));
        }
        return result;
    }

    QStringList strings(const JsonNode &node)
    {
        QStringList list;
        // array returns a temporary vector that lives until the loop ends, so its strings can be
        // moved out.
        for (QString &s : array(node, [this](const JsonNode &e) { return string(e); }))
            list.append(std::move(s));
        return list;
    }

    template <typename Enum, size_t N>
    Enum enumeration(const JsonNode &node, const char *typeName,
                     const RawValueTable<Enum, N> &table)
    {
        const QString text = string(node);
        const auto value = caseForRawValueIn(table, text);
        // A text with no row in the table fails the whole feed, not just the item that holds it,
        // so a program without the new row cannot read a feed that uses a new case.
        if (!value)
            fail(FeedDecodingError::Kind::dataCorrupted,
                 QStringLiteral("Cannot initialize %1 from invalid String value %2").arg(QLatin1String(typeName), text));
        return *value;
    }

    std::vector<JsonNewsItem::Channel> channels(const JsonNode &node)
    {
        return array(node, [this](const JsonNode &e) { return enumeration(e, "Channel", channelTexts); });
    }

    // Like systemVersion and day below, checks the JSON type first and then the text, so a wrong
    // type is a typeMismatch and an unreadable text is dataCorrupted.
    JsonAppVersion appVersion(const JsonNode &node)
    {
        const QString text = string(node);
        const auto version = JsonAppVersion::fromString(text);
        if (!version)
            fail(FeedDecodingError::Kind::dataCorrupted, QStringLiteral("invalid version string: \"%1\"").arg(text));
        return *version;
    }

    JsonMacOSVersionString systemVersion(const JsonNode &node)
    {
        const QString text = string(node);
        const auto version = JsonMacOSVersionString::fromString(text);
        if (!version)
            fail(FeedDecodingError::Kind::dataCorrupted,
                 QStringLiteral("invalid macOS version string: \"%1\"").arg(text));
        return *version;
    }

    JsonDateOnly day(const JsonNode &node)
    {
        const QString text = string(node);
        const auto date = JsonDateOnly::fromString(text);
        if (!date)
            fail(FeedDecodingError::Kind::dataCorrupted,
                 QStringLiteral("invalid date string: \"%1\", expected yyyy-MM-dd").arg(text));
        return *date;
    }

    // Reads `key` of `object` with `read` under the key's path; none when the key is absent or null.
    template <typename F>
    auto optionalMember(const JsonNode &object, const char *key, F read) -> std::optional<decltype(read(object))>
    {
        // The signature uses read(object) just for its type; the call happens below, with the
        // member, once its key is on the path.
        const JsonNode *member = optional(object, key);
        if (!member)
            return std::nullopt;
        Scope scope(*this, QLatin1String(key));
        return read(*member);
    }

    template <typename F>
    auto requiredMember(const JsonNode &object, const char *key, F read)
    {
        const JsonNode &member = required(object, key);
        // Opened after the lookup: a second item without "title" fails at "items[1]", while one
        // whose title is null fails at "items[1].title".
        Scope scope(*this, QLatin1String(key));
        return read(member); // every reader refuses null with valueNotFound
    }

    // The four lists must all be present, if need be as [], so a feed states that a condition is
    // unused rather than leaving it out.
    JsonNewsItem::ProductConditions products(const JsonNode &node)
    {
        expectObject(node);
        auto list = [this](const JsonNode &n) { return strings(n); };
        JsonNewsItem::ProductConditions p;
        p.currentApp = requiredMember(node, "current_app", list);
        p.notCurrentApp = requiredMember(node, "not_current_app", list);
        p.notInstalled = requiredMember(node, "not_installed", list);
        p.anyInstalled = requiredMember(node, "any_installed", list);
        return p;
    }

    JsonNewsItem::VersionRange versionRange(const JsonNode &node)
    {
        expectObject(node);
        auto version = [this](const JsonNode &n) { return appVersion(n); };
        // Either end may be missing, and {} gives a range open on both sides. The braces evaluate
        // left to right, so a bad min is reported before a bad max.
        return {optionalMember(node, "min", version), optionalMember(node, "max", version)};
    }

    // Reads members in a fixed order, which decides the error reported when several are wrong. The
    // members read with optionalMember may be absent; products, version and
    // mutually_exclusive_with may not.
    JsonNewsItem::Conditions conditions(const JsonNode &node)
    {
        expectObject(node);
        auto system = [this](const JsonNode &n) { return systemVersion(n); };
        auto list = [this](const JsonNode &n) { return strings(n); };
        auto date = [this](const JsonNode &n) { return day(n); };
        JsonNewsItem::Conditions c;
        c.minMacOS = optionalMember(node, "min_macos", system);
        c.maxMacOS = optionalMember(node, "max_macos", system);
        c.products = requiredMember(node, "products", [this](const JsonNode &n) { return products(n); });
        c.version = requiredMember(node, "version", [this](const JsonNode &n) { return versionRange(n); });
        c.mutuallyExclusiveWith = requiredMember(node, "mutually_exclusive_with", list);
        c.expires = optionalMember(node, "expires", date);
        c.notBefore = optionalMember(node, "not_before", date);
        // For the six signal lists absent, null and [] all come out as an empty list, so later
        // code needs no third state.
        c.featureSignalsAny = optionalMember(node, "feature_signals_any", list).value_or(QStringList());
        c.featureSignalsAll = optionalMember(node, "feature_signals_all", list).value_or(QStringList());
        c.featureSignalsNone = optionalMember(node, "feature_signals_none", list).value_or(QStringList());
        c.sharedFeatureSignalsAny = optionalMember(node, "shared_feature_signals_any", list).value_or(QStringList());
        c.sharedFeatureSignalsAll = optionalMember(node, "shared_feature_signals_all", list).value_or(QStringList());
        c.sharedFeatureSignalsNone = optionalMember(node, "shared_feature_signals_none", list).value_or(QStringList());
        return c;
    }

    JsonNewsItem::Display display(const JsonNode &node)
    {
        expectObject(node);
        auto number = [this](const JsonNode &n) { return integer(n); };
        JsonNewsItem::Display d;
        d.maxImpressions = requiredMember(node, "max_impressions", number);
        d.minDaysBetweenImpressions = requiredMember(node, "min_days_between_impressions", number);
        d.triggers = requiredMember(node, "triggers", [this](const JsonNode &n) {
            return array(n, [this](const JsonNode &e) { return enumeration(e, "Trigger", triggerTexts); });
        });
        d.priority = requiredMember(node, "priority", number);
        // The order of the pairs matters because effectivePriority takes the first entry that
        // matches. The entries a:1, b:2, a:3 end up as a:3, b:2.
        d.priorityAdjustments = requiredMember(node, "priority_adjustments", [this](const JsonNode &n) {
            expectObject(n);
            std::vector<std::pair<QString, qint64>> adjustments;
            for (const auto &[key, value] : n.object) {
                // The specifier joins the path, so a bad amount fails under
                // "display.priority_adjustments.varnelle", for example.
                Scope scope(*this, key);
                const qint64 amount = integer(value);
                // A repeated key keeps its first place and its last value, as a dictionary would.
                auto existing = std::find_if(adjustments.begin(), adjustments.end(),
                                             [&name = key](const auto &entry) { return entry.first == name; });
                if (existing != adjustments.end())
                    existing->second = amount;
                else
                    adjustments.emplace_back(key, amount);
            }
            return adjustments;
        });
        // These three are none when absent, which stays distinct from 0.
        d.minWidth = optionalMember(node, "min_width", number);
        d.minHeight = optionalMember(node, "min_height", number);
        d.rolloutDays = optionalMember(node, "rollout_days", number);
        return d;
    }

    // Nested objects are read through conditions and display, which testGroup uses as well, so a
    // change there affects both kinds of entry.
    JsonNewsItem item(const JsonNode &node)
    {
        expectObject(node);
        auto text = [this](const JsonNode &n) { return string(n); };
        JsonNewsItem i;
        i.id = requiredMember(node, "id", text);
        i.title = requiredMember(node, "title", text);
        i.body = requiredMember(node, "body", text);
        i.url = requiredMember(node, "url", text);
        i.channel = requiredMember(node, "channel", [this](const JsonNode &n) { return channels(n); });
        i.category = requiredMember(node, "category",
                                    [this](const JsonNode &n) { return enumeration(n, "Category", categoryTexts); });
        // Absent or null counts as false; the string "true" is refused as a typeMismatch.
        i.requiresInternetConnection =
            optionalMember(node, "requires_internet_connection", [this](const JsonNode &n) { return boolean(n); })
                .value_or(false);
        i.conditions = requiredMember(node, "conditions", [this](const JsonNode &n) { return conditions(n); });
        i.display = requiredMember(node, "display", [this](const JsonNode &n) { return display(n); });
        return i;
    }

    // Holds what may differ between the variants of a group; category, conditions and display are
    // read once by testGroup.
    JsonTestGroup::Variant variant(const JsonNode &node)
    {
        expectObject(node);
        auto text = [this](const JsonNode &n) { return string(n); };
        JsonTestGroup::Variant v;
        v.id = requiredMember(node, "id", text);
        v.title = requiredMember(node, "title", text);
        v.body = requiredMember(node, "body", text);
        v.url = requiredMember(node, "url", text);
        v.channel = requiredMember(node, "channel", [this](const JsonNode &n) { return channels(n); });
        return v;
    }

    JsonTestGroup testGroup(const JsonNode &node)
    {
        expectObject(node);
        auto text = [this](const JsonNode &n) { return string(n); };
        JsonTestGroup g;
        g.id = requiredMember(node, "id", text);
        g.name = requiredMember(node, "name", text);
        g.category = requiredMember(node, "category",
                                    [this](const JsonNode &n) { return enumeration(n, "Category", categoryTexts); });
        g.requiresInternetConnection =
            optionalMember(node, "requires_internet_connection", [this](const JsonNode &n) { return boolean(n); })
                .value_or(false);
        g.conditions = requiredMember(node, "conditions", [this](const JsonNode &n) { return conditions(n); });
        g.display = requiredMember(node, "display", [this](const JsonNode &n) { return display(n); });
        g.variants = requiredMember(node, "variants", [this](const JsonNode &n) {
            return array(n, [this](const JsonNode &e) { return variant(e); });
        });
        return g;
    }

    JsonNewsFeed feed(const JsonNode &node)
    {
        expectObject(node);
        JsonNewsFeed f;
        // Read and checked before the other members, so a feed of another version is refused for
        // its version and not for a member that it words differently. Members with unknown names
        // are not looked up and so are ignored.
        f.specVersion = requiredMember(node, "spec_version", [this](const JsonNode &n) { return integer(n); });
        if (f.specVersion != 1) {
            // requiredMember has already closed its own scope, so the key is put back on the path
            // for this error.
            Scope scope(*this, QStringLiteral("spec_version"));
            fail(FeedDecodingError::Kind::dataCorrupted,
                 QStringLiteral("unsupported spec_version %1, expected 1").arg(f.specVersion));
        }
        f.databaseDate = optionalMember(node, "database_date", [this](const JsonNode &n) { return day(n); });
        f.items = requiredMember(node, "items", [this](const JsonNode &n) {
            return array(n, [this](const JsonNode &e) { return item(e); });
        });
        // cancelled_items and test_groups may be absent and then become empty lists, whereas items
        // must be there.
        f.cancelledItems = optionalMember(node, "cancelled_items", [this](const JsonNode &n) { return strings(n); })
                               .value_or(QStringList());
        f.testGroups = optionalMember(node, "test_groups", [this](const JsonNode &n) {
                           return array(n, [this](const JsonNode &e) { return testGroup(e); });
                       }).value_or(std::vector<JsonTestGroup>());
        return f;
    }

private:
    // Empty when a Decoder is made; Scope alone changes it, so it shows the nesting reached at the
    // moment of a failure.
    QStringList m_path;
};

// ---- Encoding ----

JsonNode stringsNode(const QStringList &list)
{
    // An empty list becomes [], which the reader accepts where the member is required.
    std::vector<JsonNode> elements;
    for (const QString &s : list)
        elements.push_back(JsonNode::makeString(s));
    return JsonNode::makeArray(std::move(elements));
}

JsonNode channelsNode(const std::vector<JsonNewsItem::Channel> &channels)
{
    std::vector<JsonNode> elements;
    for (const auto channel : channels)
        elements.push_back(JsonNode::makeString(JsonNewsItem::rawValue(channel)));
    return JsonNode::makeArray(std::move(elements));
}

// Leaves the key out when there is no value; optionalMember reads that back as none. value must
// therefore be an optional or behave like one.
void appendIf(JsonNode &object, const char *key, const auto &value, auto toNode)
{
    if (value)
        object.append(QLatin1String(key), toNode(*value));
}

// Mirrors Decoder::conditions: a member written under another name here would fail or be lost on
// reading back.
JsonNode conditionsNode(const JsonNewsItem::Conditions &c)
{
    // Versions and days are written with description, whose yyyy-MM-dd form for days is what
    // JsonDateOnly::fromString accepts.
    auto text = [](const auto &v) { return JsonNode::makeString(v.description()); };
    JsonNode node = JsonNode::makeObject();
    appendIf(node, "min_macos", c.minMacOS, text);
    appendIf(node, "max_macos", c.maxMacOS, text);
    JsonNode products = JsonNode::makeObject();
    products.append(QStringLiteral("current_app"), stringsNode(c.products.currentApp));
    products.append(QStringLiteral("not_current_app"), stringsNode(c.products.notCurrentApp));
    products.append(QStringLiteral("not_installed"), stringsNode(c.products.notInstalled));
    products.append(QStringLiteral("any_installed"), stringsNode(c.products.anyInstalled));
    node.append(QStringLiteral("products"), products);
    JsonNode version = JsonNode::makeObject();
    appendIf(version, "min", c.version.min, text);
    appendIf(version, "max", c.version.max, text);
    // Added even when it has neither end, because the reader requires "version"; it is then {}.
    node.append(QStringLiteral("version"), version);
    node.append(QStringLiteral("mutually_exclusive_with"), stringsNode(c.mutuallyExclusiveWith));
    appendIf(node, "expires", c.expires, text);
    appendIf(node, "not_before", c.notBefore, text);
    // The signal lists are written even when empty, so a feed that left them out gains them once
    // decoded and encoded again.
    node.append(QStringLiteral("feature_signals_any"), stringsNode(c.featureSignalsAny));
    node.append(QStringLiteral("feature_signals_all"), stringsNode(c.featureSignalsAll));
    node.append(QStringLiteral("feature_signals_none"), stringsNode(c.featureSignalsNone));
    node.append(QStringLiteral("shared_feature_signals_any"), stringsNode(c.sharedFeatureSignalsAny));
    node.append(QStringLiteral("shared_feature_signals_all"), stringsNode(c.sharedFeatureSignalsAll));
    node.append(QStringLiteral("shared_feature_signals_none"), stringsNode(c.sharedFeatureSignalsNone));
    return node;
}

JsonNode displayNode(const JsonNewsItem::Display &d)
{
    auto number = [](qint64 v) { return JsonNode::makeInteger(v); };
    JsonNode node = JsonNode::makeObject();
    node.append(QStringLiteral("max_impressions"), number(d.maxImpressions));
    node.append(QStringLiteral("min_days_between_impressions"), number(d.minDaysBetweenImpressions));
    std::vector<JsonNode> triggers;
    for (const auto trigger : d.triggers)
        triggers.push_back(JsonNode::makeString(JsonNewsItem::rawValue(trigger)));
    node.append(QStringLiteral("triggers"), JsonNode::makeArray(std::move(triggers)));
    node.append(QStringLiteral("priority"), number(d.priority));
    JsonNode adjustments = JsonNode::makeObject();
    // Written in stored order, since effectivePriority depends on it after the feed is read again.
    for (const auto &[key, value] : d.priorityAdjustments)
        adjustments.append(key, number(value));
    node.append(QStringLiteral("priority_adjustments"), adjustments);
    appendIf(node, "min_width", d.minWidth, number);
    appendIf(node, "min_height", d.minHeight, number);
    appendIf(node, "rollout_days", d.rolloutDays, number);
    return node;
}

// Writes all members that Decoder::item requires, with requires_internet_connection spelled out
// even when it is false.
JsonNode itemNode(const JsonNewsItem &i)
{
    JsonNode node = JsonNode::makeObject();
    node.append(QStringLiteral("id"), JsonNode::makeString(i.id));
    node.append(QStringLiteral("title"), JsonNode::makeString(i.title));
    node.append(QStringLiteral("body"), JsonNode::makeString(i.body));
    node.append(QStringLiteral("url"), JsonNode::makeString(i.url));
    node.append(QStringLiteral("channel"), channelsNode(i.channel));
    node.append(QStringLiteral("category"), JsonNode::makeString(JsonNewsItem::rawValue(i.category)));
    node.append(QStringLiteral("requires_internet_connection"), JsonNode::makeBoolean(i.requiresInternetConnection));
    node.append(QStringLiteral("conditions"), conditionsNode(i.conditions));
    node.append(QStringLiteral("display"), displayNode(i.display));
    return node;
}

// Same members as an item, save that name and the variants replace title, body, url and channel,
// which each variant writes for itself.
JsonNode groupNode(const JsonTestGroup &g)
{
    JsonNode node = JsonNode::makeObject();
    node.append(QStringLiteral("id"), JsonNode::makeString(g.id));
    node.append(QStringLiteral("name"), JsonNode::makeString(g.name));
    node.append(QStringLiteral("category"), JsonNode::makeString(JsonNewsItem::rawValue(g.category)));
    node.append(QStringLiteral("requires_internet_connection"), JsonNode::makeBoolean(g.requiresInternetConnection));
    node.append(QStringLiteral("conditions"), conditionsNode(g.conditions));
    node.append(QStringLiteral("display"), displayNode(g.display));
    std::vector<JsonNode> variants;
    for (const JsonTestGroup::Variant &v : g.variants) {
        JsonNode variant = JsonNode::makeObject();
        variant.append(QStringLiteral("id"), JsonNode::makeString(v.id));
        variant.append(QStringLiteral("title"), JsonNode::makeString(v.title));
        variant.append(QStringLiteral("body"), JsonNode::makeString(v.body));
        variant.append(QStringLiteral("url"), JsonNode::makeString(v.url));
        variant.append(QStringLiteral("channel"), channelsNode(v.channel));
        variants.push_back(std::move(variant));
    }
    node.append(QStringLiteral("variants"), JsonNode::makeArray(std::move(variants)));
    return node;
}

} // namespace

// The first specifier that covers the application decides, and later ones are not added. With
// priority 10, an adjustment of 5 for "varnelle" and after it one of 20 for the application's own
// identifier, an edition of varnelle gets 15. No match leaves the plain priority, and a sum too
// large stops at the limit.
qint64 JsonNewsItem::Display::effectivePriority(const QString &bundleID) const
{
    for (const auto &[specifier, adjustment] : priorityAdjustments)
        if (company_products::resolveBundleIDs({specifier}).contains(bundleID))
            return saturatingAdd(priority, adjustment);
    return priority;
}

QString JsonNewsItem::rawValue(Channel channel)
{
    return rawValueIn(channelTexts, channel);
}

QString JsonNewsItem::rawValue(Category category)
{
    return rawValueIn(categoryTexts, category);
}

QString JsonNewsItem::rawValue(Trigger trigger)
{
    return rawValueIn(triggerTexts, trigger);
}

// Unknown text gives none here, unlike Decoder::enumeration, which turns it into an error.
std::optional<JsonNewsItem::Channel> JsonNewsItem::channelFromRawValue(const QString &text)
{
    return caseForRawValueIn(channelTexts, text);
}

std::optional<JsonNewsItem::Category> JsonNewsItem::categoryFromRawValue(const QString &text)
{
    return caseForRawValueIn(categoryTexts, text);
}

std::optional<JsonNewsItem::Trigger> JsonNewsItem::triggerFromRawValue(const QString &text)
{
    return caseForRawValueIn(triggerTexts, text);
}

JsonNewsItem JsonTestGroup::resolvedNewsItem(const Variant &variant) const
{
    // The item carries the group's id, not the variant's, so its identity is the same whichever
    // variant is chosen. The values fill JsonNewsItem by position, so they must follow the order
    // in which it declares its members.
    return JsonNewsItem{id,       variant.title,           variant.body, variant.url, variant.channel,
                        category, requiresInternetConnection, conditions,   display};
}

// Fails in two stages, both reported through error: bytes that are not JSON, with an empty path,
// and then JSON of the wrong shape, with the path to the value. error may be null, and is left
// untouched on success.
std::optional<JsonNewsFeed> JsonNewsFeed::decode(const QByteArray &json, FeedDecodingError *error)
{
    QString syntaxError;
    const std::optional<JsonNode> root = parseJson(json, &syntaxError);
    if (!root) {
        if (error)
            *error = FeedDecodingError{FeedDecodingError::Kind::dataCorrupted, {},
                                       QStringLiteral("The given data was not valid JSON: %1").arg(syntaxError)};
        return std::nullopt;
    }
    // Just DecodeFailure is caught, so other exceptions, such as a failed allocation, pass on to
    // the caller.
    try {
        Decoder decoder;
        return decoder.feed(*root);
    } catch (const DecodeFailure &failure) {
        if (error)
            *error = failure.error;
        return std::nullopt;
    }
}

// Members are appended in a fixed order, so equal feeds give the same node tree. specVersion is
// written as it stands, and decode accepts nothing but 1.
QByteArray JsonNewsFeed::encode() const
{
    JsonNode node = JsonNode::makeObject();
    node.append(QStringLiteral("spec_version"), JsonNode::makeInteger(specVersion));
    if (databaseDate)
        node.append(QStringLiteral("database_date"), JsonNode::makeString(databaseDate->description()));
    std::vector<JsonNode> itemNodes;
    for (const JsonNewsItem &i : items)
        itemNodes.push_back(itemNode(i));
    node.append(QStringLiteral("items"), JsonNode::makeArray(std::move(itemNodes)));
    // This list and test_groups are written even when empty, though the reader would accept their
    // absence.
    node.append(QStringLiteral("cancelled_items"), stringsNode(cancelledItems));
    std::vector<JsonNode> groups;
    for (const JsonTestGroup &g : testGroups)
        groups.push_back(groupNode(g));
    node.append(QStringLiteral("test_groups"), JsonNode::makeArray(std::move(groups)));
    return serializeJson(node);
}

} // namespace varnelle
