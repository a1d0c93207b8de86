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
    return QIcon(QStringLiteral(":/quenz/icon.png"));
}

} // namespace quenz
