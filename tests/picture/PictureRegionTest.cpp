// A picture's regions at full resolution as the decoder helper reads them,
// in process: the same pixels as the whole picture decoded, the file's own
// samples, the reply taken only when exactly what was asked, and the EXIF
// orientation of a JPEG.
#include "PictureFixtures.h"
#include "pictures/DecodeWait.h"
#include "pictures/DecoderReply.h"
#include "pictures/ExifOrientation.h"
#include "pictures/PictureDecoder.h"
#include "platform/PlatformError.h"
#include "tests/support/JpegWriter.h"

#include <QBuffer>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using namespace quenz;
using namespace quenz::testing;

namespace {

constexpr QSize kSize(301, 203); // odd sizes: no region falls on whole blocks

// Light and shade that differ in every channel from pixel to pixel.
QRgb textured(int x, int y)
{
    return qRgb((x * 7 + y * 3) % 256, (x * 5 + y * 11) % 256, (x * 13 + y * 2) % 256);
}

QImage texturedImage(QImage::Format format)
{
    QImage image(kSize, QImage::Format_RGB32);
    for (int y = 0; y < kSize.height(); ++y)
        for (int x = 0; x < kSize.width(); ++x)
            image.setPixel(x, y, textured(x, y));
    return image.convertToFormat(format);
}

// Only the last branch uses path and orientation: grey and progressive files are encoded in
// memory, which is why callers may pass an empty path for them. The baseline file is written to
// disk and read back.
QByteArray jpeg(const QString& path, bool progressive, bool grey, int orientation = 0)
{
    if (grey || progressive)
        return Encode(texturedImage(grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32),
                      "jpeg", progressive);
    WriteJpegRows(path, kSize, 90,
                  [](int y, unsigned char* row) {
                      for (int x = 0; x < kSize.width(); ++x) {
                          const QRgb c = textured(x, y);
                          // Three bytes per pixel in the order red, green, blue; pixel 2 fills
                          // bytes 6 to 8.
                          row[3 * x] = uchar(qRed(c));
                          row[3 * x + 1] = uchar(qGreen(c));
                          row[3 * x + 2] = uchar(qBlue(c));
                      }
                  },
                  {false, orientation});
    return ReadBytes(path);
}

// The bytes are taken by value because QBuffer needs a QByteArray it may modify, and the copy
// lives until the decoder is done.
DecodedRegion regionOf(QByteArray bytes, QRect region)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return DecodePictureRegion(buffer, region);
}

DecodedPicture wholeOf(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // With an invalid QSize the picture comes back at its full size, as the orientation tests
    // confirm.
    return DecodePicture(buffer, QSize());
}

} // namespace

// Calls the decoder, the reply functions and the EXIF reader directly, with no window. The whole
// decode serves as the reference for regions, and Qt's own reader as the reference for raw
// samples.
class PictureRegionTest : public QObject {
    Q_OBJECT

private slots:
    void regionIsTheWholeDecodesPart_data();
    void regionIsTheWholeDecodesPart();
    void regionOffThePictureRefused_data();
    void regionOffThePictureRefused();
    void replyTakenOnlyWhenExact_data();
    void replyTakenOnlyWhenExact();
    void jpegOrientation_data();
    void jpegOrientation();
    void tiffOrientation();
    void exifOrientation_data();
    void exifOrientation();

private:
    QTemporaryDir dir_;
};

