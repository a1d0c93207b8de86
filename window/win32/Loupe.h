#pragma once

#include "window/Geometry.h"
#include "window/SessionView.h"
#include "window/win32/Units.h"

#include <cstdint>
#include <functional>
#include <vector>
#include <windows.h>

namespace quenz::win32 {

// The magnified view around one center pixel that the session draws
// (window/LoupeImage.h). Painted by the picture view over everything else,
// rather than a window of its own, so that assistive technology, which reads
// the center from its field, finds no unnamed object in the view. The
// session decides when it lingers and when it goes.
class Loupe {
public:
    // view: the window that paints the loupe and whose timer it uses.
    explicit Loupe(HWND view) : view_(view) {}
    Loupe(const Loupe&) = delete;
    Loupe& operator=(const Loupe&) = delete;
    ~Loupe();

    void setScale(Scale scale) { scale_ = scale; }

    // at: the loupe's top-left corner in layout units of the view. Shown with
    // the view's next paint, so that a moved frame and its loupe come in one.
    void show(std::vector<std::uint32_t> image, LayoutPoint at);
    void hide();
    void setLinger(LingerTimer linger);
    // Called when the linger timer runs out.
    void setLingerOver(std::function<void()> over) { lingerOver_ = std::move(over); }

    // The view's WM_TIMER: true when the timer was the loupe's.
    bool timerFired(UINT_PTR timer);
    // Called last in the view's paint, with the view's device context.
    void paint(HDC dc) const;

private:
    static constexpr UINT_PTR kLingerTimer = 0x4C50; // of the view's timers, the loupe's

    HWND view_;
    Scale scale_;
    LayoutPoint at_;
    std::vector<std::uint32_t> image_; // layout units, 0xFFRRGGBB rows from the top
    bool shown_ = false;
    std::function<void()> lingerOver_;
};

} // namespace quenz::win32
