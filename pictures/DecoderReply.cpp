/*
 * Carries decoded pictures and picture regions between processes through a file descriptor. A
 * reply is a magic, a row of little-endian 32-bit fields and then the raw pixels, followed for a
 * region by its 16-bit samples. The writers reduce an image to 32-bit pixels and send header and
 * data together; the readers check length, magic and fields against what was asked before they use
 * the pixels. A picture is mapped in place and unmapped with its image, while a region is copied
 * into buffers of its own. Writer and reader must agree on the order of the fields.
 */
#include "pictures/DecoderReply.h"

#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

namespace quenz {
namespace {

constexpr char kMagic[4] = {'Q', 'P', 'I', 'C'};
constexpr int kFields = 8;
// The magic and eight fields make 36 bytes, a multiple of 4, so the pixels after them stay aligned
// for 32-bit access in the mapping.
constexpr qint64 kHeaderBytes = 4 + kFields * 4;
constexpr char kRegionMagic[4] = {'Q', 'R', 'E', 'G'};
constexpr int kRegionFields = 5;
constexpr qint64 kRegionHeaderBytes = 4 + kRegionFields * 4;
// The two formats the decoder reduces to; any other is converted first.
constexpr QImage::Format kFormats[] = {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied};

// Uses up parts as it goes, so the caller's array is changed afterwards. False on an error or when
// a write makes no progress.
bool writeAll(int fd, iovec* parts, int count)
{
    while (count > 0) {
        ssize_t written = ::writev(fd, parts, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        // Skips the parts written whole, then moves into the one cut short: with parts of 36 and
        // 400 bytes and 100 written, the header is passed, 64 remain, and the next write starts 64
        // bytes into the pixels.
        for (; count > 0 && static_cast<size_t>(written) >= parts->iov_len; ++parts, --count)
            written -= static_cast<ssize_t>(parts->iov_len);
        if (count > 0) {
            parts->iov_base = static_cast<char*>(parts->iov_base) + written;
            parts->iov_len -= static_cast<size_t>(written);
        }
    }
    return true;
}

// Reads at explicit offsets and leaves the descriptor's own offset alone, which TakeReply uses to
// learn the reply's length. An end of file before all bytes arrived counts as failure.
bool readAll(int fd, char* into, qint64 bytes, qint64 offset)
{
    while (bytes > 0) {
        const ssize_t got = ::pread(fd, into, static_cast<size_t>(bytes), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        into += got;
        bytes -= got;
        offset += got;
    }
    return true;
}

// What munmap needs later, kept on the heap because the image's cleanup function receives a single
// pointer.
struct Mapping {
    void* start;
    size_t bytes;
};

// Runs when the last QImage sharing the pixels is gone, or directly when the image could not be
// made.
void unmap(void* mapping)
{
    const auto* unmapped = static_cast<Mapping*>(mapping);
    ::munmap(unmapped->start, unmapped->bytes);
    delete unmapped;
}

} // namespace

bool WriteDecoderReply(int fd, const DecodedPicture& picture)
{
    // A shallow copy: converting it leaves the caller's picture as it was.
    QImage image = picture.image;
    const auto known = std::find(std::begin(kFormats), std::end(kFormats), image.format());
    if (known == std::end(kFormats))
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    // ReadDecoderReply takes these by position. The fifth is an index into kFormats.
    const qint32 fields[kFields] = {picture.fullSize.width(),
                                    picture.fullSize.height(),
                                    image.width(),
                                    image.height(),
                                    image.format() == QImage::Format_RGB32 ? 0 : 1,
                                    picture.sampleChannels,
                                    picture.sampleBits,
                                    picture.orientationNotApplied ? 1 : 0};
    char header[kHeaderBytes];
    std::memcpy(header, kMagic, 4);
    for (int i = 0; i < kFields; ++i)
        qToLittleEndian<qint32>(fields[i], header + 4 + 4 * i);
    // 32-bit rows are never padded, so the pixels go out as they lie.
    iovec parts[] = {
        {header, sizeof header},
        {const_cast<uchar*>(image.constBits()), static_cast<size_t>(image.sizeInBytes())}};
    return writeAll(fd, parts, 2);
}

qint64 DecoderReplyBytes(QSize minCover)
{
    // Widened before multiplying, so that a large size does not overflow int. A cover of 100 by 50
    // gives 36 + 20000 = 20036 bytes.
    return kHeaderBytes + qint64{minCover.width()} * minCover.height() * 4;
}

std::optional<DecodedPicture> ReadDecoderReply(int fd, qint64 length, QSize minCover)
{
    char header[kHeaderBytes];
    if (length < kHeaderBytes || !readAll(fd, header, kHeaderBytes, 0) ||
        std::memcmp(header, kMagic, 4) != 0)
        return std::nullopt;
    qint32 fields[kFields];
    for (int i = 0; i < kFields; ++i)
        fields[i] = qFromLittleEndian<qint32>(header + 4 + 4 * i);
    const QSize fullSize(fields[0], fields[1]);
    const QSize size(fields[2], fields[3]);
    // The sizes must be positive and the picture no larger than minCover or its own full size. The
    // format field must be 0 or 1 because it indexes kFormats below.
    if (fullSize.isEmpty() || size.isEmpty() || size.width() > minCover.width() ||
        size.height() > minCover.height() || size.width() > fullSize.width() ||
        size.height() > fullSize.height() || (fields[4] != 0 && fields[4] != 1) ||
        (fields[5] != 0 && fields[5] != 1 && fields[5] != 3) || fields[6] < 1 || fields[6] > 16 ||
        (fields[7] != 0 && fields[7] != 1))
        return std::nullopt;
    const qint64 pixelBytes = qint64{size.width()} * size.height() * 4;
    // The length must match exactly, so a truncated reply and one with trailing bytes are both
    // refused.
    if (length != kHeaderBytes + pixelBytes)
        return std::nullopt;
    // The pixels stay where the helper wrote them, mapped whole at once:
    // copying them faults in every page of a fresh buffer, one at a time.
    // The memory is sealed at its size, so the mapping cannot lose pages.
    const auto bytes = static_cast<size_t>(length);
    // Mapped from offset 0, header included, since a file offset for mmap must be a multiple of
    // the page size. The mapping remains valid after the descriptor is closed.
    void* mapped = ::mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (mapped == MAP_FAILED)
        return std::nullopt;
    auto* mapping = new Mapping{mapped, bytes};
    // The const pointer makes the buffer read-only to QImage, so a change to the image copies the
    // pixels first.
    QImage image(static_cast<const uchar*>(mapped) + kHeaderBytes, size.width(), size.height(),
                 size.width() * 4, kFormats[fields[4]], unmap, mapping);
    // A null image took no ownership of the mapping, so it is released here.
    if (image.isNull()) {
        unmap(mapping);
        return std::nullopt;
    }
    return DecodedPicture{std::move(image), fullSize, fields[5], fields[6], fields[7] == 1};
}

bool WriteRegionReply(int fd, QRect rect, const DecodedRegion& region)
{
    // Opaque pixels are premultiplied as they lie.
    QImage image = region.pixels;
    // The region header has no format field, so the pixels must already be in a form the reader
    // can take as premultiplied.
    if (image.format() != QImage::Format_RGB32 &&
        image.format() != QImage::Format_ARGB32_Premultiplied)
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    // Checked before anything is written, so a mismatch leaves no partial reply.
    if (image.size() != rect.size())
        return false;
    const qint32 fields[kRegionFields] = {rect.left(), rect.top(), rect.width(), rect.height(),
                                          region.sampleChannels};
    char header[kRegionHeaderBytes];
    std::memcpy(header, kRegionMagic, 4);
    for (int i = 0; i < kRegionFields; ++i)
        qToLittleEndian<qint32>(fields[i], header + 4 + 4 * i);
    iovec parts[] = {
        {header, sizeof header},
        {const_cast<uchar*>(image.constBits()), static_cast<size_t>(image.sizeInBytes())},
        {const_cast<std::uint16_t*>(region.samples.data()), region.samples.size() * 2}};
    return writeAll(fd, parts, region.samples.empty() ? 2 : 3);
}

qint64 RegionReplyBytes(QSize size, int channels)
{
    // Four bytes of pixel and two per sample channel: 10 by 10 with 3 channels gives 24 + 100 * 10
    // = 1024.
    return kRegionHeaderBytes + qint64{size.width()} * size.height() * (4 + 2 * channels);
}

std::optional<FileRegion> ReadRegionReply(int fd, qint64 length, FileRect asked, int channels)
{
    char header[kRegionHeaderBytes];
    // Comparing the length first means the buffers below are sized by the request and not by
    // anything the reply says.
    if (length != RegionReplyBytes(QSize(asked.width, asked.height), channels) ||
        !readAll(fd, header, kRegionHeaderBytes, 0) || std::memcmp(header, kRegionMagic, 4) != 0)
        return std::nullopt;
    qint32 fields[kRegionFields];
    for (int i = 0; i < kRegionFields; ++i)
        fields[i] = qFromLittleEndian<qint32>(header + 4 + 4 * i);
    // The reply must repeat the rectangle and channel count asked for, so an answer to another
    // request of equal length is refused.
    if (FileRect{fields[0], fields[1], fields[2], fields[3]} != asked || fields[4] != channels)
        return std::nullopt;
    FileRegion region;
    region.rect = asked;
    const std::size_t cells = std::size_t(asked.width) * std::size_t(asked.height);
    region.pixels.resize(cells);
    region.samples.resize(cells * std::size_t(channels));
    const qint64 pixelBytes = qint64(cells) * 4;
    // The samples start right after the last pixel. With no channels the second read asks for zero
    // bytes and succeeds.
    if (!readAll(fd, reinterpret_cast<char*>(region.pixels.data()), pixelBytes,
                 kRegionHeaderBytes) ||
        !readAll(fd, reinterpret_cast<char*>(region.samples.data()),
                 qint64(region.samples.size()) * 2, kRegionHeaderBytes + pixelBytes))
        return std::nullopt;
    return region;
}

} // namespace quenz
