#pragma once

#include "pictures/DecodeLimits.h"
#include "pictures/Picture.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <span>
#include <windows.h>

namespace quenz::win32 {

// The built-in picture, decoded no larger than it needs to cover cover
// device pixels.
Picture DecodeSample(std::span<const std::byte> bytes, PixelSize cover);

// A picture file chosen by the user, opened once and recognised by its
// content: a JPEG as DecodeJpegFile does, anything else with the Windows
// Imaging Component in the decoder process. Throws PlatformError with the
// cannot-open text, or "Invalid stream format".
Picture LoadPictureFile(const std::filesystem::path& file, PixelSize cover);

// Decodes the JPEG file open as file, from its start, with libjpeg at the DCT
// scale that still covers cover, converted to sRGB from its embedded colour
// profile; on a worker thread, while the window keeps painting and ignores
// clicks and keys. Past wallClock the decode is cancelled: "Invalid stream
// format", and no thread stays.
Picture DecodeJpegFile(HANDLE file, PixelSize cover,
                       std::chrono::milliseconds wallClock = DecodeLimits{}.wallClock);

} // namespace quenz::win32
