#include "resources/SamplePicture.h"

#include "platform/PlatformError.h"
#include "platform/gui/JpegDecoder.h"

#include <QResource>

namespace quenz {

QByteArrayView SamplePictureBytes()
{
    // Uncompressed resources are used in place, without a copy.
    const QResource resource(QStringLiteral(":/quenz/sample.jpg"));
    if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression)
        return {};
    return QByteArrayView(reinterpret_cast<const char*>(resource.data()), resource.size());
}

Picture DecodeSamplePicture(QByteArrayView bytes, QSize minCover)
{
    try {
        JpegPicture jpeg = DecodeJpeg(bytes, minCover);
        return Picture{std::move(jpeg.image), jpeg.fullSize};
    } catch (const PlatformError& error) {
        throw PlatformError(
            QStringLiteral("The built-in sample picture cannot be decoded: %1").arg(error.text()));
    }
}

QIcon ApplicationIcon()
{
    // Raw pixels: a PNG would cost an image plugin search and a decode on the
    // way to the first frame.
    constexpr int side = 64;
    const QResource resource(QStringLiteral(":/quenz/icon.rgba"));
    if (!resource.isValid() || resource.size() != side * side * 4)
        return {};
    const QImage pixels(resource.data(), side, side, side * 4, QImage::Format_RGBA8888);
    return QIcon(QPixmap::fromImage(pixels));
}

} // namespace quenz
