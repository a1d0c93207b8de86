/*
 * Holds a magnified image with its position and draws it when the view paints. showAround builds
 * the image and starts the view's timer, timerFired hides the loupe once neither hold flag is set,
 * and hide stops the timer. These calls just invalidate the view; the screen changes with its next
 * paint.
 */
#include "window/win32/Loupe.h"

#include "window/LoupeImage.h"

namespace quenz::win32 {

Loupe::~Loupe()
{
    // The view's window may be destroyed before this object.
    if (IsWindow(view_))
        KillTimer(view_, kLingerTimer);
}

void Loupe::showAround(const Picture& pixels, CenterPoint center, LayoutPoint at)
{
    image_ = loupe::Image(
        [&pixels](int x, int y) -> std::optional<std::uint32_t> {
            // Near an edge the loupe reaches past the picture; such pixels have no value instead
            // of an index out of range.
            if (x < 0 || y < 0 || x >= pixels.width || y >= pixels.height)
                return std::nullopt;
            return pixels.pixels[std::size_t(y) * std::size_t(pixels.width) + std::size_t(x)];
        },
        center);
    at_ = at;
    shown_ = true;
    InvalidateRect(view_, nullptr, FALSE);
    linger();
}

void Loupe::hide()
{
    KillTimer(view_, kLingerTimer);
    if (!shown_)
        return;
    shown_ = false;
    InvalidateRect(view_, nullptr, FALSE);
}

void Loupe::setPointerHeld(bool held)
{
    pointerHeld_ = held;
    // A release starts a full period, rather than leaving what remained of the one running.
    if (!held && shown_)
        linger();
}

void Loupe::setFocusHeld(bool held)
{
    focusHeld_ = held;
    if (!held && shown_)
        linger();
}

void Loupe::linger()
{
    // Set again, the timer starts its period anew.
    SetTimer(view_, kLingerTimer, loupe::LingerMs, nullptr);
}

bool Loupe::timerFired(UINT_PTR timer)
{
    if (timer != kLingerTimer)
        return false;
    if (!pointerHeld_ && !focusHeld_) // held, the timer goes on
        hide();
    return true;
}

void Loupe::paint(HDC dc) const
{
    if (!shown_)
        return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = loupe::Side;
    info.bmiHeader.biHeight = -loupe::Side; // rows from the top
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // Whole device pixels to a unit where the scale allows: no blur.
    const int oldMode = SetStretchBltMode(dc, COLORONCOLOR);
    const RECT r = scale_.rect({at_.x, at_.y, loupe::Side, loupe::Side});
    StretchDIBits(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, 0, 0, loupe::Side,
                  loupe::Side, image_.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    SetStretchBltMode(dc, oldMode);
}

} // namespace quenz::win32
