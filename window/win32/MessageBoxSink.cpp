/*
 * Shows messages in a modal box and works out the application title from the path of the running
 * executable. ApplicationTitle fetches the path and leaves the cutting to the platform function,
 * lending it the system's lower-casing.
 */
#include "window/win32/MessageBoxSink.h"

#include "platform/ApplicationTitle.h"
#include "window/win32/Units.h"

namespace quenz::win32 {

MessageBoxSink::MessageBoxSink(HWND owner, std::wstring title, UINT icon)
    : owner_(owner), title_(std::move(title)), icon_(icon)
{
}

void MessageBoxSink::showMessage(const std::string& text)
{
    MessageBoxW(owner_, Wide(text).c_str(), title_.c_str(), MB_OK | icon_);
}

std::wstring ApplicationTitle()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        // A length equal to the buffer size means the path was cut off, so the buffer doubles,
        // from 260 to 520 and on, until it fits.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::u16string title = quenz::ApplicationTitle(
        std::u16string(path.begin(), path.end()), [](std::u16string_view rest) {
            std::wstring lower(rest.begin(), rest.end());
            if (!lower.empty())
                CharLowerBuffW(lower.data(), DWORD(lower.size()));
            return std::u16string(lower.begin(), lower.end());
        });
    return std::wstring(title.begin(), title.end());
}

} // namespace quenz::win32
