#include "pictures/PictureDecoder.h"

#include "pictures/DrawingFilter.h"
#include "pictures/JpegDecoder.h"
#include "pictures/PictureSamples.h"
#include "pictures/StreamComplete.h"
#include "platform/NativePath.h"
#include "platform/PlatformError.h"
#include "platform/posix/OsErrorText.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace quenz {
namespace {

// The formats the probe knows by their signature (formatByContent).
const QByteArrayList kBySignature = {"jpeg", "jpg", "png", "gif", "webp", "tiff", "tif"};

[[noreturn]] void throwInvalid()
{
    throw PlatformError("Invalid stream format");
}

[[noreturn]] void throwCannotOpen(const std::filesystem::path& path, int error)
{
    const QString shown = QFileInfo(QString::fromStdString(ShownPath(path))).absoluteFilePath();
    throw PlatformError(CannotOpenFileText(shown.toStdString(), error));
}

// What decoding at size takes: the reader's own buffer and, for pixels
// narrower than 32 bits, the 32-bit copy the reduction widens them into. Qt
// converts wider pixels to 32 bits where they lie. A format the reader does
// not tell ahead counts as 32 bits and a copy.
qint64 decodeBytes(QSize size, QImage::Format format)
{
    const qint64 pixels = qint64{size.width()} * size.height();
    if (format == QImage::Format_Invalid)
        return pixels * 8;
    const int bits = QImage::toPixelFormat(format).bitsPerPixel();
    const qint64 held = pixels * ((bits + 7) / 8);
    return bits >= 32 ? held : held + pixels * 4;
}

// Palette and narrow pixels widen first: Qt scales a 1-bit picture to
// 1 bit, dropping its palette.
QImage widened(QImage image)
{
    const QImage::Format wide =
        image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (image.format() != wide)
        image.convertTo(wide);
    return image;
}

QImage inSrgb(QImage image, const QColorSpace& space)
{
    if (space.isValid() && space != QColorSpace(QColorSpace::SRgb)) {
        image.setColorSpace(space);
        image.convertToColorSpace(QColorSpace::SRgb);
    }
    return image;
}

// Keeps only what the view can show of the picture, smoothly reduced, in
// 32-bit sRGB pixels.
QImage reduced(QImage image, QSize fullSize, QSize minCover)
{
    image = widened(std::move(image));
    const QColorSpace space = image.colorSpace();
    const QSize cover = ToQSize(PictureCoverSize(ToPixelSize(fullSize), ToPixelSize(minCover)));
    if (image.width() > cover.width() || image.height() > cover.height())
        image = image.scaled(cover, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Converted once reduced: far fewer pixels, and the same result within
    // rounding.
    return inSrgb(std::move(image), space);
}

// A region's pixels exactly as a load at full resolution would show them.
QImage shown(QImage image)
{
    image = widened(std::move(image));
    const QColorSpace space = image.colorSpace();
    return inSrgb(std::move(image), space);
}

// Whether the file asks to be turned or flipped: the picture is shown as
// stored, on purpose, and the readout says so.
bool orientationLeft(const QImageReader& reader)
{
    return !reader.autoTransform() &&
           reader.transformation() != QImageIOHandler::TransformationNone;
}

// Whether reader, this format's alone, can decode the file, under the
// budget; throws for a file that is cut off. Leaves the file at its start.
bool readable(QImageReader& reader, QIODevice& file, const QByteArray& format)
{
    file.seek(0);
    reader.setAutoDetectImageFormat(false);
    reader.setAllocationLimit(static_cast<int>(kMaxDecodeBytes / (1024 * 1024)));
    // canRead only peeks, so the walk may move the device before decoding.
    if (!reader.canRead())
        return false;
    if (!StreamComplete(format, file))
        throwInvalid();
    file.seek(0);
    return true;
}

// Throws for a file that is cut off or too large; nullopt when this reader
// cannot decode it, so that another one may try.
std::optional<DecodedPicture> readAs(QIODevice& file, const QByteArray& format, QSize minCover)
{
    QImageReader reader(&file, format);
    if (!readable(reader, file, format))
        return std::nullopt;
    const QSize fullSize = reader.size();
    if (fullSize.isValid()) {
        QSize decodeSize = fullSize;
        const QSize cover = ToQSize(PictureCoverSize(ToPixelSize(fullSize), ToPixelSize(minCover)));
        // A drawing is rendered straight at the reduced size. Other readers
        // may scale while reading (PNG, WebP: faster, less memory), but only
        // 32-bit pictures: their way drops a palette.
        const QImage::Format decoded = reader.imageFormat();
        const bool wide = decoded == QImage::Format_RGB32 || decoded == QImage::Format_ARGB32 ||
                          decoded == QImage::Format_ARGB32_Premultiplied;
        if (cover != fullSize && (format.startsWith("svg") ||
                                  (wide && reader.supportsOption(QImageIOHandler::ScaledSize)))) {
            reader.setScaledSize(cover);
            if (format.startsWith("svg"))
                decodeSize = cover;
        }
        if (decodeBytes(decodeSize, reader.imageFormat()) > kMaxDecodeBytes)
            throwInvalid();
    }
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    const QSize size = fullSize.isValid() ? fullSize : image.size();
    const SampleFacts facts = SampleFactsOf(image);
    return DecodedPicture{reduced(std::move(image), size, minCover), size, facts.channels,
                          facts.bits, orientationLeft(reader)};
}

// The region of the picture, as readAs reads the whole.
std::optional<DecodedRegion> readRegionAs(QIODevice& file, const QByteArray& format, QRect region)
{
    QImageReader reader(&file, format);
    if (!readable(reader, file, format))
        return std::nullopt;
    const QSize fullSize = reader.size();
    if (!fullSize.isValid() || !QRect(QPoint(), fullSize).contains(region))
        throwInvalid();
    const bool clips = reader.supportsOption(QImageIOHandler::ClipRect);
    if (clips)
        reader.setClipRect(region);
    if (decodeBytes(clips ? region.size() : fullSize, reader.imageFormat()) > kMaxDecodeBytes)
        throwInvalid();
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    if (!clips) {
        if (image.size() != fullSize)
            throwInvalid();
        image = image.copy(region);
    }
    if (image.size() != region.size())
        throwInvalid();
    const SampleFacts facts = SampleFactsOf(image);
    std::vector<std::uint16_t> samples = SamplesOf(image, facts);
    return DecodedRegion{shown(std::move(image)), facts.channels, std::move(samples)};
}

QByteArray formatByContent(QIODevice& file)
{
    // The common signatures first: Qt's probe loads every reader to ask it,
    // which is most of a short-lived decoder's start.
    file.seek(0);
    const QByteArray start = file.peek(12);
    const auto startsWith = [&](const char* signature, qsizetype at = 0) {
        return start.mid(at).startsWith(signature);
    };
    if (startsWith("\x89PNG\r\n\x1a\n"))
        return "png";
    if (startsWith("\xFF\xD8\xFF"))
        return "jpeg";
    if (startsWith("GIF87a") || startsWith("GIF89a"))
        return "gif";
    if (startsWith("RIFF") && startsWith("WEBP", 8))
        return "webp";
    if (start.startsWith(QByteArray("II*\0", 4)) || start.startsWith(QByteArray("MM\0*", 4)))
        return "tiff";
    file.seek(0);
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    return reader.format();
}

} // namespace

int OpenPictureFile(const std::filesystem::path& path)
{
    // Non-blocking, so that opening a named pipe cannot hang.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throwCannotOpen(path, errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        throwCannotOpen(path, error);
    }
    if (S_ISDIR(info.st_mode)) {
        ::close(fd);
        throwCannotOpen(path, EISDIR);
    }
    // A device or a pipe opens, but holds no picture.
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        throwInvalid();
    }
    return fd;
}

