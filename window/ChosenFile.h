#pragma once

#include <filesystem>

namespace quenz {

// A typed file name without the blanks and control characters (up to U+0020)
// at both ends; a name that exists as it is stays whole, since a name may
// really end in a blank.
std::filesystem::path ChosenFileName(const std::filesystem::path& chosen);

} // namespace quenz
