/*
 * Turns JSON text into a JsonNode tree and a tree back into compact text. parseJson runs a
 * recursive-descent Parser whose methods share one cursor, m_pos, and each take up the text where
 * the last one stopped. The first defect ends the parse: its message is kept, false travels up
 * through the callers and no partial tree comes out. serializeJson goes the other way, walking the
 * tree by kind and appending to a single buffer. Members stay in a vector in both directions,
 * which is what preserves their order and their repeats.
 */
#include "news/JsonNode.h"

#include "platform/plain/DecimalText.h"

#include <QLocale>
#include <QStringDecoder>

#include <cmath>
#include <cstring>

namespace varnelle {

JsonNode JsonNode::makeString(const QString &text)
{
    JsonNode node;
    node.kind = Kind::string;
    node.string = text;
    return node;
}

JsonNode JsonNode::makeInteger(qint64 value)
{
    JsonNode node;
    node.kind = Kind::integer;
    node.integer = value;
    return node;
}

JsonNode JsonNode::makeBoolean(bool value)
{
    JsonNode node;
    node.kind = Kind::boolean;
    node.boolean = value;
    return node;
}

JsonNode JsonNode::makeArray(std::vector<JsonNode> elements)
{
    JsonNode node;
    node.kind = Kind::array;
    node.array = std::move(elements);
    return node;
}

JsonNode JsonNode::makeObject()
{
    JsonNode node;
    node.kind = Kind::object;
    return node;
}

// Searches from the back, so for {"a":1,"a":2} the key "a" gives 2. A node that is not an object
// normally has no members and gives null. The pointer leads into the vector, so a later append to
// the same node can invalidate it.
const JsonNode *JsonNode::member(const QString &key) const
{
    for (auto it = object.rbegin(); it != object.rend(); ++it)
        if (it->first == key)
            return &it->second;
    return nullptr;
}

// Does not look for an existing key: a second append of the same key adds another member, which
// member() then finds first. The kind is left alone, so start from makeObject() or the serializer
// will not write the members.
void JsonNode::append(const QString &key, JsonNode value)
{
    object.emplace_back(key, std::move(value));
}

namespace {

class Parser {
public:
    Parser(const QByteArray &text, int maxDepth) : m_text(text), m_maxDepth(maxDepth) {}

    std::optional<JsonNode> parseDocument()
    {
        skipWhiteSpace();
        JsonNode node;
        if (!parseValue(node, 0))
            return std::nullopt;
        skipWhiteSpace();
        if (m_pos != m_text.size())
            return fail("unexpected text after the value");
        return node;
    }

    QString error() const { return m_error; }

private:
    // Held by reference, so the caller's bytes must outlive the parser.
    const QByteArray &m_text;
    const int m_maxDepth;
    qsizetype m_pos = 0;
    QString m_error;

    // Keeps only the first message, since the innermost method knows the cause best and its
    // callers may fail again on the way out. The return value lets parseDocument return the call
    // directly; the bool methods ignore it and return false.
    std::nullopt_t fail(const char *why)
    {
        if (m_error.isEmpty())
            m_error = QStringLiteral("%1 at byte %2").arg(QLatin1String(why)).arg(m_pos);
        return std::nullopt;
    }

    bool atEnd() const { return m_pos >= m_text.size(); }
    // The '\0' given at the end matches no token, so callers can compare without testing for the
    // end first. A real NUL byte in the text is turned down in the same way.
    char peek() const { return atEnd() ? '\0' : m_text[m_pos]; }

    void skipWhiteSpace()
    {
        while (!atEnd()) {
            const char c = m_text[m_pos];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return;
            ++m_pos;
        }
    }

    // The length test comes first so that memcmp stays inside the text. What follows the word is
    // not examined here: in "truex" the word is consumed and the caller then stops at the x.
    bool literal(const char *word)
    {
        const qsizetype length = qsizetype(std::strlen(word));
        if (m_text.size() - m_pos < length || std::memcmp(m_text.constData() + m_pos, word, size_t(length)) != 0) {
            fail("invalid literal");
            return false;
        }
        m_pos += length;
        return true;
    }

    // Picks the reader from the first byte alone. The depth counts the arrays and objects already
    // open around this value, so only those two pass on depth + 1. Callers hand in a fresh node,
    // which is why the string case sets just the kind and the text.
    bool parseValue(JsonNode &node, int depth)
    {
        switch (peek()) {
        case '{':
            return parseObject(node, depth + 1);
        case '[':
            return parseArray(node, depth + 1);
        case '"':
            node.kind = JsonNode::Kind::string;
            return parseString(node.string);
        case 't':
            node = JsonNode::makeBoolean(true);
            return literal("true");
        case 'f':
            node = JsonNode::makeBoolean(false);
            return literal("false");
        case 'n':
            node = JsonNode();
            return literal("null");
        default:
            return parseNumber(node);
        }
    }

