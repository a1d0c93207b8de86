/*
 * Builds the loupe's image as a plain buffer of colours. ShownPixels picks the window of file
 * pixels around the mark, MarkCells places the mark in layout units within that window, and Image
 * samples the window through pixelAt, then draws ticks, outline and border over it. Both the
 * sampling and the outline start from ShownPixels, which keeps them aligned.
 */
#include "window/LoupeImage.h"

#include <algorithm>

namespace quenz::loupe {

namespace {

constexpr std::uint32_t kOffPicture = 0xFF808080;
constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kBlack = 0xFF000000;
constexpr int kTickCells = 2; // how far the ticks reach in from the border

// The first shown pixel along an axis, for a mark of span pixels from first.
int FirstShown(int first, int span)
{
    // An odd spare cell goes after the mark: a mark of 1 has 10 cells on either side, a mark of 2
    // has 9 before and 10 after. A mark of 25 skips its first 2 pixels.
    return span <= Span ? first - (Span - span) / 2 : first + (span - Span) / 2;
}

} // namespace

FileRect ShownPixels(FileRect mark)
{
    return {FirstShown(mark.left, mark.width), FirstShown(mark.top, mark.height), Span, Span};
}

LayoutRect MarkCells(FileRect mark)
{
    const FileRect shown = ShownPixels(mark);
    // Clamped because a mark wider than Span starts before the window and ends past it: 25 pixels
    // give cells 0 to 20, not -2 to 22.
    const int left = std::max(mark.left - shown.left, 0);
    const int top = std::max(mark.top - shown.top, 0);
    const int right = std::min(mark.right() - shown.left, Span - 1);
    const int bottom = std::min(mark.bottom() - shown.top, Span - 1);
    return {Border + left * Zoom, Border + top * Zoom, (right - left + 1) * Zoom,
            (bottom - top + 1) * Zoom};
}

LayoutRect CenterCell()
{
    return MarkCells({0, 0, 1, 1});
}

std::vector<std::uint32_t> Image(const PixelAt& pixelAt, FileRect mark)
{
    std::vector<std::uint32_t> image(std::size_t(Side) * Side, kBlack);
    const auto row = [&image](int y) { return image.begin() + std::ptrdiff_t(y) * Side; };
    const FileRect shown = ShownPixels(mark);
    for (int cellRow = 0; cellRow < Span; ++cellRow) {
        const int y = shown.top + cellRow;
        const auto line = row(Border + cellRow * Zoom) + Border;
        for (int column = 0; column < Span; ++column) {
            const std::optional<std::uint32_t> colour = pixelAt(shown.left + column, y);
            std::fill_n(line + column * Zoom, Zoom, colour ? (*colour | 0xFF000000u) : kOffPicture);
        }
        for (int copy = 1; copy < Zoom; ++copy)
            std::copy_n(line, Span * Zoom, row(Border + cellRow * Zoom + copy) + Border);
    }
    // Lines given by their ends, inclusive; none where they cross.
    const auto line = [&](int x1, int y1, int x2, int y2, std::uint32_t colour) {
        if (x1 > x2 || y1 > y2)
            return;
        for (int y = y1; y <= y2; ++y)
            std::fill(row(y) + x1, row(y) + x2 + 1, colour);
    };
    const auto frame = [&](LayoutRect r, std::uint32_t colour) {
        line(r.left, r.top, r.right(), r.top, colour);
        line(r.left, r.bottom(), r.right(), r.bottom(), colour);
        line(r.left, r.top, r.left, r.bottom(), colour);
        line(r.right(), r.top, r.right(), r.bottom(), colour);
    };
    // Ticks at the border point along the mark's row and column; a
    // crosshair through the loupe would hide the file's own thin lines.
    const LayoutRect cells{Border, Border, Span * Zoom, Span * Zoom};
    const LayoutRect marked = MarkCells(mark);
    const int midX = marked.left + marked.width / 2;
    const int midY = marked.top + marked.height / 2;
    const int tick = kTickCells * Zoom;
    // A 17-pixel mark starts at unit 13, so this tick runs from 1 to 7 instead of 12; with a
    // 21-pixel mark the ends cross and line draws nothing.
    line(cells.left, midY, std::min(cells.left + tick - 1, marked.left - Zoom), midY, kRed);
    line(std::max(cells.right() - tick + 1, marked.right() + Zoom + 1), midY, cells.right(), midY,
         kRed);
    line(midX, cells.top, midX, std::min(cells.top + tick - 1, marked.top - Zoom), kRed);
    line(midX, std::max(cells.bottom() - tick + 1, marked.bottom() + Zoom + 1), midX,
         cells.bottom(), kRed);
    frame(marked.grown(1), kRed);
    // Drawn last, so it covers the outline of a mark that fills the loupe.
    frame({0, 0, Side, Side}, kBlack);
    return image;
}

} // namespace quenz::loupe
