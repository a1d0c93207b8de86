/*
 * Recovers a decoded image's sample values as 16-bit numbers. SampleFactsOf turns the image's
 * format, and for indexed images the palette, into a channel count and a depth. SamplesOf must be
 * given the facts of the same image: the channel count picks the grey or the colour path, and the
 * depth sets how far colour is shifted down.
 */
#include "pictures/PictureSamples.h"

#include <bit>

namespace quenz {
namespace {

// Grey below 8 bits comes as a palette: entry i the ramp's i-th grey, so
// that the index is the sample. Any other palette is colour.
int greyRampBits(const QImage& image)
{
    const QList<QRgb> table = image.colorTable();
    const auto count = static_cast<unsigned>(table.size());
    // The count must be a power of two because its exponent becomes the depth; the lower bound
    // also keeps count - 1 from being zero in the division below.
    if (count < 2 || count > 256 || !std::has_single_bit(count))
        return 0;
    for (unsigned i = 0; i < count; ++i) {
        // Four entries must be 0, 85, 170 and 255; sixteen climb in steps of 17. qRgb is fully
        // opaque, so a translucent entry fails the comparison too.
        const int grey = int(i * 255 / (count - 1));
        if (table[qsizetype(i)] != qRgb(grey, grey, grey))
            return 0;
    }
    return std::countr_zero(count);
}

} // namespace

SampleFacts SampleFactsOf(const QImage& decoded)
{
    switch (decoded.format()) {
    case QImage::Format_Grayscale8:
        return {1, 8};
    case QImage::Format_Grayscale16:
        return {1, 16};
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
        // A two-entry palette of white then black is no ramp, so it gives no facts: its indexes
        // would read as inverted greys.
        if (const int bits = greyRampBits(decoded))
            return {1, bits};
        return {};
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
        return {3, 16};
    case QImage::Format_BGR30:
    case QImage::Format_A2BGR30_Premultiplied:
    case QImage::Format_RGB30:
    case QImage::Format_A2RGB30_Premultiplied:
        return {3, 10};
    default:
        return {};
    }
}

std::vector<std::uint16_t> SamplesOf(const QImage& decoded, const SampleFacts& facts)
{
    std::vector<std::uint16_t> samples;
    if (facts.channels <= 0)
        return samples;
    const int width = decoded.width();
    const int height = decoded.height();
    samples.reserve(std::size_t(width) * std::size_t(height) * std::size_t(facts.channels));
    if (facts.channels == 1) {
        const QImage::Format format = decoded.format();
        for (int y = 0; y < height; ++y) {
            const uchar* row = decoded.constScanLine(y);
            for (int x = 0; x < width; ++x) {
                if (format == QImage::Format_Grayscale16)
                    samples.push_back(reinterpret_cast<const std::uint16_t*>(row)[x]);
                else if (format == QImage::Format_Grayscale8)
                    samples.push_back(row[x]);
                else
                    samples.push_back(std::uint16_t(decoded.pixelIndex(x, y)));
            }
        }
        return samples;
    }
    // Unpremultiplied, so that a translucent pixel keeps the file's values.
    const QImage wide = decoded.convertToFormat(QImage::Format_RGBA64);
    // Brings widened values back to their own depth: for 10 bits the shift is 6, so 65535 becomes
    // 1023; for 16 bits it is 0.
    const int shift = 16 - facts.bits;
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgba64*>(wide.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            samples.push_back(std::uint16_t(row[x].red() >> shift));
            samples.push_back(std::uint16_t(row[x].green() >> shift));
            samples.push_back(std::uint16_t(row[x].blue() >> shift));
        }
    }
    return samples;
}

} // namespace quenz
