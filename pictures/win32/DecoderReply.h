#pragma once

#include <cstdint>

namespace quenz::win32 {

// What the picture decoder writes back: this header, then, when status is 0,
// width x height 32-bit BGRX pixels, rows from the top; for a region,
// sampleChannels 16-bit samples per pixel after them; then the colour profile
// the file embeds (profileBytes, at most kMaxProfileBytes), which the window
// applies as it does a JPEG's.
inline constexpr std::uint32_t kDecoderMagic = 0x33445051; // "QPD3"

struct DecoderHeader {
    std::uint32_t magic;
    std::int32_t status; // 0 decoded; anything else: not a picture
    std::int32_t width;
    std::int32_t height;
    std::int32_t fullWidth;
    std::int32_t fullHeight;
    std::int32_t profileBytes;
    std::int32_t sampleChannels; // as Picture::sampleChannels
    std::int32_t sampleBits;
    std::int32_t orientation; // EXIF's, 1 when the file has none
};

} // namespace quenz::win32
