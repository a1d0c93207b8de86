#include "platform/gui/PictureDecoder.h"

#include "platform/OsErrorText.h"
#include "platform/PlatformError.h"
#include "platform/gui/JpegDecoder.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace quenz {
namespace {

[[noreturn]] void throwInvalid()
{
    throw PlatformError(QStringLiteral("Invalid stream format"));
}

[[noreturn]] void throwCannotOpen(const QString& path, int error)
{
    throw PlatformError(CannotOpenFileText(QFileInfo(path).absoluteFilePath(), error));
}

// Opened with POSIX calls rather than QFile::open, whose error text is not the
// system's own. Non-blocking, so that a named pipe cannot hang the window.
void openForReading(const QString& path, QFile& file)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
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
    if (!S_ISREG(info.st_mode) ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throwInvalid();
    }
}

std::optional<quint32> readBigEndian32(QFile& file)
{
    uchar bytes[4];
    if (file.read(reinterpret_cast<char*>(bytes), 4) != 4)
        return std::nullopt;
    return qFromBigEndian<quint32>(bytes);
}

// Qt's readers below decode a cut-off file into a partly blank picture
// without failing, so their files are first walked to their end marker.

bool pngComplete(QFile& file)
{
    const qint64 size = file.size();
    qint64 pos = 8;
    while (pos + 12 <= size) {
        file.seek(pos);
        const auto length = readBigEndian32(file);
        char type[4];
        if (!length || *length > 0x7FFFFFFFu || file.read(type, 4) != 4)
            return false;
        const qint64 end = pos + 12 + static_cast<qint64>(*length);
        if (std::memcmp(type, "IEND", 4) == 0)
            return end <= size;
        pos = end;
    }
    return false;
}

bool gifSkipSubBlocks(QFile& file)
{
    for (;;) {
        char length = 0;
        if (!file.getChar(&length))
            return false;
        if (length == 0)
            return true;
        const qint64 next = file.pos() + static_cast<uchar>(length);
        if (next > file.size())
            return false;
        file.seek(next);
    }
}

bool gifComplete(QFile& file)
{
    constexpr qint64 screenEnd = 13; // signature and logical screen descriptor
    if (file.size() < screenEnd + 1)
        return false;
    file.seek(10);
    char flags = 0;
    file.getChar(&flags);
    qint64 pos = screenEnd;
    if (flags & 0x80)
        pos += 3 << ((flags & 0x07) + 1);
    if (!file.seek(pos))
        return false;
    for (;;) {
        char block = 0;
        if (!file.getChar(&block))
            return false;
        switch (static_cast<uchar>(block)) {
        case 0x3B: // trailer
            return true;
        case 0x21: // extension: label, then sub-blocks
            if (!file.getChar(&block) || !gifSkipSubBlocks(file))
                return false;
            break;
        case 0x2C: { // image: descriptor, colour table, code size, sub-blocks
            char descriptor[9];
            if (file.read(descriptor, 9) != 9)
                return false;
            qint64 next = file.pos() + 1;
            if (descriptor[8] & 0x80)
                next += 3 << ((descriptor[8] & 0x07) + 1);
            if (next > file.size() || !file.seek(next) || !gifSkipSubBlocks(file))
                return false;
            break;
        }
        default: // not ours to judge; the reader decides
            return true;
        }
    }
}

bool bmpComplete(QFile& file)
{
    uchar header[54] = {};
    const qint64 got = file.read(reinterpret_cast<char*>(header), sizeof header);
    if (got < 26)
        return false;
    const qint64 pixelsAt = qFromLittleEndian<quint32>(header + 10);
    const quint32 infoSize = qFromLittleEndian<quint32>(header + 14);
    qint64 width = 0;
    qint64 height = 0;
    qint64 bitsPerPixel = 0;
    quint32 compression = 0;
    qint64 imageBytes = 0;
    if (infoSize == 12) {
        width = qFromLittleEndian<quint16>(header + 18);
        height = qFromLittleEndian<quint16>(header + 20);
        bitsPerPixel = qFromLittleEndian<quint16>(header + 24);
    } else if (infoSize >= 40 && got >= 38) {
        width = qFromLittleEndian<qint32>(header + 18);
        height = qFromLittleEndian<qint32>(header + 22);
        bitsPerPixel = qFromLittleEndian<quint16>(header + 28);
        compression = qFromLittleEndian<quint32>(header + 30);
        imageBytes = qFromLittleEndian<quint32>(header + 34);
    } else {
        return true;
    }
    qint64 needed = 0;
    switch (compression) {
    case 0: // uncompressed
    case 3: // bit fields
    case 6: // alpha bit fields
        needed = (std::abs(width) * bitsPerPixel + 31) / 32 * 4 * std::abs(height);
        break;
    case 1: // run-length, whose size the header states
    case 2:
        needed = imageBytes;
        break;
    default:
        return true;
    }
    return pixelsAt + needed <= file.size();
}

