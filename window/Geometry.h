#pragma once

#include "pictures/CoverSize.h"

#include <algorithm>

namespace quenz {

// Points, sizes and rectangles in layout units (96-dpi pixels) of the window,
// as both windows lay their controls out.
struct LayoutPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const LayoutPoint&, const LayoutPoint&) = default;
    friend LayoutPoint operator+(LayoutPoint a, LayoutPoint b) { return {a.x + b.x, a.y + b.y}; }
    friend LayoutPoint operator-(LayoutPoint a, LayoutPoint b) { return {a.x - b.x, a.y - b.y}; }
};

struct LayoutSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const LayoutSize&, const LayoutSize&) = default;
};

struct LayoutRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    int right() const { return left + width - 1; }
    int bottom() const { return top + height - 1; }
    bool empty() const { return width <= 0 || height <= 0; }
    LayoutPoint topLeft() const { return {left, top}; }
    LayoutSize size() const { return {width, height}; }
    bool contains(LayoutPoint p) const
    {
        return p.x >= left && p.x <= right() && p.y >= top && p.y <= bottom();
    }
    LayoutRect movedTo(LayoutPoint at) const { return {at.x, at.y, width, height}; }
    // Grown by the given units on each side (shrunk when negative).
    LayoutRect grown(int by) const
    {
        return {left - by, top - by, width + 2 * by, height + 2 * by};
    }
    LayoutRect intersected(const LayoutRect& other) const
    {
        const int l = std::max(left, other.left);
        const int t = std::max(top, other.top);
        const int r = std::min(right(), other.right());
        const int b = std::min(bottom(), other.bottom());
        if (r < l || b < t)
            return {};
        return {l, t, r - l + 1, b - t + 1};
    }
    friend bool operator==(const LayoutRect&, const LayoutRect&) = default;
};

// A size in pixels of a picture file, before any reduction: the picture's own
// size type, so that the model takes it as the picture tells it.
using FileSize = PixelSize;

// The size a picture of file pixels is drawn at in a view of view size:
// shrunk proportionally when larger than the view (fractions dropped), never
// enlarged. In layout units; drawn from the view's top-left corner.
LayoutSize DrawnPictureSize(FileSize picture, LayoutSize view);

} // namespace quenz
