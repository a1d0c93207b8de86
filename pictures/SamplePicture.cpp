/*
 * Decodes JPEG bytes into a Picture, rewording a PlatformError from either step so that its text
 * follows the sample picture's own message; other exceptions pass through unchanged.
 */
#include "pictures/SamplePicture.h"

#include "pictures/JpegDecoder.h"
#include "pictures/QtPicture.h"
#include "platform/PlatformError.h"
#include "platform/Text.h"

namespace quenz {

Picture DecodeSamplePicture(QByteArrayView bytes, QSize minCover)
{
    try {
        JpegPicture jpeg = DecodeJpeg(bytes, minCover);
        return ToPicture({std::move(jpeg.image), jpeg.fullSize});
    } catch (const PlatformError& error) {
        throw PlatformError(
            Format("The built-in sample picture cannot be decoded: %1", {error.text()}));
    }
}

} // namespace quenz
