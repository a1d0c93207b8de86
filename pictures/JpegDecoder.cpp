/*
 * Adapts the toolkit-free JPEG core to Qt. Each entry point owns a local QImage and builds options
 * whose row callback allocates that image once the core knows the output size. The core then
 * writes its pixels straight into it, from memory or through device callbacks. Only after the
 * decode is the image moved, with its colour profile, into the returned JpegPicture.
 */
#include "pictures/JpegDecoder.h"

#include "pictures/JpegCore.h"
#include "platform/PlatformError.h"

#include <QColorSpace>
#include <QIODevice>

namespace quenz {
namespace {

// The returned options refer to image, so it must outlive the decode and be the same object later
// handed to Wrapped.
JpegDecodeOptions OptionsFor(QSize minCover, const std::atomic<bool>* cancel, QImage& image)
{
    JpegDecodeOptions options;
    options.minCover = ToPixelSize(minCover);
    options.order = JpegPixels::Order::Rgbx;
    options.cancel = cancel;
    options.keepProfile = true;
    options.readOrientation = true;
    options.rows = [&image](PixelSize size) -> std::uint32_t* {
        image = QImage(size.width, size.height, QImage::Format_RGBX8888);
        if (image.isNull())
            return nullptr;
        // At four bytes a pixel QImage's rows have no padding, so this one pointer covers width *
        // height consecutive pixels.
        return reinterpret_cast<std::uint32_t*>(image.bits());
    };
    return options;
}

// The picture's embedded colour profile, so that it is shown as meant.
JpegPicture Wrapped(JpegPixels&& pixels, QImage&& image)
{
    if (!pixels.profile.empty())
        image.setColorSpace(QColorSpace::fromIccProfile(
            QByteArray(reinterpret_cast<const char*>(pixels.profile.data()),
                       static_cast<qsizetype>(pixels.profile.size()))));
    return {std::move(image), ToQSize(pixels.full), pixels.grey, pixels.orientation};
}

} // namespace

JpegPicture DecodeJpeg(QByteArrayView data, QSize minCover)
{
    QImage image;
    JpegPixels pixels = DecodeJpegPixels(std::as_bytes(std::span(data.data(), data.size())),
                                         OptionsFor(minCover, nullptr, image));
    return Wrapped(std::move(pixels), std::move(image));
}

namespace {

JpegPicture DecodeFromDevice(QIODevice& device, JpegDecodeOptions options, QImage& image)
{
    const JpegRead read = [&device](std::byte* buffer, std::size_t size) -> std::size_t {
        const qint64 got = device.read(reinterpret_cast<char*>(buffer), static_cast<qint64>(size));
        // QIODevice gives -1 on error and 0 at the end; both reach the core as 0 bytes, never as a
        // huge unsigned count.
        return got <= 0 ? 0 : static_cast<std::size_t>(got);
    };
    const JpegSkip skip = [&device](std::size_t count) { device.skip(static_cast<qint64>(count)); };
    JpegPixels pixels = DecodeJpegPixels(read, skip, options);
    return Wrapped(std::move(pixels), std::move(image));
}

} // namespace

JpegPicture DecodeJpeg(QIODevice& device, QSize minCover, const std::atomic<bool>* cancel)
{
    QImage image;
    return DecodeFromDevice(device, OptionsFor(minCover, cancel, image), image);
}

JpegPicture DecodeJpegRegion(QIODevice& device, QRect region)
{
    QImage image;
    // A default QSize is -1 x -1, no valid cover, so the region is not reduced.
    JpegDecodeOptions options = OptionsFor({}, nullptr, image);
    options.crop = {region.left(), region.top(), region.width(), region.height()};
    if (region.isEmpty())
        throw PlatformError("Invalid stream format");
    return DecodeFromDevice(device, options, image);
}

} // namespace quenz
