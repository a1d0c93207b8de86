/*
 * Copies a decoded QImage into a Picture's own pixel vector and wraps such a vector as a QImage
 * again. Both directions choose the format by the opaque flag, so the two choices must stay the
 * same.
 */
#include "pictures/QtPicture.h"

#include "pictures/JpegDecoder.h"

#include <cstring>

namespace quenz {

Picture ToPicture(const DecodedPicture& decoded)
{
    Picture picture;
    picture.fullSize = ToPixelSize(decoded.fullSize);
    picture.sampleChannels = decoded.sampleChannels;
    picture.sampleBits = decoded.sampleBits;
    picture.orientationNotApplied = decoded.orientationNotApplied;
    if (decoded.image.isNull())
        return picture;
    // Both are 0xAARRGGBB in a uint32; the JPEG path's RGBX8888 is not.
    picture.opaque = !decoded.image.hasAlphaChannel();
    const QImage::Format format =
        picture.opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
    const QImage image =
        decoded.image.format() == format ? decoded.image : decoded.image.convertToFormat(format);
    // A failed conversion ends like a null input: the full size and sample facts are set, but
    // there are no pixels.
    if (image.isNull())
        return picture;
    picture.width = image.width();
    picture.height = image.height();
    picture.pixels.resize(std::size_t(picture.width) * std::size_t(picture.height));
    // Rows are copied singly because the image's lines may be padded, while the vector holds them
    // without gaps.
    const std::size_t rowBytes = std::size_t(picture.width) * 4;
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(picture.pixels.data() + std::size_t(y) * std::size_t(picture.width),
                    image.constScanLine(y), rowBytes);
    return picture;
}

QImage PictureImage(const Picture& picture)
{
    if (picture.empty())
        return {};
    // Through the const pointer QImage takes the buffer as read-only, so changing the returned
    // image copies it first.
    return QImage(reinterpret_cast<const uchar*>(picture.pixels.data()), picture.width,
                  picture.height, qsizetype(picture.width) * 4,
                  picture.opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
}

} // namespace quenz
