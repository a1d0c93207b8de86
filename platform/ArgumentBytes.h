#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace quenz {

// The value of the long option --name as the bytes given on the command line.
// A toolkit hands arguments over as text, which cannot carry a file name
// holding bytes that are not valid in the locale's character set. valueOptions
// names every long option that takes a value, name included, so that a value
// is never taken for an option. Call it only on arguments a parser accepted;
// the last occurrence wins.
std::optional<std::string> LongOptionBytes(int argc, const char* const argv[],
                                           std::string_view name,
                                           std::initializer_list<std::string_view> valueOptions);

} // namespace quenz
