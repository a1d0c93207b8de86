#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <vector>

class QIODevice;

namespace quenz {

// A picture as Qt decoded it: possibly reduced, but it knows its own size.
// What the window holds is made of it by ToPicture (pictures/QtPicture.h).
struct DecodedPicture {
    QImage image;   // pixels to draw, at most the decoded resolution
    QSize fullSize; // the picture's own size in picture pixels
    // As Picture has them (pictures/Picture.h).
    int sampleChannels = 0;
    int sampleBits = 8;
    bool orientationNotApplied = false;
};

// A region of a picture at its own resolution: its pixels as a load shows
// them (32-bit sRGB, the same colour conversion), and its own samples.
struct DecodedRegion {
    QImage pixels;
    int sampleChannels = 0;
    std::vector<std::uint16_t> samples; // row by row, sampleChannels a pixel
};

// Decodes the picture file at path by its content, whatever its name says.
// minCover (device pixels) lets a large picture be decoded and kept reduced,
// as long as the result still covers it; an invalid size keeps full size.
// Throws PlatformError: "Cannot open file "<path>". <reason>" when the file
// cannot be opened, "Invalid stream format" when it does not decode.
DecodedPicture DecodePictureFile(const std::filesystem::path& path, QSize minCover);

// Opens path for decoding: a descriptor of a regular file, read-only and
// closed on exec. Throws as DecodePictureFile does.
int OpenPictureFile(const std::filesystem::path& path);

// Decodes the picture held by device (random access, positioned anywhere) as
// DecodePictureFile does; throws "Invalid stream format" when it does not.
DecodedPicture DecodePicture(QIODevice& device, QSize minCover);

// Decodes the JPEG held by device as DecodePicture does; cancel as DecodeJpeg.
DecodedPicture DecodeJpegPicture(QIODevice& device, QSize minCover,
                                 const std::atomic<bool>* cancel = nullptr);

// The pixels of region (picture pixels) of the picture device holds, at full
// resolution, as DecodePicture would show them. A JPEG's rows and columns
// around region are skipped; other readers clip where they can, else the
// whole picture is decoded under the same limits and region cut from it.
// Drawings have no pixels of their own: "Invalid stream format", as for a
// region not inside the picture.
DecodedRegion DecodePictureRegion(QIODevice& device, QRect region);

// The largest compressed drawing (SVG) that is decoded, before and after
// inflating: a drawing's cost grows with its text, not its declared size.
inline constexpr qint64 kMaxDrawingBytes = qint64{64} * 1024 * 1024;

} // namespace quenz
