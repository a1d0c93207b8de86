#include "window/LoupePlacement.h"

namespace quenz {

namespace {

constexpr int Margin = 4; // layout units between the loupe and the view's edge

} // namespace

LayoutPoint LoupePlace(LayoutRect view, LayoutPoint center, LayoutSize loupe)
{
    // The middle as Qt names it, rounded down for an even size.
    const int middleX = view.left + (view.width - 1) / 2;
    const int middleY = view.top + (view.height - 1) / 2;
    const int x =
        center.x <= middleX ? view.right() - Margin - loupe.width + 1 : view.left + Margin;
    const int y =
        center.y <= middleY ? view.bottom() - Margin - loupe.height + 1 : view.top + Margin;
    return {x, y};
}

} // namespace quenz