bool tgaComplete(QFile& file)
{
    uchar header[18];
    if (file.read(reinterpret_cast<char*>(header), sizeof header) != sizeof header)
        return false;
    const int type = header[2];
    // Run-length types state no size; the reader fails on those itself.
    if (type != 1 && type != 2 && type != 3)
        return true;
    const qint64 colourMapBytes =
        header[1] ? qint64{qFromLittleEndian<quint16>(header + 5)} * ((header[7] + 7) / 8) : 0;
    const qint64 pixelBytes = qint64{qFromLittleEndian<quint16>(header + 12)} *
                              qFromLittleEndian<quint16>(header + 14) * ((header[16] + 7) / 8);
    constexpr qint64 footerBytes = 26; // the version 2 footer Qt's reader requires
    return 18 + header[0] + colourMapBytes + pixelBytes + footerBytes <= file.size();
}

bool streamComplete(const QByteArray& format, QFile& file)
{
    file.seek(0);
    if (format == "png")
        return pngComplete(file);
    if (format == "gif")
        return gifComplete(file);
    if (format == "bmp")
        return bmpComplete(file);
    if (format == "tga")
        return tgaComplete(file);
    return true;
}

// Counts at least 32 bits a pixel: scaling converts narrower pixels to that.
qint64 pixelBytes(QSize size, QImage::Format format)
{
    int bits = 32;
    if (format != QImage::Format_Invalid)
        bits = std::max(bits, static_cast<int>(QImage::toPixelFormat(format).bitsPerPixel()));
    return qint64{size.width()} * size.height() * (bits / 8);
}

// Keeps only what the view can show of the picture, smoothly reduced.
QImage reduced(QImage image, QSize fullSize, QSize minCover)
{
    const QSize cover = CoverSize(fullSize, minCover);
    if (image.width() <= cover.width() && image.height() <= cover.height())
        return image;
    return image.scaled(cover, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Throws for a file that is cut off or too large; nullopt when this reader
// cannot decode it, so that another one may try.
std::optional<Picture> readAs(QFile& file, const QByteArray& format, QSize minCover)
{
    file.seek(0);
    QImageReader reader(&file, format);
    reader.setAutoDetectImageFormat(false);
    reader.setAllocationLimit(static_cast<int>(kMaxDecodeBytes / (1024 * 1024)));
    // canRead only peeks, so the walk may move the device before decoding.
    if (!reader.canRead())
        return std::nullopt;
    if (!streamComplete(format, file))
        throwInvalid();
    file.seek(0);
    const QSize fullSize = reader.size();
    if (fullSize.isValid()) {
        QSize decodeSize = fullSize;
        const QSize cover = CoverSize(fullSize, minCover);
        if (cover != fullSize && reader.supportsOption(QImageIOHandler::ScaledSize)) {
            reader.setScaledSize(cover);
            // Only a drawing is rendered straight at the reduced size; the
            // other readers decode it whole first.
            if (format.startsWith("svg"))
                decodeSize = cover;
        }
        if (pixelBytes(decodeSize, reader.imageFormat()) > kMaxDecodeBytes)
            throwInvalid();
    }
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    const QSize size = fullSize.isValid() ? fullSize : image.size();
    return Picture{reduced(std::move(image), size, minCover), size};
}

QByteArray formatByContent(QFile& file)
{
    file.seek(0);
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    return reader.format();
}

} // namespace

Picture DecodePictureFile(const QString& path, QSize minCover)
{
    QFile file;
    openForReading(path, file);
    const QByteArray format = formatByContent(file);
    if (format.isEmpty())
        throwInvalid();
    if (format == "jpeg") {
        // Qt's own JPEG reader would scale too, but accepts a cut-off file.
        file.seek(0);
        JpegPicture jpeg = DecodeJpeg(file, minCover);
        return Picture{reduced(std::move(jpeg.image), jpeg.fullSize, minCover), jpeg.fullSize};
    }
    if (auto picture = readAs(file, format, minCover))
        return *std::move(picture);
    // Some formats have no signature (TGA looks like a cursor to the probe):
    // let every other reader that accepts the content try.
    for (const QByteArray& other : QImageReader::supportedImageFormats()) {
        if (other == format || other == "jpeg" || other == "jpg")
            continue;
        if (auto picture = readAs(file, other, minCover))
            return *std::move(picture);
    }
    throwInvalid();
}

} // namespace quenz
