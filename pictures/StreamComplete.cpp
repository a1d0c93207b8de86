#include "pictures/StreamComplete.h"

#include <QIODevice>
#include <QtEndian>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace quenz {
namespace {

std::optional<quint32> readBigEndian32(QIODevice& file)
{
    uchar bytes[4];
    if (file.read(reinterpret_cast<char*>(bytes), 4) != 4)
        return std::nullopt;
    return qFromBigEndian<quint32>(bytes);
}

// Each format's file is walked to its end marker or to the end its header
// states.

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

} // namespace

bool StreamComplete(const QByteArray& format, QIODevice& file)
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

} // namespace quenz
