#include "pictures/PictureDecoder.h"

#include "pictures/JpegDecoder.h"
#include "platform/NativePath.h"
#include "platform/PlatformError.h"
#include "platform/posix/OsErrorText.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace quenz {
namespace {

[[noreturn]] void throwInvalid()
{
    throw PlatformError("Invalid stream format");
}

[[noreturn]] void throwCannotOpen(const std::filesystem::path& path, int error)
{
    const QString shown = QFileInfo(QString::fromStdString(ShownPath(path))).absoluteFilePath();
    throw PlatformError(CannotOpenFileText(shown.toStdString(), error));
}

std::optional<quint32> readBigEndian32(QIODevice& file)
{
    uchar bytes[4];
    if (file.read(reinterpret_cast<char*>(bytes), 4) != 4)
        return std::nullopt;
    return qFromBigEndian<quint32>(bytes);
}

// Qt's readers below decode a cut-off file into a partly blank picture
// without failing, so their files are first walked to their end marker.

bool isChunkType(const char type[4])
{
    return std::all_of(type, type + 4,
                       [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

// Each step moves past at least one chunk header the file really holds, and a
// chunk whose type is not four letters ends the walk: a file of zeros (sparse)
// is refused at its first chunk, not walked twelve bytes at a time.
bool pngComplete(QIODevice& file)
{
    const qint64 size = file.size();
    qint64 pos = 8;
    while (pos + 12 <= size) {
        file.seek(pos);
        const auto length = readBigEndian32(file);
        char type[4];
        if (!length || *length > 0x7FFFFFFFu || file.read(type, 4) != 4 || !isChunkType(type))
            return false;
        const qint64 end = pos + 12 + static_cast<qint64>(*length);
        if (std::memcmp(type, "IEND", 4) == 0)
            return end <= size;
        pos = end;
    }
    return false;
}

bool gifSkipSubBlocks(QIODevice& file)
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

bool gifComplete(QIODevice& file)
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

bool bmpComplete(QIODevice& file)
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
    constexpr qint64 depths[] = {1, 2, 4, 8, 16, 24, 32, 64};
    if (std::find(std::begin(depths), std::end(depths), bitsPerPixel) == std::end(depths))
        return false;
    qint64 needed = 0;
    switch (compression) {
    case 0:   // uncompressed
    case 3:   // bit fields
    case 6: { // alpha bit fields
        // Header fields are 32-bit, so the row fits; the whole may not.
        const qint64 rowBytes = (std::abs(width) * bitsPerPixel + 31) / 32 * 4;
        if (__builtin_mul_overflow(rowBytes, std::abs(height), &needed))
            return false;
        break;
    }
    case 1: // run-length, whose size the header states
    case 2:
        needed = imageBytes;
        break;
    default:
        return true;
    }
    return needed <= file.size() - pixelsAt;
}

bool tgaComplete(QIODevice& file)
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

bool streamComplete(const QByteArray& format, QIODevice& file)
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

// What decoding at size takes: the reader's own buffer and, unless it already
// is what the reduction works on, the 32-bit copy made for it.
qint64 decodeBytes(QSize size, QImage::Format format)
{
    const qint64 pixels = qint64{size.width()} * size.height();
    if (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied)
        return pixels * 4;
    const qint64 bits =
        format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    return pixels * ((bits + 7) / 8) + pixels * 4;
}

// Keeps only what the view can show of the picture, smoothly reduced, in
// 32-bit sRGB pixels.
QImage reduced(QImage image, QSize fullSize, QSize minCover)
{
    // Palette and narrow pixels widen first: Qt scales a 1-bit picture to
    // 1 bit, dropping its palette.
    const QImage::Format wide =
        image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (image.format() != wide)
        image.convertTo(wide);
    const QColorSpace space = image.colorSpace();
    const QSize cover = ToQSize(PictureCoverSize(ToPixelSize(fullSize), ToPixelSize(minCover)));
    if (image.width() > cover.width() || image.height() > cover.height())
        image = image.scaled(cover, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Converted once reduced: far fewer pixels, and the same result within
    // rounding.
    if (space.isValid() && space != QColorSpace(QColorSpace::SRgb)) {
        image.setColorSpace(space);
        image.convertToColorSpace(QColorSpace::SRgb);
    }
    return image;
}

// Throws for a file that is cut off or too large; nullopt when this reader
// cannot decode it, so that another one may try.
std::optional<Picture> readAs(QIODevice& file, const QByteArray& format, QSize minCover)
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
    return Picture{reduced(std::move(image), size, minCover), size};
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

// The drawing's text, inflated when compressed; empty when it is larger than
// kMaxDrawingBytes either way or does not inflate.
QByteArray drawingText(QIODevice& file, bool compressed)
{
    file.seek(0);
    if (file.size() > kMaxDrawingBytes)
        return {};
    const QByteArray stored = file.readAll();
    if (!compressed)
        return stored;
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) // gzip wrapper
        return {};
    QByteArray text;
    char chunk[64 * 1024];
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stored.constData()));
    stream.avail_in = static_cast<uInt>(stored.size());
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        const qint64 produced = static_cast<qint64>(sizeof chunk - stream.avail_out);
        if (text.size() + produced > kMaxDrawingBytes)
            status = Z_MEM_ERROR;
        if (status != Z_OK && status != Z_STREAM_END)
            break;
        text.append(chunk, produced);
        if (status == Z_OK && produced == 0 && stream.avail_in == 0)
            break; // cut off
    }
    inflateEnd(&stream);
    return status == Z_STREAM_END ? text : QByteArray();
}

