// The second floor of the start-up benchmark: the bare window with the
// calibration window's standard controls, their texts, places and fonts, and
// its manifest's themed common controls, but none of its own widgets, its
// picture or its configuration file. It notes its first paint once every
// control has painted too, a little later than the calibration window notes
// its own (at its picture's paint).
#include "bench/windows/FloorWindow.h"
#include "window/win32/ControlTable.h"
#include "window/win32/StartupTrace.h"

#include <commctrl.h>
#include <windows.h>

namespace {

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    using namespace quenz::win32;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    const HWND window =
        quenz::bench::CreateFloorWindow(instance, Procedure, L"QuenzControlsWindow");
    const Scale scale{USER_DEFAULT_SCREEN_DPI};
    const HFONT font = LayoutFont(scale, false);
    const HFONT bold = LayoutFont(scale, true);
    for (const ControlPlace& entry : StandardControls()) {
        const HWND item = CreateStandardControl(window, entry, scale.rect(entry.place));
        SendMessageW(item, WM_SETFONT, WPARAM(entry.id == kNoteId ? bold : font), FALSE);
    }
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window); // the window and every control
    NoteFirstPaint();
    return quenz::bench::RunMessageLoop();
}
