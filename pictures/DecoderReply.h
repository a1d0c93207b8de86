#pragma once

#include "pictures/Picture.h"
#include "pictures/PictureDecoder.h"

#include <QSize>
#include <optional>

namespace quenz {

// What the decoder program writes to its standard output for a picture: its
// sizes, pixel format and sample facts, then its rows of 32-bit pixels, in
// one write.
// False when the write fails.
bool WriteDecoderReply(int fd, const DecodedPicture& picture);

// The longest reply a picture reduced to minCover can make.
qint64 DecoderReplyBytes(QSize minCover);

// The picture of the reply of length bytes at the start of fd (memory sealed
// against shrinking), when it is whole, exactly that long and no larger than
// minCover. Its pixels stay mapped from fd, which may be closed.
std::optional<DecodedPicture> ReadDecoderReply(int fd, qint64 length, QSize minCover);

// The decoder program's first argument for a region, before the region's
// left, top, width and height.
inline constexpr const char* kRegionArgument = "--region";

// The reply for a region of a picture: where it lies and its samples'
// channels, then its 32-bit pixels row by row, then its samples, in one write.
bool WriteRegionReply(int fd, QRect rect, const DecodedRegion& region);
// Exactly as long as the reply of a region of this size with this many
// channels a pixel.
qint64 RegionReplyBytes(QSize size, int channels);
// The region of the reply of length bytes at the start of fd, when it is
// whole, exactly that long, exactly asked and with channels channels.
std::optional<FileRegion> ReadRegionReply(int fd, qint64 length, FileRect asked, int channels);

} // namespace quenz
