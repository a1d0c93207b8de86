#pragma once

#include "calibration/CenterPoint.h"
#include "pictures/Picture.h"
#include "window/Geometry.h"
#include "window/win32/Units.h"

#include <cstdint>
#include <vector>
#include <windows.h>

namespace quenz::win32 {

// A magnified view of the picture around one center pixel, with a crosshair
// that leaves that pixel itself uncovered (window/LoupeImage.h). Painted by
// the picture view over everything else, rather than a window of its own, so
// that assistive technology, which reads the center from its field, finds
// no unnamed object in the view. It stays up while held, and hides itself a
// moment after the last call to showAround or the last release.
class Loupe {
public:
    // view: the window that paints the loupe and whose timer it uses.
    explicit Loupe(HWND view) : view_(view) {}
    Loupe(const Loupe&) = delete;
    Loupe& operator=(const Loupe&) = delete;
    ~Loupe();

    void setScale(Scale scale) { scale_ = scale; }

    // pixels: the picture in center pixels (800x600 for a picture that fills
    // the view). at: the loupe's top-left corner in layout units of the view.
    // Shown with the view's next paint, so that a moved frame and its loupe
    // come in one.
    void showAround(const Picture& pixels, CenterPoint center, LayoutPoint at);
    void hide();

    // While the mouse button is held on the frame, or the frame has the
    // keyboard focus, the loupe stays up however long the frame rests.
    void setPointerHeld(bool held);
    void setFocusHeld(bool held);

    // The view's WM_TIMER: true when the timer was the loupe's.
    bool timerFired(UINT_PTR timer);
    // Called last in the view's paint, with the view's device context.
    void paint(HDC dc) const;

private:
    static constexpr UINT_PTR kLingerTimer = 0x4C50; // of the view's timers, the loupe's

    void linger();

    HWND view_;
    Scale scale_;
    LayoutPoint at_;
    std::vector<std::uint32_t> image_; // layout units, 0xFFRRGGBB rows from the top
    bool shown_ = false;
    bool pointerHeld_ = false;
    bool focusHeld_ = false;
};

} // namespace quenz::win32
