/*
 * Creates child windows tied to a C++ object through their user data, and cuts that tie when the
 * object goes.
 */
#include "window/win32/OwnControl.h"

namespace quenz::win32 {

HWND CreateOwnControl(const wchar_t* className, LPCWSTR cursor, UINT classStyle,
                      const wchar_t* text, DWORD style, HWND parent, int id, void* owner,
                      WNDPROC proc)
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW wc{};
    if (!GetClassInfoW(instance, className, &wc)) {
        wc.style = classStyle;
        // Messages sent during creation get default handling, since proc is set only after
        // CreateWindowExW returns.
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = instance;
        wc.hCursor = cursor ? LoadCursorW(nullptr, cursor) : nullptr;
        wc.lpszClassName = className;
        RegisterClassW(&wc);
    }
    const HWND hwnd =
        CreateWindowExW(0, className, text, style, 0, 0, 0, 0, parent,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    // The owner goes in before proc, so proc finds it from its first message on.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
    SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
    return hwnd;
}

void ReleaseOwnControl(HWND hwnd)
{
    // The parent may have destroyed the window already.
    if (IsWindow(hwnd))
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
}

} // namespace quenz::win32
