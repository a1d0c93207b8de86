#pragma once

#include "pictures/Picture.h"

#include <QByteArrayView>
#include <QSize>

namespace quenz {

// Decodes the built-in picture (or bytes standing in for it) so that it still
// covers minCover device pixels. Throws PlatformError with a message that
// says the built-in picture is broken.
Picture DecodeSamplePicture(QByteArrayView bytes, QSize minCover);

} // namespace quenz
