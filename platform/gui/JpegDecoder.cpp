/*
 * Decodes a JPEG in memory with libjpeg into an RGBX image. DecodeJpeg owns the decompressor and
 * the error manager; decode works on the data under a setjmp, to which a fatal libjpeg error jumps
 * back. Failure thus comes back as false, and the exception is thrown only after the decompressor
 * is destroyed.
 */
#include "platform/gui/JpegDecoder.h"

#include "platform/PlatformError.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

namespace quenz {
namespace {

struct ErrorManager {
    // Must stay the first member: libjpeg holds a pointer to it, which the callbacks cast back to
    // ErrorManager.
    jpeg_error_mgr pub;
    std::jmp_buf escape;
    bool truncated;
};

[[noreturn]] void onFatal(j_common_ptr cinfo)
{
    // libjpeg does not expect error_exit to return, and its default handler ends the process.
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->escape, 1);
}

void onMessage(j_common_ptr cinfo, int level)
{
    // libjpeg pads a truncated stream with grey and only warns; we refuse it.
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF)
        reinterpret_cast<ErrorManager*>(cinfo->err)->truncated = true;
}

int scaleDenominator(QSize full, QSize minCover)
{
    // Without a size to cover, the picture is decoded in full.
    if (!minCover.isValid() || minCover.isEmpty())
        return 1;
    int denom = 1;
    while (denom < 8) {
        const int next = denom * 2;
        // libjpeg rounds scaled sizes up.
        const int w = (full.width() + next - 1) / next;
        const int h = (full.height() + next - 1) / next;
        // Both sides must still cover. For 4000x3000 and a cover of 900x700, 1/4 gives 1000x750
        // and passes, 1/8 gives 500x375 and fails, so the result is 4.
        if (w < minCover.width() || h < minCover.height())
            break;
        denom = next;
    }
    return denom;
}

// Only trivially destructible locals live between setjmp and longjmp.
bool decode(jpeg_decompress_struct& cinfo, ErrorManager& err, QByteArrayView data,
            QSize minCover, JpegPicture& out)
{
    // Has to come before the library calls below, as a fatal error in one of them returns here a
    // second time with 1.
    if (setjmp(err.escape))
        return false;
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(data.data()),
                 static_cast<unsigned long>(data.size()));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK)
        return false;
    out.fullSize = QSize(static_cast<int>(cinfo.image_width), static_cast<int>(cinfo.image_height));
    // Scale and colour space must be set after the header is read and before decompression starts,
    // which fixes output_width and output_height from them.
    cinfo.scale_num = 1;
    cinfo.scale_denom = static_cast<unsigned>(scaleDenominator(out.fullSize, minCover));
    cinfo.out_color_space = JCS_EXT_RGBX;
    jpeg_start_decompress(&cinfo);
    out.image = QImage(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height),
                       QImage::Format_RGBX8888);
    if (out.image.isNull())
        return false;
    while (cinfo.output_scanline < cinfo.output_height) {
        // Rows go straight into the image: both sides use four bytes per pixel in the same order.
        JSAMPROW row = out.image.scanLine(static_cast<int>(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    // Tested last, since the stream can run out at any point while rows are read.
    return !err.truncated;
}

} // namespace

JpegPicture DecodeJpeg(QByteArrayView data, QSize minCover)
{
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onFatal;
    err.pub.emit_message = onMessage;
    jpeg_create_decompress(&cinfo);
    JpegPicture out;
    const bool ok = decode(cinfo, err, data, minCover, out);
    // Runs on success and failure alike; throwing before it would leak libjpeg's memory.
    jpeg_destroy_decompress(&cinfo);
    if (!ok)
        throw PlatformError(QStringLiteral("Invalid stream format"));
    return out;
}

} // namespace quenz
