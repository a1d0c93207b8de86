#pragma once

#include <string>
#include <string_view>

namespace quenz {

// The character set of a text file without a byte-order mark: the user's.
// On POSIX systems a name iconv knows ("UTF-8", "GBK"); on Windows "CP" and a
// code page number ("CP936"). Each system's part implements these.

// The character set of the process locale: nl_langinfo(CODESET) as set by
// setlocale(), or the system's ANSI code page on Windows.
std::string LocaleCharset();

// Whether charset names UTF-8.
bool IsUtf8Charset(std::string_view charset);

// Whether a file without a byte-order mark, saved in this locale character
// set, gets the UTF-8 mark: on Windows under code page 65001, as the system's
// own text writer does there; never on POSIX systems, whose UTF-8 files carry
// no mark.
bool CharsetWritesUtf8Mark(std::string_view charset);

// UTF-8 text in charset. Throws PlatformError(kNoMappingText) when a
// character has no form there (no best-fit substitute either): a value must
// not be saved as something else.
std::string EncodeInCharset(std::string_view text, std::string_view charset);

// bytes in charset as UTF-8 text, for showing: a byte sequence with no
// meaning becomes U+FFFD rather than failing.
std::string DecodeFromCharset(std::string_view bytes, std::string_view charset);

} // namespace quenz
