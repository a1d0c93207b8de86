#pragma once

#include "window/Geometry.h"

namespace quenz {

// Where the window first appears: centred on the primary screen's full area
// (not its work area), but never left of or above the desktop's top-left
// corner. frame is the window's outer size; all in the same pixels.
LayoutPoint InitialWindowPlace(LayoutRect primaryScreen, LayoutPoint desktopTopLeft,
                               LayoutSize frame);

} // namespace quenz
