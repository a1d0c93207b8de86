#pragma once

#include "window/win32/Picture.h"

#include <cstddef>
#include <filesystem>
#include <span>

namespace quenz::win32 {

// The built-in picture, decoded no larger than it needs to cover cover
// device pixels.
Picture DecodeSample(std::span<const std::byte> bytes, LayoutSize cover);

// A picture file chosen by the user, recognised by its content: a JPEG with
// libjpeg at the DCT scale that still covers cover, anything else with the
// Windows Imaging Component. Throws PlatformError with the cannot-open text,
// or "Invalid stream format".
Picture LoadPictureFile(const std::filesystem::path& file, LayoutSize cover);

} // namespace quenz::win32
