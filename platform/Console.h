#pragma once

#include <cstdio>
#include <string_view>

namespace quenz {

// Writes UTF-8 text to a standard stream so that the user reads it: in the
// locale's character set where that holds every character, else as UTF-8 (the
// C locale holds no Chinese); on Windows through WriteConsoleW to a console,
// as UTF-8 when redirected. Returns false when the write failed.
bool WriteConsoleText(std::FILE* stream, std::string_view text);

} // namespace quenz
