#include "platform/plain/PlistText.h"

#include "platform/plain/DecimalText.h"
#include "platform/plain/SmallFile.h"
#include "platform/plain/Utf8.h"

#include <expat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <strings.h>

namespace varnelle::plain {

namespace {

// The blanks of XML; whatever else a value holds is part of it.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view withoutBlanks(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The values of an XML property list read from their texts as a standard reader reads them, within the
// 64-bit signed integers the store keeps. Where such a reader is lax (digit group underscores, digits
// of other scripts, blanks beyond XML's, base64 with stray characters or data after its padding, a date
// followed by more than blanks) the text is refused instead.

// Decimal with an optional sign and blanks around, or hexadecimal after "0x" (blanks after only).
std::optional<int64_t> integerFromText(std::string_view text)
{
    if (text.starts_with("0x") || text.starts_with("0X")) {
        std::string_view digits = text.substr(2);
        while (!digits.empty() && isBlank(digits.back()))
            digits.remove_suffix(1);
        if (digits.empty())
            return std::nullopt;
        uint64_t value = 0;
        for (const char c : digits) {
            const int digit = hexDigitValue(c);
            if (digit < 0 || value > uint64_t(std::numeric_limits<int64_t>::max()) / 16)
                return std::nullopt;
            value = value * 16 + uint64_t(digit);
        }
        if (value > uint64_t(std::numeric_limits<int64_t>::max()))
            return std::nullopt;
        return int64_t(value);
    }
    text = withoutBlanks(text);
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+'))
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    // The magnitude of the most negative value is one more than the largest positive one.
    const uint64_t limit = uint64_t(std::numeric_limits<int64_t>::max()) + (negative ? 1 : 0);
    uint64_t value = 0;
    for (const char c : text) {
        if (!isDigit(c) || value > (limit - uint64_t(c - '0')) / 10)
            return std::nullopt;
        value = value * 10 + uint64_t(c - '0');
    }
    return negative ? int64_t(0 - value) : int64_t(value);
}

// Digits with an optional point and exponent, or inf, infinity and nan in any case, with an optional
// sign and blanks around.
std::optional<double> realFromText(std::string_view text)
{
    text = withoutBlanks(text);
    std::string_view rest = text;
    if (rest.starts_with('-') || rest.starts_with('+'))
        rest.remove_prefix(1);
    const auto named = [rest](const char *name) {
        return rest.size() == std::strlen(name) && ::strncasecmp(rest.data(), name, rest.size()) == 0;
    };
    if (!named("inf") && !named("infinity") && !named("nan")) {
        std::size_t at = 0;
        std::size_t digits = 0;
        while (at < rest.size() && isDigit(rest[at]))
            ++at, ++digits;
        if (at < rest.size() && rest[at] == '.')
            for (++at; at < rest.size() && isDigit(rest[at]); ++at)
                ++digits;
        if (digits == 0)
            return std::nullopt;
        if (at < rest.size() && (rest[at] == 'e' || rest[at] == 'E')) {
            ++at;
            if (at < rest.size() && (rest[at] == '-' || rest[at] == '+'))
                ++at;
            const std::size_t exponentStart = at;
            while (at < rest.size() && isDigit(rest[at]))
                ++at;
            if (at == exponentStart)
                return std::nullopt;
        }
        if (at != rest.size())
            return std::nullopt;
    }
    // Read as a standard reader does (too large gives infinity, too small zero), with "." as the decimal
    // point whatever the program's locale.
    const std::string copy(text);
    return decimalFromText(copy.c_str());
}

// YYYY-MM-DD, then optionally THH, :MM and :SS, then Z; blanks may follow. Years 1 to 9999.
std::optional<DateParts> datePartsFromText(std::string_view text)
{
    DateParts date;
    int *const parts[] = {&date.year, &date.month, &date.day, &date.hour, &date.minute, &date.second};
    static constexpr char separators[] = {0, '-', '-', 'T', ':', ':'};
    std::size_t at = 0;
    int read = 0;
    for (; read < 6; ++read) {
        if (read > 0) {
            if (at >= text.size() || text[at] != separators[read])
                break;
            ++at;
        }
        const std::size_t width = read == 0 ? 4 : 2;
        if (at + width > text.size())
            return std::nullopt;
        int value = 0;
        for (std::size_t i = at; i < at + width; ++i) {
            if (!isDigit(text[i]))
                return std::nullopt;
            value = value * 10 + (text[i] - '0');
        }
        *parts[read] = value;
        at += width;
    }
    // A separator without its digits, or no Z after the last part.
    if (read < 3 || at >= text.size() || text[at] != 'Z')
        return std::nullopt;
    for (++at; at < text.size(); ++at)
        if (!isBlank(text[at]))
            return std::nullopt;
    if (!isValidDay(date.year, date.month, date.day) || date.hour > 23 || date.minute > 59 || date.second > 59)
        return std::nullopt;
    return date;
}

int base64DigitValue(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (isDigit(c))
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Base64 with blanks anywhere; the last group padded with "=" to four characters, nothing but blanks after.
std::optional<std::string> dataFromText(std::string_view text)
{
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    uint32_t group = 0;
    int inGroup = 0;
    int padding = 0;
    for (const char c : text) {
        if (isBlank(c))
            continue;
        if (c == '=') {
            if (inGroup < 2 || inGroup + ++padding > 4)
                return std::nullopt;
            continue;
        }
        const int digit = base64DigitValue(c);
        if (digit < 0 || padding > 0)
            return std::nullopt;
        group = group << 6 | uint32_t(digit);
        if (++inGroup == 4) {
            bytes += char(group >> 16);
            bytes += char(group >> 8);
            bytes += char(group);
            group = 0;
            inGroup = 0;
        }
    }
    if (inGroup == 0)
        return bytes;
    if (inGroup + padding != 4)
        return std::nullopt;
    // The bits beyond the last whole byte are dropped, whatever they are.
    group <<= 6 * padding;
    bytes += char(group >> 16);
    if (inGroup == 3)
        bytes += char(group >> 8);
    return bytes;
}

// The elements of a property list.
enum class Element { plist, dict, array, key, string, integer, real, date, data, yes, no };

std::optional<Element> elementNamed(std::string_view name)
{
    static constexpr std::pair<std::string_view, Element> names[] = {
        {"plist", Element::plist},   {"dict", Element::dict}, {"array", Element::array},     {"key", Element::key},
        {"string", Element::string}, {"integer", Element::integer}, {"real", Element::real}, {"date", Element::date},
        {"data", Element::data},     {"true", Element::yes},  {"false", Element::no}};
    for (const auto &[text, element] : names)
        if (text == name)
            return element;
    return std::nullopt;
}

// Builds the values from the events of one XML parser, which alone reads the markup: elements, references,
// CDATA sections, comments, line ends, encodings and the checks of well-formedness are its work. It is
// expat, the parser that Python's plistlib reads property lists with, so that this reader and a standard
// one cannot see different texts in the same file. Text outside values is passed over, a <plist> element
// holds at most one value (none: the list holds no value), arrays and dictionaries nest at most the limit
// deep and the whole holds at most so many values (keys counted), so that what the library builds, and
// every recursive walk of it, stays bounded. Each event does work in proportion to its text, and the
// document is given to the parser whole: time grows linearly with its size.
class PlistBuilder {
public:
    PlistBuilder(XML_Parser parser, std::string_view dateMarker) : m_parser(parser), m_marker(dateMarker)
    {
        XML_SetUserData(parser, this);
        XML_SetElementHandler(
            parser, [](void *self, const XML_Char *name, const XML_Char **) { builder(self)->start(name); },
            [](void *self, const XML_Char *) { builder(self)->end(); });
        // CDATA sections come as text too; comments and processing instructions are not reported.
        XML_SetCharacterDataHandler(parser, [](void *self, const XML_Char *text, int length) {
            builder(self)->text(text, length);
        });
        // Only the five predefined entities are known: a declaration is refused at once (before any use could
        // expand it), and so is the use of an entity that was never declared, which the parser would skip
        // silently in a document whose external subset it does not read. Nothing outside the document is
        // ever read: no handler for external entities is set.
        XML_SetEntityDeclHandler(parser, [](void *self, const XML_Char *name, int, const XML_Char *, int,
                                            const XML_Char *, const XML_Char *, const XML_Char *, const XML_Char *) {
            builder(self)->fail("declares the entity \"" + std::string(name) + "\"");
        });
        XML_SetSkippedEntityHandler(parser, [](void *self, const XML_Char *name, int) {
            builder(self)->fail("refers to the unknown entity \"" + std::string(name) + "\"");
        });
    }

    // After the parse: the root (null when the list holds no value), or the reason it was refused.
    PlistOwner takeRoot() { return std::move(m_root); }
    const std::string &problem() const { return m_problem; }
    bool markerSeen() const { return m_markerSeen; }

private:
    struct Open {
        explicit Open(Element opened, plist_t made = nullptr) : element(opened), container(made) {}

        Element element;
        plist_t container; // arrays and dictionaries
        std::optional<std::string> key; // a dictionary's key waiting for its value
        bool holdsValue = false;        // <plist>
    };

    XML_Parser m_parser;
    std::string_view m_marker;
    PlistOwner m_root;
    std::vector<Open> m_open;
    std::string m_text; // of the open leaf
    int m_depth = 0;
    std::size_t m_values = 0;
    std::string m_problem;
    bool m_markerSeen = false;

    static PlistBuilder *builder(void *self) { return static_cast<PlistBuilder *>(self); }

    bool failed() const { return !m_problem.empty(); }

    void fail(std::string reason)
    {
        if (m_problem.empty())
            m_problem = std::move(reason);
        XML_StopParser(m_parser, XML_FALSE);
    }

    static bool isLeaf(Element element)
    {
        return element != Element::plist && element != Element::dict && element != Element::array;
    }

    void start(std::string_view name)
    {
        if (failed())
            return;
        // Names are read as written, prefixes included: "x:string" is no element of a property list.
        const std::optional<Element> element = elementNamed(name);
        if (!element)
            return fail("holds an element of another kind: <" + std::string(name.substr(0, 40)) + ">");
        if (!m_open.empty() && isLeaf(m_open.back().element))
            return fail("holds an element inside a value");
        if (*element == Element::plist) {
            if (!m_open.empty())
                return fail("holds a <plist> element inside another");
            m_open.emplace_back(Element::plist);
            return;
        }
        // Where it stands: a key in a dictionary waiting for one, a value anywhere else but there.
        const bool isKey = *element == Element::key;
        if (m_open.empty()) {
            if (isKey)
                return fail("holds a key outside a dictionary");
        } else {
            Open &parent = m_open.back();
            switch (parent.element) {
            case Element::plist:
                if (isKey)
                    return fail("holds a key outside a dictionary");
                if (parent.holdsValue)
                    return fail("holds more than one value in its <plist> element");
                break;
            case Element::array:
                if (isKey)
                    return fail("holds a key outside a dictionary");
                break;
            default: // a dictionary
                if (isKey && parent.key)
                    return fail("holds a key without its value");
                if (!isKey && !parent.key)
                    return fail("holds a value without its key");
                break;
            }
        }
        if (++m_values > maximumPropertyListValues)
            return fail("holds more than " + std::to_string(maximumPropertyListValues) + " values");
        if (*element == Element::dict || *element == Element::array) {
            if (++m_depth > maximumPropertyListDepth)
                return fail("arrays and dictionaries nest deeper than " + std::to_string(maximumPropertyListDepth)
                            + " levels");
            const plist_t container = *element == Element::dict ? plist_new_dict() : plist_new_array();
            add(container);
            m_open.emplace_back(*element, container);
            return;
        }
        m_text.clear();
        m_open.emplace_back(*element);
    }

    void text(const XML_Char *text, int length)
    {
        if (!failed() && !m_open.empty() && isLeaf(m_open.back().element))
            m_text.append(text, std::size_t(length));
    }

    void end()
    {
        if (failed())
            return;
        const Open closed = std::move(m_open.back());
        m_open.pop_back();
        switch (closed.element) {
        case Element::plist:
            return;
        case Element::dict:
            if (closed.key)
                return fail("holds a key without its value: " + shown(*closed.key));
            [[fallthrough]];
        case Element::array:
            --m_depth;
            return;
        case Element::key:
            // Keys are C strings to the library, as are texts; XML holds no NUL character.
            m_open.back().key = std::move(m_text);
            return;
        case Element::yes:
        case Element::no:
            return add(plist_new_bool(closed.element == Element::yes ? 1 : 0));
        case Element::string:
            if (m_text.starts_with(m_marker)) {
                m_markerSeen = true;
                return fail("holds a text that starts like a date");
            }
            return add(plist_new_string(m_text.c_str()));
        case Element::integer:
            if (const std::optional<int64_t> value = integerFromText(m_text))
                return add(plist_new_uint(uint64_t(*value))); // the library keeps the two's-complement bits
            return fail("holds an integer that can't be read: " + shown(m_text));
        case Element::real:
            if (const std::optional<double> value = realFromText(m_text))
                return add(plist_new_real(*value));
            return fail("holds a real number that can't be read: " + shown(m_text));
        case Element::date:
            if (const std::optional<DateParts> date = datePartsFromText(m_text))
                return add(plist_new_string((std::string(m_marker) + dateText(*date)).c_str()));
            return fail("holds a date that can't be read: " + shown(m_text));
        case Element::data:
            if (const std::optional<std::string> bytes = dataFromText(m_text))
                return add(plist_new_data(bytes->data(), bytes->size()));
            return fail("holds data that can't be read as base64: " + shown(m_text));
        }
    }

    // The start of a value's text for a reason, on one line.
    static std::string shown(std::string_view text)
    {
        text = withoutBlanks(text);
        std::string shown = displayText(text.substr(0, 40));
        for (char &c : shown)
            if (isBlank(c))
                c = ' ';
        return "\"" + shown + (text.size() > 40 ? "…" : "") + "\"";
    }

    // Puts a new value where it stands: the root, the one value of <plist>, the next item of an array, or
    // the value of a dictionary's waiting key (a key given twice keeps its last value).
    void add(plist_t value)
    {
        if (m_open.empty()) {
            m_root.reset(value);
            return;
        }
        Open &parent = m_open.back();
        switch (parent.element) {
        case Element::plist:
            parent.holdsValue = true;
            m_root.reset(value);
            return;
        case Element::array:
            plist_array_append_item(parent.container, value);
            return;
        default:
            plist_dict_set_item(parent.container, parent.key->c_str(), value);
            parent.key.reset();
            return;
        }
    }
};

struct ParserFree {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

// Reads the list with one date marker: the root and the reason it was refused; *markerSeen when a text of
// the list starts with the marker.
ParsedPlist readWithMarker(std::string_view data, std::string marker, bool *markerSeen)
{
    ParsedPlist parsed;
    parsed.dateMarker = std::move(marker);
    // The encoding is the one the document declares (UTF-8 when it declares none), as a standard reader
    // takes it; the texts handed out are UTF-8 whatever it is.
    const std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreate(nullptr));
    if (!parser) {
        parsed.error = "the reader could not start";
        return parsed;
    }
    PlistBuilder builder(parser.get(), parsed.dateMarker);
    const XML_Status status = XML_Parse(parser.get(), data.data(), int(data.size()), XML_TRUE);
    *markerSeen = builder.markerSeen();
    if (!builder.problem().empty()) {
        parsed.error = builder.problem();
        return parsed;
    }
    if (status != XML_STATUS_OK) {
        parsed.error = "not well-formed XML (line " + std::to_string(XML_GetCurrentLineNumber(parser.get())) + ": "
                       + XML_ErrorString(XML_GetErrorCode(parser.get())) + ")";
        return parsed;
    }
    parsed.root = builder.takeRoot();
    return parsed;
}

} // namespace

std::optional<DateParts> dateFromText(std::string_view text)
{
    return datePartsFromText(text);
}

ParsedPlist parsePropertyList(std::string_view data)
{
    const auto refused = [](std::string reason) {
        ParsedPlist parsed;
        parsed.error = std::move(reason);
        return parsed;
    };
    if (data.empty())
        return refused("the file is empty");
    if (data.size() > std::size_t(maximumSettingsFileSize))
        return refused("the file is too large");
    if (data.starts_with("bplist"))
        return refused("a binary property list, not an XML one");
    // An XML property list starts with its declaration or its <plist> element, after a byte-order mark at
    // most: what a standard reader takes for one.
    std::string_view start = data;
    if (start.starts_with("\xEF\xBB\xBF"))
        start.remove_prefix(3);
    if (!start.starts_with("<?xml") && !start.starts_with("<plist"))
        return refused("not a property list");
    if (data.find('\0') != std::string_view::npos)
        return refused("holds a NUL byte");
    for (;;) {
        bool markerSeen = false;
        ParsedPlist parsed = readWithMarker(data, newDateMarker(), &markerSeen);
        // A text can spell the marker with references; a fresh one is never guessed.
        if (!markerSeen)
            return parsed;
    }
}

} // namespace varnelle::plain
