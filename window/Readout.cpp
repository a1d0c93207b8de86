#include "window/Readout.h"

#include <algorithm>

namespace quenz {

namespace {

int Scaled(int at, int fileSize, int boundsSize)
{
    if (fileSize <= 0 || boundsSize <= 0)
        return 0;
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

std::vector<std::string> WidestReadoutTexts(FileSize file, CenterBounds bounds)
{
    // The largest value of every number has its most digits.
    const FilePixel last = FilePixelAt({bounds.width - 1, bounds.height - 1}, file, bounds);
    const std::string longest[] = {
        PointerReadoutText({bounds.width - 1, bounds.height - 1}, last, {255, 255, 255}),
        PictureReadoutText(file, last)};
    std::vector<std::string> texts;
    for (char digit = '0'; digit <= '9'; ++digit)
        for (std::string text : longest) {
            std::replace_if(
                text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }, digit);
            texts.push_back(std::move(text));
        }
    return texts;
}

} // namespace quenz
