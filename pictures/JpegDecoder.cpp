#include "pictures/JpegDecoder.h"

#include "platform/PlatformError.h"

#include <QColorSpace>
#include <QIODevice>
#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <memory>
// After jpeglib.h, which it needs.
#include <jerror.h>

namespace quenz {
namespace {

// The pieces of an embedded colour profile, by sequence number (1-based).
struct ProfilePieces {
    QByteArray pieces[256];
    int count = 0;
    qint64 kept = 0;
};

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf escape;
    bool truncated;
    const std::atomic<bool>* cancel;
    ProfilePieces* profile;
};

ErrorManager& errorsOf(j_common_ptr cinfo)
{
    return *reinterpret_cast<ErrorManager*>(cinfo->err);
}

[[noreturn]] void escape(j_common_ptr cinfo)
{
    std::longjmp(errorsOf(cinfo).escape, 1);
}

void stopIfCancelled(j_common_ptr cinfo)
{
    const std::atomic<bool>* cancel = errorsOf(cinfo).cancel;
    if (cancel != nullptr && cancel->load(std::memory_order_relaxed))
        escape(cinfo);
}

[[noreturn]] void onFatal(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->escape, 1);
}

void onMessage(j_common_ptr cinfo, int level)
{
    // libjpeg pads a truncated stream with grey and only warns; we refuse it,
    // also when a marker follows the cut. Other warnings (stray bytes before a
    // marker, as some cameras write) are harmless.
    const int code = cinfo->err->msg_code;
    if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER))
        reinterpret_cast<ErrorManager*>(cinfo->err)->truncated = true;
}

// A progressive stream may hold any number of scans, each a pass over the
// whole coefficient buffer; real files have about ten.
constexpr int kMaxScans = 256;

void onProgress(j_common_ptr cinfo)
{
    stopIfCancelled(cinfo);
    if (cinfo->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans)
        escape(cinfo);
}

// All the colour profile pieces one picture may keep; every other APP2
// marker, and anything past this, is skipped unread, so a stream of markers
// costs time (bounded by the caller) but no memory.
constexpr qint64 kMaxProfileBytes = qint64{16} * 1024 * 1024;
constexpr char kProfileMark[] = "ICC_PROFILE"; // and its NUL: 12 bytes

int nextByte(j_decompress_ptr cinfo)
{
    jpeg_source_mgr* src = cinfo->src;
    if (src->bytes_in_buffer == 0 && !src->fill_input_buffer(cinfo))
        escape(reinterpret_cast<j_common_ptr>(cinfo));
    --src->bytes_in_buffer;
    return *src->next_input_byte++;
}

// Only trivially destructible locals: the reads may escape by longjmp.
boolean onApp2(j_decompress_ptr cinfo)
{
    stopIfCancelled(reinterpret_cast<j_common_ptr>(cinfo));
    long left = (long{nextByte(cinfo)} << 8) + nextByte(cinfo) - 2;
    ProfilePieces& profile = *errorsOf(reinterpret_cast<j_common_ptr>(cinfo)).profile;
    bool isProfile = left > 14;
    for (int i = 0; isProfile && i < 12; ++i, --left)
        isProfile = nextByte(cinfo) == static_cast<unsigned char>(kProfileMark[i]);
    if (isProfile) {
        const int sequence = nextByte(cinfo);
        const int count = nextByte(cinfo);
        left -= 2;
        if (sequence >= 1 && count >= 1 && sequence <= count &&
            (profile.count == 0 || profile.count == count) &&
            profile.pieces[sequence - 1].isEmpty() && profile.kept + left <= kMaxProfileBytes) {
            profile.count = count;
            profile.kept += left;
            QByteArray& piece = profile.pieces[sequence - 1];
            piece.resize(left);
            char* data = piece.data();
            for (long i = 0; i < left; ++i)
                data[i] = static_cast<char>(nextByte(cinfo));
            return TRUE;
        }
    }
    if (left > 0)
        cinfo->src->skip_input_data(cinfo, left);
    return TRUE;
}

