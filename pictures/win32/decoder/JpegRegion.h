#pragma once

#include <cstdint>
#include <vector>
#include <windows.h>

// A region of a JPEG at full resolution with libjpeg: only the rows down to
// its bottom are decoded, the ones above it skipped through, and of each row
// only the columns around it. BGRX pixels; the grey value as a sample when
// the JPEG is grey; the colour profile it embeds, as the window's own JPEG
// path reads it. False for what libjpeg cannot read so (CMYK among them),
// which the Imaging Component then reads whole, and for a rect outside the
// picture.
struct JpegRegion {
    SIZE full{}; // the picture's own size
    std::vector<std::uint32_t> pixels;
    std::vector<std::uint16_t> samples;
    std::vector<BYTE> profile;
};
bool ReadJpegRegion(const std::vector<BYTE>& bytes, const RECT& rect, JpegRegion& region);