DecodedPicture DecodeJpegPicture(QIODevice& file, QSize minCover, const std::atomic<bool>* cancel)
{
    // Qt's own JPEG reader would scale too, but accepts a cut-off file.
    file.seek(0);
    JpegPicture jpeg = DecodeJpeg(file, minCover, cancel);
    return DecodedPicture{reduced(std::move(jpeg.image), jpeg.fullSize, minCover), jpeg.fullSize,
                          jpeg.grey ? 1 : 0, 8, jpeg.orientation != 1};
}

DecodedRegion DecodePictureRegion(QIODevice& file, QRect region)
{
    const QByteArray format = formatByContent(file);
    if (format.isEmpty() || format.startsWith("svg"))
        throwInvalid();
    if (format == "jpeg") {
        file.seek(0);
        JpegPicture jpeg = DecodeJpegRegion(file, region);
        DecodedRegion decoded;
        if (jpeg.grey) {
            // Decoded as R = G = B: the first byte of each pixel is the sample.
            decoded.sampleChannels = 1;
            decoded.samples.reserve(std::size_t(region.width()) * std::size_t(region.height()));
            for (int y = 0; y < jpeg.image.height(); ++y) {
                const uchar* row = jpeg.image.constScanLine(y);
                for (int x = 0; x < jpeg.image.width(); ++x)
                    decoded.samples.push_back(row[4 * x]);
            }
        }
        decoded.pixels = shown(std::move(jpeg.image));
        return decoded;
    }
    if (auto decoded = readRegionAs(file, format, region))
        return *std::move(decoded);
    // As DecodePicture: every other reader that takes the content.
    for (const QByteArray& other : QImageReader::supportedImageFormats()) {
        if (other == format || kBySignature.contains(other) || other.startsWith("svg"))
            continue;
        if (auto decoded = readRegionAs(file, other, region))
            return *std::move(decoded);
    }
    throwInvalid();
}

DecodedPicture DecodePicture(QIODevice& file, QSize minCover)
{
    const QByteArray format = formatByContent(file);
    if (format.isEmpty())
        throwInvalid();
    if (format == "jpeg")
        return DecodeJpegPicture(file, minCover);
    if (format == "svg" || format == "svgz") {
        // Drawing text needs fonts, which only a GUI application has.
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            throwInvalid();
        QByteArray drawing = WithoutExternalResources(DrawingText(file, format == "svgz"));
        QBuffer buffer(&drawing);
        buffer.open(QIODevice::ReadOnly);
        if (auto picture = readAs(buffer, "svg", minCover))
            return *std::move(picture);
        throwInvalid();
    }
    if (auto picture = readAs(file, format, minCover))
        return *std::move(picture);
    // Some formats have no signature (TGA looks like a cursor to the probe):
    // let every other reader that accepts the content try. Drawings only
    // ever go through the filter above, and a format the probe knows by its
    // signature is not this file: Qt's GIF reader, asked anyway, takes
    // seconds to refuse a few bytes of another format.
    for (const QByteArray& other : QImageReader::supportedImageFormats()) {
        if (other == format || kBySignature.contains(other) || other.startsWith("svg"))
            continue;
        if (auto picture = readAs(file, other, minCover))
            return *std::move(picture);
    }
    throwInvalid();
}

DecodedPicture DecodePictureFile(const std::filesystem::path& path, QSize minCover)
{
    const int fd = OpenPictureFile(path);
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throwInvalid();
    }
    return DecodePicture(file, minCover);
}

} // namespace quenz