    bool parseObject(JsonNode &node, int depth)
    {
        // The outermost container has depth 1, so with a limit of 2 the text [[]] passes and
        // [[[]]] fails. This also bounds the recursion on the stack.
        if (depth > m_maxDepth) {
            fail("too deeply nested");
            return false;
        }
        node = JsonNode::makeObject();
        ++m_pos; // {
        skipWhiteSpace();
        if (peek() == '}') {
            ++m_pos;
            return true;
        }
        for (;;) {
            skipWhiteSpace();
            // Reached again after each comma, so a trailing comma as in {"a":1,} fails here.
            if (peek() != '"') {
                fail("expected a member name");
                return false;
            }
            QString key;
            if (!parseString(key))
                return false;
            skipWhiteSpace();
            if (peek() != ':') {
                fail("expected ':'");
                return false;
            }
            ++m_pos;
            skipWhiteSpace();
            JsonNode value;
            if (!parseValue(value, depth))
                return false;
            node.object.emplace_back(std::move(key), std::move(value));
            skipWhiteSpace();
            if (peek() == ',') {
                ++m_pos;
                continue;
            }
            if (peek() == '}') {
                ++m_pos;
                return true;
            }
            fail("expected ',' or '}'");
            return false;
        }
    }

    bool parseArray(JsonNode &node, int depth)
    {
        if (depth > m_maxDepth) {
            fail("too deeply nested");
            return false;
        }
        node = JsonNode::makeArray();
        ++m_pos; // [
        skipWhiteSpace();
        if (peek() == ']') {
            ++m_pos;
            return true;
        }
        for (;;) {
            skipWhiteSpace();
            JsonNode element;
            // After a comma a value must follow: in [1,] the bracket reaches parseNumber, which
            // refuses it.
            if (!parseValue(element, depth))
                return false;
            node.array.push_back(std::move(element));
            skipWhiteSpace();
            if (peek() == ',') {
                ++m_pos;
                continue;
            }
            if (peek() == ']') {
                ++m_pos;
                return true;
            }
            fail("expected ',' or ']'");
            return false;
        }
    }

    // Expects the cursor on the first digit and moves it only when all four are valid. The digits
    // 00e9 build up as 0, 0, 14 and 14 * 16 + 9 = 233.
    bool parseHex4(char16_t &unit)
    {
        if (m_text.size() - m_pos < 4) {
            fail("short \\u escape");
            return false;
        }
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            const int d = plain::hexDigitValue(m_text[m_pos + i]);
            if (d < 0) {
                fail("invalid \\u escape");
                return false;
            }
            unit = char16_t(unit * 16 + d);
        }
        m_pos += 4;
        return true;
    }

