/*
 * Builds picture files as byte arrays for decoder tests, and asks /proc about processes and
 * memory. The encoders fall into three kinds: Qt's writer, formats assembled byte by byte, and
 * zlib or libjpeg driven directly. The hand-made PNGs share one route, pngHeader and then PngChunk
 * for the data and end chunks. The process helpers keep no state and read /proc afresh on each
 * call; CheckHelperDiesWithTheWindow combines ParentOf and ProcessGone around killing a window
 * process.
 */
#include "PictureFixtures.h"

#include "tests/support/JpegWriter.h"
#include "tests/support/ProcStatus.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QTest>
#include <QtEndian>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <jpeglib.h>
#include <string>
#include <vector>
#include <zlib.h>

namespace quenz::testing {

// The image starts with undefined pixels, so the four rectangles must cover it completely. For odd
// sizes the right and bottom parts take the extra pixel: a width of 5 splits into 2 and 3.
QImage Quadrants(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    const int halfW = size.width() / 2;
    const int halfH = size.height() / 2;
    QPainter painter(&image);
    painter.fillRect(0, 0, halfW, halfH, Qt::red);
    painter.fillRect(halfW, 0, size.width() - halfW, halfH, Qt::green);
    painter.fillRect(0, halfH, halfW, size.height() - halfH, Qt::blue);
    painter.fillRect(halfW, halfH, size.width() - halfW, size.height() - halfH, Qt::white);
    return image;
}

QByteArray Encode(const QImage& image, const char* format, bool progressive)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(90);
    writer.setProgressiveScanWrite(progressive);
    // A failed write ends the test program, so callers need not check for empty bytes.
    if (!writer.write(image))
        qFatal("cannot write %s: %s", format, qPrintable(writer.errorString()));
    return bytes;
}

namespace {

// Packs variable-width codes least significant bit first, as GIF wants.
class BitWriter {
public:
    // Bit i of the code lands in the lowest unused bit of the last byte, and a new zero byte
    // starts whenever the previous one is full. Putting 4, 0 and 1 at width 3 gives a first byte
    // of 0x44, and the ninth bit opens a second byte.
    void put(unsigned code, int width)
    {
        for (int i = 0; i < width; ++i) {
            if (bits_ % 8 == 0)
                bytes_.append('\0');
            if (code & (1u << i))
                bytes_[bytes_.size() - 1] = static_cast<char>(bytes_.back() | (1 << (bits_ % 8)));
            ++bits_;
        }
    }
    const QByteArray& bytes() const { return bytes_; }

private:
    QByteArray bytes_;
    // Bits written so far, not bytes; modulo 8 it gives the next position in the last byte.
    int bits_ = 0;
};

// Low byte first: 800 is 0x0320 and becomes 0x20, 0x03. Bits above the sixteenth are dropped.
void appendLe16(QByteArray& out, int value)
{
    out.append(static_cast<char>(value & 0xFF));
    out.append(static_cast<char>((value >> 8) & 0xFF));
}

} // namespace

QByteArray EncodeGif(const QImage& quadrants)
{
    // A colour's position here is both its place in the file's colour table and the code written
    // for its pixels.
    const QRgb palette[4] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255),
                             qRgb(255, 255, 255)};
    QByteArray out("GIF89a");
    appendLe16(out, quadrants.width());
    appendLe16(out, quadrants.height());
    out.append(static_cast<char>(0x81)); // global table of four colours
    // Background colour index and pixel aspect ratio, both zero.
    out.append(2, '\0');
    for (QRgb colour : palette) {
        out.append(static_cast<char>(qRed(colour)));
        out.append(static_cast<char>(qGreen(colour)));
        out.append(static_cast<char>(qBlue(colour)));
    }
    out.append(',');
    // Left and top offset zero: the one frame covers the whole canvas.
    out.append(4, '\0');
    appendLe16(out, quadrants.width());
    appendLe16(out, quadrants.height());
    // No flags: the frame has no colour table of its own and its rows are not interlaced.
    out.append('\0');
    out.append('\2'); // minimum code size: codes 0-3, clear 4, end 5, width 3
    // A clear code every two pixels keeps the table, and the width, fixed.
    BitWriter codes;
    int run = 0;
    for (int y = 0; y < quadrants.height(); ++y) {
        for (int x = 0; x < quadrants.width(); ++x) {
            // The count runs on across row ends, because the code stream knows nothing of rows.
            // After a clear the first free table entry is 6, which the second pixel fills; a third
            // pixel would fill 7 and push the code width to 4 bits, so the next clear comes first.
            if (run++ % 2 == 0)
                codes.put(4, 3);
            const QRgb pixel = quadrants.pixel(x, y) | 0xFF000000;
            unsigned index = 0;
            // The search stops at 3 without comparing, so a colour outside the palette is written
            // as white.
            while (index < 3 && palette[index] != pixel)
                ++index;
            codes.put(index, 3);
        }
    }
    codes.put(5, 3);
    const QByteArray& data = codes.bytes();
    // Each block is preceded by its length in a single byte, hence at most 255 bytes of data. The
    // loop never emits an empty block, since a zero length ends the data.
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        out.append(static_cast<char>(block.size()));
        out.append(block);
    }
    out.append('\0');
    out.append(';');
    return out;
}

