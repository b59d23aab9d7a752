#pragma once

namespace varnelle::plain {

// The number at the start of `text` as strtod reads it (a number too large is an infinity, one too small
// a zero), with "." as the decimal point whatever locale the program runs in: the main program takes its
// locale from the environment, and text from files, feeds and other programs reads the same in every one.
// *end, when given, points past what was read.
double decimalFromText(const char *text, char **end = nullptr);

// The value of one hexadecimal digit (either case); -1 for any other character.
inline int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace varnelle::plain