    // Plain bytes gather in utf8 until an escape or the closing quote, because a character may
    // span several bytes and has to be decoded whole. Decoded runs and escapes are joined in text,
    // and out is written only once the string is complete.
    bool parseString(QString &out)
    {
        ++m_pos; // opening quote
        QByteArray utf8;
        QString text;
        auto flushUtf8 = [&]() -> bool {
            if (utf8.isEmpty())
                return true;
            // Each run of plain bytes is decoded on its own: a byte order mark at its start (the string's
            // first character, or one right after an escape) is a character of the string, not a mark.
            QStringDecoder decoder(QStringDecoder::Utf8,
                                   QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
            const QString part = decoder(utf8);
            if (decoder.hasError())
                return false;
            text += part;
            utf8.clear();
            return true;
        };
        for (;;) {
            if (atEnd()) {
                fail("unterminated string");
                return false;
            }
            const char c = m_text[m_pos];
            if (c == '"') {
                ++m_pos;
                if (!flushUtf8()) {
                    fail("invalid UTF-8 in string");
                    return false;
                }
                out = text;
                return true;
            }
            // The cast matters where char is signed: bytes from 0x80 up would be negative there
            // and be taken for control characters.
            if (static_cast<unsigned char>(c) < 0x20) {
                fail("control character in string");
                return false;
            }
            if (c != '\\') {
                utf8.append(c);
                ++m_pos;
                continue;
            }
            // The bytes before the escape must enter text first, or a\nb would come out with the
            // line break ahead of the a.
            if (!flushUtf8()) {
                fail("invalid UTF-8 in string");
                return false;
            }
            ++m_pos;
            if (atEnd()) {
                fail("unterminated escape");
                return false;
            }
            const char e = m_text[m_pos++];
            switch (e) {
            case '"': text += QLatin1Char('"'); break;
            case '\\': text += QLatin1Char('\\'); break;
            case '/': text += QLatin1Char('/'); break;
            case 'b': text += QLatin1Char('\b'); break;
            case 'f': text += QLatin1Char('\f'); break;
            case 'n': text += QLatin1Char('\n'); break;
            case 'r': text += QLatin1Char('\r'); break;
            case 't': text += QLatin1Char('\t'); break;
            case 'u': {
                char16_t unit = 0;
                if (!parseHex4(unit))
                    return false;
                if (QChar::isHighSurrogate(unit)) {
                    char16_t low = 0;
                    if (m_text.size() - m_pos < 6 || m_text[m_pos] != '\\' || m_text[m_pos + 1] != 'u') {
                        fail("unpaired surrogate");
                        return false;
                    }
                    m_pos += 2;
                    if (!parseHex4(low) || !QChar::isLowSurrogate(low)) {
                        fail("unpaired surrogate");
                        return false;
                    }
                    text += QChar(unit);
                    text += QChar(low);
                } else if (QChar::isLowSurrogate(unit)) {
                    fail("unpaired surrogate");
                    return false;
                } else {
                    text += QChar(unit);
                }
                break;
            }
            default:
                fail("invalid escape");
                return false;
            }
        }
    }

    // Walks the JSON number grammar first and converts afterwards, so the conversions see only
    // well-formed tokens. After a leading zero no more digits are taken: 012 yields 0 and the
    // caller rejects the rest.
    bool parseNumber(JsonNode &node)
    {
        const qsizetype start = m_pos;
        bool isInteger = true;
        if (peek() == '-')
            ++m_pos;
        if (peek() == '0') {
            ++m_pos;
        } else if (peek() >= '1' && peek() <= '9') {
            while (peek() >= '0' && peek() <= '9')
                ++m_pos;
        } else {
            fail("invalid value");
            return false;
        }
        if (peek() == '.') {
            isInteger = false;
            ++m_pos;
            if (!(peek() >= '0' && peek() <= '9')) {
                fail("invalid number");
                return false;
            }
            while (peek() >= '0' && peek() <= '9')
                ++m_pos;
        }
        if (peek() == 'e' || peek() == 'E') {
            isInteger = false;
            ++m_pos;
            if (peek() == '+' || peek() == '-')
                ++m_pos;
            if (!(peek() >= '0' && peek() <= '9')) {
                fail("invalid number");
                return false;
            }
            while (peek() >= '0' && peek() <= '9')
                ++m_pos;
        }
        const QByteArray token = m_text.mid(start, m_pos - start);
        if (isInteger) {
            bool ok = false;
            const qint64 value = token.toLongLong(&ok);
            // An integer too large for 64 bits, such as 9223372036854775808, falls through and
            // becomes a double. A fraction or exponent skips this branch, so 1.0 and 1e3 are of
            // kind number even though their values are whole.
            if (ok) {
                node = JsonNode::makeInteger(value);
                return true;
            }
        }
        node = JsonNode();
        node.kind = JsonNode::Kind::number;
        node.number = plain::decimalFromText(token.constData());
        // JSON has no notation for infinity, so a non-finite result could not be written back.
        if (!std::isfinite(node.number)) {
            fail("number out of range");
            return false;
        }
        return true;
    }
};

void appendString(QByteArray &out, const QString &text)
{
    out.append('"');
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        default:
            if (u < 0x20)
                out.append("\\u00").append(QByteArray::number(u, 16).rightJustified(2, '0'));
            else
                out.append(c);
        }
    }
    out.append('"');
}

void serializeInto(QByteArray &out, const JsonNode &node)
{
    switch (node.kind) {
    case JsonNode::Kind::null:
        out.append("null");
        break;
    case JsonNode::Kind::boolean:
        out.append(node.boolean ? "true" : "false");
        break;
    // Written apart from doubles so that values beyond 2^53, such as 9007199254740993, keep every
    // digit.
    case JsonNode::Kind::integer:
        out.append(QByteArray::number(node.integer));
        break;
    case JsonNode::Kind::number:
        // Uses the fewest digits that read back as the same double. A whole value such as 1.0 is
        // written as 1 and therefore parses again as an integer.
        out.append(QByteArray::number(node.number, 'g', QLocale::FloatingPointShortest));
        break;
    case JsonNode::Kind::string:
        appendString(out, node.string);
        break;
    case JsonNode::Kind::array: {
        out.append('[');
        bool first = true;
        for (const JsonNode &element : node.array) {
            if (!first)
                out.append(',');
            first = false;
            serializeInto(out, element);
        }
        out.append(']');
        break;
    }
    case JsonNode::Kind::object: {
        out.append('{');
        bool first = true;
        for (const auto &[key, value] : node.object) {
            if (!first)
                out.append(',');
            first = false;
            appendString(out, key);
            out.append(':');
            serializeInto(out, value);
        }
        out.append('}');
        break;
    }
    }
}

} // namespace

// *error is written only on failure; after a success it still holds whatever the caller had in it.
std::optional<JsonNode> parseJson(const QByteArray &text, QString *error, int maxDepth)
{
    Parser parser(text, maxDepth);
    std::optional<JsonNode> node = parser.parseDocument();
    if (!node && error)
        *error = parser.error();
    return node;
}

QByteArray serializeJson(const JsonNode &node)
{
    QByteArray out;
    serializeInto(out, node);
    return out;
}

} // namespace varnelle
