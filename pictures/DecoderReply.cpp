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
constexpr qint64 kHeaderBytes = 4 + 5 * 4;
// The two formats the decoder reduces to; any other is converted first.
constexpr QImage::Format kFormats[] = {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied};

bool writeAll(int fd, iovec* parts, int count)
{
    while (count > 0) {
        ssize_t written = ::writev(fd, parts, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        for (; count > 0 && static_cast<size_t>(written) >= parts->iov_len; ++parts, --count)
            written -= static_cast<ssize_t>(parts->iov_len);
        if (count > 0) {
            parts->iov_base = static_cast<char*>(parts->iov_base) + written;
            parts->iov_len -= static_cast<size_t>(written);
        }
    }
    return true;
}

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

struct Mapping {
    void* start;
    size_t bytes;
};

void unmap(void* mapping)
{
    const auto* unmapped = static_cast<Mapping*>(mapping);
    ::munmap(unmapped->start, unmapped->bytes);
    delete unmapped;
}

} // namespace

bool WriteDecoderReply(int fd, const DecodedPicture& picture)
{
    QImage image = picture.image;
    const auto known = std::find(std::begin(kFormats), std::end(kFormats), image.format());
    if (known == std::end(kFormats))
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    const qint32 fields[] = {picture.fullSize.width(), picture.fullSize.height(), image.width(),
                             image.height(), image.format() == QImage::Format_RGB32 ? 0 : 1};
    char header[kHeaderBytes];
    std::memcpy(header, kMagic, 4);
    for (int i = 0; i < 5; ++i)
        qToLittleEndian<qint32>(fields[i], header + 4 + 4 * i);
    // 32-bit rows are never padded, so the pixels go out as they lie.
    iovec parts[] = {
        {header, sizeof header},
        {const_cast<uchar*>(image.constBits()), static_cast<size_t>(image.sizeInBytes())}};
    return writeAll(fd, parts, 2);
}

qint64 DecoderReplyBytes(QSize minCover)
{
    return kHeaderBytes + qint64{minCover.width()} * minCover.height() * 4;
}

std::optional<DecodedPicture> ReadDecoderReply(int fd, qint64 length, QSize minCover)
{
    char header[kHeaderBytes];
    if (length < kHeaderBytes || !readAll(fd, header, kHeaderBytes, 0) ||
        std::memcmp(header, kMagic, 4) != 0)
        return std::nullopt;
    qint32 fields[5];
    for (int i = 0; i < 5; ++i)
        fields[i] = qFromLittleEndian<qint32>(header + 4 + 4 * i);
    const QSize fullSize(fields[0], fields[1]);
    const QSize size(fields[2], fields[3]);
    if (fullSize.isEmpty() || size.isEmpty() || size.width() > minCover.width() ||
        size.height() > minCover.height() || size.width() > fullSize.width() ||
        size.height() > fullSize.height() || (fields[4] != 0 && fields[4] != 1))
        return std::nullopt;
    const qint64 pixelBytes = qint64{size.width()} * size.height() * 4;
    if (length != kHeaderBytes + pixelBytes)
        return std::nullopt;
    // The pixels stay where the helper wrote them, mapped whole at once:
    // copying them faults in every page of a fresh buffer, one at a time.
    // The memory is sealed at its size, so the mapping cannot lose pages.
    const auto bytes = static_cast<size_t>(length);
    void* mapped = ::mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (mapped == MAP_FAILED)
        return std::nullopt;
    auto* mapping = new Mapping{mapped, bytes};
    QImage image(static_cast<const uchar*>(mapped) + kHeaderBytes, size.width(), size.height(),
                 size.width() * 4, kFormats[fields[4]], unmap, mapping);
    if (image.isNull()) {
        unmap(mapping);
        return std::nullopt;
    }
    return DecodedPicture{std::move(image), fullSize};
}

} // namespace quenz
