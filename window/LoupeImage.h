#pragma once

#include "calibration/CenterPoint.h"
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

// The layout rectangle, relative to the loupe, that shows the center pixel.
LayoutRect CenterCell();

// The colour of a center pixel as 0x..RRGGBB (the top byte is ignored), or
// nothing off the picture.
using PixelAt = std::function<std::optional<std::uint32_t>(int x, int y)>;

// What the loupe shows: Side x Side layout units as 0xFFRRGGBB, rows from the
// top. The pixels around center, Zoom units each, grey off the picture; a
// red crosshair that stops short of the center pixel and frames it; a black
// border.
std::vector<std::uint32_t> Image(const PixelAt& pixelAt, CenterPoint center);

} // namespace quenz::loupe
