#pragma once

#include <cstdint>

namespace quenz {

// The most memory one decode may allocate for pixels and coefficients; a
// header that asks for more is refused before anything is allocated.
inline constexpr std::int64_t kMaxDecodeBytes = std::int64_t{512} * 1024 * 1024;

// A size in pixels.
struct PixelSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// The size a picture of full must keep so that, shrunk proportionally into
// minCover, nothing is enlarged: the fitted size rounded up, never more than
// full. An empty minCover keeps full.
PixelSize PictureCoverSize(PixelSize full, PixelSize minCover);

// The largest DCT scale denominator (1, 2, 4 or 8) whose output, which
// libjpeg rounds up, still covers cover.
int JpegScaleDenominator(PixelSize full, PixelSize cover);

} // namespace quenz
