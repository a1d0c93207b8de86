#pragma once

#include "pictures/CoverSize.h"
#include "pictures/Picture.h"

#include <optional>
#include <vector>
#include <windows.h>

namespace quenz::win32 {

// Decodes the open file in QuenzPictureDecoder.exe (pictures/win32/DecoderRun.h),
// and past 10 s of wall clock kills it; it returns only the picture reduced
// to cover device pixels, converted to sRGB from the colour profile the file
// embeds, with what the file says of its samples and orientation. Meanwhile
// the window keeps painting and ignores clicks and keys. Throws PlatformError
// "Invalid stream format" for anything but a picture within those limits, and
// the cannot-open text when the decoder is missing.
Picture DecodeInChild(HANDLE file, PixelSize cover);

// The decoder's arguments for a region at full resolution, and the region
// its reply holds, converted to sRGB as a load is; none for a reply that is
// not that region with sampleChannels samples a pixel.
std::wstring RegionArguments(const FileRect& rect);
std::size_t MostRegionReply(const FileRect& rect);
std::optional<FileRegion> RegionFromReply(const std::vector<char>& reply, const FileRect& rect,
                                          int sampleChannels);

} // namespace quenz::win32
