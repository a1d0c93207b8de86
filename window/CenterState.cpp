/*
 * Keeps the center in center pixels and derives the frame from it on demand, so the two have no
 * separate state to fall out of step. Drags go from a layout position to a center, while arrow
 * keys and typed values change the center directly. The drawn size sets the limits for all of
 * them, so it has to be current before a move.
 */
#include "window/CenterState.h"

#include <algorithm>
#include <cmath>

namespace quenz {

CenterStep NudgeStep(Arrow arrow, bool shift)
{
    const int pixels = shift ? 10 : 1;
    switch (arrow) {
    case Arrow::Left:
        return {-pixels, 0};
    case Arrow::Right:
        return {pixels, 0};
    case Arrow::Up:
        return {0, -pixels};
    case Arrow::Down:
        return {0, pixels};
    }
    return {};
}

LayoutPoint KeepMiddleOnPicture(LayoutRect frame, LayoutRect picture)
{
    const int halfWidth = frame.width / 2;
    const int halfHeight = frame.height / 2;
    // std::clamp needs its low bound no higher than its high one, so callers skip this for an
    // empty picture.
    return {std::clamp(frame.left, picture.left - halfWidth, picture.right() - halfWidth),
            std::clamp(frame.top, picture.top - halfHeight, picture.bottom() - halfHeight)};
}

CenterState::CenterState(LayoutRect view, LayoutRect frameHome)
    : view_(view), home_(frameHome), drawn_(view)
{
}

void CenterState::setDrawnSize(LayoutSize drawn)
{
    // The center stays as it was; nudge and restore clamp it to the new bounds.
    drawn_ = {view_.left, view_.top, drawn.width, drawn.height};
}

CenterBounds CenterState::bounds() const
{
    return BoundsOfDrawnPicture(drawn_.width, drawn_.height);
}

LayoutRect CenterState::frame() const
{
    const FramePoint nearest = FrameFromCenter(origin(), center_);
    const LayoutRect wanted = home_.movedTo({nearest.left, nearest.top});
    return drawn_.empty() ? wanted : wanted.movedTo(KeepMiddleOnPicture(wanted, drawn_));
}

LayoutPoint CenterState::pointOf(CenterPoint center) const
{
    // Two center pixels share a unit: x = 6 and x = 7 both lie 3 units from the view's left.
    return {view_.left + center.x / 2, view_.top + center.y / 2};
}

CenterPoint CenterState::dragFrameTo(LayoutPoint topLeft)
{
    const LayoutRect wanted = home_.movedTo(topLeft);
    const LayoutPoint kept = drawn_.empty() ? topLeft : KeepMiddleOnPicture(wanted, drawn_);
    center_ = CenterFromFrame(origin(), kept.x, kept.y);
    return center_;
}

CenterPoint CenterState::moveFrameMiddleTo(LayoutPoint middle)
{
    // Takes off the same rounded-down halves that KeepMiddleOnPicture adds, so odd sizes agree.
    return dragFrameTo(middle - LayoutPoint{home_.width / 2, home_.height / 2});
}

CenterPoint CenterState::nudge(CenterStep step)
{
    const CenterBounds limits = bounds();
    const auto axis = [](int at, int by, int size) {
        const long long moved = static_cast<long long>(at) + by;
        // The sum is widened so it cannot overflow. With size 800, 795 + 10 stops at 799; with
        // size 0 the upper limit is still 0, which keeps the clamp valid.
        return static_cast<std::int32_t>(std::clamp<long long>(moved, 0, std::max(size - 1, 0)));
    };
    center_ = {axis(center_.x, step.dx, limits.width), axis(center_.y, step.dy, limits.height)};
    return center_;
}

bool CenterState::place(CenterPoint typed)
{
    if (!CenterInPicture(typed, bounds()))
        return false;
    center_ = typed;
    return true;
}

CenterPoint CenterState::restore()
{
    const CenterBounds limits = bounds();
    center_ = {std::clamp(DefaultCenterX, 0, std::max(limits.width - 1, 0)),
               std::clamp(DefaultCenterY, 0, std::max(limits.height - 1, 0))};
    return center_;
}

std::optional<CenterPoint> CenterState::centerUnder(double x, double y) const
{
    // Two center pixels to a layout unit, counted from the view's corner.
    const double cx = std::floor(2 * (x - view_.left));
    // Floor, not truncation: 0.25 units above the view gives -1 and is refused, where truncation
    // would give 0.
    const double cy = std::floor(2 * (y - view_.top));
    const CenterBounds limits = bounds();
    // Compared as doubles, so only values already in range are converted to integers.
    if (cx < 0 || cy < 0 || cx >= limits.width || cy >= limits.height)
        return std::nullopt;
    return CenterPoint{static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cy)};
}

} // namespace quenz
