/*
 * Turns a center pixel into the file pixel under it and formats the readouts. FilePixelAt scales
 * each axis on its own through Scaled; the text functions only join values already worked out.
 */
#include "window/Readout.h"

#include <algorithm>

namespace quenz {

namespace {

int Scaled(int at, int fileSize, int boundsSize)
{
    // Without a size there is nothing to divide by, or the clamp's upper limit would fall below
    // zero.
    if (fileSize <= 0 || boundsSize <= 0)
        return 0;
    // Multiplied before dividing, in 64 bits against overflow: 799 of 800 in a file 1600 wide
    // gives 1598, while 800 gives 1600 and is clamped to 1599.
    const long long pixel = static_cast<long long>(at) * fileSize / boundsSize;
    return static_cast<int>(std::clamp<long long>(pixel, 0, fileSize - 1));
}

std::string Pair(int a, int b)
{
    return std::to_string(a) + ',' + std::to_string(b);
}

// An ideographic space between the groups, as the status line is spaced.
constexpr std::string_view Gap = "\u3000";

} // namespace

FilePixel FilePixelAt(CenterPoint center, FileSize file, CenterBounds bounds)
{
    return {Scaled(center.x, file.width, bounds.width),
            Scaled(center.y, file.height, bounds.height)};
}

std::string PointerReadoutText(CenterPoint pointer, FilePixel pixel, Rgb colour)
{
    return "指针 " + Pair(pointer.x, pointer.y) + std::string(Gap) + "原图 " +
           Pair(pixel.x, pixel.y) + std::string(Gap) + "RGB " + Pair(colour.r, colour.g) + ',' +
           std::to_string(colour.b);
}

std::string PictureReadoutText(FileSize file, FilePixel center)
{
    return "图片 " + std::to_string(file.width) + "×" + std::to_string(file.height) +
           std::string(Gap) + "中心点原图 " + Pair(center.x, center.y);
}

} // namespace quenz
