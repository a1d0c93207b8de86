/*
 * Converts text between UTF-8 and the system's UTF-16, and reads and sets window text through
 * those conversions.
 */
#include "window/win32/Units.h"

#include "platform/Text.h"

namespace quenz::win32 {

std::wstring Wide(std::string_view utf8)
{
    const std::u16string text = Utf16FromUtf8Lossy(utf8);
    return {text.begin(), text.end()};
}

std::string Utf8(std::wstring_view wide)
{
    return Utf8FromUtf16Lossy(std::u16string(wide.begin(), wide.end()));
}

std::string WindowTextOf(HWND window)
{
    // One character more than the length leaves room for the terminating null; the resize to the
    // count copied drops it.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), int(text.size()))));
    return Utf8(text);
}

void SetWindowTextOf(HWND window, std::string_view utf8)
{
    SetWindowTextW(window, Wide(utf8).c_str());
}

} // namespace quenz::win32
