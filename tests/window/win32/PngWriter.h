/*
 * Builds a PNG wholly in memory, then writes it to disk in one call, so that tests can make
 * pictures whose every pixel they know. WritePng turns a colour callback into single samples and
 * hands them to WritePngSamples, which lays out the header, the optional profile, the rows and the
 * end mark as chunks in the order PNG requires. StoredZlib wraps both the profile and the rows,
 * since PNG accepts them only as zlib streams. Nothing is compressed, so a file is slightly larger
 * than its raw samples.
 */
#pragma once

#include "tests/window/win32/JpegWriter.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string_view>
#include <vector>

namespace quenz::test {

// A zlib stream of stored blocks: valid for every reader, and no zlib needed
// in the cross build.
inline std::vector<unsigned char> StoredZlib(const std::vector<unsigned char>& data)
{
    // The two header bytes, read as one big-endian number, must divide by 31: 0x7801 is 30721, or
    // 31 * 991.
    std::vector<unsigned char> out{0x78, 0x01};
    std::size_t at = 0;
    // The test comes after the body so that empty data still gets one block, of length 0 and
    // marked last; a stream without a last block would be incomplete.
    do {
        // A stored block keeps its length in 16 bits, so 70000 bytes go out as blocks of 65535 and
        // 4465.
        const std::size_t n = std::min<std::size_t>(data.size() - at, 65535);
        const bool last = at + n == data.size();
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<unsigned char>(n));
        out.push_back(static_cast<unsigned char>(n >> 8));
        // The length is repeated with its bits inverted, low byte first like the length itself;
        // readers reject a block where the two disagree.
        out.push_back(static_cast<unsigned char>(~n));
        out.push_back(static_cast<unsigned char>(~n >> 8));
        out.insert(out.end(), data.begin() + std::ptrdiff_t(at),
                   data.begin() + std::ptrdiff_t(at + n));
        at += n;
    } while (at < data.size());
    // Adler-32 of the unpacked data. Reducing at each byte keeps both sums far from overflowing 32
    // bits.
    std::uint32_t a = 1, b = 0;
    for (const unsigned char c : data) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    // The checksum goes out big-endian, b before a, unlike the little-endian block lengths above.
    for (const std::uint32_t v : {b >> 8, b, a >> 8, a})
        out.push_back(static_cast<unsigned char>(v));
    return out;
}

// Writes a PNG of width x height pixels of colourType (0 grey, 2 RGB) at
// depth bits a sample, sampleAt(x, y, channel) each, big-endian as PNG keeps
// them, with profile embedded as its colour profile (iCCP) unless empty.
inline void WritePngSamples(const std::filesystem::path& path, int width, int height,
                            int colourType, int depth,
                            const std::function<unsigned(int x, int y, int channel)>& sampleAt,
                            const std::vector<unsigned char>& profile = {})
{
    // The CRC-32 of each possible byte, worked out once so that a chunk needs one lookup per byte.
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    std::vector<unsigned char> file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const auto put32 = [](std::vector<unsigned char>& to, std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            to.push_back(static_cast<unsigned char>(v >> shift));
    };
    // Appends one chunk to file. The length counts the data alone, while the CRC covers the type
    // as well, which is why start is taken after the length is written.
    const auto chunk = [&](std::string_view type, const std::vector<unsigned char>& data) {
        put32(file, std::uint32_t(data.size()));
        const std::size_t start = file.size();
        file.insert(file.end(), type.begin(), type.end());
        file.insert(file.end(), data.begin(), data.end());
        std::uint32_t crc = 0xFFFFFFFFu;
        for (std::size_t i = start; i < file.size(); ++i)
            crc = table[(crc ^ file[i]) & 0xFF] ^ (crc >> 8);
        put32(file, ~crc);
    };
    std::vector<unsigned char> header;
    put32(header, std::uint32_t(width));
    put32(header, std::uint32_t(height));
    header.insert(header.end(), {static_cast<unsigned char>(depth),
                                 static_cast<unsigned char>(colourType), 0, 0, 0}); // no interlace
    chunk("IHDR", header);
    // The profile has to come before the pixel data, so this chunk stays between IHDR and IDAT.
    if (!profile.empty()) {
        std::vector<unsigned char> iccp{'i', 'c', 'c', 0, 0}; // name, compression 0
        const std::vector<unsigned char> packed = StoredZlib(profile);
        iccp.insert(iccp.end(), packed.begin(), packed.end());
        chunk("iCCP", iccp);
    }
    const int channels = colourType == 2 ? 3 : 1;
    std::vector<unsigned char> rows;
    for (int y = 0; y < height; ++y) {
        // Each row starts with its own filter byte, so an 8-bit RGB row of 300 pixels takes 901
        // bytes.
        rows.push_back(0); // no filter
        for (int x = 0; x < width; ++x)
            for (int channel = 0; channel < channels; ++channel) {
                // Samples fill whole bytes, so depth must be 8 or 16; bits above the depth are
                // dropped.
                const unsigned sample = sampleAt(x, y, channel);
                if (depth == 16)
                    rows.push_back(static_cast<unsigned char>(sample >> 8));
                rows.push_back(static_cast<unsigned char>(sample));
            }
    }
    chunk("IDAT", StoredZlib(rows));
    chunk("IEND", {});
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
}

// Writes an 8-bit RGB PNG of width x height pixels, colourAt(x, y) each, with
// profile embedded as its colour profile (iCCP) unless empty.
inline void WritePng(const std::filesystem::path& path, int width, int height,
                     const std::function<Rgb8(int x, int y)>& colourAt,
                     const std::vector<unsigned char>& profile = {})
{
    WritePngSamples(
        path, width, height, 2, 8,
        [&](int x, int y, int channel) {
            // Called once per channel, so three times a pixel: colourAt must give the same colour
            // each time for the same place.
            const Rgb8 c = colourAt(x, y);
            return unsigned(channel == 0 ? c.r : channel == 1 ? c.g : c.b);
        },
        profile);
}

} // namespace quenz::test
