#pragma once

#include "pictures/CoverSize.h"
#include "pictures/Picture.h"

#include <windows.h>

namespace quenz::win32 {

// Decodes the open file in QuenzPictureDecoder.exe, run only from beside the
// executable, inside a job that kills it past about 1 GiB of memory or 10 s
// of CPU time, and past 10 s of wall clock; it returns only the picture
// reduced to cover device pixels, converted to sRGB from the colour profile
// the file embeds. Meanwhile the window keeps painting and ignores clicks and
// keys. Throws PlatformError "Invalid stream format" for anything but a
// picture within those limits, and the cannot-open text when the decoder is
// missing.
Picture DecodeInChild(HANDLE file, PixelSize cover);

} // namespace quenz::win32
