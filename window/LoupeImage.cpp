/*
 * Draws the loupe into a flat buffer of Side x Side colours, stored row after row. Image first
 * fills in the magnified cells through pixelAt, then paints the crosshair and the square around
 * CenterCell over them, and the outer border last. The red must come after the cells, which would
 * otherwise overwrite it.
 */
#include "window/LoupeImage.h"

#include <algorithm>

namespace quenz::loupe {

namespace {

constexpr std::uint32_t kOffPicture = 0xFF808080;
constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kBlack = 0xFF000000;

} // namespace

LayoutRect CenterCell()
{
    // 1 + 10 * 6 = 61, so the cell covers units 61 to 66 in both axes.
    const int at = Border + (Span / 2) * Zoom;
    return {at, at, Zoom, Zoom};
}

std::vector<std::uint32_t> Image(const PixelAt& pixelAt, CenterPoint center)
{
    std::vector<std::uint32_t> image(std::size_t(Side) * Side, kBlack);
    const auto row = [&image](int y) { return image.begin() + std::ptrdiff_t(y) * Side; };
    for (int cellRow = 0; cellRow < Span; ++cellRow) {
        const int y = center.y - Span / 2 + cellRow;
        // Only the top line of a cell row is computed; the copy loop below repeats it Zoom - 1
        // times, so pixelAt is called once per cell.
        const auto line = row(Border + cellRow * Zoom) + Border;
        for (int column = 0; column < Span; ++column) {
            const std::optional<std::uint32_t> colour = pixelAt(center.x - Span / 2 + column, y);
            std::fill_n(line + column * Zoom, Zoom, colour ? (*colour | 0xFF000000u) : kOffPicture);
        }
        for (int copy = 1; copy < Zoom; ++copy)
            std::copy_n(line, Span * Zoom, row(Border + cellRow * Zoom + copy) + Border);
    }
    // Lines given by their ends, inclusive.
    const auto line = [&](int x1, int y1, int x2, int y2, std::uint32_t colour) {
        for (int y = y1; y <= y2; ++y)
            std::fill(row(y) + x1, row(y) + x2 + 1, colour);
    };
    const auto frame = [&](LayoutRect r, std::uint32_t colour) {
        line(r.left, r.top, r.right(), r.top, colour);
        line(r.left, r.bottom(), r.right(), r.bottom(), colour);
        line(r.left, r.top, r.left, r.bottom(), colour);
        line(r.right(), r.top, r.right(), r.bottom(), colour);
    };
    // The crosshair stops one pixel short of the center cell, so the pixel
    // the field names stays visible, framed by a square.
    const LayoutRect cells{Border, Border, Span * Zoom, Span * Zoom};
    const LayoutRect cell = CenterCell();
    const int mid = cell.left + Zoom / 2; // the cell's middle, in both axes
    // With the cell at 61 to 66 and mid at 64, the left arm covers units 1 to 55 and the right arm
    // 73 to 126.
    line(cells.left, mid, cell.left - Zoom, mid, kRed);
    line(cell.right() + Zoom + 1, mid, cells.right(), mid, kRed);
    line(mid, cells.top, mid, cell.top - Zoom, kRed);
    line(mid, cell.bottom() + Zoom + 1, mid, cells.bottom(), kRed);
    // Grown by one, the square lies on units 60 and 67, just outside the center pixel's own block.
    frame(cell.grown(1), kRed);
    frame({0, 0, Side, Side}, kBlack);
    return image;
}

} // namespace quenz::loupe
