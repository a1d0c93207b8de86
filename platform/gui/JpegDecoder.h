#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QSize>

namespace quenz {

// A JPEG decoded with libjpeg, possibly reduced by its DCT scaling.
struct JpegPicture {
    QImage image;  // decoded pixels (picture pixels after DCT scaling)
    QSize fullSize; // the picture's own size in picture pixels
};

// Decodes a JPEG held in memory. With a valid minCover (in pixels), decodes at
// the smallest DCT scale (1/1, 1/2, 1/4, 1/8) whose output still covers it.
// Throws PlatformError("Invalid stream format") for anything it cannot decode
// completely, a truncated stream included.
JpegPicture DecodeJpeg(QByteArrayView data, QSize minCover = {});

} // namespace quenz