QByteArray EncodeTga(const QImage& image, bool bottomUp)
{
    // Fields left at zero mean no image ID, no colour map and an origin of 0, 0.
    QByteArray out(18, '\0');
    out[2] = 2; // uncompressed true colour
    qToLittleEndian<quint16>(static_cast<quint16>(image.width()), out.data() + 12);
    qToLittleEndian<quint16>(static_cast<quint16>(image.height()), out.data() + 14);
    out[16] = 24;
    out[17] = bottomUp ? 0 : 0x20; // where the first stored row goes
    for (int row = 0; row < image.height(); ++row) {
        // With bottomUp and a height of 4, the first stored row is y = 3 and the last is y = 0.
        const int y = bottomUp ? image.height() - 1 - row : row;
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            out.append(static_cast<char>(qBlue(pixel)));
            out.append(static_cast<char>(qGreen(pixel)));
            out.append(static_cast<char>(qRed(pixel)));
        }
    }
    return out + TgaFooter();
}

QByteArray TgaFooter()
{
    // Eight zero bytes say that there is no extension or developer area. The length of 18 takes in
    // the text's terminating NUL, which the signature includes.
    return QByteArray(8, '\0') + QByteArray("TRUEVISION-XFILE.", 18);
}

// The length field counts the data alone, while the checksum covers type and data but not the
// length, so it starts 4 bytes in. An empty chunk such as IEND still has a checksum, over its
// type. The type must have at least 4 characters.
QByteArray PngChunk(const char* type, const QByteArray& data)
{
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(data.size()), out.data());
    out.append(type, 4);
    out.append(data);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(out.constData() + 4),
                      static_cast<uInt>(4 + data.size()));
    QByteArray tail(4, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(crc), tail.data());
    return out + tail;
}

namespace {

QByteArray pngHeader(QSize size, char colourType, char bitDepth = 8)
{
    // The last three bytes stay zero: standard compression, standard filtering, no interlacing.
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(size.width()), ihdr.data());
    qToBigEndian<quint32>(static_cast<quint32>(size.height()), ihdr.data() + 4);
    ihdr[8] = bitDepth; // bits per sample
    ihdr[9] = colourType;
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", ihdr);
}

} // namespace

QByteArray PngClaiming(QSize size, int colourType, int bitDepth)
{
    // qCompress puts a 4-byte length of its own before the zlib stream; PNG wants the bare stream,
    // so it is cut off.
    const QByteArray pixels = qCompress(QByteArray(64, '\0')).mid(4);
    return pngHeader(size, static_cast<char>(colourType), static_cast<char>(bitDepth)) +
           PngChunk("IDAT", pixels) + PngChunk("IEND", {});
}

QByteArray OverflowingBmp()
{
    // 14 bytes of file header and 40 of info header make the 54 at which pixels start, leaving 16
    // zero bytes as pixel data.
    QByteArray out(70, '\0');
    out[0] = 'B';
    out[1] = 'M';
    qToLittleEndian<quint32>(70, out.data() + 2);
    qToLittleEndian<quint32>(54, out.data() + 10); // pixels start
    qToLittleEndian<quint32>(40, out.data() + 14); // info header size
    qToLittleEndian<qint32>(0x7FFFFFFF, out.data() + 18);
    qToLittleEndian<qint32>(0x7FFFFFFF, out.data() + 22);
    qToLittleEndian<quint16>(1, out.data() + 26);     // planes
    qToLittleEndian<quint16>(65535, out.data() + 28); // bits per pixel
    return out;
}

