#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <vector>
// After cstdio, which it needs.
#include <jpeglib.h>

namespace quenz::test {

struct Rgb8 {
    unsigned char r, g, b;
};

// Writes a baseline JPEG of width x height pixels, colourAt(x, y) each, with
// profile embedded as its colour profile unless empty, and EXIF's orientation
// tag unless 0.
inline void WriteOrientedJpeg(const std::filesystem::path& path, int width, int height,
                              const std::function<Rgb8(int x, int y)>& colourAt,
                              const std::vector<unsigned char>& profile = {}, int orientation = 0)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    if (!profile.empty())
        jpeg_write_icc_profile(&cinfo, profile.data(), unsigned(profile.size()));
    if (orientation != 0) {
        // Exif, a big-endian TIFF header, and one IFD of one SHORT: tag 274.
        const unsigned char exif[] = {'E',  'x',
                                      'i',  'f',
                                      0,    0,
                                      'M',  'M',
                                      0,    42,
                                      0,    0,
                                      0,    8,
                                      0,    1,
                                      0x01, 0x12,
                                      0,    3,
                                      0,    0,
                                      0,    1,
                                      0,    static_cast<unsigned char>(orientation),
                                      0,    0,
                                      0,    0,
                                      0,    0};
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif, sizeof exif);
    }
    std::vector<unsigned char> row(std::size_t(width) * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = int(cinfo.next_scanline);
        for (int x = 0; x < width; ++x) {
            const Rgb8 colour = colourAt(x, y);
            row[std::size_t(x) * 3] = colour.r;
            row[std::size_t(x) * 3 + 1] = colour.g;
            row[std::size_t(x) * 3 + 2] = colour.b;
        }
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&cinfo, &line, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(buffer), std::streamsize(size));
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

inline void WriteJpeg(const std::filesystem::path& path, int width, int height,
                      const std::function<Rgb8(int x, int y)>& colourAt,
                      const std::vector<unsigned char>& profile = {})
{
    WriteOrientedJpeg(path, width, height, colourAt, profile);
}

// Smooth gradients and a fine grain, so that the decode costs about what a
// photograph's does.
inline void WriteLargeJpeg(const std::filesystem::path& path, int width, int height)
{
    std::uint32_t grain = 12345;
    WriteJpeg(path, width, height, [&](int x, int y) {
        grain = grain * 1664525u + 1013904223u;
        const int noise = int(grain >> 28) - 8;
        return Rgb8{static_cast<unsigned char>((x * 255 / width + noise) & 0xFF),
                    static_cast<unsigned char>((y * 255 / height + noise) & 0xFF),
                    static_cast<unsigned char>(((x + y) / 16 * 37) & 0xFF)};
    });
}

} // namespace quenz::test
