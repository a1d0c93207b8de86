/*
 * Integer arithmetic that decides how small a picture may be decoded: one function fits the full
 * size into a minimum cover, the other finds the coarsest halving that still covers a given size.
 */
#include "pictures/CoverSize.h"

#include <algorithm>
#include <cstdint>

namespace quenz {

PixelSize PictureCoverSize(PixelSize full, PixelSize minCover)
{
    if (minCover.width <= 0 || minCover.height <= 0 || full.width <= 0 || full.height <= 0)
        return full;
    const std::int64_t w = full.width;
    const std::int64_t h = full.height;
    const std::int64_t cw = minCover.width;
    const std::int64_t ch = minCover.height;
    if (w <= cw && h <= ch)
        return full;
    // Rounded up so that the view's truncated drawn size never exceeds it.
    if (cw * h <= ch * w)
        return {static_cast<int>(cw),
                static_cast<int>(std::max<std::int64_t>(1, (cw * h + w - 1) / w))};
    // Height binds here: 3000x4000 into 1000x1000 gives (1000 * 3000 + 3999) / 4000 = 750 by 1000.
    return {static_cast<int>(std::max<std::int64_t>(1, (ch * w + h - 1) / h)),
            static_cast<int>(ch)};
}

int JpegScaleDenominator(PixelSize full, PixelSize cover)
{
    int denom = 1;
    while (denom < 8) {
        const int next = denom * 2;
        // libjpeg rounds scaled sizes up.
        const int w = (full.width + next - 1) / next;
        const int h = (full.height + next - 1) / next;
        // 4000x3000 covering 1000x750 passes at 2 and 4, fails at 8 with 500x375, and returns 4.
        if (w < cover.width || h < cover.height)
            break;
        denom = next;
    }
    return denom;
}

} // namespace quenz
