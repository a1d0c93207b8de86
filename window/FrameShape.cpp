/*
 * Computes the rectangles for drawing, repainting and grabbing the frame, all derived from the
 * handle's rectangle and the pen and gap constants. FrameDrawingArea has to cover whatever the
 * other shapes draw, so a change to them or to a constant must keep its margins wide enough.
 */
#include "window/FrameShape.h"

#include <cmath>

namespace quenz {

LayoutRect FrameOutline(LayoutRect frame)
{
    return frame.grown(1);
}

LayoutRect FrameSquare(LayoutRect frame)
{
    // Ties go to the even number: 12.5 becomes 12 and 13.5 becomes 14.
    const int cx = static_cast<int>(std::nearbyint(frame.left + frame.width / 2.0));
    const int cy = static_cast<int>(std::nearbyint(frame.top + frame.height / 2.0));
    return {cx - FrameSquareHalf, cy - FrameSquareHalf, 2 * FrameSquareHalf, 2 * FrameSquareHalf};
}

LayoutRect FocusRing(LayoutRect frame)
{
    // This is 1 + 1 + 1 + 1 = 4, so a frame 20 wide at left 10 gets a ring 27 wide at left 6.
    const int out = 1 + FramePenWidth / 2 + FocusRingGap + 1;
    return {frame.left - out, frame.top - out, frame.width + 2 * out - 1,
            frame.height + 2 * out - 1};
}

std::vector<LayoutRect> FrameDrawingArea(LayoutRect frame, LayoutRect view)
{
    if (frame.empty())
        return {};
    // A band around the handle's edge wide enough for the outline's pen and
    // the ring, and the square with its pen.
    const int margin = FramePenWidth + 1;
    // With margin 3 this is 5, and each band below is 8 thick.
    const int ring = margin + FocusRingGap + 1;
    const LayoutRect outer = frame.grown(ring);
    const int band = ring + margin;
    std::vector<LayoutRect> area = {
        {outer.left, outer.top, outer.width, band},
        {outer.left, outer.bottom() - band + 1, outer.width, band},
        {outer.left, outer.top, band, outer.height},
        {outer.right() - band + 1, outer.top, band, outer.height},
        FrameSquare(frame).grown(margin),
    };
    std::vector<LayoutRect> cut;
    for (const LayoutRect& part : area)
        if (const LayoutRect inView = part.intersected(view); !inView.empty())
            cut.push_back(inView);
    return cut;
}

LayoutRect HandleArea(LayoutRect frame, LayoutRect view)
{
    return frame.intersected(view);
}

} // namespace quenz
