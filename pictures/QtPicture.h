#pragma once

#include "pictures/Picture.h"
#include "pictures/PictureDecoder.h"

#include <QImage>

namespace quenz {

// The edge between the Qt decoders and the picture the window holds: the
// decoded pixels copied into a Picture as 0xAARRGGBB premultiplied, opaque
// when the decoded format has no alpha, with the decode's sample facts. The
// colour space is left as decoding left it.
Picture ToPicture(const DecodedPicture& decoded);

// The picture's pixels as a QImage that reads them where they lie (RGB32 when
// opaque, else ARGB32_Premultiplied), without copying: it must not outlive
// picture or see its pixels change.
QImage PictureImage(const Picture& picture);

} // namespace quenz
