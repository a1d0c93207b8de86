#pragma once

#include "calibration/CenterPoint.h"
#include "window/Geometry.h"
#include "window/win32/Picture.h"
#include "window/win32/Units.h"

#include <cstdint>
#include <vector>
#include <windows.h>

namespace quenz::win32 {

// A magnified view of the picture around one center pixel, with a crosshair
// that leaves that pixel itself uncovered (window/LoupeImage.h). A child of
// the picture view that takes no input. It stays up while held, and hides
// itself a moment after the last call to showAround or the last release.
class Loupe {
public:
    Loupe(HWND view, int id);
    Loupe(const Loupe&) = delete;
    Loupe& operator=(const Loupe&) = delete;
    ~Loupe();

    HWND hwnd() const { return hwnd_; }
    void setScale(Scale scale);

    // pixels: the picture in center pixels (800x600 for a picture that fills
    // the view). at: the loupe's top-left corner in layout units of the view.
    void showAround(const Picture& pixels, CenterPoint center, LayoutPoint at);
    void hide();
    bool shown() const { return IsWindowVisible(hwnd_) != FALSE; }
    CenterPoint center() const { return center_; }

    // While the mouse button is held on the frame, or the frame has the
    // keyboard focus, the loupe stays up however long the frame rests.
    void setPointerHeld(bool held);
    void setFocusHeld(bool held);

private:
    static constexpr UINT_PTR kLingerTimer = 1;

    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void place();
    void linger();
    void lingerOver();
    void paint(HDC dc);

    HWND hwnd_ = nullptr;
    Scale scale_;
    LayoutPoint at_;
    CenterPoint center_;
    std::vector<std::uint32_t> image_; // layout units, 0xFFRRGGBB rows from the top
    bool pointerHeld_ = false;
    bool focusHeld_ = false;
};

} // namespace quenz::win32
