#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace varnelle {

// A JSON value that keeps the members of an object in document order (the feed's priority
// adjustments are tried in that order) and tells integers from other numbers.
struct JsonNode {
    enum class Kind { null, boolean, integer, number, string, array, object };

    Kind kind = Kind::null;
    bool boolean = false;
    qint64 integer = 0;  // Kind::integer: a number without fraction or exponent that fits in 64 bits
    double number = 0;   // Kind::number
    QString string;
    std::vector<JsonNode> array;
    std::vector<std::pair<QString, JsonNode>> object; // document order; a repeated key appears once per occurrence

    static JsonNode makeString(const QString &text);
    static JsonNode makeInteger(qint64 value);
    static JsonNode makeBoolean(bool value);
    static JsonNode makeArray(std::vector<JsonNode> elements = {});
    static JsonNode makeObject();

    // The member's value (the last one when the key is repeated); none when absent.
    const JsonNode *member(const QString &key) const;
    void append(const QString &key, JsonNode value);

    bool operator==(const JsonNode &) const = default;
};

// Strict RFC 8259 reading of UTF-8 text: one value, nothing but white space around it, at most
// `maxDepth` nested arrays and objects. On failure *error says where and why.
std::optional<JsonNode> parseJson(const QByteArray &text, QString *error = nullptr, int maxDepth = 256);

// Compact UTF-8 JSON text, members in their order.
QByteArray serializeJson(const JsonNode &node);

} // namespace varnelle
