#include "pictures/Picture.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace quenz {

std::uint32_t Picture::colourOfFilePixel(int x, int y) const
{
    if (empty() || fullSize.width <= 0 || fullSize.height <= 0)
        return 0;
    const int hx = int(std::int64_t(x) * width / fullSize.width);
    const int hy = int(std::int64_t(y) * height / fullSize.height);
    // Premultiplied as held, as the loupe shows it and as QImage::pixel gave
    // it to the Qt window's readout.
    return pixels[std::size_t(std::clamp(hy, 0, height - 1)) * width +
                  std::size_t(std::clamp(hx, 0, width - 1))] &
           0xFFFFFF;
}

namespace {

// The held pixels one new pixel takes its colour from, with their shares.
struct Cover {
    int first = 0;
    std::vector<std::int64_t> weights;
};

// Along one axis of held pixels resampled to n: shrinking, each new pixel
// covers held ones whole and parts of the two at its edges, weighed by how
// much of each it covers (units of 1/n held pixel); enlarging, the one held
// pixel its start lies on.
std::vector<Cover> Covers(int n, int held)
{
    std::vector<Cover> covers(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        Cover& cover = covers[std::size_t(i)];
        if (n > held) {
            cover.first = int(std::int64_t(i) * held / n);
            cover.weights = {1};
            continue;
        }
        const std::int64_t start = std::int64_t(i) * held;
        const std::int64_t end = start + held;
        cover.first = int(start / n);
        for (std::int64_t j = cover.first; j * n < end; ++j)
            cover.weights.push_back(std::min((j + 1) * n, end) - std::max(j * n, start));
    }
    return covers;
}

} // namespace

Picture Picture::resampled(int newWidth, int newHeight) const
{
    if (newWidth == width && newHeight == height)
        return *this;
    Picture result;
    result.fullSize = fullSize;
    result.opaque = opaque;
    result.sampleChannels = sampleChannels;
    result.sampleBits = sampleBits;
    result.orientationNotApplied = orientationNotApplied;
    result.file = file;
    if (empty() || newWidth <= 0 || newHeight <= 0)
        return result;
    result.width = newWidth;
    result.height = newHeight;
    result.pixels.resize(std::size_t(newWidth) * std::size_t(newHeight));
    const std::vector<Cover> columns = Covers(newWidth, width);
    const std::vector<Cover> rows = Covers(newHeight, height);
    for (int y = 0; y < newHeight; ++y) {
        const Cover& row = rows[std::size_t(y)];
        for (int x = 0; x < newWidth; ++x) {
            const Cover& column = columns[std::size_t(x)];
            // Premultiplied, alpha is one more channel to average: a mean of
            // premultiplied pixels is the premultiplied mean.
            std::int64_t sum[4] = {};
            std::int64_t total = 0;
            for (std::size_t dy = 0; dy < row.weights.size(); ++dy) {
                const std::uint32_t* line =
                    pixels.data() + (std::size_t(row.first) + dy) * std::size_t(width);
                for (std::size_t dx = 0; dx < column.weights.size(); ++dx) {
                    const std::int64_t weight = row.weights[dy] * column.weights[dx];
                    const std::uint32_t argb = line[std::size_t(column.first) + dx];
                    sum[0] += weight * ((argb >> 16) & 0xFF);
                    sum[1] += weight * ((argb >> 8) & 0xFF);
                    sum[2] += weight * (argb & 0xFF);
                    if (!opaque)
                        sum[3] += weight * (argb >> 24);
                    total += weight;
                }
            }
            const auto mean = [total](std::int64_t part) {
                return std::uint32_t((part + total / 2) / total);
            };
            const std::uint32_t alpha = opaque ? 0xFF : mean(sum[3]);
            result.pixels[std::size_t(y) * std::size_t(newWidth) + std::size_t(x)] =
                (alpha << 24) | (mean(sum[0]) << 16) | (mean(sum[1]) << 8) | mean(sum[2]);
        }
    }
    return result;
}

} // namespace quenz
