#pragma once

#include "pictures/PictureDecoder.h"

#include <QByteArray>
#include <QSize>
#include <optional>

namespace quenz {

// What the decoder program writes to its standard output for a picture: its
// sizes, then its rows of 32-bit premultiplied pixels.
QByteArray DecoderReply(const Picture& picture);

// The longest reply a picture reduced to minCover can make.
qint64 DecoderReplyBytes(QSize minCover);

// The picture of a reply, when it is whole and no larger than minCover.
std::optional<Picture> ParseDecoderReply(const QByteArray& reply, QSize minCover);

} // namespace quenz
