#pragma once

#include "pictures/Picture.h"

#include <cstddef>
#include <span>

namespace quenz::win32 {

// Converts picture's pixels from the colour profile embedded in its file to
// sRGB with the system's colour management, so that it shows as meant. A
// profile the system cannot read, or no sRGB profile on the system, leaves
// the pixels as they are.
void ConvertToSrgb(Picture& picture, std::span<const std::byte> profile);

} // namespace quenz::win32