// The picture's embedded colour profile, so that it is shown as meant: only
// when every piece arrived.
QColorSpace embeddedColourSpace(const ProfilePieces& profile)
{
    QByteArray whole;
    for (int i = 0; i < profile.count; ++i) {
        if (profile.pieces[i].isEmpty())
            return {};
        whole += profile.pieces[i];
    }
    return whole.isEmpty() ? QColorSpace() : QColorSpace::fromIccProfile(whole);
}

// Feeds libjpeg from a device in chunks; the end of the device before the end
// of the image counts as truncation, as libjpeg's own file source does.
struct DeviceSource {
    jpeg_source_mgr pub;
    QIODevice* device;
    JOCTET buffer[64 * 1024];
};

void initSource(j_decompress_ptr) {}
void termSource(j_decompress_ptr) {}

boolean fillInputBuffer(j_decompress_ptr cinfo)
{
    stopIfCancelled(reinterpret_cast<j_common_ptr>(cinfo));
    auto* src = reinterpret_cast<DeviceSource*>(cinfo->src);
    const qint64 got = src->device->read(reinterpret_cast<char*>(src->buffer), sizeof src->buffer);
    if (got <= 0) {
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        src->pub.bytes_in_buffer = 2;
    } else {
        src->pub.bytes_in_buffer = static_cast<size_t>(got);
    }
    src->pub.next_input_byte = src->buffer;
    return TRUE;
}

void skipInputData(j_decompress_ptr cinfo, long count)
{
    auto* src = reinterpret_cast<DeviceSource*>(cinfo->src);
    if (count <= 0)
        return;
    const auto want = static_cast<size_t>(count);
    if (want <= src->pub.bytes_in_buffer) {
        src->pub.next_input_byte += want;
        src->pub.bytes_in_buffer -= want;
        return;
    }
    const auto rest = static_cast<qint64>(want - src->pub.bytes_in_buffer);
    src->pub.bytes_in_buffer = 0;
    // A short skip means the end of the device; the next fill reports it.
    src->device->skip(rest);
}

void attachDevice(jpeg_decompress_struct& cinfo, DeviceSource& src, QIODevice& device)
{
    src.device = &device;
    src.pub.init_source = initSource;
    src.pub.fill_input_buffer = fillInputBuffer;
    src.pub.skip_input_data = skipInputData;
    src.pub.resync_to_restart = jpeg_resync_to_restart;
    src.pub.term_source = termSource;
    src.pub.bytes_in_buffer = 0;
    src.pub.next_input_byte = nullptr;
    cinfo.src = &src.pub;
}

int scaleDenominator(QSize full, QSize cover)
{
    int denom = 1;
    while (denom < 8) {
        const int next = denom * 2;
        // libjpeg rounds scaled sizes up.
        const int w = (full.width() + next - 1) / next;
        const int h = (full.height() + next - 1) / next;
        if (w < cover.width() || h < cover.height())
            break;
        denom = next;
    }
    return denom;
}

// What the decode will allocate: the output and, for a progressive stream,
// the whole coefficient buffer at full resolution.
std::int64_t decodeBytes(const jpeg_decompress_struct& cinfo)
{
    std::int64_t bytes = std::int64_t{cinfo.output_width} * cinfo.output_height * 4;
    if (cinfo.progressive_mode) {
        for (int c = 0; c < cinfo.num_components; ++c) {
            const jpeg_component_info& comp = cinfo.comp_info[c];
            bytes += std::int64_t{comp.width_in_blocks} * comp.height_in_blocks * DCTSIZE2 *
                     static_cast<std::int64_t>(sizeof(JCOEF));
        }
    }
    return bytes;
}

// Adobe writes CMYK inverted; this is how viewers read it.
void cmykToRgbx(uchar* line, int width)
{
    for (int x = 0; x < width; ++x, line += 4) {
        const int k = line[3];
        line[0] = static_cast<uchar>(line[0] * k / 255);
        line[1] = static_cast<uchar>(line[1] * k / 255);
        line[2] = static_cast<uchar>(line[2] * k / 255);
        line[3] = 0xFF;
    }
}

