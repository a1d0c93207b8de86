#include "window/win32/Picture.h"

#include <algorithm>

namespace quenz::win32 {

Rgb Picture::colourOfFilePixel(FilePixel pixel) const
{
    if (empty() || fullSize.width <= 0 || fullSize.height <= 0)
        return {};
    const int hx = int(std::int64_t(pixel.x) * width / fullSize.width);
    const int hy = int(std::int64_t(pixel.y) * height / fullSize.height);
    const std::uint32_t bgrx = pixels[std::size_t(std::clamp(hy, 0, height - 1)) * width +
                                      std::size_t(std::clamp(hx, 0, width - 1))];
    return {int((bgrx >> 16) & 0xFF), int((bgrx >> 8) & 0xFF), int(bgrx & 0xFF)};
}

} // namespace quenz::win32
