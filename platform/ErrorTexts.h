#pragma once

#include <string>
#include <string_view>

namespace quenz {

// The platform error texts of reading and writing a text file.
inline constexpr std::string_view kNoMappingText =
    "No mapping for the Unicode character exists in the target multi-byte code page";
inline constexpr std::string_view kStreamWriteErrorText = "Stream write error";

// "Cannot open file "<path>". <reason>" and "Cannot create file ...": path
// is the full path as shown, reason the system's description of the error
// without trailing blanks, line ends or full stops.
std::string CannotOpenFileText(std::string_view path, std::string_view reason);
std::string CannotCreateFileText(std::string_view path, std::string_view reason);

// text without the blanks, line ends and full stops (".", "。", "．", "｡") it
// ends in, in any mix, as the file texts above quote a system's description:
// the error report ends it in one full stop of its own.
std::string_view TrimReason(std::string_view text);

} // namespace quenz
