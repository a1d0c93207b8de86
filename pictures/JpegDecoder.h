#pragma once

#include "pictures/CoverSize.h"

#include <QByteArrayView>
#include <QImage>
#include <QRect>
#include <QSize>
#include <atomic>
#include <cstdint>

class QIODevice;

namespace quenz {

// A JPEG decoded with libjpeg, possibly reduced by its DCT scaling.
struct JpegPicture {
    QImage image;   // decoded pixels (picture pixels after DCT scaling)
    QSize fullSize; // the picture's own size in picture pixels
    bool grey = false;
    int orientation = 1; // EXIF's: 1 is as stored
};

// Sizes across the edge between Qt and the toolkit-free picture rules.
inline PixelSize ToPixelSize(QSize size)
{
    return {size.width(), size.height()};
}
inline QSize ToQSize(PixelSize size)
{
    return {size.width, size.height};
}

// Decodes a JPEG held in memory. With a valid minCover (in pixels), decodes at
// the smallest DCT scale (1/1, 1/2, 1/4, 1/8) whose output still covers
// PictureCoverSize(full size, minCover).
// Of the markers only the colour profile's are kept, at most 16 MiB.
// Throws PlatformError("Invalid stream format") for anything it cannot decode
// completely, a truncated stream included, and for a stream whose decode would
// need more than kMaxDecodeBytes.
JpegPicture DecodeJpeg(QByteArrayView data, QSize minCover = {});

// The same, reading the stream from device's current position in small
// chunks, so that a large file is never held in memory whole. A decode on
// another thread stops soon after cancel turns true, with "Invalid stream
// format".
JpegPicture DecodeJpeg(QIODevice& device, QSize minCover = {},
                       const std::atomic<bool>* cancel = nullptr);

// Only the pixels of region, at full resolution, from device's current
// position; "Invalid stream format" unless region lies inside the picture.
JpegPicture DecodeJpegRegion(QIODevice& device, QRect region);

} // namespace quenz
