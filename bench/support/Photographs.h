#pragma once

#include "tests/support/JpegWriter.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <algorithm>
#include <cmath>

namespace quenz::bench {

// Smooth light and shade with fine noise: a photograph's entropy, so that
// decoding costs what a camera's picture costs.
inline int Photo(int x, int y, int c, quint32& seed)
{
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    const float base = 128.0f + 45.0f * (std::sin(x * 0.0031f) + std::cos(y * 0.0023f));
    return std::clamp(int(base * (0.8f + 0.15f * c)) + int(seed % 17) - 8, 0, 255);
}

// Such a photograph as a JPEG of quality 90, written row by row.
inline void WritePhotoJpeg(const QString& path, QSize size)
{
    quint32 seed = 2463534242u;
    testing::WriteJpegRows(path, size, 90, [&](int y, unsigned char* row) {
        for (int x = 0; x < size.width(); ++x)
            for (int c = 0; c < 3; ++c)
                row[3 * x + c] = uchar(Photo(x, y, c, seed));
    });
}

// And as a PNG.
inline void WritePhotoPng(const QString& path, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    quint32 seed = 2463534242u;
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            row[x] = qRgb(Photo(x, y, 0, seed), Photo(x, y, 1, seed), Photo(x, y, 2, seed));
    }
    image.save(path, "png");
}

} // namespace quenz::bench
