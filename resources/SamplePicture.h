#pragma once

#include "platform/gui/PictureDecoder.h"

#include <QByteArrayView>
#include <QIcon>
#include <QSize>

namespace quenz {

// The built-in 800x600 JPEG exactly as it is compiled in.
QByteArrayView SamplePictureBytes();

// Decodes the built-in picture (or bytes standing in for it) so that it still
// covers minCover device pixels. Throws PlatformError with a message that
// says the built-in picture is broken.
Picture DecodeSamplePicture(QByteArrayView bytes, QSize minCover);

QIcon ApplicationIcon();

} // namespace quenz
