#pragma once

#include "pictures/CoverSize.h"
#include "pictures/ProfileLimit.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <vector>

namespace quenz {

// A JPEG decoded without a toolkit: 32-bit pixels, rows from the top, bytes
// in the order asked for; full is the picture's own size.
struct JpegPixels {
    enum class Order { Rgbx, Bgrx };
    PixelSize size;
    PixelSize full;
    std::vector<std::uint32_t> pixels; // empty when the caller gave the rows
    // The embedded colour profile, when asked for, whole, and the picture is
    // not CMYK (whose pixels are converted here); empty otherwise.
    std::vector<std::byte> profile;
    bool grey = false;   // one sample a pixel, shown as R = G = B
    int orientation = 1; // the EXIF orientation, when asked for; 1 is as stored
};

// The pixels of a JPEG to decode, at full resolution; none (width 0) for all.
struct JpegCrop {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

struct JpegDecodeOptions {
    PixelSize minCover;
    JpegPixels::Order order = JpegPixels::Order::Rgbx;
    // A decode on another thread stops soon after it turns true.
    const std::atomic<bool>* cancel = nullptr;
    // Of the APP2 markers only the colour profile's pieces are kept, up to
    // kMaxProfileBytes; the rest, and anything past it, is skipped unread, so
    // a stream of markers costs time (bounded by the caller) but no memory.
    bool keepProfile = false;
    // The first EXIF marker's orientation read, the other APP1 markers skipped.
    bool readOrientation = false;
    // Only these pixels, at full resolution (minCover is then unused): the
    // rows above skipped, the columns around cropped, the rows below never
    // decoded. Refused unless inside the picture.
    JpegCrop crop;
    // Where the rows go: size.width * size.height contiguous pixels, or
    // nullptr when they cannot be had. Without it they go to pixels.
    std::function<std::uint32_t*(PixelSize size)> rows;
};

// Reads up to size bytes of the stream into buffer: how many, 0 at its end.
using JpegRead = std::function<std::size_t(std::byte* buffer, std::size_t size)>;
// Skips count bytes of the stream; a short skip is the end of the stream.
using JpegSkip = std::function<void(std::size_t count)>;

// Decodes at the smallest DCT scale that still covers PictureCoverSize(full,
// minCover). Throws PlatformError("Invalid stream format") for anything it
// cannot decode completely (a truncated stream included), for a stream whose
// decode would need more than kMaxDecodeBytes, and when cancelled.
JpegPixels DecodeJpegPixels(std::span<const std::byte> bytes, const JpegDecodeOptions& options);
JpegPixels DecodeJpegPixels(std::FILE* file, const JpegDecodeOptions& options);
// The stream read in small chunks, so that a large file is never held whole.
JpegPixels DecodeJpegPixels(const JpegRead& read, const JpegSkip& skip,
                            const JpegDecodeOptions& options);

// The same without a colour profile or cancelling.
JpegPixels DecodeJpegPixels(std::span<const std::byte> bytes, PixelSize minCover,
                            JpegPixels::Order order);
JpegPixels DecodeJpegPixels(std::FILE* file, PixelSize minCover, JpegPixels::Order order);

// Whether bytes start as a JPEG stream does.
bool LooksLikeJpeg(std::span<const std::byte> head);

} // namespace quenz
