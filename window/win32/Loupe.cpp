#include "window/win32/Loupe.h"

#include "window/LoupeImage.h"

namespace quenz::win32 {

Loupe::~Loupe()
{
    // The view's window may be destroyed before this object.
    if (IsWindow(view_))
        KillTimer(view_, kLingerTimer);
}

void Loupe::show(std::vector<std::uint32_t> image, LayoutPoint at)
{
    image_ = std::move(image);
    at_ = at;
    shown_ = true;
    InvalidateRect(view_, nullptr, FALSE);
}

void Loupe::hide()
{
    if (!shown_)
        return;
    shown_ = false;
    InvalidateRect(view_, nullptr, FALSE);
}

void Loupe::setLinger(LingerTimer linger)
{
    // Set again, the timer starts its period anew.
    if (linger == LingerTimer::Start)
        SetTimer(view_, kLingerTimer, loupe::LingerMs, nullptr);
    else if (linger == LingerTimer::Stop)
        KillTimer(view_, kLingerTimer);
}

bool Loupe::timerFired(UINT_PTR timer)
{
    if (timer != kLingerTimer)
        return false;
    // One period at a time: the session starts the next when it is held.
    KillTimer(view_, kLingerTimer);
    if (lingerOver_)
        lingerOver_();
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
