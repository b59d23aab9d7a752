#pragma once

#include <plist/plist.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace varnelle::plain {

// Property lists through libplist, without Qt: what the settings store and the droplet program share.
// The library's date type holds only 1932 to 2069, while the XML format holds any year from 1 to 9999.
// So dates never pass through it: on the way in every <date> element becomes a text starting with a
// marker that no text of the document holds; on the way out such texts become <date> elements again.

// Arrays and dictionaries nest at most this deep, in what is read and in what is written: settings never
// come near it, and a deeper value (from a hostile file) would make every recursive walk of it a crash.
inline constexpr int maximumPropertyListDepth = 128;
// A property list holds at most this many values (keys counted): settings hold a few hundred, and the
// library's arrays and dictionaries take time that grows with the square of their size.
inline constexpr std::size_t maximumPropertyListValues = 10000;

struct PlistFree {
    void operator()(void *node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistOwner = std::unique_ptr<void, PlistFree>;

// A parsed XML property list whose every value a settings store can hold; its dates are texts that
// start with `dateMarker` followed by the date as "YYYY-MM-DDTHH:MM:SSZ".
struct ParsedPlist {
    PlistOwner root; // null: see error
    std::string dateMarker;
    std::string error;

    plist_t node() const { return static_cast<plist_t>(root.get()); }
};
// Parses an XML property list: its markup is read here (iteratively, whatever it holds), and the library
// parses only a plain copy of what was read, so nothing it builds nests deeper or holds more than was
// measured. Binary property lists, anything holding a NUL byte or a text with a NUL character, a date that
// can't be read, values of other types, nesting deeper than the limit, more values than the limit and
// markup that is no well-formed property list are refused with the reason.
ParsedPlist parsePropertyList(std::string_view data);

// A fresh date marker; only letters and digits, so the XML writer never escapes it.
std::string newDateMarker();
// The XML of a tree whose dates are marked texts.
std::string xmlWithDates(plist_t node, std::string_view dateMarker);

// A date of the XML format, kept to the second in UTC.
struct DateParts {
    int year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
// The text of a <date> element ("YYYY-MM-DDTHH:MM:SSZ", a fraction of a second dropped, blanks around
// allowed); absent when it is no date of years 1 to 9999.
std::optional<DateParts> dateFromText(std::string_view text);
std::string dateText(const DateParts &date);
// Whether a year/month/day names a day of the proleptic Gregorian calendar in years 1 to 9999.
bool isValidDay(int year, int month, int day);

// Reading a parsed tree: the item of a dictionary (null when none or not a dictionary), a text (a marked
// date is no text), and a value as the settings store's generic text conversion gives it (texts,
// numbers, Booleans, dates and data; empty for arrays, dictionaries and nothing).
plist_t dictionaryItem(plist_t dictionary, const char *key);
bool isDictionary(plist_t node);
std::optional<std::string> textValue(plist_t node, std::string_view dateMarker);
std::string valueAsText(plist_t node, std::string_view dateMarker);
std::optional<bool> booleanValue(plist_t node);

} // namespace varnelle::plain
