#include "pictures/JpegCore.h"

#include "pictures/ExifOrientation.h"
#include "platform/PlatformError.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <memory>
// After cstdio, which it needs.
#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

namespace quenz {

namespace {

// The pieces of an embedded colour profile, by sequence number (1-based).
struct ProfilePieces {
    std::vector<std::byte> pieces[256];
    int count = 0;
    std::int64_t kept = 0;
    // The first EXIF marker, whole: an APP1 marker is at most 64 KiB.
    unsigned char exif[65536];
    bool exifSeen = false;
    int orientation = 1;
};

// pub must stay the first member: libjpeg knows only its address, and ErrorsOf casts that back to
// the whole struct.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf escape;
    bool truncated;
    const std::atomic<bool>* cancel;
    ProfilePieces* profile;
};

ErrorManager& ErrorsOf(j_common_ptr cinfo)
{
    return *reinterpret_cast<ErrorManager*>(cinfo->err);
}

[[noreturn]] void OnFatal(j_common_ptr cinfo)
{
    // libjpeg does not expect its error exit to return. The jump lands at setjmp in Decode, which
    // then returns false.
    std::longjmp(ErrorsOf(cinfo).escape, 1);
}

void StopIfCancelled(j_common_ptr cinfo)
{
    const std::atomic<bool>* cancel = ErrorsOf(cinfo).cancel;
    // Relaxed order is enough because the flag stands alone and no other data is read on the
    // strength of it.
    if (cancel != nullptr && cancel->load(std::memory_order_relaxed))
        OnFatal(cinfo);
}

void OnMessage(j_common_ptr cinfo, int level)
{
    // libjpeg pads a truncated stream with grey and only warns; it is refused,
    // also when a marker follows the cut. Other warnings (stray bytes before a
    // marker, as some cameras write) are harmless.
    const int code = cinfo->err->msg_code;
    // A negative level marks a warning; trace messages have a level of 0 or more.
    if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER))
        ErrorsOf(cinfo).truncated = true;
}

// A progressive stream may hold any number of scans, each a pass over the
// whole coefficient buffer; real files have about ten.
constexpr int kMaxScans = 256;

void OnProgress(j_common_ptr cinfo)
{
    StopIfCancelled(cinfo);
    // The handler's struct may also be a compressor, which has no scan number, so the kind is
    // checked before the cast. Scan 257 ends the decode.
    if (cinfo->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans)
        OnFatal(cinfo);
}

constexpr char kProfileMark[] = "ICC_PROFILE"; // and its NUL: 12 bytes

int NextByte(j_decompress_ptr cinfo)
{
    jpeg_source_mgr* src = cinfo->src;
    // A source that cannot deliver now would leave the marker half read, so this is fatal and not
    // a pause.
    if (src->bytes_in_buffer == 0 && !src->fill_input_buffer(cinfo))
        OnFatal(reinterpret_cast<j_common_ptr>(cinfo));
    --src->bytes_in_buffer;
    return *src->next_input_byte++;
}

// Only trivially destructible locals: the reads may escape by longjmp.
boolean OnApp2(j_decompress_ptr cinfo)
{
    StopIfCancelled(reinterpret_cast<j_common_ptr>(cinfo));
    // The marker's length includes its own two bytes. A length of 32 leaves 30, of which 12 are
    // the mark, 2 the numbering and 16 profile data.
    long left = (long{NextByte(cinfo)} << 8) + NextByte(cinfo) - 2;
    ProfilePieces& profile = *ErrorsOf(reinterpret_cast<j_common_ptr>(cinfo)).profile;
    // More than 14 means at least one byte behind mark and numbering, so an accepted piece is
    // never empty and cannot pass for a missing one.
    bool isProfile = left > 14;
    // left drops with every byte read, the first mismatch included, so the skip at the end lands
    // exactly behind the marker.
    for (int i = 0; isProfile && i < 12; ++i, --left)
        isProfile = NextByte(cinfo) == static_cast<unsigned char>(kProfileMark[i]);
    if (isProfile) {
        const int sequence = NextByte(cinfo);
        const int count = NextByte(cinfo);
        left -= 2;
        // A piece is kept only if its number fits the count, the count agrees with earlier pieces,
        // its slot is free and the total stays within the limit. Others are skipped without
        // failing the picture.
        if (sequence >= 1 && count >= 1 && sequence <= count &&
            (profile.count == 0 || profile.count == count) &&
            profile.pieces[sequence - 1].empty() && profile.kept + left <= kMaxProfileBytes) {
            profile.count = count;
            profile.kept += left;
            // The vector belongs to DecodeFrom, not to this function, so a jump out of the reads
            // below leaks nothing.
            std::vector<std::byte>& piece = profile.pieces[sequence - 1];
            piece.resize(static_cast<std::size_t>(left));
            for (long i = 0; i < left; ++i)
                piece[static_cast<std::size_t>(i)] = static_cast<std::byte>(NextByte(cinfo));
            return TRUE;
        }
    }
    if (left > 0)
        cinfo->src->skip_input_data(cinfo, left);
    return TRUE;
}

