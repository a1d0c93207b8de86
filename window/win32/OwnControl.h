#pragma once

#include <windows.h>

namespace quenz::win32 {

// The window of one of our own widgets: a child of a class registered on
// first use, its messages sent to proc with owner in its user data.
// cursor null: the class has none of its own.
HWND CreateOwnControl(const wchar_t* className, LPCWSTR cursor, UINT classStyle,
                      const wchar_t* text, DWORD style, HWND parent, int id, void* owner,
                      WNDPROC proc);

// The widget behind a window of CreateOwnControl; null once released.
template <typename Owner> Owner* OwnerOf(HWND hwnd)
{
    return reinterpret_cast<Owner*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// The owner lets go: messages still coming go to DefWindowProcW.
void ReleaseOwnControl(HWND hwnd);

} // namespace quenz::win32
