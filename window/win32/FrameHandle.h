#pragma once

#include "window/Geometry.h"
#include "window/win32/Units.h"

#include <functional>
#include <windows.h>

namespace quenz::win32 {

// The frame's handle: a window of its own over the part of the frame inside
// the picture view, which takes the mouse and the keyboard focus. It draws
// nothing: the picture view paints the frame and its caption under it.
// Named "校准框" for assistive technology.
class FrameHandle {
public:
    struct Events {
        // Pointer positions in layout units of the window.
        std::function<void(UINT button, LayoutPoint at)> pressed;
        std::function<void(LayoutPoint at)> dragged; // left button held
        std::function<void(LayoutPoint at)> hovered; // no left button
        std::function<void()> released;
        std::function<void(LayoutPoint at)> doubleClicked;
        std::function<void(bool focused)> focusChanged;
        std::function<void()> left;
    };

    FrameHandle(HWND parent, int id);
    FrameHandle(const FrameHandle&) = delete;
    FrameHandle& operator=(const FrameHandle&) = delete;
    ~FrameHandle();

    HWND hwnd() const { return hwnd_; }
    void setEvents(Events events) { events_ = std::move(events); }
    // The view that paints under the handle.
    void setView(HWND view) { view_ = view; }
    // Covers area (layout units of the window); hidden when it is empty or
    // shown is false.
    void place(LayoutRect area, bool shown, Scale scale);

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    LayoutPoint pointerAt(LPARAM lParam) const;

    HWND hwnd_ = nullptr;
    HWND view_ = nullptr;
    LayoutRect area_;
    Scale scale_;
    bool tracking_ = false;
    Events events_;
};

} // namespace quenz::win32