// The drawing without any element that refers to something outside it (a
// picture file, another drawing) and without processing instructions (style
// sheets): a drawing is shown as drawn, and reads no other file. Links (a)
// load nothing and keep their content. Empty when it is not well-formed.
QByteArray withoutExternalResources(const QByteArray& drawing)
{
    QXmlStreamReader reader(drawing);
    QByteArray out;
    QXmlStreamWriter writer(&out);
    int skipped = 0; // depth inside a dropped element
    while (!reader.atEnd()) {
        reader.readNext();
        if (skipped > 0) {
            if (reader.isStartElement())
                ++skipped;
            else if (reader.isEndElement())
                --skipped;
            continue;
        }
        if (reader.isProcessingInstruction())
            continue;
        if (reader.isStartElement() && reader.name() != QLatin1String("a")) {
            const auto attributes = reader.attributes();
            const bool external = std::any_of(
                attributes.begin(), attributes.end(), [](const QXmlStreamAttribute& attribute) {
                    if (attribute.name() != QLatin1String("href"))
                        return false;
                    const QString target = attribute.value().trimmed().toString();
                    return !target.startsWith(QLatin1Char('#')) &&
                           !target.startsWith(QLatin1String("data:"), Qt::CaseInsensitive);
                });
            if (external) {
                skipped = 1;
                continue;
            }
        }
        writer.writeCurrentToken(reader);
    }
    return reader.hasError() ? QByteArray() : out;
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

Picture DecodeJpegPicture(QIODevice& file, QSize minCover, const std::atomic<bool>* cancel)
{
    // Qt's own JPEG reader would scale too, but accepts a cut-off file.
    file.seek(0);
    JpegPicture jpeg = DecodeJpeg(file, minCover, cancel);
    return Picture{reduced(std::move(jpeg.image), jpeg.fullSize, minCover), jpeg.fullSize};
}

Picture DecodePicture(QIODevice& file, QSize minCover)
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
        QByteArray drawing = withoutExternalResources(drawingText(file, format == "svgz"));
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
    static const QByteArrayList bySignature = {"jpeg", "jpg", "png", "gif", "webp", "tiff", "tif"};
    for (const QByteArray& other : QImageReader::supportedImageFormats()) {
        if (other == format || bySignature.contains(other) || other.startsWith("svg"))
            continue;
        if (auto picture = readAs(file, other, minCover))
            return *std::move(picture);
    }
    throwInvalid();
}

Picture DecodePictureFile(const std::filesystem::path& path, QSize minCover)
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
