/*
 * Words errno values as the system does, decoded from the locale's character set and trimmed at
 * the end, then passes that text to the string_view overloads that build the open and create
 * messages.
 */
#include "platform/posix/OsErrorText.h"

#include "platform/Charset.h"
#include "platform/ErrorTexts.h"
#include "platform/Text.h"

#include <cstring>

namespace quenz {

namespace {

// White space as the toolkit counted it, which trimmed these texts before.
bool IsSpace(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

} // namespace

std::string OsErrorText(int error)
{
    // strerror speaks the locale's language in its character set.
    std::string text = DecodeFromCharset(std::strerror(error), LocaleCharset());
    std::size_t end = text.size();
    while (end > 0) {
        // Back up over continuation bytes (10xxxxxx) to a whole UTF-8 character: U+3000, stored as
        // E3 80 80, goes as one unit, never cut.
        std::size_t start = end - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        const auto last = FirstCodePoint(std::string_view(text).substr(start, end - start));
        if (!last || (last->value != U'.' && !IsSpace(last->value)))
            break;
        end = start;
    }
    text.resize(end);
    return text;
}

std::string CannotOpenFileText(std::string_view path, int error)
{
    // The temporary string lives until the full expression ends, so the view stays valid
    // throughout the call.
    return CannotOpenFileText(path, std::string_view(OsErrorText(error)));
}

std::string CannotCreateFileText(std::string_view path, int error)
{
    return CannotCreateFileText(path, std::string_view(OsErrorText(error)));
}

} // namespace quenz
