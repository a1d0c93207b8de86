#pragma once

#include "pictures/Picture.h"

#include <cstddef>
#include <filesystem>
#include <span>

namespace quenz::win32 {

// Decodes a picture held in memory with the Windows Imaging Component, which recognises the
// format from the content. Throws PlatformError "Invalid stream format" for
// what it cannot decode.
Picture DecodeWithWic(std::span<const std::byte> bytes);
// The same for a file, read by the Imaging Component itself: every pixel,
// as a viewer without DCT scaling gets them.
Picture DecodeFileWithWic(const std::filesystem::path& file);

} // namespace quenz::win32
