/*
 * Subclasses a button so that Enter drives its pressed look and its click. A bool on the heap for
 * each button, passed as the subclass's reference data, remembers whether Enter is down and lives
 * until WM_NCDESTROY.
 */
#include "window/win32/ButtonKeys.h"

#include <commctrl.h>

namespace quenz::win32 {

namespace {

LRESULT CALLBACK EnterProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                           DWORD_PTR pressed)
{
    auto* held = reinterpret_cast<bool*>(pressed);
    switch (message) {
    case WM_KEYDOWN:
        if (wParam == VK_RETURN) {
            // A key held down repeats WM_KEYDOWN; only the first one changes the state.
            if (!*held) {
                *held = true;
                SendMessageW(button, BM_SETSTATE, TRUE, 0);
            }
            return 0;
        }
        break;
    case WM_KEYUP:
        if (wParam == VK_RETURN) {
            if (*held) {
                *held = false;
                SendMessageW(button, BM_SETSTATE, FALSE, 0);
                // Sent last: if the parent opens a box that takes the focus, nothing is held any
                // more.
                SendMessageW(GetParent(button), WM_COMMAND,
                             MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED), LPARAM(button));
            }
            return 0;
        }
        break;
    case WM_CHAR:
        if (wParam == L'\r')
            return 0;
        break;
    case WM_KILLFOCUS:
        // The key's release will go to another window, so let go here without a click.
        if (*held) {
            *held = false;
            SendMessageW(button, BM_SETSTATE, FALSE, 0);
        }
        break;
    case WM_NCDESTROY:
        RemoveWindowSubclass(button, EnterProc, 1);
        delete held;
        break;
    default:
        break;
    }
    return DefSubclassProc(button, message, wParam, lParam);
}

} // namespace

void InstallEnterPressesButton(HWND button)
{
    SetWindowSubclass(button, EnterProc, 1, reinterpret_cast<DWORD_PTR>(new bool(false)));
}

} // namespace quenz::win32
