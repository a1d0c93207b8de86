/*
 * Turns Win32 error codes into UTF-8 text and feeds it to the open and create messages.
 */
#include "platform/win32/Win32ErrorText.h"

#include "platform/ErrorTexts.h"
#include "platform/Text.h"

#include <windows.h>

namespace quenz {

std::string Win32ErrorText(unsigned long error)
{
    // The system allocates the buffer and stores its address here, hence the cast of the pointer's
    // address and the LocalFree below. Inserts are ignored because no arguments are passed for
    // them.
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (length == 0 || buffer == nullptr) {
        return Format("System error %1", {std::to_string(error)});
    }
    const std::u16string_view units(reinterpret_cast<const char16_t*>(buffer), length);
    std::string text = Utf8FromUtf16Lossy(units);
    ::LocalFree(buffer);
    return std::string(TrimReason(text));
}

std::string CannotOpenFileText(std::string_view path, unsigned long error)
{
    // The explicit string_view selects the other overload; the temporary string behind it lives
    // until the call returns.
    return CannotOpenFileText(path, std::string_view(Win32ErrorText(error)));
}

std::string CannotCreateFileText(std::string_view path, unsigned long error)
{
    return CannotCreateFileText(path, std::string_view(Win32ErrorText(error)));
}

} // namespace quenz
