#pragma once

#include "pictures/CoverSize.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace quenz {

// A picture as the window holds it, on either system: its pixels as held
// (perhaps reduced while decoding), and the file's own size.
struct Picture {
    int width = 0;
    int height = 0;
    // 0xAARRGGBB with premultiplied alpha, rows from the top: both Qt's
    // RGB32/ARGB32_Premultiplied and a Windows 32-bit DIB read them as they lie.
    std::vector<std::uint32_t> pixels;
    PixelSize fullSize; // the picture's own size in file pixels
    bool opaque = true; // every alpha is 0xFF

    bool empty() const { return width <= 0 || height <= 0; }
    // The colour shown for pixel x, y of the file, from the pixels held, as
    // 0x..RRGGBB.
    std::uint32_t colourOfFilePixel(int x, int y) const;
    // The pixels resampled to width x height: each new pixel the mean of the
    // held ones it covers, weighed by the part of each it covers, when
    // shrinking; the nearest one when enlarging, so a small picture shows its
    // own pixels rather than a blur.
    Picture resampled(int width, int height) const;
};

// Thrown by a picture source when the user took the load back (Escape, or
// closing the window while it decodes): no error, nothing to report.
struct PictureLoadCancelled {};

// Where a new picture comes from: a file the user chose today; a camera's
// frame could be one more. Returns the picture decoded no larger than it needs
// to cover cover device pixels, or throws PlatformError with the text the
// error report shows.
using PictureSource = std::function<Picture(PixelSize cover)>;

} // namespace quenz
