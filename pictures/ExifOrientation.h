#pragma once

#include <cstddef>
#include <cstdint>

namespace quenz {

// The orientation (1 to 8) an APP1 marker's EXIF data gives, 1 when it gives
// none or is not EXIF. The JPEG decoder runs in the window's process and no
// library at hand reads this one tag, so it is read here, every offset
// checked against size: only IFD0's own entries, no further directory.
inline int ExifOrientation(const unsigned char* data, std::size_t size)
{
    constexpr unsigned char kMark[] = {'E', 'x', 'i', 'f', 0, 0};
    if (size < sizeof kMark + 8)
        return 1;
    for (std::size_t i = 0; i < sizeof kMark; ++i)
        if (data[i] != kMark[i])
            return 1;
    const unsigned char* tiff = data + sizeof kMark;
    const std::size_t length = size - sizeof kMark;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
        return 1;
    const auto u16 = [&](std::size_t at) -> std::uint32_t {
        return little ? std::uint32_t(tiff[at]) | std::uint32_t(tiff[at + 1]) << 8
                      : std::uint32_t(tiff[at]) << 8 | std::uint32_t(tiff[at + 1]);
    };
    const auto u32 = [&](std::size_t at) -> std::uint32_t {
        return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
    };
    if (u16(2) != 42)
        return 1;
    const std::uint32_t directory = u32(4);
    if (directory > length - 2)
        return 1;
    const std::uint32_t entries = u16(directory);
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::size_t entry = std::size_t(directory) + 2 + std::size_t(i) * 12;
        if (entry + 12 > length)
            return 1;
        // Orientation: one SHORT, held in the entry itself.
        if (u16(entry) == 0x0112) {
            const std::uint32_t value = u16(entry + 8);
            return u16(entry + 2) == 3 && u32(entry + 4) == 1 && value >= 1 && value <= 8
                       ? int(value)
                       : 1;
        }
    }
    return 1;
}

} // namespace quenz
