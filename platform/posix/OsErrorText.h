#pragma once

#include <string>
#include <string_view>

namespace quenz {

// The operating system's description of errno value error, as the platform
// error texts quote it: without trailing blanks, line ends or full stops.
std::string OsErrorText(int error);

// The platform error texts of opening a file and of creating one: the path,
// then OsErrorText(error).
std::string CannotOpenFileText(std::string_view path, int error);
std::string CannotCreateFileText(std::string_view path, int error);

} // namespace quenz
