#pragma once

#include "pictures/PictureDecoder.h"

#include <QSize>
#include <optional>

namespace quenz {

// What the decoder program writes to its standard output for a picture: its
// sizes and pixel format, then its rows of 32-bit pixels, in one write.
// False when the write fails.
bool WriteDecoderReply(int fd, const DecodedPicture& picture);

// The longest reply a picture reduced to minCover can make.
qint64 DecoderReplyBytes(QSize minCover);

// The picture of the reply of length bytes at the start of fd (memory sealed
// against shrinking), when it is whole, exactly that long and no larger than
// minCover. Its pixels stay mapped from fd, which may be closed.
std::optional<DecodedPicture> ReadDecoderReply(int fd, qint64 length, QSize minCover);

} // namespace quenz
