#pragma once

#include <QFile>
#include <QSize>
#include <QString>
#include <cstdio>
#include <jpeglib.h>
#include <stdexcept>
#include <vector>

namespace quenz::testing {

// What a JPEG may carry beyond its rows: colour at full resolution (4:4:4,
// so that a lone pixel keeps its colour), and an EXIF orientation (0: none).
struct JpegExtras {
    bool fullChroma = false;
    int orientation = 0;
};

// Writes an RGB JPEG row by row, so a 100-megapixel picture never has to be
// held: fillRow(y, row) fills one row of width * 3 bytes.
template <class FillRow>
void WriteJpegRows(const QString& path, QSize size, int quality, FillRow fillRow,
                   JpegExtras extras = {})
{
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file)
        throw std::runtime_error("cannot create " + path.toStdString());
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = static_cast<JDIMENSION>(size.width());
    cinfo.image_height = static_cast<JDIMENSION>(size.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (extras.fullChroma)
        for (int c = 0; c < cinfo.num_components; ++c)
            cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    jpeg_start_compress(&cinfo, TRUE);
    if (extras.orientation > 0) {
        // EXIF with IFD0 holding the orientation alone, little-endian.
        const auto value = static_cast<JOCTET>(extras.orientation);
        const JOCTET exif[] = {'E',  'x',  'i', 'f', 0, 0, 'I', 'I', 42,    0, 8, 0, 0, 0, 1, 0,
                               0x12, 0x01, 3,   0,   1, 0, 0,   0,   value, 0, 0, 0, 0, 0, 0, 0};
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif, sizeof exif);
    }
    std::vector<unsigned char> row(static_cast<std::size_t>(size.width()) * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        fillRow(static_cast<int>(cinfo.next_scanline), row.data());
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&cinfo, &line, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(file);
}

} // namespace quenz::testing
