/*
 * Converts text between UTF-8 and UTF-16, checks UTF-8 and fills numbered placeholders. The UTF-8
 * readers step through their input with DecodeOne, and both UTF-16 readers share FromUtf16. Strict
 * forms give up at the first broken sequence, while lossy ones put U+FFFD there and go on. No
 * state is kept between calls.
 */
#include "platform/Text.h"

namespace quenz {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsSurrogate(char32_t c)
{
    return c >= 0xD800 && c <= 0xDFFF;
}

void AppendUtf16(std::u16string& out, char32_t c)
{
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        // Splits the 20 bits left into two halves: U+1F600 leaves 0xF600, which gives 0xD83D and
        // 0xDE00.
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
}

// The code point at the start of text and its size, or nothing with the
// length of the broken sequence found.
struct Decoded {
    std::optional<char32_t> value;
    std::size_t size = 1;
};

// Reads text[0] at once, so text must not be empty.
Decoded DecodeOne(std::string_view text)
{
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80)
        return {lead, 1};
    std::size_t length = 0;
    char32_t value = 0;
    // Bounds for the second byte only, where overlong forms, surrogates and values past the end
    // show up; the loop widens them again for later bytes.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0; // no overlong forms
        if (lead == 0xED)
            high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        // A smaller second byte would encode something below U+10000, which fits in three bytes.
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F; // nothing past U+10FFFF
    } else {
        return {std::nullopt, 1};
    }
    // On failure the size is the number of bytes that did fit: E4 B8 41 gives 2, as 41 is no
    // continuation byte.
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= text.size())
            return {std::nullopt, i};
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < low || byte > high)
            return {std::nullopt, i};
        low = 0x80;
        high = 0xBF;
        value = value << 6 | (byte & 0x3F);
    }
    return {value, length};
}

} // namespace

std::string Format(std::string_view pattern, std::initializer_list<std::string_view> arguments)
{
    std::string text;
    text.reserve(pattern.size());
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        const char c = pattern[at];
        // One digit is read, so "%12" is argument 1 followed by "2". Inserted text is not scanned
        // again, so a "%1" inside an argument stays as it is.
        if (c == '%' && at + 1 < pattern.size() && pattern[at + 1] >= '1' &&
            pattern[at + 1] <= '9') {
            const auto index = static_cast<std::size_t>(pattern[at + 1] - '1');
            if (index < arguments.size()) {
                text += *(arguments.begin() + index);
                ++at;
                continue;
            }
        }
        text += c;
    }
    return text;
}

bool IsStrictUtf8(std::string_view bytes)
{
    std::size_t at = 0;
    while (at < bytes.size()) {
        // Runs of ASCII are the common case.
        if (static_cast<unsigned char>(bytes[at]) < 0x80) {
            ++at;
            continue;
        }
        const Decoded one = DecodeOne(bytes.substr(at));
        if (!one.value)
            return false;
        at += one.size;
    }
    return true;
}

// Expects a valid code point: surrogates and values past U+10FFFF are not refused here. U+4E2D
// becomes E4 B8 AD, its bits split 4, 6 and 6.
std::string Utf8Of(char32_t c)
{
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

std::optional<CodePoint> FirstCodePoint(std::string_view text)
{
    // DecodeOne needs at least one byte.
    if (text.empty())
        return std::nullopt;
    const Decoded one = DecodeOne(text);
    if (!one.value)
        return std::nullopt;
    return CodePoint{*one.value, one.size};
}

std::optional<std::u16string> Utf16FromUtf8(std::string_view text)
{
    std::u16string out;
    // Enough for any input: no sequence yields more UTF-16 units than it has bytes, four bytes
    // giving two.
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const Decoded one = DecodeOne(text.substr(at));
        if (!one.value)
            return std::nullopt;
        AppendUtf16(out, *one.value);
        at += one.size;
    }
    return out;
}

// The lossy forms replace every byte of a broken sequence, as Qt on Linux
// does, so names and values read the same as they always did.

std::u16string Utf16FromUtf8Lossy(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const Decoded one = DecodeOne(text.substr(at));
        AppendUtf16(out, one.value.value_or(kReplacement));
        // Moves one byte past a broken lead, not one.size, so E4 B8 41 gives two U+FFFD and then
        // "A".
        at += one.value ? one.size : 1;
    }
    return out;
}

namespace {

// The UTF-8 form of UTF-16 text; a lone surrogate becomes U+FFFD or ends the
// conversion.
std::optional<std::string> FromUtf16(std::u16string_view text, bool lossy)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        char32_t c = text[at];
        if (IsSurrogate(c)) {
            // Only a high surrogate directly followed by a low one makes a pair; a low one met
            // first is alone.
            const bool pair = c < 0xDC00 && at + 1 < text.size() && text[at + 1] >= 0xDC00 &&
                              text[at + 1] <= 0xDFFF;
            if (pair) {
                // The reverse of AppendUtf16: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 =
                // 0x1F600. The step after it skips the low half, which would otherwise be read
                // again as a lone surrogate.
                c = 0x10000 + ((c - 0xD800) << 10) + (text[at + 1] - 0xDC00);
                ++at;
            } else if (lossy) {
                c = kReplacement;
            } else {
                return std::nullopt;
            }
        }
        out += Utf8Of(c);
    }
    return out;
}

} // namespace

std::optional<std::string> Utf8FromUtf16(std::u16string_view text)
{
    return FromUtf16(text, false);
}

std::string Utf8FromUtf16Lossy(std::u16string_view text)
{
    // There is always a value here: FromUtf16 returns nothing only when lossy is false.
    return *FromUtf16(text, true);
}

std::string Utf8Lossy(std::string_view bytes)
{
    // Well-formed text is copied whole; the loop below runs only when something needs replacing.
    if (IsStrictUtf8(bytes))
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const Decoded one = DecodeOne(bytes.substr(at));
        if (one.value)
            out.append(bytes.substr(at, one.size));
        else
            out += Utf8Of(kReplacement);
        at += one.value ? one.size : 1;
    }
    return out;
}

} // namespace quenz
