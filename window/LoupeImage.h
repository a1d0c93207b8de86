#pragma once

#include "calibration/CenterPoint.h"
#include "pictures/Picture.h"
#include "window/Geometry.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace quenz::loupe {

inline constexpr int Span = 21;  // center pixels across; odd, so one lies in the middle
inline constexpr int Zoom = 6;   // layout units per center pixel
inline constexpr int Border = 1; // layout units
inline constexpr int Side = Span * Zoom + 2 * Border;
inline constexpr int LingerMs = 1000; // up this long after the last move

// The loupe shows file pixels, Span across, around a mark: the file pixels
// the center stands for. Those it shows, the mark kept in the middle (a
// mark wider than Span shows its middle).
FileRect ShownPixels(FileRect mark);
// The layout rectangle, relative to the loupe, that shows the mark's pixels;
// CenterCell, that of a mark of one pixel.
LayoutRect MarkCells(FileRect mark);
LayoutRect CenterCell();

// The colour of a file pixel as 0x..RRGGBB (the top byte is ignored), or
// nothing off the picture.
using PixelAt = std::function<std::optional<std::uint32_t>(int x, int y)>;

// What the loupe shows: Side x Side layout units as 0xFFRRGGBB, rows from the
// top. The pixels around the mark, Zoom units each, grey off the picture; a
// red outline just outside the mark's pixels, which leaves each of them as
// the file has it, and red ticks in from the border along the mark's middle
// row and column; a black border.
std::vector<std::uint32_t> Image(const PixelAt& pixelAt, FileRect mark);

} // namespace quenz::loupe
