/*
 * Decodes one rectangle of a JPEG held in memory into BGRX pixels, plus grey samples and the
 * embedded colour profile where there are any. The libjpeg calls depend on their order: markers
 * are requested before the header is read, the output format is set before decompression starts,
 * and cropping and skipping come before the first row. Errors jump back to a single cleanup point
 * and return false, which may leave region partly filled.
 */
#include "pictures/win32/decoder/JpegRegion.h"

#include "pictures/ProfileLimit.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
// After cstdio, which it needs.
#include <jpeglib.h>

namespace {

// manager must stay the first member: Fail gets only a pointer to it and casts that to Errors to
// reach the jump buffer.
struct Errors {
    jpeg_error_mgr manager;
    std::jmp_buf back;
};

[[noreturn]] void Fail(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<Errors*>(cinfo->err)->back, 1);
}

// Replaces libjpeg's printing of warnings and traces; a warning does not stop the decoding.
void Quiet(j_common_ptr, int) {}

} // namespace

bool ReadJpegRegion(const std::vector<BYTE>& bytes, const RECT& rect, JpegRegion& region)
{
    std::vector<std::uint32_t>& pixels = region.pixels;
    std::vector<std::uint16_t>& samples = region.samples;
    std::vector<BYTE>& profile = region.profile;
    jpeg_decompress_struct cinfo{};
    Errors errors{};
    cinfo.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = Fail;
    errors.manager.emit_message = Quiet;
    std::vector<JSAMPLE> row;
    // Errors raised inside libjpeg land here, as do the short reads below. row is declared before
    // this point so that a jump does not skip its destructor.
    if (setjmp(errors.back)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    const bool grey = cinfo.jpeg_color_space == JCS_GRAYSCALE;
    if ((!grey && cinfo.jpeg_color_space != JCS_YCbCr && cinfo.jpeg_color_space != JCS_RGB) ||
        rect.left < 0 || rect.top < 0 || rect.right <= rect.left || rect.bottom <= rect.top ||
        JDIMENSION(rect.right) > cinfo.image_width ||
        JDIMENSION(rect.bottom) > cinfo.image_height || cinfo.image_width > 65535 ||
        cinfo.image_height > 65535) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    JOCTET* icc = nullptr;
    unsigned int iccBytes = 0;
    // libjpeg allocates the joined profile with malloc, hence the free. One over the limit is
    // dropped and the picture still decoded.
    if (jpeg_read_icc_profile(&cinfo, &icc, &iccBytes)) {
        if (iccBytes <= quenz::kMaxProfileBytes)
            profile.assign(icc, icc + iccBytes);
        std::free(icc);
    }
    region.full = {LONG(cinfo.image_width), LONG(cinfo.image_height)};
    cinfo.out_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGRX;
    jpeg_start_decompress(&cinfo);
    const auto left = JDIMENSION(rect.left);
    const auto width = JDIMENSION(rect.right - rect.left);
    const auto height = JDIMENSION(rect.bottom - rect.top);
    // A block more each side: the crop's edges are the picture's to the
    // upsampling of its chroma, which would take them for its last columns.
    constexpr JDIMENSION kMargin = 16;
    // With left 100, width 50 and an image 1000 wide, from is 84 and columns is 82; blocks 16 wide
    // then move from to 80 and columns to 86.
    JDIMENSION from = left > kMargin ? left - kMargin : 0;
    JDIMENSION columns = std::min(left + width + kMargin, cinfo.image_width) - from;
    jpeg_crop_scanline(&cinfo, &from, &columns); // widened to whole blocks
    const JDIMENSION skipped = jpeg_skip_scanlines(&cinfo, JDIMENSION(rect.top));
    if (skipped != JDIMENSION(rect.top))
        longjmp(errors.back, 1);
    const int channels = cinfo.output_components;
    // Sized only now, since cropping changes output_width.
    row.resize(std::size_t(cinfo.output_width) * std::size_t(channels));
    pixels.resize(std::size_t(width) * height);
    if (grey)
        samples.resize(pixels.size());
    for (JDIMENSION y = 0; y < height; ++y) {
        JSAMPROW line = row.data();
        if (jpeg_read_scanlines(&cinfo, &line, 1) != 1)
            longjmp(errors.back, 1);
        // from may lie left of the wanted column: with left 100 and from 80, the first 20 pixels
        // of the row are passed over.
        const JSAMPLE* at = row.data() + std::size_t(left - from) * std::size_t(channels);
        for (JDIMENSION x = 0; x < width; ++x, at += channels) {
            const std::size_t i = std::size_t(y) * width + x;
            if (grey) {
                samples[i] = at[0];
                // Repeats the grey value in all three colours: 0x80 gives 0xFF808080.
                pixels[i] = 0xFF000000u | std::uint32_t(at[0]) * 0x010101u;
            } else {
                pixels[i] =
                    0xFF000000u | std::uint32_t(at[2]) << 16 | std::uint32_t(at[1]) << 8 | at[0];
            }
        }
    }
    // The rows below it are never decoded.
    jpeg_abort_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}
