// The window's messages: commands, timers, colours, the saved values' menu,
// the display's scale and the regional settings, the focus.
#include "platform/DecimalSymbol.h"
#include "window/win32/CalibrationWindow.h"
#include "window/win32/Dpi.h"

namespace quenz::win32 {

// CreateWindowExW hands its creation parameter over in WM_NCCREATE, and that pointer is kept in
// the window's user data for the later messages. hwnd_ is filled in here because handle already
// needs it while CreateWindowExW is still running. A message that comes before WM_NCCREATE finds
// null and gets the default treatment.
LRESULT CALLBACK CalibrationWindow::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* window = static_cast<CalibrationWindow*>(
            reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        window->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
    }
    auto* window = reinterpret_cast<CalibrationWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    return window ? window->handle(message, wParam, lParam)
                  : DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CalibrationWindow::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        // BN_CLICKED is 0, the same high word a menu choice carries, so only a non-null lParam
        // tells a button from the menu. Menu choices and accelerators, both with a null lParam,
        // reach the last branch.
        if (HIWORD(wParam) == BN_CLICKED && lParam)
            command(LOWORD(wParam));
        else if (const controls::Control* field = controls::WithId(LOWORD(wParam));
                 HIWORD(wParam) == EN_KILLFOCUS && field && field->kind == controls::Kind::Field)
            apply(session_.fieldConfirmed(field->role, WindowTextOf(HWND(lParam))));
        else if (!lParam && LOWORD(wParam) == kUseSavedValuesCommand)
            apply(session_.useSavedValues());
        return 0;
    case WM_TIMER:
        if (wParam == kHeldRedrawTimer) {
            apply(session_.redrawWhileHeld());
        } else if (wParam == kFirstDrawTimer) {
            // A window timer repeats until it is killed, so it is stopped before the frame is
            // shown.
            KillTimer(hwnd_, kFirstDrawTimer);
            apply(session_.showFrame());
        } else if (wParam == kSavedValuesTimer) {
            watchSavedValues();
        }
        return 0;
    case kRecoverSaveMessage:
        apply(session_.recoverInterruptedSave());
        return 0;
    case kRegionReadMessage:
        regionRead(wParam);
        return 0;
    case WM_DRAWITEM:
        if (wParam == kPointerReadoutId) {
            drawReadout(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return TRUE;
        }
        if (wParam == kSavedValuesLineId) {
            drawSavedValues(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return TRUE;
        }
        break;
    case WM_CTLCOLORSTATIC:
        return colourOf(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_CTLCOLOREDIT:
        SetTextColor(reinterpret_cast<HDC>(wParam), TextColour(GetDlgCtrlID(HWND(lParam))));
        SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOW));
        // The edit control paints its background with the returned brush. A system colour brush is
        // shared and must not be deleted.
        return LRESULT(GetSysColorBrush(COLOR_WINDOW));
    case WM_CONTEXTMENU:
        if (reinterpret_cast<HWND>(wParam) == control(kSavedValuesLineId)) {
            HMENU menu = CreatePopupMenu();
            AppendMenuW(menu, MF_STRING, kUseSavedValuesCommand, L"使用已保存的值\tCtrl+R");
            // The position is in screen coordinates and signed: left of the primary monitor a low
            // word of 0xFFF6 means -10, which the cast to short keeps. Without TPM_RETURNCMD the
            // choice comes back as a WM_COMMAND with a null lParam, so the menu can be destroyed
            // right after.
            TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN, short(LOWORD(lParam)),
                           short(HIWORD(lParam)), 0, hwnd_, nullptr);
            DestroyMenu(menu);
            return 0;
        }
        break;
    case WM_DPICHANGED: {
        // The new scale, 144 for 150 %, is stored before the window is resized and laid out again.
        scale_.dpi = HIWORD(wParam);
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        layOut();
        return 0;
    }
    case WM_SETTINGCHANGE:
        // lParam may be null, and it names the changed section; "intl" stands for the regional
        // settings. Other changes are left to DefWindowProcW, which also gets this one.
        if (lParam && lstrcmpiW(reinterpret_cast<const wchar_t*>(lParam), L"intl") == 0) {
            apply(session_.localeChanged(ReadDecimalSymbol(), ReadLocaleName()));
        }
        break;
    case WM_ACTIVATE:
        // The focus comes back where it was, the first button at first.
        if (LOWORD(wParam) == WA_INACTIVE) {
            // Focus on the window itself or outside it leaves the remembered child as it was.
            if (HWND focus = GetFocus(); focus && IsChild(hwnd_, focus))
                lastFocus_ = focus;
        } else {
            SetFocus(lastFocus_ && IsWindow(lastFocus_) ? lastFocus_ : control(kLoadPictureId));
        }
        // DefWindowProcW would put the focus on the window itself, undoing the choice above.
        return 0;
    case WM_CLOSE:
        DestroyWindow(hwnd_);
        return 0;
    case WM_DESTROY:
        region_.reset(); // its decoder ends with the window
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

void CalibrationWindow::command(int id)
{
    // Ids that are not in the table, or belong to something other than a button, are ignored.
    // Loading a picture stays with the window; the other buttons go to the session, along with a
    // function that reads a field's current text when the session asks for it.
    const controls::Control* button = controls::WithId(id);
    if (!button || button->kind != controls::Kind::Button)
        return;
    if (button->role == controls::Role::LoadPicture) {
        loadPicture();
        return;
    }
    apply(session_.buttonPressed(button->role, [this](controls::Role field) {
        return WindowTextOf(control(controls::Of(field).id));
    }));
}

} // namespace quenz::win32
