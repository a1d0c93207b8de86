#pragma once

#include <QImage>
#include <cstdint>
#include <vector>

namespace quenz {

// What a decoded picture's own samples say beyond the colour shown, by the
// format its reader gave: one channel for grey of any depth, three for colour
// of more than 8 bits a sample, none otherwise. Alpha never counts.
struct SampleFacts {
    int channels = 0;
    int bits = 8;
};
SampleFacts SampleFactsOf(const QImage& decoded);

// The samples of every pixel of decoded, row by row, facts.channels to a
// pixel, at their own depth.
std::vector<std::uint16_t> SamplesOf(const QImage& decoded, const SampleFacts& facts);

} // namespace quenz
