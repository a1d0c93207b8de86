#pragma once

#include "calibration/CenterPoint.h"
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

// The readout while the pointer is over the picture:
// "指针 X,Y　原图 x,y　RGB r,g,b".
std::string PointerReadoutText(CenterPoint pointer, FilePixel pixel, Rgb colour);
// Otherwise: "图片 W×H　中心点原图 x,y".
std::string PictureReadoutText(FileSize file, FilePixel center);

// The widest texts the readout can show for a file of this size drawn within
// bounds: every number at its most digits, in each digit once, since a
// font's digits need not share one width. A window sizes the readout for the
// widest of them as its font draws them.
std::vector<std::string> WidestReadoutTexts(FileSize file, CenterBounds bounds);

} // namespace quenz