QByteArray Gzip(const QByteArray& head, qint64 fill, char filler, const QByteArray& tail)
{
    z_stream stream{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out;
    std::vector<Bytef> chunk(1 << 16);
    const QByteArray block(1 << 20, filler);
    const auto feed = [&](const QByteArray& bytes, int flush) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
        stream.avail_in = static_cast<uInt>(bytes.size());
        // A completely filled chunk may mean that more output is pending, so deflate is called
        // again until it leaves room to spare.
        do {
            stream.next_out = chunk.data();
            stream.avail_out = static_cast<uInt>(chunk.size());
            deflate(&stream, flush);
            out.append(reinterpret_cast<const char*>(chunk.data()),
                       static_cast<qsizetype>(chunk.size() - stream.avail_out));
        } while (stream.avail_out == 0 || stream.avail_in > 0);
    };
    feed(head, Z_NO_FLUSH);
    // The same 1 MiB block is fed repeatedly and the last piece is shortened: a fill of 2.5 MiB
    // goes in as 1, 1 and 0.5 MiB. A fill of zero feeds nothing.
    for (qint64 done = 0; done < fill; done += block.size())
        feed(block.left(static_cast<qsizetype>(std::min<qint64>(block.size(), fill - done))),
             Z_NO_FLUSH);
    // Only the finishing flush writes out what deflate still holds, and the gzip trailer, so it
    // must come last, even for an empty tail.
    feed(tail, Z_FINISH);
    deflateEnd(&stream);
    return out;
}

QByteArray ManyCircles(int count, int radius)
{
    QByteArray svg("<svg xmlns='http://www.w3.org/2000/svg' width='800' height='600'>");
    // Centres wrap round to stay inside the drawing: circle 1000 sits at 200, 400. Positions
    // repeat after 2400 circles.
    for (int i = 0; i < count; ++i)
        svg += QByteArray("<circle cx='") + QByteArray::number(i % 800) + "' cy='" +
               QByteArray::number(i % 600) + "' r='" + QByteArray::number(radius) +
               "' fill='#f00' opacity='0.5'/>";
    return svg + "</svg>";
}

