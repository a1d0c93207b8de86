#pragma once

#include "window/Geometry.h"
#include "window/Readout.h"

#include <cstdint>
#include <vector>

namespace quenz::win32 {

// A decoded picture: its pixels as held (perhaps reduced while decoding),
// 32-bit BGRX rows from the top, and the file's own size.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    FileSize fullSize;

    bool empty() const { return width <= 0 || height <= 0; }
    // The colour shown for pixel x, y of the file, from the pixels held.
    Rgb colourOfFilePixel(FilePixel pixel) const;
    // The pixels resampled to width x height: each new pixel the mean of the
    // held ones it covers, weighed by the part of each it covers, when
    // shrinking; the nearest one when enlarging, so a small picture shows its
    // own pixels rather than a blur.
    Picture resampled(int width, int height) const;
};

} // namespace quenz::win32
