#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace varnelle::plain {

// The length of the well-formed UTF-8 sequence starting at `at`, or 0 when there is none. Overlong forms,
// encoded surrogates and code points above U+10FFFF are not well formed.
std::size_t utf8SequenceLength(const unsigned char *bytes, std::size_t at, std::size_t size);

// Bytes as a log line shows them: well-formed UTF-8 is kept, every other byte becomes "?" (what Qt's
// logging writes for a path holding such bytes, so both programs' lines read alike).
std::string displayText(std::string_view bytes);

} // namespace varnelle::plain
