#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace quenz {

// Text inside the core is UTF-8 in std::string; it meets other encodings only
// at the edges (a file's own encoding, the console, a toolkit's strings).

// pattern with %1 ... %9 replaced by the arguments, as a translator's message
// needs them in any order; a "%" not followed by an argument's number stays.
std::string Format(std::string_view pattern, std::initializer_list<std::string_view> arguments);

// True when bytes is well-formed UTF-8: no overlong forms, surrogates, code
// points past U+10FFFF or cut-off sequences.
bool IsStrictUtf8(std::string_view bytes);

// The UTF-8 form of one code point.
std::string Utf8Of(char32_t codePoint);

// The code point at the start of text and the bytes it takes; nothing when
// text does not start with a well-formed sequence.
struct CodePoint {
    char32_t value = 0;
    std::size_t size = 0;
};
std::optional<CodePoint> FirstCodePoint(std::string_view text);

// UTF-8 to UTF-16 and back. The strict forms return nothing for a text that
// is not well-formed (a lone surrogate, an invalid sequence); the lossy ones
// put U+FFFD in its place, for showing.
std::optional<std::u16string> Utf16FromUtf8(std::string_view text);
std::optional<std::string> Utf8FromUtf16(std::u16string_view text);
std::u16string Utf16FromUtf8Lossy(std::string_view text);
std::string Utf8FromUtf16Lossy(std::u16string_view text);
// Well-formed UTF-8 with every invalid sequence replaced by U+FFFD.
std::string Utf8Lossy(std::string_view bytes);

} // namespace quenz
