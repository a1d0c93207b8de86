#include "platform/ErrorTexts.h"

#include "platform/Text.h"

namespace quenz {

namespace {

// White space as the toolkit counted it, which trimmed these texts before.
bool IsBlank(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Chinese and Japanese systems end their descriptions in the ideographic or
// the full-width stop, not in ".".
bool IsFullStop(char32_t c)
{
    return c == U'.' || c == U'\u3002' || c == U'\uFF0E' || c == U'\uFF61';
}

} // namespace

std::string_view TrimReason(std::string_view text)
{
    while (!text.empty()) {
        std::size_t start = text.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        const auto last = FirstCodePoint(text.substr(start));
        if (!last || last->size != text.size() - start ||
            (!IsBlank(last->value) && !IsFullStop(last->value)))
            break;
        text.remove_suffix(last->size);
    }
    return text;
}

std::string CannotOpenFileText(std::string_view path, std::string_view reason)
{
    return Format("Cannot open file \"%1\". %2", {path, TrimReason(reason)});
}

std::string CannotCreateFileText(std::string_view path, std::string_view reason)
{
    return Format("Cannot create file \"%1\". %2", {path, TrimReason(reason)});
}

} // namespace quenz
