#pragma once

#include "window/SessionView.h"

#include <span>
#include <string>
#include <string_view>
#include <windows.h>

namespace quenz::win32 {

// Text drawn exactly as wide as GDI measures it. Wine advances a glyph it
// draws without smoothing (as Tahoma's small sizes are drawn) by its hinted
// width, which may be a pixel more or less than GetTextExtentPoint32W counts,
// so a right-aligned static control cuts off the end of a text that fits.

// The widest of texts (UTF-8) in control's font, in device pixels.
int WidestTextWidth(HWND control, std::span<const std::string> texts);

// Draws text left-aligned in box (device pixels) in the font and colour
// selected into dc, each character advanced by the width the measure gave.
void DrawLeftAligned(HDC dc, const RECT& box, std::wstring_view text);

// The saved-values line as it fits width device pixels in the font selected
// into dc: the values whole, the notes before them shortened
// (FittedSavedValuesLine).
std::wstring FittedLine(HDC dc, int width, const SavedValuesView& line);

} // namespace quenz::win32