// Only trivially destructible locals: the reads may escape by longjmp.
boolean OnApp1(j_decompress_ptr cinfo)
{
    StopIfCancelled(reinterpret_cast<j_common_ptr>(cinfo));
    long left = (long{NextByte(cinfo)} << 8) + NextByte(cinfo) - 2;
    ProfilePieces& kept = *ErrorsOf(reinterpret_cast<j_common_ptr>(cinfo)).profile;
    if (!kept.exifSeen && left > 0 && left <= long(sizeof kept.exif)) {
        // XMP comes in APP1 markers too: only an EXIF one counts as seen.
        for (long i = 0; i < left; ++i)
            kept.exif[i] = static_cast<unsigned char>(NextByte(cinfo));
        const bool isExif = left >= 6 && std::equal(kept.exif, kept.exif + 6, "Exif\0\0");
        if (isExif) {
            kept.exifSeen = true;
            kept.orientation = ExifOrientation(kept.exif, std::size_t(left));
        }
        return TRUE;
    }
    if (left > 0)
        cinfo->src->skip_input_data(cinfo, left);
    return TRUE;
}

// The whole profile, only when every piece arrived.
std::vector<std::byte> WholeProfile(const ProfilePieces& profile)
{
    std::vector<std::byte> whole;
    // If 3 pieces are announced and the second is missing, nothing is returned, as a profile with
    // a gap is useless. With no pieces the result is empty too.
    for (int i = 0; i < profile.count; ++i) {
        if (profile.pieces[i].empty())
            return {};
        whole.insert(whole.end(), profile.pieces[i].begin(), profile.pieces[i].end());
    }
    return whole;
}

// Feeds libjpeg from the caller's reads in chunks; the end of the stream
// before the end of the image counts as truncation, as libjpeg's own file
// source does.
struct ReadSource {
    // First for the same reason as in ErrorManager: the callbacks cast cinfo->src back to this
    // struct.
    jpeg_source_mgr pub;
    const JpegRead* read;
    const JpegSkip* skip;
    JOCTET buffer[64 * 1024];
};

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr cinfo)
{
    StopIfCancelled(reinterpret_cast<j_common_ptr>(cinfo));
    auto* src = reinterpret_cast<ReadSource*>(cinfo->src);
    const std::size_t got =
        (*src->read)(reinterpret_cast<std::byte*>(src->buffer), sizeof src->buffer);
    // The warning sets truncated through OnMessage. The made-up end marker then lets libjpeg
    // finish in order instead of asking for more, and Decode refuses the result.
    if (got == 0) {
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        src->pub.bytes_in_buffer = 2;
    } else {
        src->pub.bytes_in_buffer = got;
    }
    src->pub.next_input_byte = src->buffer;
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count)
{
    auto* src = reinterpret_cast<ReadSource*>(cinfo->src);
    if (count <= 0)
        return;
    const auto want = static_cast<std::size_t>(count);
    if (want <= src->pub.bytes_in_buffer) {
        src->pub.next_input_byte += want;
        src->pub.bytes_in_buffer -= want;
        return;
    }
    // With 40 bytes buffered and 100 to skip, the buffer is emptied and 60 are skipped in the
    // stream. The empty buffer makes the next access refill from the new position.
    const std::size_t rest = want - src->pub.bytes_in_buffer;
    src->pub.bytes_in_buffer = 0;
    // A short skip means the end of the stream; the next fill reports it.
    (*src->skip)(rest);
}

void AttachReads(jpeg_decompress_struct& cinfo, ReadSource& src, const JpegRead& read,
                 const JpegSkip& skip)
{
    // Only pointers are kept, so both functions must outlive the decode.
    src.read = &read;
    src.skip = &skip;
    src.pub.init_source = InitSource;
    src.pub.fill_input_buffer = FillInputBuffer;
    src.pub.skip_input_data = SkipInputData;
    src.pub.resync_to_restart = jpeg_resync_to_restart;
    src.pub.term_source = TermSource;
    // An empty buffer makes libjpeg call FillInputBuffer for the very first byte.
    src.pub.bytes_in_buffer = 0;
    src.pub.next_input_byte = nullptr;
    cinfo.src = &src.pub;
}

