#include "platform/plain/PlistText.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include <sys/random.h>

namespace varnelle::plain {

namespace {

bool isXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool startsAt(std::string_view text, std::size_t at, std::string_view prefix)
{
    return at <= text.size() && text.substr(at).starts_with(prefix);
}

enum class MarkingProblem { none, malformed, badDate, tooDeep, tooMany };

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

bool isContainer(Element element)
{
    return element == Element::plist || element == Element::dict || element == Element::array;
}

bool onlySpace(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), isXmlSpace);
}

// Whether every "&" of a text starts a reference the XML format defines.
bool referencesAreWellFormed(std::string_view text)
{
    for (std::size_t at = text.find('&'); at != std::string_view::npos; at = text.find('&', at + 1)) {
        const std::size_t end = text.find(';', at);
        if (end == std::string_view::npos)
            return false;
        const std::string_view name = text.substr(at + 1, end - at - 1);
        if (name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos")
            continue;
        const bool hex = name.starts_with("#x");
        const std::string_view digits = name.substr(hex ? 2 : 1);
        if (!name.starts_with('#') || digits.empty() || digits.size() > 8
            || !std::all_of(digits.begin(), digits.end(), [hex](char c) {
                   return (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
               }))
            return false;
    }
    return true;
}

// Reads the markup of an XML property list and writes the same values again in the plainest form: no
// attributes, comments, processing instructions, document type or CDATA sections, each <date> element as a
// <string>marker…</string> text, every element the library sees one this reading saw. The library is then
// handed only that text, so that what it builds is what was measured here: arrays and dictionaries nest at
// most the limit deep (the library and the readers above it walk a value recursively, and so does the
// library when it frees one) and the whole holds at most so many values (the library's containers take time
// that grows with the square of their size). The reading is iterative and linear in the text.
class PlainPropertyList {
public:
    PlainPropertyList(std::string_view xml, std::string_view marker) : m_xml(xml), m_marker(marker) {}

    std::optional<std::string> read(MarkingProblem *problem)
    {
        m_out.reserve(m_xml.size() + 64);
        m_out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
        if (m_xml.starts_with("\xEF\xBB\xBF"))
            m_at = 3;
        while (m_problem == MarkingProblem::none && m_at < m_xml.size()) {
            if (m_xml[m_at] != '<')
                text();
            else if (startsAt(m_xml, m_at, "<!--"))
                skipPast("-->", 4);
            else if (startsAt(m_xml, m_at, "<?"))
                skipPast("?>", 2);
            else if (startsAt(m_xml, m_at, "<![CDATA["))
                characterData();
            else if (startsAt(m_xml, m_at, "<!DOCTYPE"))
                documentType();
            else if (startsAt(m_xml, m_at, "</"))
                endTag();
            else
                startTag();
        }
        if (m_problem == MarkingProblem::none && (!m_open.empty() || !m_rootSeen))
            m_problem = MarkingProblem::malformed;
        *problem = m_problem;
        if (m_problem != MarkingProblem::none)
            return std::nullopt;
        m_out += "\n</plist>\n";
        return std::move(m_out);
    }

private:
    struct Open {
        Element element;
        std::size_t children = 0;
        bool markupInside = false; // a leaf held a comment, CDATA section or processing instruction
        std::size_t textStart = 0; // in m_out, a leaf's text
    };

    std::string_view m_xml;
    std::string_view m_marker;
    std::size_t m_at = 0;
    std::string m_out;
    std::vector<Open> m_open;
    int m_depth = 0;
    std::size_t m_values = 0;
    bool m_rootSeen = false;
    MarkingProblem m_problem = MarkingProblem::none;

    void fail(MarkingProblem problem = MarkingProblem::malformed) { m_problem = problem; }

    bool inLeaf() const { return !m_open.empty() && !isContainer(m_open.back().element); }

    void skipPast(std::string_view end, std::size_t from)
    {
        const std::size_t found = m_xml.find(end, m_at + from);
        if (found == std::string_view::npos)
            return fail();
        if (inLeaf())
            m_open.back().markupInside = true;
        m_at = found + end.size();
    }

    void text()
    {
        const std::size_t end = std::min(m_xml.find('<', m_at), m_xml.size());
        const std::string_view run = m_xml.substr(m_at, end - m_at);
        m_at = end;
        if (!inLeaf() || m_open.back().element == Element::yes || m_open.back().element == Element::no) {
            if (!onlySpace(run))
                fail();
            return;
        }
        if (!referencesAreWellFormed(run))
            return fail(m_open.back().element == Element::date ? MarkingProblem::badDate : MarkingProblem::malformed);
        m_out += run;
    }

    void characterData()
    {
        const std::size_t start = m_at + 9;
        const std::size_t end = m_xml.find("]]>", start);
        if (end == std::string_view::npos)
            return fail();
        m_at = end + 3;
        const std::string_view data = m_xml.substr(start, end - start);
        if (!inLeaf() || m_open.back().element == Element::yes || m_open.back().element == Element::no) {
            if (!onlySpace(data))
                fail();
            return;
        }
        m_open.back().markupInside = true;
        for (const char c : data) {
            if (c == '<')
                m_out += "&lt;";
            else if (c == '>')
                m_out += "&gt;";
            else if (c == '&')
                m_out += "&amp;";
            else
                m_out += c;
        }
    }

    // Before the root only; an internal subset (which could declare entities) is not read.
    void documentType()
    {
        if (m_rootSeen || !m_open.empty())
            return fail();
        char quote = 0;
        for (std::size_t at = m_at + 9; at < m_xml.size(); ++at) {
            const char c = m_xml[at];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '[' || c == '<') {
                return fail();
            } else if (c == '>') {
                m_at = at + 1;
                return;
            }
        }
        fail();
    }

    std::string_view name()
    {
        const std::size_t start = m_at;
        while (m_at < m_xml.size() && !isXmlSpace(m_xml[m_at]) && m_xml[m_at] != '>' && m_xml[m_at] != '/'
               && m_xml[m_at] != '<' && m_xml[m_at] != '=' && m_xml[m_at] != '"' && m_xml[m_at] != '\'')
            ++m_at;
        return m_xml.substr(start, m_at - start);
    }

    void skipSpace()
    {
        while (m_at < m_xml.size() && isXmlSpace(m_xml[m_at]))
            ++m_at;
    }

    // The attributes of a start tag, as XML reads them (a quoted value may hold "/>" or ">"); ignored.
    // Answers whether the tag closes itself, absent when it is not well formed.
    std::optional<bool> attributes()
    {
        for (;;) {
            const bool spaced = m_at < m_xml.size() && isXmlSpace(m_xml[m_at]);
            skipSpace();
            if (m_at >= m_xml.size())
                return std::nullopt;
            if (m_xml[m_at] == '>') {
                ++m_at;
                return false;
            }
            if (startsAt(m_xml, m_at, "/>")) {
                m_at += 2;
                return true;
            }
            if (!spaced || name().empty())
                return std::nullopt;
            skipSpace();
            if (m_at >= m_xml.size() || m_xml[m_at] != '=')
                return std::nullopt;
            ++m_at;
            skipSpace();
            if (m_at >= m_xml.size() || (m_xml[m_at] != '"' && m_xml[m_at] != '\''))
                return std::nullopt;
            const std::size_t end = m_xml.find(m_xml[m_at], m_at + 1);
            if (end == std::string_view::npos || m_xml.substr(m_at, end - m_at).find('<') != std::string_view::npos)
                return std::nullopt;
            m_at = end + 1;
        }
    }

    static std::string_view tagName(Element element)
    {
        switch (element) {
        case Element::plist: return "plist";
        case Element::dict: return "dict";
        case Element::array: return "array";
        case Element::key: return "key";
        case Element::string:
        case Element::date: return "string";
        case Element::integer: return "integer";
        case Element::real: return "real";
        case Element::data: return "data";
        case Element::yes: return "true";
        case Element::no: return "false";
        }
        return {};
    }

    void startTag()
    {
        ++m_at;
        const std::optional<Element> element = elementNamed(name());
        const std::optional<bool> closes = attributes();
        if (!element || !closes)
            return fail();
        // Where it stands: the root (a <plist> or a value), one value in <plist>, a value in an array, keys and
        // values in turn in a dictionary; nothing inside a leaf.
        if (m_open.empty()) {
            if (m_rootSeen)
                return fail();
            m_rootSeen = true;
        } else {
            Open &parent = m_open.back();
            const bool isKey = *element == Element::key;
            switch (parent.element) {
            case Element::plist:
                if (parent.children > 0 || isKey)
                    return fail();
                break;
            case Element::array:
                if (isKey)
                    return fail();
                break;
            case Element::dict:
                if (isKey != (parent.children % 2 == 0))
                    return fail();
                break;
            default:
                return fail();
            }
            ++parent.children;
        }
        if (*element == Element::plist) {
            if (!m_open.empty())
                return fail();
            if (*closes)
                return fail();
            m_open.push_back({*element});
            return;
        }
        if (++m_values > maximumPropertyListValues)
            return fail(MarkingProblem::tooMany);
        if (*element == Element::date && *closes)
            return fail(MarkingProblem::badDate);
        const std::string_view tag = tagName(*element);
        if (*element == Element::yes || *element == Element::no) {
            m_out += '<';
            m_out += tag;
            m_out += "/>";
            if (!*closes)
                m_open.push_back({*element});
            return;
        }
        if (*closes) {
            m_out += '<';
            m_out += tag;
            m_out += "/>";
            return;
        }
        if ((*element == Element::dict || *element == Element::array) && ++m_depth > maximumPropertyListDepth)
            return fail(MarkingProblem::tooDeep);
        m_out += '<';
        m_out += tag;
        m_out += '>';
        if (*element == Element::date)
            m_out += m_marker;
        m_open.push_back({*element, 0, false, m_out.size()});
    }

    void endTag()
    {
        m_at += 2;
        const std::optional<Element> element = elementNamed(name());
        skipSpace();
        if (!element || m_at >= m_xml.size() || m_xml[m_at] != '>' || m_open.empty() || m_open.back().element != *element)
            return fail();
        ++m_at;
        const Open closed = m_open.back();
        m_open.pop_back();
        switch (closed.element) {
        case Element::plist:
        case Element::yes:
        case Element::no:
            return;
        case Element::dict:
            if (closed.children % 2 != 0)
                return fail();
            [[fallthrough]];
        case Element::array:
            --m_depth;
            break;
        case Element::date:
            if (closed.markupInside || m_out.find('&', closed.textStart) != std::string::npos)
                return fail(MarkingProblem::badDate);
            break;
        default:
            break;
        }
        m_out += "</";
        m_out += tagName(closed.element);
        m_out += '>';
    }
};

// Turns the <string>marker…</string> elements the writer made for dates back into <date> elements.
std::string withMarkedTextsAsDates(std::string_view xml, std::string_view marker)
{
    const std::string opening = "<string>" + std::string(marker);
    constexpr std::string_view closing = "</string>";
    std::string result;
    result.reserve(xml.size());
    std::size_t copied = 0;
    std::size_t at = 0;
    while ((at = xml.find(opening, copied)) != std::string_view::npos) {
        const std::size_t textStart = at + opening.size();
        const std::size_t textEnd = xml.find(closing, textStart);
        if (textEnd == std::string_view::npos)
            break;
        result += xml.substr(copied, at - copied);
        result += "<date>";
        result += xml.substr(textStart, textEnd - textStart);
        result += "</date>";
        copied = textEnd + closing.size();
    }
    result += xml.substr(copied);
    return result;
}

std::string_view stringOf(plist_t node)
{
    uint64_t length = 0;
    const char *text = plist_get_string_ptr(node, &length);
    return text ? std::string_view(text, std::size_t(length)) : std::string_view();
}

// Checks every value of a parsed tree, and writes each date's text in its one form. Empty when all is
// well, else the reason.
std::string checkedTree(plist_t node, std::string_view marker, int depth)
{
    // The text was checked before parsing; this keeps the walk bounded whatever the library made of it.
    if (depth > maximumPropertyListDepth)
        return "arrays and dictionaries nest deeper than " + std::to_string(maximumPropertyListDepth) + " levels";
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN:
    case PLIST_UINT:
    case PLIST_REAL:
    case PLIST_DATA:
        return {};
    case PLIST_STRING: {
        // Read through the pointer: the copying getter aborts on a text holding a NUL character,
        // which a binary file can carry. Such a text could not be written back, so it is refused.
        uint64_t length = 0;
        const char *text = plist_get_string_ptr(node, &length);
        if (!text || std::strlen(text) != length)
            return "holds a value of an unsupported type";
        const std::string_view value(text, std::size_t(length));
        if (!value.starts_with(marker))
            return {};
        const std::string_view written = value.substr(marker.size());
        const std::optional<DateParts> date = dateFromText(written);
        if (!date) {
            std::string_view shown = written;
            while (!shown.empty() && isXmlSpace(shown.front()))
                shown.remove_prefix(1);
            while (!shown.empty() && isXmlSpace(shown.back()))
                shown.remove_suffix(1);
            return "holds a date that can't be read: " + std::string(shown.substr(0, 40));
        }
        plist_set_string_val(node, (std::string(marker) + dateText(*date)).c_str());
        return {};
    }
    case PLIST_ARRAY: {
        const uint32_t count = plist_array_get_size(node);
        for (uint32_t i = 0; i < count; ++i)
            if (std::string problem = checkedTree(plist_array_get_item(node, i), marker, depth + 1); !problem.empty())
                return problem;
        return {};
    }
    case PLIST_DICT: {
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        std::string problem;
        for (;;) {
            char *key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, iterator, &key, &item);
            std::free(key);
            if (!item)
                break;
            problem = checkedTree(item, marker, depth + 1);
            if (!problem.empty())
                break;
        }
        std::free(iterator);
        return problem;
    }
    default:
        // Keyed-archive references and the like are no settings values. (Dates never come here
        // as the library's own date nodes: they were turned into marked texts before parsing.)
        return "holds a value of an unsupported type";
    }
}

} // namespace

