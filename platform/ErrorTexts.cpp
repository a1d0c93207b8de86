/*
 * Builds file error messages from a path and a system reason, whose tail is trimmed here, so
 * callers can pass the system's text as it is.
 */
#include "platform/ErrorTexts.h"

#include "platform/Text.h"

namespace quenz {

std::string_view TrimReason(std::string_view text)
{
    // "Denied.\r\n" becomes "Denied"; the result still points into the caller's characters.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n' || text.back() == '.'))
        text.remove_suffix(1);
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
