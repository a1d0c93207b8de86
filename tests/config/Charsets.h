#pragma once

#include <string>

namespace quenz::testing {

// Character set names as each system's part knows them (platform/Charset.h),
// so the same tables run everywhere.
#if defined(_WIN32)
inline const std::string kUtf8Charset = "CP65001";
inline const std::string kGbkCharset = "CP936";
inline const std::string kLatin1Charset = "CP28591";
inline const std::string kAsciiCharset = "CP20127";
// What a save puts before a file without a mark in the UTF-8 locale.
inline const std::string kUtf8LocaleMark = "\xEF\xBB\xBF";
#else
inline const std::string kUtf8Charset = "UTF-8";
inline const std::string kGbkCharset = "GBK";
inline const std::string kLatin1Charset = "ISO-8859-1";
inline const std::string kAsciiCharset = "ANSI_X3.4-1968";
inline const std::string kUtf8LocaleMark;
#endif

} // namespace quenz::testing