void PictureRegionTest::regionIsTheWholeDecodesPart_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QRect>("region");
    // 0 means that no raw samples come with the pixels, which the rows expect of 8-bit colour;
    // grey has 1 channel and 16-bit colour 3.
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("bits");
    const struct {
        const char* name;
        QByteArray bytes;
        int channels;
        int bits;
    } pictures[] = {
        {"PNG", Encode(texturedImage(QImage::Format_RGB32), "png"), 0, 8},
        {"PNG with alpha", Encode(texturedImage(QImage::Format_ARGB32), "png"), 0, 8},
        {"16-bit colour PNG", Encode(texturedImage(QImage::Format_RGBX64), "png"), 3, 16},
        {"8-bit grey PNG", Encode(texturedImage(QImage::Format_Grayscale8), "png"), 1, 8},
        {"16-bit grey PNG", Encode(texturedImage(QImage::Format_Grayscale16), "png"), 1, 16},
        {"JPEG 4:2:0", jpeg(dir_.filePath("baseline.jpg"), false, false), 0, 8},
        {"progressive JPEG", jpeg({}, true, false), 0, 8},
        {"grey JPEG", jpeg({}, false, true), 1, 8},
    };
    // The places cover the picture's corners, an inner region that starts on no multiple of 8, a
    // single pixel and full-width rows. The bottom right one starts at 278,184 and ends exactly on
    // the last column and row, 300 and 202.
    const struct {
        const char* name;
        QRect region;
    } regions[] = {
        {"top left", QRect(0, 0, 17, 9)},
        {"bottom right", QRect(kSize.width() - 23, kSize.height() - 19, 23, 19)},
        {"inside, off the blocks", QRect(37, 21, 13, 7)},
        {"one pixel", QRect(150, 101, 1, 1)},
        {"whole rows", QRect(0, 99, kSize.width(), 3)},
    };
    // Every picture is crossed with every region, 8 x 5 = 40 rows, so a new entry in either table
    // is tested against the whole of the other.
    for (const auto& picture : pictures)
        for (const auto& region : regions)
            QTest::addRow("%s, %s", picture.name, region.name)
                << picture.bytes << region.region << picture.channels << picture.bits;
}

void PictureRegionTest::regionIsTheWholeDecodesPart()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QRect, region);
    QFETCH(int, channels);
    QFETCH(int, bits);
    const DecodedPicture whole = wholeOf(bytes);
    QCOMPARE(whole.sampleChannels, channels);
    QCOMPARE(whole.sampleBits, bits);
    const DecodedRegion read = regionOf(bytes, region);
    QCOMPARE(read.pixels.size(), region.size());
    // Both sides are converted to one format first, so that a region decoded into another QImage
    // format than the whole still compares by colour.
    QCOMPARE(read.pixels.convertToFormat(QImage::Format_ARGB32_Premultiplied),
             whole.image.copy(region).convertToFormat(QImage::Format_ARGB32_Premultiplied));
    QCOMPARE(read.sampleChannels, channels);
    // Inside, a 13x7 region of 16-bit colour has 13 * 7 * 3 = 273 samples; with 0 channels the
    // list has to be empty.
    QCOMPARE(read.samples.size(), std::size_t(region.width() * region.height() * channels));
    if (channels == 0)
        return;
    // The file's own values, as Qt's reader gives them at their depth.
    const QImage own = QImage::fromData(bytes).copy(region);
    const QImage wide = own.convertToFormat(QImage::Format_RGBA64);
    // Runs through the samples in step with the loops: row by row, with the channels of one pixel
    // side by side and no padding at the end of a row.
    std::size_t at = 0;
    for (int y = 0; y < region.height(); ++y)
        for (int x = 0; x < region.width(); ++x) {
            if (channels == 1) {
                const uchar* row = own.constScanLine(y);
                // Grey is compared at the file's own depth and not widened: an 8-bit 200 must come
                // back as 200, not as 51400.
                const int grey = own.format() == QImage::Format_Grayscale16
                                     ? reinterpret_cast<const quint16*>(row)[x]
                                     : row[x];
                QCOMPARE(int(read.samples[at++]), grey);
            } else {
                // Only red, green and blue are compared, since the samples carry no alpha.
                const QRgba64 c = reinterpret_cast<const QRgba64*>(wide.constScanLine(y))[x];
                QCOMPARE(read.samples[at++], c.red());
                QCOMPARE(read.samples[at++], c.green());
                QCOMPARE(read.samples[at++], c.blue());
            }
        }
}

