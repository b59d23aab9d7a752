#include "news/JsonNode.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace varnelle {
namespace {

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
            EXPECT_FALSE(error.isEmpty());
        }
    }
}

TEST(JsonNode, KeepsMemberOrderAndNumberKinds)
{
    const auto node = parseJson(R"({"z":1,"a":-9223372036854775808,"m":9223372036854775808,"z":2.5,"s":"\u00e9\n"})");
    ASSERT_TRUE(node);
    ASSERT_EQ(node->object.size(), 5u);
    EXPECT_EQ(node->object[0].first, QStringLiteral("z"));
    EXPECT_EQ(node->object[1].second.kind, JsonNode::Kind::integer);
    EXPECT_EQ(node->object[1].second.integer, std::numeric_limits<qint64>::min());
    EXPECT_EQ(node->object[2].second.kind, JsonNode::Kind::number) << "past 64 bits";
    EXPECT_EQ(node->member(QStringLiteral("z"))->number, 2.5) << "a repeated key answers its last value";
    EXPECT_EQ(node->member(QStringLiteral("s"))->string, QStringLiteral("\u00e9\n"));
    EXPECT_EQ(serializeJson(*node),
              QByteArray("{\"z\":1,\"a\":-9223372036854775808,\"m\":9223372036854776000,\"z\":2.5,\"s\":\"\xc3\xa9\\n\"}"));
    EXPECT_EQ(parseJson(serializeJson(*node)), node);
}

} // namespace
} // namespace varnelle
