/*
 * Checks the JSON reader and writer beneath the feed decoder: which texts are accepted, how
 * numbers and repeated keys are kept, and that nothing changes with the locale. Parsing returns an
 * optional node and can fill in an error text; a node holds its kind and the matching value, with
 * objects as ordered lists of members. Several cases write a parsed tree out and parse it again,
 * and the second tree must equal the first.
 */
#include "news/JsonNode.h"

#include "support/QtTestHelpers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace varnelle {
namespace {

// Each refused row is something a lenient reader might let through. The nesting rows use 64 and
// 300 levels, well to either side of the limit, so they don't depend on its exact value.
TEST(JsonNode, ReadsStrictJsonOnly)
{
    struct Row {
        const char *name;
        QByteArray text;
        bool accepted;
    } rows[] = {
        {"nested within the limit", QByteArray(64, '[') + QByteArray(64, ']'), true},
        {"nested past the limit", QByteArray(300, '[') + QByteArray(300, ']'), false},
        {"escaped surrogate pair", R"(["\ud83d\ude00"])", true},
        {"lone high surrogate", R"(["\ud83d"])", false},
        {"lone low surrogate", R"(["\ude00x"])", false},
        {"invalid UTF-8", "[\"\xc3\x28\"]", false},
        {"encoded surrogate in UTF-8", "[\"\xed\xa0\x80\"]", false},
        {"raw control character", "[\"a\tb\"]", false},
        {"text after the value", "{} {}", false},
        {"leading zero", "[01]", false},
        {"bare minus", "[-]", false},
        {"fraction without digits", "[1.]", false},
        {"infinite number", "[1e999]", false},
        {"single quotes", "['a']", false},
        {"trailing comma", "[1,]", false},
        {"white space around", " \r\n\t{\"a\" : [ true , false , null ]} ", true},
        {"empty input", "", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QString error;
        const auto node = parseJson(row.text, &error);
        EXPECT_EQ(node.has_value(), row.accepted) << error.toStdString();
        if (!node) {
            // A refusal must also say why; an empty error text would leave the caller with nothing
            // to report.
            EXPECT_FALSE(error.isEmpty());
        }
    }
}

TEST(JsonNode, KeepsMemberOrderAndNumberKinds)
{
    // The first integer is the smallest that fits in 64 signed bits and stays an integer. The next
    // is one above the largest and falls back to floating point. The key z appears twice on
    // purpose.
    const auto node = parseJson(R"({"z":1,"a":-9223372036854775808,"m":9223372036854775808,"z":2.5,"s":"\u00e9\n"})");
    ASSERT_TRUE(node);
    // Five members, not four: both entries for z are kept in place, and only the lookup by name
    // prefers the last.
    ASSERT_EQ(node->object.size(), 5u);
    EXPECT_EQ(node->object[0].first, QStringLiteral("z"));
    EXPECT_EQ(node->object[1].second.kind, JsonNode::Kind::integer);
    EXPECT_EQ(node->object[1].second.integer, std::numeric_limits<qint64>::min());
    EXPECT_EQ(node->object[2].second.kind, JsonNode::Kind::number) << "past 64 bits";
    EXPECT_EQ(node->member(QStringLiteral("z"))->number, 2.5) << "a repeated key answers its last value";
    EXPECT_EQ(node->member(QStringLiteral("s"))->string, QStringLiteral("\u00e9\n"));
    // The large number is written with fewer exact digits than it was read with, yet it reads back
    // as the same double. The escaped é becomes plain UTF-8, while the line break stays escaped.
    EXPECT_EQ(serializeJson(*node),
              QByteArray("{\"z\":1,\"a\":-9223372036854775808,\"m\":9223372036854776000,\"z\":2.5,\"s\":\"\xc3\xa9\\n\"}"));
    EXPECT_EQ(parseJson(serializeJson(*node)), node);
}

// The main program takes its locale from the environment, and in many the decimal separator is a comma:
// numbers read the same in every one, and a comma is never read as a decimal separator.
TEST(JsonNode, NumbersReadTheSameInEveryLocale)
{
    struct Row {
        const char *name;
        QByteArray text;
        std::vector<double> numbers; // none: refused
    } rows[] = {
        {"fraction", "1.5", {1.5}},
        {"negative fraction", "-0.125", {-0.125}},
        {"exponents", "[10.0e1, 0.5, 1e2, 2.5e1, 1E-3]", {100, 0.5, 100, 25, 0.001}},
        {"too small for a double reads as zero", "[1e-400]", {0}},
        {"comma", "1,5", {}},
        {"too large for a double", "1e400", {}},
    };
    for (const char *locale : {"C", "de_DE.UTF-8"}) {
        SCOPED_TRACE(locale);
        const test::LocaleScope scope(locale);
        ASSERT_TRUE(scope.isActive());
        for (const Row &row : rows) {
            SCOPED_TRACE(row.name);
            const auto node = parseJson(row.text);
            // Refused rows have no expected numbers, so an empty list doubles as the mark for
            // them. The comparison also guards the dereference below.
            ASSERT_EQ(node.has_value(), !row.numbers.empty());
            if (!node)
                continue;
            std::vector<double> numbers;
            // A single number is wrapped in a list of one, so that both shapes of input go through
            // the same loop.
            for (const JsonNode &element : node->kind == JsonNode::Kind::array ? node->array : std::vector{*node}) {
                // Numbers written with a point or an exponent are of the floating kind even when
                // whole, as 1e2 is.
                EXPECT_EQ(element.kind, JsonNode::Kind::number);
                numbers.push_back(element.number);
            }
            // Exact comparison is intended: correct rounding gives the same double as the literal
            // in the table.
            EXPECT_EQ(numbers, row.numbers);
        }
    }
}

// A byte order mark inside a string is a character like any other, wherever it stands in the string.
TEST(JsonNode, StringsKeepEveryCharacter)
{
    // The mark stands at the start of a key, after an escape, after a plain character and between
    // two others. A reader that strips it at the start of any converted piece of text would lose
    // at least one of them.
    const auto node = parseJson("{\"\xEF\xBB\xBFspec_version\":[\"\\n\xEF\xBB\xBF\", \"a\xEF\xBB\xBF\", \"\\u00e9\xEF\xBB\xBFz\"]}");
    ASSERT_TRUE(node);
    ASSERT_EQ(node->object.size(), 1u);
    EXPECT_EQ(node->object[0].first, QStringLiteral("\uFEFFspec_version"));
    // The key with the mark is a different key, so a lookup without it must find nothing.
    EXPECT_FALSE(node->member(QStringLiteral("spec_version")));
    const std::vector<JsonNode> expected{JsonNode::makeString(QStringLiteral("\n\uFEFF")),
                                        JsonNode::makeString(QStringLiteral("a\uFEFF")),
                                        JsonNode::makeString(QStringLiteral("\u00e9\uFEFFz"))};
    EXPECT_EQ(node->object[0].second.array, expected);
    EXPECT_EQ(parseJson(serializeJson(*node)), node);
}

} // namespace
} // namespace varnelle