// What the decode will allocate: the output and, for a progressive stream,
// the whole coefficient buffer at full resolution.
std::int64_t DecodeBytes(const jpeg_decompress_struct& cinfo, const JpegCrop& crop)
{
    std::int64_t bytes =
        crop.width > 0
            ? std::int64_t{crop.width} * crop.height * 4 + std::int64_t{cinfo.output_width} * 4
            : std::int64_t{cinfo.output_width} * cinfo.output_height * 4;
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
void CmykToBytes(unsigned char* line, int width, bool bgr)
{
    for (int x = 0; x < width; ++x, line += 4) {
        // The stored values are inverted, so 255 in the fourth byte means no black and scaling by
        // it gives the colour directly. The bytes 200, 100, 50 and 128 become red 100, green 50
        // and blue 25.
        const int k = line[3];
        const auto c = static_cast<unsigned char>(line[0] * k / 255);
        const auto m = static_cast<unsigned char>(line[1] * k / 255);
        const auto y = static_cast<unsigned char>(line[2] * k / 255);
        line[0] = bgr ? y : c;
        line[1] = m;
        line[2] = bgr ? c : y;
        line[3] = 0xFF;
    }
}

// The crop's rows, each decoded only across the iMCU columns it needs. Called
// under Decode's setjmp: only trivially destructible locals.
bool DecodeCrop(jpeg_decompress_struct& cinfo, ErrorManager& err, const JpegDecodeOptions& options,
                JpegPixels& out, bool cmyk, bool bgr)
{
    const JpegCrop& crop = options.crop;
    out.size = {crop.width, crop.height};
    std::uint32_t* pixels = nullptr;
    if (options.rows) {
        pixels = options.rows(out.size);
    } else {
        out.pixels.resize(std::size_t(crop.width) * std::size_t(crop.height));
        pixels = out.pixels.data();
    }
    if (pixels == nullptr)
        return false;
    if (options.keepProfile && !cmyk)
        out.profile = WholeProfile(*err.profile);
    // Widened to whole iMCU columns, which libjpeg moves the start left for,
    // and past the right edge by a chroma sample: the smoothing of chroma
    // treats the crop's last column as the picture's edge.
    auto left = static_cast<JDIMENSION>(crop.left);
    auto width = static_cast<JDIMENSION>(
        std::min(crop.width + cinfo.max_h_samp_factor, out.full.width - crop.left));
    jpeg_crop_scanline(&cinfo, &left, &width);
    const std::size_t skip = std::size_t(crop.left) - left;
    // libjpeg's own buffer, gone with the decompressor however it ends.
    JSAMPARRAY line = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo),
                                                 JPOOL_IMAGE, width * 4, 1);
    if (jpeg_skip_scanlines(&cinfo, static_cast<JDIMENSION>(crop.top)) !=
        static_cast<JDIMENSION>(crop.top))
        return false;
    for (int y = 0; y < crop.height; ++y) {
        StopIfCancelled(reinterpret_cast<j_common_ptr>(&cinfo));
        if (jpeg_read_scanlines(&cinfo, line, 1) != 1)
            return false;
        if (cmyk)
            CmykToBytes(line[0], static_cast<int>(width), bgr);
        std::memcpy(pixels + std::size_t(y) * std::size_t(crop.width), line[0] + skip * 4,
                    std::size_t(crop.width) * 4);
    }
    // The rows below are never decoded.
    jpeg_abort_decompress(&cinfo);
    return !err.truncated;
}