std::string newDateMarker()
{
    uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, 0) != ssize_t(sizeof bits))
        bits = std::random_device{}() * 0x9E3779B97F4A7C15ull;
    char text[21];
    std::snprintf(text, sizeof text, "Date%016llx", static_cast<unsigned long long>(bits));
    return text;
}

bool isValidDay(int year, int month, int day)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= lengths[month - 1] + (month == 2 && leap ? 1 : 0);
}

std::optional<DateParts> dateFromText(std::string_view text)
{
    while (!text.empty() && (isXmlSpace(text.front()) || text.front() == '\f' || text.front() == '\v'))
        text.remove_prefix(1);
    while (!text.empty() && (isXmlSpace(text.back()) || text.back() == '\f' || text.back() == '\v'))
        text.remove_suffix(1);
    // YYYY-MM-DDTHH:MM:SS, an optional fraction, then Z.
    if (text.size() < 20 || text.back() != 'Z')
        return std::nullopt;
    auto digits = [&text](std::size_t at, std::size_t count, int *value) {
        *value = 0;
        for (std::size_t i = at; i < at + count; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return false;
            *value = *value * 10 + (text[i] - '0');
        }
        return true;
    };
    DateParts date;
    if (!digits(0, 4, &date.year) || text[4] != '-' || !digits(5, 2, &date.month) || text[7] != '-'
        || !digits(8, 2, &date.day) || text[10] != 'T' || !digits(11, 2, &date.hour) || text[13] != ':'
        || !digits(14, 2, &date.minute) || text[16] != ':' || !digits(17, 2, &date.second))
        return std::nullopt;
    const std::string_view fraction = text.substr(19, text.size() - 20);
    if (!fraction.empty()) {
        int ignored = 0;
        if (fraction.size() < 2 || fraction[0] != '.')
            return std::nullopt;
        for (std::size_t i = 1; i < fraction.size(); ++i)
            if (!digits(19 + i, 1, &ignored))
                return std::nullopt;
    }
    if (!isValidDay(date.year, date.month, date.day) || date.hour > 23 || date.minute > 59 || date.second > 59)
        return std::nullopt;
    return date;
}

