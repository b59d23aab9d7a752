#pragma once

#include <QString>
#include <QStringList>

#include <initializer_list>

namespace varnelle {

// A sort key that orders numbers by value: every run of numeric characters shorter than 32 characters is
// padded on the left with "0" to 32 characters, so "file9" sorts before "file10".
QString stringByExpandingAllNumberGroups(const QString &text);
// The expansion in two steps, for a caller that writes many of them into one buffer: its length for a
// text that can take a quicker walk than the one over grapheme clusters (most names and paths: code
// units below the combining marks, U+0300), -1 for any other text; then, for a text that can, the
// expansion written out, with A-Z as a-z when asked (the case folding of an ASCII text). The end of
// what was written is returned.
qsizetype quickExpansionLength(QStringView text);
char16_t *writeQuickExpansion(QStringView text, char16_t *out, bool lowerAsciiCapitals);
// The text with A-Z as a-z, written out; the end of what was written is returned.
char16_t *writeAsciiCapitalsLowered(QStringView text, char16_t *out);
namespace detail {
// The same by a walk over the grapheme clusters, which every text can take; the function above takes a
// quicker walk where it gives the same result. Tests compare the two.
QString stringByExpandingAllNumberGroupsByGraphemes(const QString &text);
} // namespace detail

// "jpg, png ,,tif" -> {"jpg", "png", "tif"}: pieces between commas, empty ones dropped, each trimmed of
// white space (a piece of spaces only therefore gives an empty string).
QStringList transformCommaSeparatedValuesIntoStringArray(const QString &text);

// The text after `prefix` when the text begins with it (literally); the text unchanged otherwise.
QString withStringRemovedFromFront(const QString &text, const QString &prefix);

// The path without its last component: "/a/b/" -> "/a", "/a" -> "/", "a" -> "", "/" -> "/".
QString deletingLastPathComponent(const QString &path);

// Line feeds, carriage returns and tabs written as the two characters \n, \r and \t.
QString withEncodedLineBreaksAndTabs(const QString &text);

// The mark a line break shows as on one line: "↵" (U+21B5), which the usual fonts of Linux desktops draw
// (the "␤" symbol U+2424 is in few of them and shows as a missing-glyph box).
inline constexpr QChar lineBreakMark{0x21B5};

// The text on one line, for a place that shows one (a table row, an alert's title): each line break (CR LF,
// LF or CR alone, as in the name of a custom-icon file "Icon\r") shown as `lineBreakMark`.
QString withVisibleLineBreaks(const QString &text);

// Elements trimmed of line breaks at both ends and joined with the separator.
QString asSeparatedString(const QStringList &list, const QString &separator);
// The same with ", ".
QString asCommaSeparatedString(const QStringList &list);

// Each "%d" of a (translated) format, in order, filled with the next number; a "%d" inside a number put in
// is never taken for a placeholder. Placeholders left over stay as they are.
QString withNumbers(QString format, std::initializer_list<qint64> numbers);

} // namespace varnelle
