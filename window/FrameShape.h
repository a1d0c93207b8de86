#pragma once

#include "window/Geometry.h"

#include <vector>

namespace quenz {

// How the red frame is drawn around its handle, all in layout units of the
// window. Everything is clipped to the picture view.
inline constexpr int FramePenWidth = 2;
inline constexpr int FrameSquareHalf = 4;
inline constexpr int FocusRingGap = 1; // between the red outline and the focus ring

// The outline's path: one unit outside the handle, the pen centred on it.
LayoutRect FrameOutline(LayoutRect frame);
// The small square around the frame's middle, rounded half to even.
LayoutRect FrameSquare(LayoutRect frame);
// The dotted ring's pixels, just outside the outline's pen and the gap.
LayoutRect FocusRing(LayoutRect frame);
// The rectangles whose union covers every pixel the drawing of frame can
// touch (outline, focus ring and square), cut to view: what to repaint when
// the frame comes or goes.
std::vector<LayoutRect> FrameDrawingArea(LayoutRect frame, LayoutRect view);
// The part of the handle that takes the mouse: the frame cut to the view,
// so that it never reaches a button or past the window.
LayoutRect HandleArea(LayoutRect frame, LayoutRect view);

} // namespace quenz