std::string dateText(const DateParts &date)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", date.year, date.month, date.day, date.hour,
                  date.minute, date.second);
    return text;
}

ParsedPlist parsePropertyList(std::string_view data)
{
    ParsedPlist parsed;
    auto fail = [&parsed](std::string reason) {
        parsed.error = std::move(reason);
        parsed.root.reset();
        return std::move(parsed);
    };
    if (data.empty())
        return fail("the file is empty");
    if (data.size() > std::numeric_limits<uint32_t>::max())
        return fail("the file is too large");
    // Only XML, and never a NUL byte: the library aborts the program when it hands out a key
    // holding a NUL character, and its binary reader can make such keys.
    if (data.starts_with("bplist"))
        return fail("a binary property list, not an XML one");
    if (data.find('\0') != std::string_view::npos)
        return fail("holds a NUL byte");
    do
        parsed.dateMarker = newDateMarker();
    while (data.find(parsed.dateMarker) != std::string_view::npos);
    MarkingProblem problem = MarkingProblem::none;
    const std::optional<std::string> xml = PlainPropertyList(data, parsed.dateMarker).read(&problem);
    switch (problem) {
    case MarkingProblem::none:
        break;
    case MarkingProblem::malformed:
        return fail("not a property list");
    case MarkingProblem::badDate:
        return fail("holds a date element that can't be read");
    case MarkingProblem::tooDeep:
        return fail("arrays and dictionaries nest deeper than " + std::to_string(maximumPropertyListDepth) + " levels");
    case MarkingProblem::tooMany:
        return fail("holds more than " + std::to_string(maximumPropertyListValues) + " values");
    }
    if (xml->size() > std::numeric_limits<uint32_t>::max())
        return fail("the file is too large");
    plist_t root = nullptr;
    plist_from_xml(xml->data(), uint32_t(xml->size()), &root);
    if (!root)
        return fail("not a property list");
    parsed.root.reset(root);
    if (std::string reason = checkedTree(root, parsed.dateMarker, 0); !reason.empty())
        return fail(std::move(reason));
    return parsed;
}

