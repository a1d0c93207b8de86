#pragma once

#include "window/Geometry.h"

namespace quenz {

// Where the loupe goes inside view: in the corner opposite the center, so it
// never covers the point it magnifies. All in layout units of the window.
LayoutPoint LoupePlace(LayoutRect view, LayoutPoint center, LayoutSize loupe);

} // namespace quenz
