#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QSize>
#include <atomic>
#include <cstdint>

class QIODevice;

namespace quenz {

// A JPEG decoded with libjpeg, possibly reduced by its DCT scaling.
struct JpegPicture {
    QImage image;   // decoded pixels (picture pixels after DCT scaling)
    QSize fullSize; // the picture's own size in picture pixels
};

// The most memory one decode may allocate for pixels and coefficients; a
// header that asks for more is refused before anything is allocated.
inline constexpr std::int64_t kMaxDecodeBytes = std::int64_t{512} * 1024 * 1024;

// The size a picture of fullSize must keep so that, shrunk proportionally into
// minCover (device pixels), nothing is enlarged: the fitted size rounded up,
// never more than fullSize. An invalid or empty minCover keeps fullSize.
QSize CoverSize(QSize fullSize, QSize minCover);

// Decodes a JPEG held in memory. With a valid minCover (in pixels), decodes at
// the smallest DCT scale (1/1, 1/2, 1/4, 1/8) whose output still covers
// CoverSize(full size, minCover).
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

} // namespace quenz
