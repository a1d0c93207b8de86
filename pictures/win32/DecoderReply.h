#pragma once

#include <cstdint>

namespace quenz::win32 {

// What the picture decoder writes back: this header, then, when status is 0,
// width x height 32-bit BGRX pixels, rows from the top.
inline constexpr std::uint32_t kDecoderMagic = 0x31445051; // "QPD1"

struct DecoderHeader {
    std::uint32_t magic;
    std::int32_t status; // 0 decoded; anything else: not a picture
    std::int32_t width;
    std::int32_t height;
    std::int32_t fullWidth;
    std::int32_t fullHeight;
};

} // namespace quenz::win32
