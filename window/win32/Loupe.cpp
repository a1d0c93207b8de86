#include "window/win32/Loupe.h"

#include "window/LoupeImage.h"
#include "window/win32/OwnControl.h"

namespace quenz::win32 {

namespace {

constexpr wchar_t kClassName[] = L"QuenzLoupe";

} // namespace

Loupe::Loupe(HWND view, int id)
{
    hwnd_ = CreateOwnControl(kClassName, nullptr, 0, L"", WS_CHILD, view, id, this, &Loupe::Proc);
}

Loupe::~Loupe()
{
    ReleaseOwnControl(hwnd_);
}

void Loupe::setScale(Scale scale)
{
    scale_ = scale;
    place();
}

void Loupe::place()
{
    const RECT r = scale_.rect({at_.x, at_.y, loupe::Side, loupe::Side});
    SetWindowPos(hwnd_, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOACTIVATE);
}

void Loupe::showAround(const Picture& pixels, CenterPoint center, LayoutPoint at)
{
    center_ = center;
    image_ = loupe::Image(
        [&pixels](int x, int y) -> std::optional<std::uint32_t> {
            if (x < 0 || y < 0 || x >= pixels.width || y >= pixels.height)
                return std::nullopt;
            return pixels.pixels[std::size_t(y) * std::size_t(pixels.width) + std::size_t(x)];
        },
        center);
    at_ = at;
    place();
    ShowWindow(hwnd_, SW_SHOWNA);
    // Painted now, in step with the frame the view has just painted.
    InvalidateRect(hwnd_, nullptr, FALSE);
    UpdateWindow(hwnd_);
    linger();
}

void Loupe::hide()
{
    KillTimer(hwnd_, kLingerTimer);
    ShowWindow(hwnd_, SW_HIDE);
}

void Loupe::setPointerHeld(bool held)
{
    pointerHeld_ = held;
    if (!held && shown())
        linger();
}

void Loupe::setFocusHeld(bool held)
{
    focusHeld_ = held;
    if (!held && shown())
        linger();
}

void Loupe::linger()
{
    // Set again, the timer starts its period anew.
    SetTimer(hwnd_, kLingerTimer, loupe::LingerMs, nullptr);
}

void Loupe::lingerOver()
{
    if (pointerHeld_ || focusHeld_)
        return; // the timer goes on
    hide();
}

LRESULT CALLBACK Loupe::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* loupe = OwnerOf<Loupe>(hwnd);
    return loupe ? loupe->handle(message, wParam, lParam)
                 : DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT Loupe::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NCHITTEST:
        return HTTRANSPARENT; // the pointer works on the picture under it
    case WM_ERASEBKGND:
        return 1; // painted whole
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd_, &ps);
        paint(dc);
        EndPaint(hwnd_, &ps);
        return 0;
    }
    case WM_TIMER:
        if (wParam == kLingerTimer)
            lingerOver();
        return 0;
    default:
        return DefWindowProcW(hwnd_, message, wParam, lParam);
    }
}

void Loupe::paint(HDC dc)
{
    if (image_.empty())
        return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = loupe::Side;
    info.bmiHeader.biHeight = -loupe::Side; // rows from the top
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // Whole device pixels to a unit where the scale allows: no blur.
    SetStretchBltMode(dc, COLORONCOLOR);
    const int side = scale_.px(loupe::Side);
    StretchDIBits(dc, 0, 0, side, side, 0, 0, loupe::Side, loupe::Side, image_.data(), &info,
                  DIB_RGB_COLORS, SRCCOPY);
}

} // namespace quenz::win32
