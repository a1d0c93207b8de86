#pragma once

#include "tests/support/Files.h"
#include "tests/support/ProcStatus.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace quenz::testing {

// Red top-left, green top-right, blue bottom-left, white bottom-right: a
// swapped channel, a flip or a crop shows in the corners.
QImage Quadrants(QSize size);

// The picture encoded by Qt's writer for format ("png", "jpeg", "tiff"...).
QByteArray Encode(const QImage& image, const char* format, bool progressive = false);

// Formats Qt has no writer for here, written by hand.
QByteArray EncodeGif(const QImage& quadrants); // four colours only
QByteArray EncodeTga(const QImage& image);     // uncompressed, version 2 footer

// A PNG chunk with its length and checksum.
QByteArray PngChunk(const char* type, const QByteArray& data);
// A valid PNG header claiming size, with a few bytes of pixel data only.
QByteArray PngClaiming(QSize size);
// A complete grey PNG of side × side zero pixels: a few hundred kilobytes that
// decode to side² bytes.
QByteArray ZeroPngBomb(int side);

// A CMYK JPEG of one flat colour, stored inverted as Adobe writes it.
QByteArray EncodeCmykJpeg(QSize size, const unsigned char invertedCmyk[4]);
// Writes a large noisy JPEG row by row, never holding its pixels.
void WriteLargeJpeg(const QString& path, QSize size, int quality);

// Peak resident memory since the last ResetPeakMemory (ProcStatus.h), in bytes.
qint64 PeakMemory();
qint64 ResidentMemory();

} // namespace quenz::testing
