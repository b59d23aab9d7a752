#pragma once

#include <string>
#include <string_view>

namespace varnelle::plain {

// SHA-256 of the bytes, as 64 lower-case hex digits. Here so that the droplet program, which links no
// Qt, names a socket exactly as the main program does.
std::string sha256Hex(std::string_view bytes);

} // namespace varnelle::plain
