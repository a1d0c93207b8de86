#include "pictures/DecoderReply.h"

#include <QtEndian>
#include <cstring>

namespace quenz {
namespace {

constexpr char kMagic[4] = {'Q', 'P', 'I', 'C'};
constexpr qint64 kHeaderBytes = 4 + 4 * 4;
constexpr QImage::Format kFormat = QImage::Format_ARGB32_Premultiplied;

} // namespace

QByteArray DecoderReply(const Picture& picture)
{
    const QImage image = picture.image.convertToFormat(kFormat);
    QByteArray reply(kHeaderBytes, '\0');
    std::memcpy(reply.data(), kMagic, 4);
    const qint32 sizes[] = {picture.fullSize.width(), picture.fullSize.height(), image.width(),
                            image.height()};
    for (int i = 0; i < 4; ++i)
        qToLittleEndian<qint32>(sizes[i], reply.data() + 4 + 4 * i);
    const qsizetype rowBytes = qsizetype{image.width()} * 4;
    reply.reserve(kHeaderBytes + rowBytes * image.height());
    for (int y = 0; y < image.height(); ++y)
        reply.append(reinterpret_cast<const char*>(image.constScanLine(y)), rowBytes);
    return reply;
}

qint64 DecoderReplyBytes(QSize minCover)
{
    return kHeaderBytes + qint64{minCover.width()} * minCover.height() * 4;
}

std::optional<Picture> ParseDecoderReply(const QByteArray& reply, QSize minCover)
{
    if (reply.size() < kHeaderBytes || std::memcmp(reply.constData(), kMagic, 4) != 0)
        return std::nullopt;
    qint32 sizes[4];
    for (int i = 0; i < 4; ++i)
        sizes[i] = qFromLittleEndian<qint32>(reply.constData() + 4 + 4 * i);
    const QSize fullSize(sizes[0], sizes[1]);
    const QSize size(sizes[2], sizes[3]);
    if (fullSize.isEmpty() || size.isEmpty() || size.width() > minCover.width() ||
        size.height() > minCover.height() || size.width() > fullSize.width() ||
        size.height() > fullSize.height())
        return std::nullopt;
    const qsizetype rowBytes = qsizetype{size.width()} * 4;
    if (reply.size() != kHeaderBytes + rowBytes * size.height())
        return std::nullopt;
    QImage image(size, kFormat);
    if (image.isNull())
        return std::nullopt;
    for (int y = 0; y < size.height(); ++y)
        std::memcpy(image.scanLine(y), reply.constData() + kHeaderBytes + rowBytes * y,
                    static_cast<std::size_t>(rowBytes));
    return Picture{std::move(image), fullSize};
}

} // namespace quenz
