#pragma once

#include <plist/plist.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace varnelle::plain {

// Property lists without Qt: what the settings store and the droplet program share. Values are held in
// libplist's trees, which also write them out. The library's date type holds only 1932 to 2069, while the
// XML format holds any year from 1 to 9999. So dates never pass through it: on the way in every <date>
// element becomes a text starting with a marker that no text of the document starts with; on the way out
// such texts become <date> elements again.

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
    PlistOwner root; // null: refused for `error`, or (error empty) a list that holds no value ("<plist/>")
    std::string dateMarker;
    std::string error;

    plist_t node() const { return static_cast<plist_t>(root.get()); }
};
// Parses an XML property list with expat alone and builds the values from its events, by the rules of
// the format as a standard reader applies them: integers decimal or "0x" hexadecimal within 64 signed
// bits, reals, dates "YYYY-MM-DD[THH[:MM[:SS]]]Z" of years 1 to 9999, base64 data, Booleans, texts, arrays
// and dictionaries with text keys. Everything else is refused with the reason: binary property lists,
// more than the settings file limit, anything that is not well-formed XML, entity declarations and
// unknown entities, elements of another kind or out of place, nesting deeper than the limit and more values
// than the limit. Time and memory grow linearly with the size of the text.
ParsedPlist parsePropertyList(std::string_view data);

// A fresh date marker; only letters and digits, so the XML writer never escapes it.
std::string newDateMarker();
// The XML of a tree whose dates are marked texts. Its texts must hold only characters XML can hold (no
// control characters but tab, line feed and carriage return; the last is written as a reference).
std::string xmlWithDates(plist_t node, std::string_view dateMarker);

// A date of the XML format, kept to the second in UTC.
struct DateParts {
    int year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
// The text of a <date> element ("YYYY-MM-DD", then optionally "THH", ":MM" and ":SS", then "Z" and blanks
// at most); absent when it is no date of years 1 to 9999.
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