// Only trivially destructible locals live between setjmp and longjmp.
bool decode(jpeg_decompress_struct& cinfo, ErrorManager& err, QSize minCover, JpegPicture& out)
{
    if (setjmp(err.escape))
        return false;
    cinfo.mem->max_memory_to_use = static_cast<long>(kMaxDecodeBytes);
    jpeg_set_marker_processor(&cinfo, JPEG_APP0 + 2, onApp2);
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK)
        return false;
    out.fullSize = QSize(static_cast<int>(cinfo.image_width), static_cast<int>(cinfo.image_height));
    cinfo.scale_num = 1;
    cinfo.scale_denom =
        static_cast<unsigned>(scaleDenominator(out.fullSize, CoverSize(out.fullSize, minCover)));
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBX;
    jpeg_calc_output_dimensions(&cinfo);
    if (decodeBytes(cinfo) > kMaxDecodeBytes)
        return false;
    jpeg_start_decompress(&cinfo);
    out.image = QImage(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height),
                       QImage::Format_RGBX8888);
    if (out.image.isNull())
        return false;
    if (!cmyk)
        out.image.setColorSpace(embeddedColourSpace(*err.profile));
    while (cinfo.output_scanline < cinfo.output_height) {
        stopIfCancelled(reinterpret_cast<j_common_ptr>(&cinfo));
        JSAMPROW row = out.image.scanLine(static_cast<int>(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
        if (cmyk)
            cmykToRgbx(row, out.image.width());
    }
    jpeg_finish_decompress(&cinfo);
    return !err.truncated;
}

template <typename AttachSource>
JpegPicture decodeFrom(QSize minCover, const std::atomic<bool>* cancel, AttachSource attach)
{
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    auto profile = std::make_unique<ProfilePieces>();
    err.cancel = cancel;
    err.profile = profile.get();
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onFatal;
    err.pub.emit_message = onMessage;
    jpeg_progress_mgr progress{};
    progress.progress_monitor = onProgress;
    jpeg_create_decompress(&cinfo);
    cinfo.progress = &progress;
    attach(cinfo);
    JpegPicture out;
    const bool ok = decode(cinfo, err, minCover, out);
    jpeg_destroy_decompress(&cinfo);
    if (!ok)
        throw PlatformError("Invalid stream format");
    return out;
}

} // namespace

QSize CoverSize(QSize fullSize, QSize minCover)
{
    if (!minCover.isValid() || minCover.isEmpty() || fullSize.isEmpty())
        return fullSize;
    const std::int64_t w = fullSize.width();
    const std::int64_t h = fullSize.height();
    const std::int64_t cw = minCover.width();
    const std::int64_t ch = minCover.height();
    if (w <= cw && h <= ch)
        return fullSize;
    // Rounded up so that the view's truncated drawn size never exceeds it.
    if (cw * h <= ch * w)
        return QSize(static_cast<int>(cw),
                     static_cast<int>(std::max<std::int64_t>(1, (cw * h + w - 1) / w)));
    return QSize(static_cast<int>(std::max<std::int64_t>(1, (ch * w + h - 1) / h)),
                 static_cast<int>(ch));
}

JpegPicture DecodeJpeg(QByteArrayView data, QSize minCover)
{
    if (data.isEmpty())
        throw PlatformError("Invalid stream format");
    return decodeFrom(minCover, nullptr, [data](jpeg_decompress_struct& cinfo) {
        jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(data.data()),
                     static_cast<unsigned long>(data.size()));
    });
}

JpegPicture DecodeJpeg(QIODevice& device, QSize minCover, const std::atomic<bool>* cancel)
{
    auto source = std::make_unique<DeviceSource>();
    return decodeFrom(minCover, cancel,
                      [&](jpeg_decompress_struct& cinfo) { attachDevice(cinfo, *source, device); });
}

} // namespace quenz
