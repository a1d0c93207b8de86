/*
 * Measures text with GDI and draws it at the widths measured. WidestTextWidth borrows the
 * control's own device context and selects its font; the other two work in the caller's context,
 * where the font must already be selected.
 */
#include "window/win32/MeasuredText.h"

#include "window/SavedValuesText.h"
#include "window/win32/Units.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace quenz::win32 {

int WidestTextWidth(HWND control, std::span<const std::string> texts)
{
    HDC dc = GetDC(control);
    // A context from GetDC starts with the system's default font, so measuring without this would
    // give the wrong widths.
    const HGDIOBJ old = SelectObject(dc, HFONT(SendMessageW(control, WM_GETFONT, 0, 0)));
    int widest = 0;
    for (const std::string& text : texts) {
        const std::wstring wide = Wide(text);
        SIZE size{};
        GetTextExtentPoint32W(dc, wide.data(), int(wide.size()), &size);
        widest = std::max(widest, int(size.cx));
    }
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return widest;
}

void DrawLeftAligned(HDC dc, const RECT& box, std::wstring_view text)
{
    if (text.empty())
        return;
    // The extent up to each character, and so each one's advance.
    std::vector<INT> ends(text.size());
    SIZE size{};
    GetTextExtentExPointW(dc, text.data(), int(text.size()), 0, nullptr, ends.data(), &size);
    std::vector<INT> advances(text.size());
    // Differences of neighbouring extents: ends of 6, 11 and 17 give advances of 6, 5 and 6.
    std::adjacent_difference(ends.begin(), ends.end(), advances.begin());
    ExtTextOutW(dc, box.left, box.top, ETO_CLIPPED, &box, text.data(), UINT(text.size()),
                advances.data());
}

std::wstring FittedLine(HDC dc, int width, const SavedValuesView& line)
{
    // The callback measures each candidate text as UTF-16, the form in which it will be drawn.
    return Wide(FittedSavedValuesLine(line.notes, line.values, width, [dc](std::string_view text) {
        const std::wstring wide = Wide(text);
        SIZE size{};
        GetTextExtentPoint32W(dc, wide.c_str(), int(wide.size()), &size);
        return int(size.cx);
    }));
}

} // namespace quenz::win32
