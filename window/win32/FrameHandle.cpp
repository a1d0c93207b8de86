/*
 * Turns the mouse, focus and paint messages of a child window that draws nothing into callbacks
 * with positions in layout units. CreateOwnControl stores the object in the window's user data;
 * Proc fetches it from there and passes the message to handle. place keeps the scale that
 * pointerAt later uses to bring device pixels back to units. Paint requests are answered by
 * invalidating the same spot in the view given to setView.
 */
#include "window/win32/FrameHandle.h"

#include "window/win32/OwnControl.h"

#include <cmath>
#include <windowsx.h>

namespace quenz::win32 {

namespace {

constexpr wchar_t kClassName[] = L"QuenzFrameHandle";

} // namespace

FrameHandle::FrameHandle(HWND parent, int id)
{
    hwnd_ = CreateOwnControl(kClassName, IDC_SIZEALL, CS_DBLCLKS, L"校准框", WS_CHILD | WS_TABSTOP,
                             parent, id, this, &FrameHandle::Proc);
}

FrameHandle::~FrameHandle()
{
    ReleaseOwnControl(hwnd_);
}

void FrameHandle::place(LayoutRect area, bool shown, Scale scale)
{
    area_ = area;
    scale_ = scale;
    const RECT r = scale.rect(area);
    const bool visible = shown && !area.empty();
    // The view repaints itself under the handle; no bits are copied.
    SetWindowPos(hwnd_, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS | SWP_NOREDRAW |
                     (visible ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

LayoutPoint FrameHandle::pointerAt(LPARAM lParam) const
{
    // Against the window, not the handle: the handle moves during a drag.
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    MapWindowPoints(hwnd_, GetParent(hwnd_), &p, 1);
    // floor rather than a plain cast: under capture the pointer can lie left of or above the
    // parent, and -0.5 units must give -1, not 0.
    return {int(std::floor(scale_.units(p.x))), int(std::floor(scale_.units(p.y)))};
}

LRESULT CALLBACK FrameHandle::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* handle = OwnerOf<FrameHandle>(hwnd);
    return handle ? handle->handle(message, wParam, lParam)
                  : DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT FrameHandle::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        // Whatever uncovered the handle uncovered the view under it too.
        PAINTSTRUCT ps;
        // BeginPaint and EndPaint validate the handle's own region; without them Windows would
        // keep sending WM_PAINT.
        BeginPaint(hwnd_, &ps);
        RECT dirty = ps.rcPaint;
        MapWindowPoints(hwnd_, view_, reinterpret_cast<POINT*>(&dirty), 2);
        EndPaint(hwnd_, &ps);
        if (view_)
            InvalidateRect(view_, &dirty, FALSE);
        return 0;
    }
    // Keeps the dialog manager from using the arrow keys to move the focus to another control.
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN:
        SetFocus(hwnd_);
        SetCapture(hwnd_); // moves and the release keep coming off the handle
        if (events_.pressed)
            events_.pressed(VK_LBUTTON, pointerAt(lParam));
        return 0;
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        if (events_.pressed)
            events_.pressed(message == WM_RBUTTONDOWN ? VK_RBUTTON : VK_MBUTTON, pointerAt(lParam));
        return 0;
    // With CS_DBLCLKS the second press arrives as this message instead of WM_LBUTTONDOWN, so focus
    // and capture are taken here again. pressed is not called for it, though released follows.
    case WM_LBUTTONDBLCLK:
        SetFocus(hwnd_);
        SetCapture(hwnd_);
        if (events_.doubleClicked)
            events_.doubleClicked(pointerAt(lParam));
        return 0;
    case WM_MOUSEMOVE:
        // TME_LEAVE reports once per request, so WM_MOUSELEAVE clears tracking_ and the next move
        // asks again.
        if (!tracking_) {
            TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd_, 0};
            tracking_ = TrackMouseEvent(&track);
        }
        if (wParam & MK_LBUTTON) {
            if (events_.dragged)
                events_.dragged(pointerAt(lParam));
        } else if (events_.hovered) {
            events_.hovered(pointerAt(lParam));
        }
        return 0;
    case WM_MOUSELEAVE:
        tracking_ = false;
        if (events_.left)
            events_.left();
        return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
        // Right and middle presses take no capture, so there may be none to release.
        if (GetCapture() == hwnd_)
            ReleaseCapture();
        if (events_.released)
            events_.released();
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        if (events_.focusChanged)
            events_.focusChanged(message == WM_SETFOCUS);
        return 0;
    default:
        return DefWindowProcW(hwnd_, message, wParam, lParam);
    }
}

} // namespace quenz::win32