std::string xmlWithDates(plist_t node, std::string_view dateMarker)
{
    char *xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(node, &xml, &length);
    if (!xml)
        return {};
    std::string marked = withMarkedTextsAsDates(std::string_view(xml, length), dateMarker);
    plist_to_xml_free(xml);
    return marked;
}

bool isDictionary(plist_t node)
{
    return node && plist_get_node_type(node) == PLIST_DICT;
}

plist_t dictionaryItem(plist_t dictionary, const char *key)
{
    return isDictionary(dictionary) ? plist_dict_get_item(dictionary, key) : nullptr;
}

std::optional<std::string> textValue(plist_t node, std::string_view dateMarker)
{
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return std::nullopt;
    const std::string_view text = stringOf(node);
    if (text.starts_with(dateMarker))
        return std::nullopt;
    return std::string(text);
}

std::optional<bool> booleanValue(plist_t node)
{
    if (!node || plist_get_node_type(node) != PLIST_BOOLEAN)
        return std::nullopt;
    uint8_t value = 0;
    plist_get_bool_val(node, &value);
    return value != 0;
}

std::string valueAsText(plist_t node, std::string_view dateMarker)
{
    if (!node)
        return {};
    switch (plist_get_node_type(node)) {
    case PLIST_STRING: {
        const std::string_view text = stringOf(node);
        if (!text.starts_with(dateMarker))
            return std::string(text);
        // A date reads as its ISO text with milliseconds.
        std::string iso(text.substr(dateMarker.size()));
        iso.insert(iso.size() - 1, ".000");
        return iso;
    }
    case PLIST_BOOLEAN:
        return *booleanValue(node) ? "true" : "false";
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        // The library keeps negative integers as their two's-complement bits.
        return std::to_string(static_cast<int64_t>(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        char text[64];
        const auto end = std::to_chars(text, text + sizeof text, value).ptr;
        return std::string(text, end);
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char *bytes = plist_get_data_ptr(node, &length);
        return bytes ? std::string(bytes, std::size_t(length)) : std::string();
    }
    default:
        return {};
    }
}

} // namespace varnelle::plain
