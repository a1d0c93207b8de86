#pragma once

#include <string>
#include <string_view>

namespace quenz {

// The system's description of a Win32 error code (GetLastError()) as
// FormatMessageW gives it, UTF-8, as the platform error texts quote it:
// without trailing blanks, line ends or full stops.
std::string Win32ErrorText(unsigned long error);

// The platform error texts of opening a file and of creating one: the path,
// then Win32ErrorText(error).
std::string CannotOpenFileText(std::string_view path, unsigned long error);
std::string CannotCreateFileText(std::string_view path, unsigned long error);

} // namespace quenz
