#pragma once

#include "calibration/CenterPoint.h"
#include "window/Geometry.h"
#include "window/Layout.h"

#include <optional>

namespace quenz {

enum class Arrow { Left, Right, Up, Down };

// A move of the center in center pixels.
struct CenterStep {
    int dx = 0;
    int dy = 0;
    friend bool operator==(const CenterStep&, const CenterStep&) = default;
};

// How far an arrow key moves the center: one picture pixel along its axis,
// ten with Shift.
CenterStep NudgeStep(Arrow arrow, bool shift);

// The top-left corner that keeps frame's middle (left + width / 2, as the
// square is drawn) on one of picture's pixels: the frame moved the least.
// All in layout units of the window.
LayoutPoint KeepMiddleOnPicture(LayoutRect frame, LayoutRect picture);

// The center point the window holds, in center pixels (two per layout unit of
// the drawn picture, so 800x600 for a picture that fills the view), and the
// frame that shows it. Every move goes through here; the frame is always
// the position nearest the center, its middle on the drawn picture.
class CenterState {
public:
    explicit CenterState(LayoutRect view = layout::PictureView,
                         LayoutRect frameHome = layout::FrameHome);

    // The picture is drawn from the view's top-left corner at this size.
    void setDrawnSize(LayoutSize drawn);
    LayoutRect drawnPicture() const { return drawn_; } // layout units of the window
    CenterBounds bounds() const;

    CenterPoint center() const { return center_; }
    LayoutRect frame() const;
    LayoutRect frameHome() const { return home_; }
    FramePoint origin() const { return {home_.left, home_.top}; }
    // Where a center pixel lies, in layout units of the window.
    LayoutPoint pointOf(CenterPoint center) const;

    // A drag: the frame goes to topLeft kept on the picture, the center is
    // the one it stands for, two pixels to a unit.
    CenterPoint dragFrameTo(LayoutPoint topLeft);
    // A double-click: the frame's middle goes to the point, as a drag would.
    CenterPoint moveFrameMiddleTo(LayoutPoint middle);
    // One arrow key: that axis only, stopping at the picture's edge.
    CenterPoint nudge(CenterStep step);
    // A typed center: taken as it is when it lies on the picture; otherwise
    // nothing changes and false is returned.
    bool place(CenterPoint typed);
    // The starting center, kept on a picture too small to hold it.
    CenterPoint restore();

    // The center pixel under the pointer, at x, y in layout units of the
    // window; nothing when the pointer is off the drawn picture.
    std::optional<CenterPoint> centerUnder(double x, double y) const;

private:
    LayoutRect view_;
    LayoutRect home_;
    LayoutRect drawn_;
    CenterPoint center_{DefaultCenterX, DefaultCenterY};
};

} // namespace quenz
