#pragma once

#include "pictures/CoverSize.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace quenz {

// Pixels of a file at its own resolution: columns left.., rows top.. .
struct FileRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int right() const { return left + width - 1; }
    int bottom() const { return top + height - 1; }
    bool contains(int x, int y) const
    {
        return x >= left && y >= top && x < left + width && y < top + height;
    }
    bool contains(const FileRect& r) const
    {
        return r.left >= left && r.top >= top && r.left + r.width <= left + width &&
               r.top + r.height <= top + height;
    }
    friend bool operator==(const FileRect&, const FileRect&) = default;
};

// The file a picture was decoded from, held open by the system's part, so
// that its regions are read from that file whatever its name leads to now.
class PictureFile {
public:
    virtual ~PictureFile() = default;
};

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
    // The file's own sample values, where they say more than the colour
    // shown: 1 for grey, 3 for colour of more than 8 bits per sample, 0 when
    // the colour shown says it all; and their bits.
    int sampleChannels = 0;
    int sampleBits = 8;
    bool orientationNotApplied = false;      // the file asks to be turned or flipped
    std::shared_ptr<const PictureFile> file; // none for the built-in picture

    bool fullResolution() const { return width == fullSize.width && height == fullSize.height; }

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

// A region of a picture at the file's own resolution: its pixels as
// Picture::pixels holds them, and the file's samples (sampleChannels per
// pixel, row by row) when the picture has any.
struct FileRegion {
    FileRect rect;
    std::vector<std::uint32_t> pixels;
    std::vector<std::uint16_t> samples;

    std::uint32_t pixel(int x, int y) const
    {
        return pixels[std::size_t(y - rect.top) * std::size_t(rect.width) +
                      std::size_t(x - rect.left)];
    }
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
