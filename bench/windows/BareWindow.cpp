// The floor of the start-up benchmark: a Win32 window of the calibration
// window's client size and styles that does nothing but paint its
// background, and notes its first paint the same way.
#include "bench/windows/FloorWindow.h"
#include "window/win32/StartupTrace.h"

#include <windows.h>

namespace {

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        quenz::win32::NoteFirstPaint();
        return 0;
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    const HWND window = quenz::bench::CreateFloorWindow(instance, Procedure, L"QuenzBareWindow");
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    return quenz::bench::RunMessageLoop();
}
