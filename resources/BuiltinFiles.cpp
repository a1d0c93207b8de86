#include "resources/BuiltinFiles.h"

#include <QImage>
#include <QPixmap>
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