// Only trivially destructible locals live between setjmp and longjmp.
bool Decode(jpeg_decompress_struct& cinfo, ErrorManager& err, const JpegDecodeOptions& options,
            JpegPixels& out)
{
    if (setjmp(err.escape))
        return false;
    cinfo.mem->max_memory_to_use = static_cast<long>(kMaxDecodeBytes);
    if (options.keepProfile)
        jpeg_set_marker_processor(&cinfo, JPEG_APP0 + 2, OnApp2);
    if (options.readOrientation)
        jpeg_set_marker_processor(&cinfo, JPEG_APP0 + 1, OnApp1);
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK)
        return false;
    out.full = {static_cast<int>(cinfo.image_width), static_cast<int>(cinfo.image_height)};
    out.grey = cinfo.jpeg_color_space == JCS_GRAYSCALE;
    out.orientation = err.profile->orientation;
    const JpegCrop& crop = options.crop;
    const bool cropped = crop.width > 0;
    if (cropped &&
        (crop.left < 0 || crop.top < 0 || crop.height <= 0 ||
         crop.width > out.full.width - crop.left || crop.height > out.full.height - crop.top))
        return false;
    cinfo.scale_num = 1;
    cinfo.scale_denom = cropped ? 1
                                : static_cast<unsigned>(JpegScaleDenominator(
                                      out.full, PictureCoverSize(out.full, options.minCover)));
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    const bool bgr = options.order == JpegPixels::Order::Bgrx;
    cinfo.out_color_space = cmyk ? JCS_CMYK : bgr ? JCS_EXT_BGRX : JCS_EXT_RGBX;
    jpeg_calc_output_dimensions(&cinfo);
    if (DecodeBytes(cinfo, crop) > kMaxDecodeBytes)
        return false;
    jpeg_start_decompress(&cinfo);
    if (cropped)
        return DecodeCrop(cinfo, err, options, out, cmyk, bgr);
    out.size = {static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height)};
    std::uint32_t* pixels = nullptr;
    if (options.rows) {
        pixels = options.rows(out.size);
    } else {
        out.pixels.resize(std::size_t(out.size.width) * std::size_t(out.size.height));
        pixels = out.pixels.data();
    }
    if (pixels == nullptr)
        return false;
    if (options.keepProfile && !cmyk)
        out.profile = WholeProfile(*err.profile);
    while (cinfo.output_scanline < cinfo.output_height) {
        StopIfCancelled(reinterpret_cast<j_common_ptr>(&cinfo));
        auto* row = reinterpret_cast<JSAMPROW>(pixels +
                                               std::size_t(cinfo.output_scanline) * out.size.width);
        jpeg_read_scanlines(&cinfo, &row, 1);
        if (cmyk)
            CmykToBytes(row, out.size.width, bgr);
    }
    jpeg_finish_decompress(&cinfo);
    return !err.truncated;
}

template <typename AttachSource>
JpegPixels DecodeFrom(const JpegDecodeOptions& options, AttachSource attach)
{
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    // Everything with a destructor lives here, outside the function that longjmp returns to, so no
    // jump skips one.
    auto profile = std::make_unique<ProfilePieces>();
    err.cancel = options.cancel;
    err.profile = profile.get();
    // The defaults are filled in first and then partly replaced; the other way round they would
    // overwrite the handlers.
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = OnFatal;
    err.pub.emit_message = OnMessage;
    jpeg_progress_mgr progress{};
    progress.progress_monitor = OnProgress;
    jpeg_create_decompress(&cinfo);
    // Creating the decoder clears the struct apart from err and client_data, so the progress
    // monitor and the source can be attached only afterwards.
    cinfo.progress = &progress;
    attach(cinfo);
    JpegPixels out;
    const bool ok = Decode(cinfo, err, options, out);
    // Runs on success and failure alike, before the throw, as nothing else frees libjpeg's memory.
    jpeg_destroy_decompress(&cinfo);
    if (!ok)
        throw PlatformError("Invalid stream format");
    return out;
}

} // namespace

JpegPixels DecodeJpegPixels(std::span<const std::byte> bytes, const JpegDecodeOptions& options)
{
    // jpeg_mem_src raises a fatal error on empty input, and the source is attached before Decode
    // has set its jump target, so that case is settled here.
    if (bytes.empty())
        throw PlatformError("Invalid stream format");
    return DecodeFrom(options, [bytes](jpeg_decompress_struct& cinfo) {
        jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()),
                     static_cast<unsigned long>(bytes.size()));
    });
}

JpegPixels DecodeJpegPixels(std::FILE* file, const JpegDecodeOptions& options)
{
    return DecodeFrom(options,
                      [file](jpeg_decompress_struct& cinfo) { jpeg_stdio_src(&cinfo, file); });
}

JpegPixels DecodeJpegPixels(const JpegRead& read, const JpegSkip& skip,
                            const JpegDecodeOptions& options)
{
    // On the heap because of its 64 KiB buffer, and held until the decode has returned.
    auto source = std::make_unique<ReadSource>();
    return DecodeFrom(
        options, [&](jpeg_decompress_struct& cinfo) { AttachReads(cinfo, *source, read, skip); });
}

JpegPixels DecodeJpegPixels(std::span<const std::byte> bytes, PixelSize minCover,
                            JpegPixels::Order order)
{
    JpegDecodeOptions options;
    options.minCover = minCover;
    options.order = order;
    // rows stays unset, so the pixels arrive in the result's own vector.
    return DecodeJpegPixels(bytes, options);
}

JpegPixels DecodeJpegPixels(std::FILE* file, PixelSize minCover, JpegPixels::Order order)
{
    JpegDecodeOptions options;
    options.minCover = minCover;
    options.order = order;
    return DecodeJpegPixels(file, options);
}

bool LooksLikeJpeg(std::span<const std::byte> head)
{
    // The start marker FF D8 followed by the first byte of the next marker. The size is tested
    // first, so shorter input is never indexed.
    return head.size() >= 3 && head[0] == std::byte{0xFF} && head[1] == std::byte{0xD8} &&
           head[2] == std::byte{0xFF};
}

} // namespace quenz