void PictureRegionTest::regionOffThePictureRefused_data()
{
    QTest::addColumn<QRect>("region");
    QTest::newRow("left of it") << QRect(-1, 0, 10, 10);
    QTest::newRow("above it") << QRect(0, -1, 10, 10);
    // Starts at column 292, so ten columns would need 302 of the 301 there are. One column too
    // many is enough to be refused.
    QTest::newRow("past the right edge") << QRect(kSize.width() - 9, 0, 10, 10);
    QTest::newRow("past the bottom") << QRect(0, kSize.height() - 9, 10, 10);
    QTest::newRow("empty") << QRect(5, 5, 0, 0);
}

void PictureRegionTest::regionOffThePictureRefused()
{
    QFETCH(QRect, region);
    // Both a PNG and a baseline JPEG have to throw; a region clipped to the picture would fail the
    // test.
    for (const QByteArray& bytes : {Encode(texturedImage(QImage::Format_RGB32), "png"),
                                    jpeg(dir_.filePath("off.jpg"), false, false)})
        QVERIFY_THROWS_EXCEPTION(PlatformError, regionOf(bytes, region));
}

// The first row asks for exactly what is written, and each of the others changes a single thing:
// the place, the size, the channel count or the length in bytes.
void PictureRegionTest::replyTakenOnlyWhenExact_data()
{
    QTest::addColumn<QRect>("asked");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("lengthChange");
    QTest::addColumn<bool>("taken");
    // Has to stay equal to the rectangle of the same name in replyTakenOnlyWhenExact, or the first
    // row would no longer ask for what was written.
    const QRect written(40, 30, 16, 8);
    QTest::newRow("as asked") << written << 1 << 0 << true;
    QTest::newRow("elsewhere") << written.translated(1, 0) << 1 << 0 << false;
    QTest::newRow("smaller") << written.adjusted(0, 0, -1, 0) << 1 << 0 << false;
    QTest::newRow("other channels") << written << 3 << 0 << false;
    QTest::newRow("cut short") << written << 1 << -1 << false;
    QTest::newRow("longer") << written << 1 << 1 << false;
}

void PictureRegionTest::replyTakenOnlyWhenExact()
{
    QFETCH(QRect, asked);
    QFETCH(int, channels);
    QFETCH(int, lengthChange);
    QFETCH(bool, taken);
    const QRect written(40, 30, 16, 8);
    DecodedRegion region;
    region.pixels = QImage(written.size(), QImage::Format_RGB32);
    region.pixels.fill(qRgb(1, 2, 3));
    region.sampleChannels = 1;
    // One sample for each of the 16 * 8 = 128 pixels. 4095 does not fit in a byte, so a reply that
    // kept only 8 bits would be noticed.
    region.samples.assign(std::size_t(written.width() * written.height()), 4095);
    const qint64 bytes = RegionReplyBytes(written.size(), 1);
    // One byte more than the reply needs, so in the row that claims a longer reply the extra byte
    // exists and the refusal comes from the length itself.
    const Descriptor reply(ReplyMemory(bytes + 1));
    QVERIFY(WriteRegionReply(reply.get(), written, region));
    // The descriptor's position after writing shows that exactly the promised number of bytes went
    // out.
    QCOMPARE(::lseek(reply.get(), 0, SEEK_CUR), off_t(bytes));
    const std::optional<FileRegion> read =
        ReadRegionReply(reply.get(), bytes + lengthChange,
                        {asked.left(), asked.top(), asked.width(), asked.height()}, channels);
    QCOMPARE(read.has_value(), taken);
    if (taken) {
        // The coordinates are those of the whole picture: 41,31 is the second pixel of the second
        // row in a region that starts at 40,30.
        QCOMPARE(read->pixel(41, 31), 0xFF010203u);
        QCOMPARE(read->samples.back(), 4095);
    }
}

void PictureRegionTest::jpegOrientation_data()
{
    QTest::addColumn<int>("orientation"); // 0: no EXIF at all
    QTest::addColumn<bool>("notApplied");
    QTest::newRow("no EXIF") << 0 << false;
    QTest::newRow("as stored") << 1 << false;
    QTest::newRow("mirrored") << 2 << true;
    QTest::newRow("turned right") << 6 << true;
    QTest::newRow("turned left") << 8 << true;
}

