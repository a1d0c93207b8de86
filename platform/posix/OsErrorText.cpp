/*
 * Turns errno values into text by decoding and trimming strerror's message, which the two file
 * messages hand to their string_view overloads.
 */
#include "platform/posix/OsErrorText.h"

#include "platform/Charset.h"
#include "platform/ErrorTexts.h"

#include <cstring>

namespace quenz {

std::string OsErrorText(int error)
{
    // strerror speaks the locale's language in its character set.
    const std::string text = DecodeFromCharset(std::strerror(error), LocaleCharset());
    return std::string(TrimReason(text));
}

std::string CannotOpenFileText(std::string_view path, int error)
{
    // The temporary string outlives the call, so the view into it stays valid.
    return CannotOpenFileText(path, std::string_view(OsErrorText(error)));
}

std::string CannotCreateFileText(std::string_view path, int error)
{
    return CannotCreateFileText(path, std::string_view(OsErrorText(error)));
}

} // namespace quenz
