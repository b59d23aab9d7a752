#include "platform/plain/PlistText.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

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

// Whether an element named `name` opens (or, with a leading "/", closes) at `at`: the name followed by
// the end of the tag or white space.
bool tagAt(std::string_view xml, std::size_t at, std::string_view name)
{
    if (!startsAt(xml, at + 1, name))
        return false;
    const std::size_t after = at + 1 + name.size();
    return after < xml.size() && (xml[after] == '>' || xml[after] == '/' || isXmlSpace(xml[after]));
}

// An <array> or <dict> that opens and is not empty ("<array/>").
bool opensContainer(std::string_view xml, std::size_t at)
{
    if (!tagAt(xml, at, "array") && !tagAt(xml, at, "dict"))
        return false;
    const std::size_t end = xml.find('>', at);
    return end == std::string_view::npos || xml[end - 1] != '/';
}

enum class MarkingProblem { none, badDate, tooDeep };

// Turns every <date> element of an XML property list into <string>marker…</string>, leaving
// comments and CDATA sections alone. Absent when a date element has another form (attributes,
// empty, markup inside): the library would read it with its own narrow date type. Absent too when
// arrays and dictionaries nest deeper than the limit: the library and the readers above it walk a
// value recursively, and a few hundred kilobytes of nesting would run them out of stack. Stray closing
// tags never lower the count below zero, so they cannot hide deeper nesting after them.
std::optional<std::string> withDatesAsMarkedTexts(std::string_view xml, std::string_view marker,
                                                  MarkingProblem *problem)
{
    constexpr auto npos = std::string_view::npos;
    *problem = MarkingProblem::none;
    int depth = 0;
    std::string result;
    result.reserve(xml.size());
    std::size_t copied = 0;
    std::size_t at = 0;
    auto skipPast = [&xml, &at](std::string_view end) {
        const std::size_t found = xml.find(end, at);
        at = found == npos ? xml.size() : found + end.size();
    };
    while ((at = xml.find('<', at)) != npos) {
        if (startsAt(xml, at, "<!--")) {
            skipPast("-->");
            continue;
        }
        if (startsAt(xml, at, "<![CDATA[")) {
            skipPast("]]>");
            continue;
        }
        if (startsAt(xml, at, "<?")) {
            skipPast("?>");
            continue;
        }
        if (opensContainer(xml, at)) {
            if (++depth > maximumPropertyListDepth) {
                *problem = MarkingProblem::tooDeep;
                return std::nullopt;
            }
            ++at;
            continue;
        }
        if (tagAt(xml, at, "/array") || tagAt(xml, at, "/dict")) {
            depth = std::max(0, depth - 1);
            ++at;
            continue;
        }
        std::size_t position = at + 5;
        if (!startsAt(xml, at, "<date") || position >= xml.size()
            || !(xml[position] == '>' || xml[position] == '/' || isXmlSpace(xml[position]))) {
            ++at;
            continue;
        }
        while (position < xml.size() && isXmlSpace(xml[position]))
            ++position;
        if (position >= xml.size() || xml[position] != '>') {
            *problem = MarkingProblem::badDate;
            return std::nullopt;
        }
        const std::size_t textStart = position + 1;
        const std::size_t textEnd = xml.find("</date", textStart);
        if (textEnd == npos) {
            *problem = MarkingProblem::badDate;
            return std::nullopt;
        }
        position = textEnd + 6;
        while (position < xml.size() && isXmlSpace(xml[position]))
            ++position;
        if (position >= xml.size() || xml[position] != '>') {
            *problem = MarkingProblem::badDate;
            return std::nullopt;
        }
        const std::string_view text = xml.substr(textStart, textEnd - textStart);
        if (text.find('<') != npos) {
            *problem = MarkingProblem::badDate;
            return std::nullopt;
        }
        result += xml.substr(copied, at - copied);
        result += "<string>";
        result += marker;
        result += text;
        result += "</string>";
        at = copied = position + 1;
    }
    result += xml.substr(copied);
    return result;
}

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
    const std::optional<std::string> xml = withDatesAsMarkedTexts(data, parsed.dateMarker, &problem);
    if (!xml)
        return fail(problem == MarkingProblem::tooDeep ? "arrays and dictionaries nest deeper than "
                                                             + std::to_string(maximumPropertyListDepth) + " levels"
                                                       : std::string("holds a date element that can't be read"));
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
    const std::string written(xml, length);
    plist_to_xml_free(xml);
    return withMarkedTextsAsDates(written, dateMarker);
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
