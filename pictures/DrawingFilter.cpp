/*
 * Prepares an SVG drawing in two steps: loading its text, inflated where needed, and rewriting it
 * token by token without the elements that point outside it. The size limit holds for the stored
 * bytes and again for the inflated text. Both steps report failure as an empty array, so a caller
 * never gets a partial drawing.
 */
#include "pictures/DrawingFilter.h"

#include "pictures/PictureDecoder.h"

#include <QIODevice>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <zlib.h>

namespace quenz {

QByteArray DrawingText(QIODevice& file, bool compressed)
{
    file.seek(0);
    if (file.size() > kMaxDrawingBytes)
        return {};
    const QByteArray stored = file.readAll();
    if (!compressed)
        return stored;
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) // gzip wrapper
        return {};
    QByteArray text;
    char chunk[64 * 1024];
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stored.constData()));
    stream.avail_in = static_cast<uInt>(stored.size());
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        const qint64 produced = static_cast<qint64>(sizeof chunk - stream.avail_out);
        // Checked before the chunk is appended, so the text never grows past the limit however far
        // the input expands. The error status is borrowed to leave the loop and end in the empty
        // result.
        if (text.size() + produced > kMaxDrawingBytes)
            status = Z_MEM_ERROR;
        if (status != Z_OK && status != Z_STREAM_END)
            break;
        text.append(chunk, produced);
        // The status is still Z_OK here, not Z_STREAM_END, so the return below discards what was
        // inflated so far.
        if (status == Z_OK && produced == 0 && stream.avail_in == 0)
            break; // cut off
    }
    inflateEnd(&stream);
    return status == Z_STREAM_END ? text : QByteArray();
}

QByteArray WithoutExternalResources(const QByteArray& drawing)
{
    QXmlStreamReader reader(drawing);
    QByteArray out;
    QXmlStreamWriter writer(&out);
    int skipped = 0; // depth inside a dropped element
    while (!reader.atEnd()) {
        reader.readNext();
        if (skipped > 0) {
            // The dropped element itself counts as 1. If it holds one child, the depth runs 1, 2,
            // 1, 0, and its own end tag is swallowed before copying resumes.
            if (reader.isStartElement())
                ++skipped;
            else if (reader.isEndElement())
                --skipped;
            continue;
        }
        if (reader.isProcessingInstruction())
            continue;
        if (reader.isStartElement() && reader.name() != QLatin1String("a")) {
            const auto attributes = reader.attributes();
            const bool external = std::any_of(
                attributes.begin(), attributes.end(), [](const QXmlStreamAttribute& attribute) {
                    // name() leaves out the namespace prefix, so xlink:href is matched as well as
                    // plain href.
                    if (attribute.name() != QLatin1String("href"))
                        return false;
                    // Only a fragment of this document or inline data passes. A relative file name
                    // counts as external, and so does an empty href.
                    const QString target = attribute.value().trimmed().toString();
                    return !target.startsWith(QLatin1Char('#')) &&
                           !target.startsWith(QLatin1String("data:"), Qt::CaseInsensitive);
                });
            if (external) {
                skipped = 1;
                continue;
            }
        }
        writer.writeCurrentToken(reader);
    }
    // An error may come after much has been copied, so the output counts only once the reader has
    // reached the end without one.
    return reader.hasError() ? QByteArray() : out;
}

} // namespace quenz
