#include "window/Layout.h"

#include <algorithm>

namespace quenz::layout {

TextLines PlaceTextLines(int readoutWidth)
{
    const int right = PointerReadout.left + PointerReadout.width;
    // The window's left margin, as wide as its right one.
    const int leftmost = Window.width - right;
    const int width = std::clamp(readoutWidth, PointerReadout.width, right - leftmost);
    TextLines lines{SavedValuesLine, PointerReadout};
    lines.pointerReadout.left = right - width;
    lines.pointerReadout.width = width;
    return lines;
}

} // namespace quenz::layout
