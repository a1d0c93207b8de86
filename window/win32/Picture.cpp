/*
 * Looks up and rescales the held pixels of a picture, whose size may differ from that of the file
 * it came from. File positions are mapped to held ones by proportion, and resampling averages the
 * block of held pixels behind each new one.
 */
#include "window/win32/Picture.h"

#include <algorithm>
#include <utility>

namespace quenz::win32 {

Rgb Picture::colourOfFilePixel(FilePixel pixel) const
{
    if (empty() || fullSize.width <= 0 || fullSize.height <= 0)
        return {};
    // Multiplied in 64 bits before dividing, which rounds down: with 4000 file pixels held as 800,
    // x 2503 gives 500. The clamp below gives positions outside the picture the colour of its
    // edge.
    const int hx = int(std::int64_t(pixel.x) * width / fullSize.width);
    const int hy = int(std::int64_t(pixel.y) * height / fullSize.height);
    const std::uint32_t bgrx = pixels[std::size_t(std::clamp(hy, 0, height - 1)) * width +
                                      std::size_t(std::clamp(hx, 0, width - 1))];
    return {int((bgrx >> 16) & 0xFF), int((bgrx >> 8) & 0xFF), int(bgrx & 0xFF)};
}

Picture Picture::resampled(int newWidth, int newHeight) const
{
    if (newWidth == width && newHeight == height)
        return *this;
    Picture result;
    // Kept even in an empty result, so that file positions still map correctly after resampling.
    result.fullSize = fullSize;
    if (empty() || newWidth <= 0 || newHeight <= 0)
        return result;
    result.width = newWidth;
    result.height = newHeight;
    result.pixels.resize(std::size_t(newWidth) * std::size_t(newHeight));
    // The held pixels [first, last) that new pixel i of n covers, at least one.
    const auto span = [](int i, int n, int held) {
        // Shrinking 5 pixels to 2 gives [0, 2) and [2, 5), with no gap or overlap. Enlarging 2 to
        // 4 gives 0, 0, 1, 1: the minimum of one repeats pixels and keeps count above zero.
        const int first = int(std::int64_t(i) * held / n);
        const int last = std::max(first + 1, int(std::int64_t(i + 1) * held / n));
        return std::pair{first, last};
    };
    for (int y = 0; y < newHeight; ++y) {
        const auto [top, bottom] = span(y, newHeight, height);
        for (int x = 0; x < newWidth; ++x) {
            const auto [left, right] = span(x, newWidth, width);
            std::uint32_t sum[3] = {};
            for (int hy = top; hy < bottom; ++hy)
                for (int hx = left; hx < right; ++hx) {
                    const std::uint32_t bgrx = pixels[std::size_t(hy) * width + std::size_t(hx)];
                    sum[0] += (bgrx >> 16) & 0xFF;
                    sum[1] += (bgrx >> 8) & 0xFF;
                    sum[2] += bgrx & 0xFF;
                }
            const std::uint32_t count = std::uint32_t((bottom - top) * (right - left));
            // Adding half the count rounds to nearest: a total of 7 over 4 pixels gives 2, not 1.
            const auto mean = [count](std::uint32_t total) { return (total + count / 2) / count; };
            result.pixels[std::size_t(y) * newWidth + std::size_t(x)] =
                (mean(sum[0]) << 16) | (mean(sum[1]) << 8) | mean(sum[2]);
        }
    }
    return result;
}

} // namespace quenz::win32
