#pragma once

#include "window/win32/Dpi.h"

#include <windows.h>

namespace quenz::bench {

// The start-up floors' window: the calibration window's styles and client
// size at 96 dpi, per-monitor DPI aware, its background the button face.
inline HWND CreateFloorWindow(HINSTANCE instance, WNDPROC procedure, const wchar_t* className)
{
    quenz::win32::ProcessDpi();
    WNDCLASSW kind{};
    kind.lpfnWndProc = procedure;
    kind.hInstance = instance;
    kind.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    kind.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    kind.lpszClassName = className;
    RegisterClassW(&kind);
    constexpr DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    constexpr DWORD extended = WS_EX_DLGMODALFRAME | WS_EX_APPWINDOW | WS_EX_CONTROLPARENT;
    RECT frame{0, 0, 573, 475};
    AdjustWindowRectEx(&frame, style, FALSE, extended);
    return CreateWindowExW(extended, className, L"floor", style, CW_USEDEFAULT, CW_USEDEFAULT,
                           frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                           instance, nullptr);
}

// Until the window closes.
inline int RunMessageLoop()
{
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return int(msg.wParam);
}

} // namespace quenz::bench
