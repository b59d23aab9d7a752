#pragma once

#include <string_view>

namespace varnelle::plain {

// One line on standard error as the system log writes them: local time to the millisecond, the process
// name and its number ("2026-05-04 09:15:02.118 varnelle-droplet[4711] text"). Bytes that are not UTF-8
// show as "?". For programs without Qt; Qt programs get the same prefix from useSystemLogLinePrefix().
void writeLogLine(std::string_view text);

// The switchable diagnostic lines of such a program (off until set).
bool plainLoggerIsOn();
void setPlainLoggerIsOn(bool on);

} // namespace varnelle::plain
