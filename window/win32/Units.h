#pragma once

#include "window/Geometry.h"

#include <string>
#include <string_view>
#include <windows.h>

namespace quenz::win32 {

// Layout units (96-dpi pixels) to the device pixels of a window at dpi, and back.
struct Scale {
    int dpi = USER_DEFAULT_SCREEN_DPI;

    int px(int units) const { return MulDiv(units, dpi, USER_DEFAULT_SCREEN_DPI); }
    double units(int pixels) const { return pixels * double(USER_DEFAULT_SCREEN_DPI) / dpi; }
    RECT rect(LayoutRect r) const
    {
        return {px(r.left), px(r.top), px(r.left + r.width), px(r.top + r.height)};
    }
    // The fewest layout units whose device pixels hold pixels device pixels
    // wherever they start: each edge rounds by up to half a pixel.
    int unitsHolding(int pixels) const
    {
        return ((pixels + 1) * USER_DEFAULT_SCREEN_DPI + dpi - 1) / dpi;
    }
};

// UTF-8 of the core to the wide text of the system, and back.
std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

// A control's whole text, UTF-8.
std::string WindowTextOf(HWND window);
void SetWindowTextOf(HWND window, std::string_view utf8);

} // namespace quenz::win32