QByteArray Magick(const QString& folder, const QStringList& arguments)
{
    QProcess convert;
    convert.setWorkingDirectory(folder);
    convert.start(QStringLiteral("convert"), arguments);
    // The wait also fails when convert cannot be started or takes over a minute. Arguments go to
    // the program without a shell, so characters such as # need no quoting.
    if (!convert.waitForFinished(60'000) || convert.exitCode() != 0)
        qFatal("convert %s: %s", qPrintable(arguments.join(u' ')),
               convert.readAllStandardError().constData());
    return convert.readAllStandardOutput();
}

QByteArray ZeroPngBomb(int side)
{
    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    std::vector<Bytef> row(static_cast<size_t>(side) + 1, 0); // filter byte, then pixels
    std::vector<Bytef> chunk(1 << 16);
    QByteArray compressed;
    // One pass more than there are rows: the extra one supplies no input and finishes the stream.
    // For a side of 8000, 8000 rows of 8001 bytes go in.
    for (int y = 0; y <= side; ++y) {
        const bool last = y == side;
        // deflate moves next_in forward as it reads, so it is set back to the shared zero row each
        // time.
        stream.next_in = row.data();
        stream.avail_in = last ? 0 : static_cast<uInt>(row.size());
        do {
            stream.next_out = chunk.data();
            stream.avail_out = static_cast<uInt>(chunk.size());
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            compressed.append(reinterpret_cast<const char*>(chunk.data()),
                              static_cast<qsizetype>(chunk.size() - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return pngHeader(QSize(side, side), 0) + PngChunk("IDAT", compressed) + PngChunk("IEND", {});
}

QByteArray EncodeCmykJpeg(QSize size, const unsigned char invertedCmyk[4])
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    // The error manager must be in place before the compressor is created, since creation can
    // already report errors.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    jpeg_mem_dest(&cinfo, &buffer, &length);
    cinfo.image_width = static_cast<JDIMENSION>(size.width());
    cinfo.image_height = static_cast<JDIMENSION>(size.height());
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    // The defaults depend on the input colour space, so that has to be set beforehand.
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> line(static_cast<size_t>(size.width()) * 4);
    // The four given bytes repeat for each pixel and are not inverted here; the caller passes them
    // already inverted.
    for (size_t i = 0; i < line.size(); ++i)
        line[i] = invertedCmyk[i % 4];
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = line.data();
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // buffer and length are valid only once compression has finished. The library allocated the
    // memory and destroying the compressor does not release it, so it is copied and then freed
    // here.
    QByteArray out(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(length));
    std::free(buffer);
    return out;
}

void WriteLargeJpeg(const QString& path, QSize size, int quality)
{
    // A band of noisy rows, reused with a shift: cheap to make, costly to code.
    constexpr int band = 61;
    const size_t width = static_cast<size_t>(size.width()) * 3;
    // The 3 * band extra bytes leave room for the largest shift, 60 pixels, at the end of the last
    // row.
    std::vector<unsigned char> rows(width * band + 3 * band);
    quint32 seed = 12345;
    for (auto& value : rows) {
        // A fixed seed gives the same noise on every run. The top byte is used because the low
        // bits of such a generator repeat after short periods.
        seed = seed * 1664525u + 1013904223u;
        value = static_cast<unsigned char>(seed >> 24);
    }
    WriteJpegRows(path, size, quality, [&](int y, unsigned char* row) {
        const auto at = static_cast<size_t>(y);
        // Row 130 is band row 8 (130 % 61) read from 2 pixels further on (130 / 61), so successive
        // bands differ. The pattern repeats only after 61 * 61 = 3721 rows.
        std::copy_n(rows.data() + (at % band) * width + (at / band % band) * 3, width, row);
    });
}

// Looks at least once, then every 20 ms while events keep being handled. An empty read has no
// closing bracket and counts as not yet decided, so the loop goes on.
bool ProcessGone(int pid)
{
    const QDeadlineTimer deadline(kPatienceMs);
    for (;;) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray line = stat.readAll();
        // The process name stands in brackets and may itself hold blanks or brackets, so only the
        // last one marks its end. The state letter follows after one blank.
        const qsizetype close = line.lastIndexOf(')');
        if (close > 0 && line.mid(close + 2, 1) == "Z")
            return true; // dead, waiting for init to reap it
        if (deadline.hasExpired())
            return false;
        QTest::qWait(20);
    }
}

// Finds direct children only; for grandchildren, call it again with a child's number.
QList<int> ChildProcesses(int of)
{
    QList<int> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool number = false;
        const int pid = entry.toInt(&number);
        if (!number)
            continue;
        std::ifstream stat("/proc/" + entry.toStdString() + "/stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        // A process that ended after the listing leaves nothing to read and is skipped.
        if (close == std::string::npos)
            continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == of)
            found << pid;
    }
    return found;
}

// The parent of a running process, 0 when it has none or is gone.
int ParentOf(int pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    // After the name come the state and then the parent: "42 (sh) S 7 ..." gives the fields "S",
    // "7" and so on, and 7 is returned.
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    return close > 0 && fields.size() > 1 ? fields[1].toInt() : 0;
}

void CheckHelperDiesWithTheWindow(const QStringList& arguments, const QString& pidFile)
{
    QProcess window;
    window.start(QCoreApplication::applicationDirPath() +
                     QStringLiteral("/picture_stand_in_window"),
                 arguments);
    QVERIFY(window.waitForStarted());
    QTRY_VERIFY2_WITH_TIMEOUT(QFile::exists(pidFile), "the helper never noted its process",
                              kPatienceMs);
    QFile file(pidFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const int pid = file.readAll().trimmed().toInt();
    // Unreadable text converts to 0, and a kill aimed at 0 would signal the test's own process
    // group.
    QVERIFY(pid > 0);
    // Has to be checked while the window lives: once it dies, the helper gets another parent and
    // processId() no longer gives the window's number.
    QCOMPARE(ParentOf(pid), static_cast<int>(window.processId()));

    ::kill(static_cast<pid_t>(window.processId()), SIGKILL);
    QVERIFY(window.waitForFinished());
    // The result is kept rather than checked at once, because a failing check returns from the
    // function; this way a surviving helper is killed before the failure is reported.
    const bool gone = ProcessGone(pid);
    if (!gone)
        ::kill(pid, SIGKILL);
    QVERIFY2(gone, "the helper outlived the window");
}

// The kernel reports kilobytes, hence the factor of 1024. VmHWM is the high-water mark, whereas
// VmRSS in ResidentMemory is the current value and can fall again.
qint64 PeakMemory()
{
    return quenz::testing::ProcStatusKilobytes("VmHWM") * 1024;
}

qint64 ResidentMemory()
{
    return quenz::testing::ProcStatusKilobytes("VmRSS") * 1024;
}

} // namespace quenz::testing
