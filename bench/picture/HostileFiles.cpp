/*
 * Builds a set of small or sparse inputs, each of which costs a decoder far more than its size
 * suggests, and returns them as label and path pairs. Drawings and headers are put together as
 * bytes in memory, while the two flat pictures go through Qt's image writers. The pipe and the
 * flat PNG are made outside the list, since drawings in it refer to them by path. The folder must
 * therefore exist beforehand and stay in place until the files have been loaded.
 */
#include "bench/picture/HostileFiles.h"

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QtEndian>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace quenz::bench {

std::vector<HostileFile> WriteHostileFiles(const QString& folderPath)
{
    const QDir folder(folderPath);
    // The file closes as the helper returns, so its bytes are flushed before a caller changes it
    // by path, as the sparse PNG does.
    const auto write = [&](const char* name, const QByteArray& bytes) {
        const QString path = folder.filePath(QString::fromLatin1(name));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    };
    QString pipe = folder.filePath(QStringLiteral("pipe"));
    // Opening a FIFO for reading blocks until a writer opens it, and none does here.
    mkfifo(QFile::encodeName(pipe).constData(), 0600);
    const QByteArray svgHead(
        "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
        "width='800' height='600'>");
    QByteArray circles = svgHead;
    // Half opacity makes each circle blend with those beneath it, so the cost lies in painting.
    for (int i = 0; i < 200000; ++i)
        circles += "<circle cx='" + QByteArray::number(i % 800) + "' cy='" +
                   QByteArray::number(i % 600) + "' r='300' fill='#f00' opacity='0.5'/>";
    circles += "</svg>";
    QByteArray longPath = svgHead + "<path d='M0 0";
    // 797 and 599 share no factor, so the points repeat only after 477,403 steps, beyond the
    // 300,000 drawn.
    for (int i = 0; i < 300000; ++i)
        longPath += " L" + QByteArray::number(i % 797) + " " + QByteArray::number(i * 7 % 599);
    longPath += "' stroke='#000'/></svg>";
    QByteArray stops = svgHead + "<linearGradient id='g'>";
    // Starting at 0x100000 keeps every colour at six hex digits: stop 1 gets 100025.
    for (int i = 0; i < 200000; ++i)
        stops += "<stop offset='" + QByteArray::number(i / 200000.0) + "' stop-color='#" +
                 QByteArray::number(0x100000 + i * 37 % 0xEFFFFF, 16) + "'/>";
    stops += "</linearGradient><rect width='800' height='600' fill='url(#g)'/></svg>";
    const QString sparse = write("sparse.png", QByteArray("\x89PNG\r\n\x1a\n", 8));
    // Extending leaves a hole that reads as zeros. The 64-bit operand matters: 2 << 30 overflows
    // an int.
    truncate(QFile::encodeName(sparse).constData(), qint64{2} << 30);
    // 1 GiB of blanks inside a comment, compressed as it goes.
    QByteArray bomb;
    {
        z_stream stream{};
        // Adding 16 to the window bits selects the gzip wrapper that SVGZ uses.
        deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        std::vector<char> chunk(1 << 16);
        const QByteArray blanks(1 << 20, ' ');
        const auto feed = [&](const QByteArray& bytes, int flush) {
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
            stream.avail_in = static_cast<uInt>(bytes.size());
            // A full output chunk may mean more is pending inside zlib, even with all input taken.
            // Stopping there under Z_FINISH could cut off the stream's end.
            do {
                stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
                stream.avail_out = static_cast<uInt>(chunk.size());
                deflate(&stream, flush);
                bomb.append(chunk.data(), static_cast<qsizetype>(chunk.size() - stream.avail_out));
            } while (stream.avail_out == 0 || stream.avail_in > 0);
        };
        feed(svgHead + "<!--", Z_NO_FLUSH);
        for (int i = 0; i < 1024; ++i)
            feed(blanks, Z_NO_FLUSH);
        feed("--></svg>", Z_FINISH);
        deflateEnd(&stream);
    }
    // A flat 8000x7900 picture, drawn eight times by a 1 kB drawing.
    const QString flat = folder.filePath(QStringLiteral("flat.png"));
    {
        QImage image(8000, 7900, QImage::Format_Grayscale8);
        image.fill(128);
        image.save(flat, "png");
    }
    QByteArray eight = svgHead;
    for (int i = 0; i < 8; ++i)
        eight += "<image width='800' height='600' xlink:href='" + QFile::encodeName(flat) + "'/>";
    eight += "</svg>";
    // 8000x8000 16-bit RGBA, flat: half a megabyte compressed.
    const QString deep = folder.filePath(QStringLiteral("deep.tif"));
    {
        // Eight bytes a pixel make 512 MB once decoded.
        QImage image(8000, 8000, QImage::Format_RGBA64);
        image.fill(QColor(200, 100, 50, 128));
        QImageWriter writer(deep, "tiff");
        writer.setCompression(1);
        writer.write(image);
    }
    // 14 bytes of file header and 40 of info header put the pixels at offset 54, leaving 16 bytes
    // for them. The claimed size is near 2^78 bits, which overflows even 64-bit arithmetic.
    QByteArray bmp(70, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    qToLittleEndian<quint32>(54, bmp.data() + 10);
    qToLittleEndian<quint32>(40, bmp.data() + 14);
    qToLittleEndian<qint32>(0x7FFFFFFF, bmp.data() + 18);
    qToLittleEndian<qint32>(0x7FFFFFFF, bmp.data() + 22);
    qToLittleEndian<quint16>(1, bmp.data() + 26);
    qToLittleEndian<quint16>(65535, bmp.data() + 28);
    return {
        {"SVGZ expanding to 1 GiB", write("bomb.svgz", bomb)},
        {"SVG drawing an 8000x7900 PNG eight times", write("eight.svg", eight)},
        {"TIFF 8000x8000 16-bit RGBA", deep},
        {"BMP claiming 2^31 squared at 65535 bits", write("huge.bmp", bmp)},
        {"SVG drawing a named pipe",
         write("pipe.svg", svgHead + "<image width='8' height='8' xlink:href='" +
                               QFile::encodeName(pipe) + "'/></svg>")},
        {"PNG signature then 2 GiB sparse", sparse},
        {"SVG path of 300,000 points", write("path.svg", longPath)},
        {"SVG of 200,000 gradient stops", write("stops.svg", stops)},
        {"SVG of 200,000 circles", write("circles.svg", circles)},
    };
}

} // namespace quenz::bench
