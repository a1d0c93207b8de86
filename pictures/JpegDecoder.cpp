/*
 * Connects the toolkit-free JPEG decoder to Qt. It offers the decoder a QImage as the place for
 * the rows, so the pixels are written once, straight into their final image, and adds the embedded
 * colour profile afterwards. Failures, a null image included, surface as the exception
 * DecodeJpegPixels throws.
 */
#include "pictures/JpegDecoder.h"

#include "pictures/JpegCore.h"

#include <QColorSpace>
#include <QIODevice>

namespace quenz {
namespace {

JpegDecodeOptions OptionsFor(QSize minCover, const std::atomic<bool>* cancel, QImage& image)
{
    JpegDecodeOptions options;
    options.minCover = ToPixelSize(minCover);
    options.order = JpegPixels::Order::Rgbx;
    options.cancel = cancel;
    options.keepProfile = true;
    // The image is captured by reference and created only once the scaled size is known, so it
    // must outlive the decode and not be copied during it. Rows of 4-byte pixels have no padding,
    // as the decoder's contiguous layout requires.
    options.rows = [&image](PixelSize size) -> std::uint32_t* {
        image = QImage(size.width, size.height, QImage::Format_RGBX8888);
        if (image.isNull())
            return nullptr;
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
    return {std::move(image), ToQSize(pixels.full)};
}

} // namespace

JpegPicture DecodeJpeg(QByteArrayView data, QSize minCover)
{
    QImage image;
    JpegPixels pixels = DecodeJpegPixels(std::as_bytes(std::span(data.data(), data.size())),
                                         OptionsFor(minCover, nullptr, image));
    return Wrapped(std::move(pixels), std::move(image));
}

JpegPicture DecodeJpeg(QIODevice& device, QSize minCover, const std::atomic<bool>* cancel)
{
    QImage image;
    const JpegRead read = [&device](std::byte* buffer, std::size_t size) -> std::size_t {
        const qint64 got = device.read(reinterpret_cast<char*>(buffer), static_cast<qint64>(size));
        // An error and the end of the data both become 0, which the decoder treats as a truncated
        // stream.
        return got <= 0 ? 0 : static_cast<std::size_t>(got);
    };
    // The result of skip is not needed: if the device ends early, the next read returns 0.
    const JpegSkip skip = [&device](std::size_t count) { device.skip(static_cast<qint64>(count)); };
    JpegPixels pixels = DecodeJpegPixels(read, skip, OptionsFor(minCover, cancel, image));
    return Wrapped(std::move(pixels), std::move(image));
}

} // namespace quenz
