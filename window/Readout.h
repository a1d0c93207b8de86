#pragma once

#include "calibration/CenterPoint.h"
#include "pictures/Picture.h"
#include "window/Geometry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quenz {

// A place in pixels of the loaded file, before any reduction.
struct FilePixel {
    int x = 0;
    int y = 0;
    friend bool operator==(const FilePixel&, const FilePixel&) = default;
};
struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};
// The colour a picture gives for a pixel, 0x..RRGGBB.
inline Rgb RgbOf(std::uint32_t colour)
{
    return {int((colour >> 16) & 0xFF), int((colour >> 8) & 0xFF), int(colour & 0xFF)};
}

// The file's pixel under a center pixel: the center scaled by the file's
// size over the drawn picture's bounds, rounded down. For any 800x600 file
// the two agree.
FilePixel FilePixelAt(CenterPoint center, FileSize file, CenterBounds bounds);
// The file's pixels a center pixel stands for: from its own file pixel to the
// one before the next center pixel's, so that each file pixel belongs to one
// center pixel; one pixel at least, where a file pixel spans several.
FileRect FileRangeAt(CenterPoint center, FileSize file, CenterBounds bounds);
// How many file pixels one center pixel spans, "2.4" or "3.42×3.41" when
// the axes differ, to two decimals; empty when exactly one.
std::string ScaleText(FileSize file, CenterBounds bounds);

// What the readout says of a picture beyond its size: the file's own sample
// values at a pixel (one grey value, or R,G,B), and whether the file's
// orientation was left unapplied.
struct PictureFacts {
    bool orientationNotApplied = false;
    int sampleChannels = 0;
    int sampleBits = 8;
};

// The readout while the pointer is over the picture:
// "指针 X,Y　原图 x,y　RGB r,g,b", each coordinate a range "x0–x1" where the
// center pixel spans more than one file pixel, and "　值 v" or "　值 r,g,b"
// when the file's own samples at the pointed pixel are known.
std::string PointerReadoutText(CenterPoint pointer, FileRect range, Rgb colour,
                               const std::vector<int>& samples = {});
// Otherwise: "图片 W×H　中心点原图 x,y", with "　方向未应用" after the size when
// the file's orientation is not applied, the ranges as above, and
// "　1 单位 = s 像素" when a center pixel is not one file pixel.
std::string PictureReadoutText(FileSize file, FileRect center, const std::string& scale = {},
                               bool orientationNotApplied = false);

// The widest texts the readout can show for a file of this size drawn within
// bounds: every number at its most digits, in each digit once, since a
// font's digits need not share one width. A window sizes the readout for the
// widest of them as its font draws them.
std::vector<std::string> WidestReadoutTexts(FileSize file, CenterBounds bounds,
                                            const PictureFacts& facts = {});

} // namespace quenz