// The orientation is reported, not carried out. Turning the picture for 6 or 8 would give 203x301
// instead of 301x203; a mirrored one keeps its size, so for 2 only the flag tells.
void PictureRegionTest::jpegOrientation()
{
    QFETCH(int, orientation);
    QFETCH(bool, notApplied);
    const QByteArray bytes = jpeg(dir_.filePath("turned.jpg"), false, false, orientation);
    const DecodedPicture picture = wholeOf(bytes);
    QCOMPARE(picture.orientationNotApplied, notApplied);
    // Shown as stored, on purpose.
    QCOMPARE(picture.image.size(), kSize);
}

// Read by Qt's own TIFF reader, and left unapplied as a JPEG's.
void PictureRegionTest::tiffOrientation()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    QVERIFY(writer.write(texturedImage(QImage::Format_RGB32)));
    const DecodedPicture picture = wholeOf(bytes);
    QVERIFY(picture.orientationNotApplied);
    QCOMPARE(picture.image.size(), kSize);
    // A picture turned clockwise would have the stored pixel 0,202 in this corner, with channels
    // 94, 174, 148, where the texture has 0, 0, 0 at its origin.
    QCOMPARE(picture.image.pixel(0, 0), textured(0, 0));
}

void PictureRegionTest::exifOrientation_data()
{
    QTest::addColumn<QByteArray>("marker");
    QTest::addColumn<int>("orientation");
    // IFD0 at 8 with one entry: tag, type, count, value.
    static const char littleBytes[] = "Exif\0\0II*\0\x08\0\0\0\x01\0"
                                      "\x12\x01\x03\0\x01\0\0\0\x06\0\0\0";
    static const char bigBytes[] = "Exif\0\0MM\0*\0\0\0\x08\0\x01"
                                   "\x01\x12\0\x03\0\0\0\x01\0\x03\0\0";
    // The length is given because the data holds zero bytes, at which a plain C string would end;
    // the 1 taken off is the literal's own terminator.
    const QByteArray little(littleBytes, sizeof littleBytes - 1);
    const QByteArray big(bigBytes, sizeof bigBytes - 1);
    QTest::newRow("little-endian") << little << 6;
    QTest::newRow("big-endian") << big << 3;
    // Drops the last two of 28 bytes. The byte with the 6 is still there, but an entry that is not
    // whole must not be used, and the answer falls back to 1.
    QTest::newRow("cut inside its entry") << little.left(26) << 1;
    // This and the following variants change one byte in a copy, so each fails for a single reason
    // and little stays intact for the next.
    QByteArray longType = little;
    longType[18] = 4; // LONG, not SHORT
    QTest::newRow("not a SHORT") << longType << 1;
    QByteArray outOfRange = little;
    // Orientations run from 1 to 8, so 9 is the first value past the range.
    outOfRange[24] = 9;
    QTest::newRow("no such orientation") << outOfRange << 1;
    QByteArray farDirectory = little;
    // Moves the directory's offset from 8 to 240, far beyond the marker's 28 bytes; it has to be
    // checked against the length before anything is read there.
    farDirectory[10] = char(0xF0);
    QTest::newRow("directory past the end") << farDirectory << 1;
    QByteArray otherTag = little;
    otherTag[16] = 0x13;
    QTest::newRow("another tag only") << otherTag << 1;
    // The length 29 counts the zero byte that closes the identifier.
    QTest::newRow("XMP, not EXIF") << QByteArray("http://ns.adobe.com/xap/1.0/\0", 29) << 1;
}

void PictureRegionTest::exifOrientation()
{
    QFETCH(QByteArray, marker);
    QFETCH(int, orientation);
    // The marker is passed as a pointer and a length, so the reader has only that length to tell
    // it where the data ends.
    QCOMPARE(ExifOrientation(reinterpret_cast<const unsigned char*>(marker.constData()),
                             std::size_t(marker.size())),
             orientation);
}

QTEST_MAIN(PictureRegionTest)
#include "PictureRegionTest.moc"
