/*
 * Picture files are written into one temporary folder and decoded, and the tests check the
 * reported full size, the reduced size, the pixels or the exact error text. Most data slots build
 * the encoded bytes or the file, and the slot of the same name runs once per row on them. Expected
 * sizes come from PictureCoverSize, which has its own table, while JPEG scaling is tested on
 * DecodeJpeg directly. A last group compares pixels with ImageMagick's output, and two tests bound
 * the memory a decode may add. The folder outlives each test, and cannotOpen relies on a file that
 * refusesWhatDoesNotDecode leaves there.
 */
#include "pictures/PictureDecoder.h"

#include "PictureFixtures.h"
#include "pictures/JpegDecoder.h"
#include "platform/PlatformError.h"
#include "platform/gui/QtText.h"

#include <QColorSpace>
#include <QDir>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <sys/stat.h>
#include <unistd.h>

using namespace quenz;
using namespace quenz::testing;

namespace {

// The tables hold sizes worked out by hand for this 4:3 cover, such as 1000x200 becoming 400x80,
// so changing it means recalculating those rows.
const QSize kView(400, 300);

// The error text DecodePictureFile throws, or "" when it decodes.
QString decodeError(const QString& path, QSize minCover = kView)
{
    // Only PlatformError becomes text. An exception of another type passes through and ends the
    // test run instead of being compared.
    try {
        DecodePictureFile(PathFromQt(path), minCover);
    } catch (const PlatformError& error) {
        return QtText(error.text());
    }
    // The callers compare the result with a non-empty message, so a picture that unexpectedly
    // decodes fails their comparison.
    return {};
}

// Each channel is judged on its own and the limit is inclusive: with tolerance 40, a red of 215
// still matches 255 and 214 does not. Alpha is not looked at.
bool near(QRgb actual, QRgb expected, int tolerance)
{
    return std::abs(qRed(actual) - qRed(expected)) <= tolerance &&
           std::abs(qGreen(actual) - qGreen(expected)) <= tolerance &&
           std::abs(qBlue(actual) - qBlue(expected)) <= tolerance;
}

// The corners of a decoded Quadrants picture, however reduced.
void verifyQuadrants(const QImage& image, int tolerance)
{
    // Samples sit two pixels in from each edge, so at 400x300 they are at x 2 and 397, y 2 and
    // 297. This keeps them off the outermost pixels and far from the seams between quadrants,
    // where scaling blends colours.
    const int right = image.width() - 3;
    const int bottom = image.height() - 3;
    // A failing QVERIFY2 returns from this helper only. The test is already recorded as failed,
    // but its caller carries on with the next statement.
    QVERIFY2(near(image.pixel(2, 2), qRgb(255, 0, 0), tolerance), "top-left is not red");
    QVERIFY2(near(image.pixel(right, 2), qRgb(0, 255, 0), tolerance), "top-right is not green");
    QVERIFY2(near(image.pixel(2, bottom), qRgb(0, 0, 255), tolerance), "bottom-left is not blue");
    QVERIFY2(near(image.pixel(right, bottom), qRgb(255, 255, 255), tolerance),
             "bottom-right is not white");
}

// Each arg() call fills every occurrence of the lowest remaining placeholder, so the order must
// stay width, height, half width, half height. Sizes should be even: a width of 101 gives two
// halves of 50 and leaves the last column unpainted.
QByteArray quadrantsSvg(QSize size)
{
    const int w = size.width() / 2;
    const int h = size.height() / 2;
    return QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='%1' height='%2'>"
                          "<rect x='0' y='0' width='%3' height='%4' fill='#f00'/>"
                          "<rect x='%3' y='0' width='%3' height='%4' fill='#0f0'/>"
                          "<rect x='0' y='%4' width='%3' height='%4' fill='#00f'/>"
                          "<rect x='%3' y='%4' width='%3' height='%4' fill='#fff'/></svg>")
        .arg(size.width())
        .arg(size.height())
        .arg(w)
        .arg(h)
        .toUtf8();
}

} // namespace

// Qt Test runs the private slots in declaration order on a single object, calling a slot's _data
// partner first and then the slot once per row. Moving cannotOpen ahead of
// refusesWhatDoesNotDecode would take away the file that one of its rows needs.
class PictureDecoderTest : public QObject {
    Q_OBJECT

private slots:
    void coverSize_data();
    void coverSize();
    void jpegScale_data();
    void jpegScale();
    void decodesByContent_data();
    void decodesByContent();
    void cmykJpeg();
    void refusesWhatDoesNotDecode_data();
    void refusesWhatDoesNotDecode();
    void sparsePngRefused();
    void jpegWithStrayBytesLoads();
    void svgDrawsNothingFromOutside_data();
    void svgDrawsNothingFromOutside();
    void matchesImageMagick_data();
    void matchesImageMagick();
    void cannotOpen_data();
    void cannotOpen();
    void cannotOpenUnreadable();
    void bombRefusedWithoutLargeAllocation();
    void hundredMegapixelJpegLoadsReduced();

private:
    // Shared by all the tests and deleted with the object. Files pile up across slots, so a name
    // used twice is overwritten and a new test needs a name of its own unless it means to replace
    // one.
    QTemporaryDir dir_;
};

// The rule in these rows is to fit the full size inside the cover, keep the proportions, never
// enlarge and round fractions up. For 1000x200 in 400x300 the factors are 0.4 and 1.5; the smaller
// one wins and gives 400x80.
void PictureDecoderTest::coverSize_data()
{
    QTest::addColumn<QSize>("full");
    QTest::addColumn<QSize>("minCover");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("fills the view") << QSize(800, 600) << kView << QSize(400, 300);
    QTest::newRow("exactly the view") << QSize(400, 300) << kView << QSize(400, 300);
    QTest::newRow("smaller: never enlarged") << QSize(400, 200) << kView << QSize(400, 200);
    QTest::newRow("wide") << QSize(1000, 200) << kView << QSize(400, 80);
    QTest::newRow("tall") << QSize(200, 1000) << kView << QSize(60, 300);
    // The width already fits, but the height is one pixel over. The factor 300/301 turns the width
    // into 299.003, which rounds up to 300 again.
    QTest::newRow("wide but in height") << QSize(300, 301) << kView << QSize(300, 300);
    // 400 * 601 / 1001 = 240.15: the view truncates to 240, the cover rounds up.
    QTest::newRow("fraction rounds up") << QSize(1001, 601) << kView << QSize(400, 241);
    // 400 / 100000 leaves a height of 0.004, and rounding up keeps it at 1. Truncation would
    // produce an image with no rows.
    QTest::newRow("one pixel line") << QSize(100000, 1) << kView << QSize(400, 1);
    QTest::newRow("device ratio 2") << QSize(4000, 3000) << QSize(800, 600) << QSize(800, 600);
    // A default QSize is -1x-1, which is invalid, while the next row's 0x0 is valid but empty.
    // Both must mean that no reduction is asked for.
    QTest::newRow("no cover keeps full") << QSize(4000, 3000) << QSize() << QSize(4000, 3000);
    QTest::newRow("empty cover keeps full")
        << QSize(4000, 3000) << QSize(0, 0) << QSize(4000, 3000);
}

void PictureDecoderTest::coverSize()
{
    QFETCH(QSize, full);
    QFETCH(QSize, minCover);
    QFETCH(QSize, expected);
    QCOMPARE(ToQSize(PictureCoverSize(ToPixelSize(full), ToPixelSize(minCover))), expected);
}

// Decoded sizes are the full size, a half, a quarter or an eighth, each rounded up, and the
// smallest that still covers the fitted size is expected. Steps in between are not used: 797x599
// stays full although five eighths of it would cover 400x300.
void PictureDecoderTest::jpegScale_data()
{
    QTest::addColumn<QSize>("full");
    QTest::addColumn<QSize>("minCover");
    QTest::addColumn<QSize>("decoded");
    QTest::newRow("sample at half") << QSize(800, 600) << kView << QSize(400, 300);
    // Half of 799 is 399.5, which rounds up to 400, so the halved picture still covers the view.
    QTest::newRow("one pixel short of half") << QSize(799, 600) << kView << QSize(400, 300);
    QTest::newRow("quarter") << QSize(1600, 1200) << kView << QSize(400, 300);
    // A quarter of 1601x1201 is 400.25x300.25, hence 401x301. An eighth would be 201x151, too
    // small for the view.
    QTest::newRow("libjpeg rounds up") << QSize(1601, 1201) << kView << QSize(401, 301);
    // A sixteenth would be exactly 400x300, but the scale stops at an eighth, so the result is
    // larger than the cover.
    QTest::newRow("an eighth at most") << QSize(6400, 4800) << kView << QSize(800, 600);
    // Fitted into 400x300 it is 399x300, which half of it still covers.
    QTest::newRow("slightly narrow: halved") << QSize(798, 600) << kView << QSize(399, 300);
    // Fitted it is 400x300 (399.17 rounded up); half would be 399x300.
    QTest::newRow("just too small to halve") << QSize(797, 599) << kView << QSize(797, 599);
    // The fitted size is 400x80, which a quarter covers. Measured against the whole 400x300 view,
    // even the half at 1000x200 would be too low and nothing would be reduced.
    QTest::newRow("wide covers its drawn size") << QSize(2000, 400) << kView << QSize(500, 100);
    QTest::newRow("device ratio 2") << QSize(1600, 1200) << QSize(800, 600) << QSize(800, 600);
    QTest::newRow("no cover: full") << QSize(1600, 1200) << QSize() << QSize(1600, 1200);
}

void PictureDecoderTest::jpegScale()
{
    QFETCH(QSize, full);
    QFETCH(QSize, minCover);
    QFETCH(QSize, decoded);
    // DecodePictureFile would go on to reduce the image to its cover size and hide which scale was
    // chosen, so the JPEG decoder is called by itself.
    const JpegPicture picture = DecodeJpeg(Encode(Quadrants(full), "jpeg"), minCover);
    QCOMPARE(picture.fullSize, full);
    QCOMPARE(picture.image.size(), decoded);
    verifyQuadrants(picture.image, 40);
}

// Names and contents disagree on purpose in many rows: the format has to be found from the bytes.
// Tolerance 0 demands exact corner colours, and the JPEG and WebP rows allow 40 per channel.
void PictureDecoderTest::decodesByContent_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("full");
    QTest::addColumn<int>("tolerance");
    const QSize small(120, 80);
    const QImage quadrants = Quadrants(small);
    QTest::newRow("PNG named .jpg") << "png.jpg" << Encode(quadrants, "png") << small << 0;
    QTest::newRow("JPEG named .png") << "jpeg.png" << Encode(quadrants, "jpeg") << small << 40;
    QTest::newRow("progressive JPEG, no extension")
        << "photo" << Encode(Quadrants(QSize(1600, 1200)), "jpeg", true) << QSize(1600, 1200) << 40;
    // Reduced to 400x300 yet still at tolerance 0: scaling must not shift the colour of a flat
    // area.
    QTest::newRow("large PNG reduced")
        << "large.png" << Encode(Quadrants(QSize(1600, 1200)), "png") << QSize(1600, 1200) << 0;
    QTest::newRow("BMP named .txt") << "bmp.txt" << Encode(quadrants, "bmp") << small << 0;
    QTest::newRow("TIFF named .gif") << "tiff.gif" << Encode(quadrants, "tiff") << small << 0;
    QTest::newRow("WebP named .bmp") << "webp.bmp" << Encode(quadrants, "webp") << small << 40;
    QTest::newRow("PPM") << "ppm.ppm" << Encode(quadrants, "ppm") << small << 0;
    QTest::newRow("GIF named .png") << "gif.png" << EncodeGif(quadrants) << small << 0;
    // No signature at all: the content probe takes it for a cursor first.
    QTest::newRow("TGA named .jpeg") << "tga.jpeg" << EncodeTga(quadrants) << small << 0;
    QTest::newRow("TGA stored bottom-up") << "up.tga" << EncodeTga(quadrants, true) << small << 0;
    QTest::newRow("compressed SVG")
        << "svgz" << Gzip(quadrantsSvg(QSize(1600, 1000)), 0, ' ', {}) << QSize(1600, 1000) << 0;
    QTest::newRow("SVG named .txt")
        << "svg.txt" << quadrantsSvg(QSize(1600, 1000)) << QSize(1600, 1000) << 0;
}

void PictureDecoderTest::decodesByContent()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, full);
    QFETCH(int, tolerance);
    const QString path = WriteBytes(dir_.filePath(name), bytes);
    const DecodedPicture picture = DecodePictureFile(PathFromQt(path), kView);
    QCOMPARE(picture.fullSize, full);
    // The full size is reported before reduction and the image after it, so 1600x1200 must come
    // with a 400x300 image, while 120x80 comes back at its own size.
    QCOMPARE(picture.image.size(),
             ToQSize(PictureCoverSize(ToPixelSize(full), ToPixelSize(kView))));
    verifyQuadrants(picture.image, tolerance);
}

void PictureDecoderTest::cmykJpeg()
{
    // Samples are stored inverted, with 255 for no ink and 0 for full ink, so the last value means
    // no black. Read as plain ink amounts, these bytes would be cyan under full black and the
    // pixel check would fail.
    const unsigned char red[4] = {255, 0, 0, 255}; // no cyan, full magenta and yellow
    const QString path = WriteBytes(dir_.filePath("cmyk.jpg"), EncodeCmykJpeg(QSize(64, 48), red));
    const DecodedPicture picture = DecodePictureFile(PathFromQt(path), kView);
    QCOMPARE(picture.fullSize, QSize(64, 48));
    QVERIFY(near(picture.image.pixel(32, 24), qRgb(255, 0, 0), 8));
}

// Each row must end in the same refusal, whether the bytes are no picture, a truncated one, or a
// header that claims too much.
void PictureDecoderTest::refusesWhatDoesNotDecode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QImage quadrants = Quadrants(QSize(320, 240));
    const QByteArray png = Encode(quadrants, "png");
    const QByteArray jpeg = Encode(quadrants, "jpeg");
    const QByteArray progressive = Encode(quadrants, "jpeg", true);
    const QByteArray gif = EncodeGif(quadrants);
    const QByteArray bmp = Encode(quadrants, "bmp");
    QTest::newRow("text") << QByteArray("x0=400\r\ny0=300\r\n");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("PNG signature, then junk")
        << QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(200, '\x55');
    QTest::newRow("PNG cut in half") << png.left(png.size() / 2);
    // The end chunk is exactly 12 bytes: a length of 4, a type of 4, no data and a checksum of 4.
    QTest::newRow("PNG without its end chunk") << png.chopped(12);
    // Every pixel is there, and Qt's reader takes it, but the file is cut.
    QTest::newRow("PNG one byte short") << png.chopped(1);
    QTest::newRow("JPEG cut in half") << jpeg.left(jpeg.size() / 2);
    QTest::newRow("JPEG cut near its end") << jpeg.left(jpeg.size() * 9 / 10);
    QTest::newRow("JPEG header only") << jpeg.left(200);
    QTest::newRow("progressive JPEG cut") << progressive.left(progressive.size() * 9 / 10);
    QTest::newRow("GIF cut in half") << gif.left(gif.size() / 2);
    // The trailer is a single byte, so all the image data is still present here.
    QTest::newRow("GIF without its trailer") << gif.chopped(1);
    QTest::newRow("BMP one byte short") << bmp.chopped(1);
    // The cut starts 1000 bytes after the 18-byte header and takes 3000 bytes from the middle. The
    // end of the file stays intact, so finding the footer is not enough to accept it.
    QTest::newRow("TGA cut, footer kept") << EncodeTga(quadrants).remove(18 + 1000, 3000);
    QTest::newRow("TIFF cut") << Encode(quadrants, "tiff").chopped(100);
    QTest::newRow("WebP cut") << Encode(quadrants, "webp").chopped(100);
    QTest::newRow("PNG claiming 60000x60000") << PngClaiming(QSize(60000, 60000));
    // 200 MB decoded, and a 400 MB 32-bit copy to reduce it from.
    QTest::newRow("16-bit grey PNG claiming 10000x10000")
        << PngClaiming(QSize(10000, 10000), 0, 16);
    // Multiplied out, that is about 2^78 bits, more than 64-bit arithmetic holds. A size check
    // that wraps round could let it through.
    QTest::newRow("BMP claiming 2^31 squared at 65535 bits") << OverflowingBmp();
    // libjpeg would paint the rest grey and see the end marker as the end.
    QTest::newRow("JPEG cut, end marker after") << jpeg.left(jpeg.size() / 2) + "\xFF\xD9";
    QTest::newRow("progressive JPEG cut, end marker after")
        << progressive.left(progressive.size() * 9 / 10) + "\xFF\xD9";
    // A PPM whose header runs into commas: refused by the PPM reader, then by
    // the readers of formats without a signature, without asking the GIF
    // reader, which takes seconds over such bytes.
    QTest::newRow("PPM header broken by commas") << QByteArray::fromHex(
        "50360a3620340a2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c"
        "2c2c2c2c2c3235350aff0000ff0000ff0000ff0000ff0000ff0000aa0055aa0055aa0055aa0055aa"
        "0055aa00555508aa5500aa5500aa5500aa5500aaffffffffffffffff5500aa0000ff0000ff0000ff"
        "0000ff0000ff0000ff");
    // The filler alone reaches kMaxDrawingBytes, and the tags around it push the inflated size
    // over. The drawing is well-formed, so only its size can be the reason for refusal.
    QTest::newRow("SVG inflating past its limit")
        << Gzip("<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'><!--",
                kMaxDrawingBytes, ' ', "--></svg>");
    QTest::newRow("SVG not well-formed") << QByteArray("<svg xmlns='http://www.w3.org/2000/svg'>");
}

void PictureDecoderTest::sparsePngRefused()
{
    // Twelve zero bytes read as an empty chunk; the walk must not take them
    // one by one through two gigabytes.
    const QString path = WriteBytes(dir_.filePath("sparse.png"), "\x89PNG\r\n\x1a\n");
    // Growing the file this way leaves a hole that reads as zeros and takes almost no disk space.
    // At twelve bytes a step, two gigabytes would be some 179 million empty chunks. The shift is
    // done in qint64 because 2^31 does not fit a 32-bit int.
    QVERIFY(::truncate(QFile::encodeName(path).constData(), qint64{2} << 30) == 0);
    QCOMPARE(decodeError(path), QStringLiteral("Invalid stream format"));
}

void PictureDecoderTest::jpegWithStrayBytesLoads()
{
    // Some cameras leave bytes between the data and a marker; libjpeg warns.
    const QByteArray jpeg = Encode(Quadrants(QSize(320, 240)), "jpeg");
    // The next step replaces the last two bytes, which only works if they are the end marker.
    QVERIFY(jpeg.endsWith("\xFF\xD9"));
    // The explicit length of 5 is needed because the literal starts with zero bytes and would
    // otherwise count as empty. Unlike the cut JPEGs, all picture data is present, so this one
    // must load.
    const QString path =
        WriteBytes(dir_.filePath("stray.jpg"), jpeg.chopped(2) + QByteArray("\0\0\0\xFF\xD9", 5));
    const DecodedPicture picture = DecodePictureFile(PathFromQt(path), kView);
    QCOMPARE(picture.fullSize, QSize(320, 240));
    verifyQuadrants(picture.image, 40);
}

void PictureDecoderTest::svgDrawsNothingFromOutside_data()
{
    QTest::addColumn<QString>("href");
    // Its top-left quadrant is red, so if it were drawn over the SVG, the pixel checked at 10,10
    // would turn red.
    const QString red = WriteBytes(dir_.filePath("red.png"), Encode(Quadrants({8, 8}), "png"));
    QTest::newRow("absolute path") << red;
    QTest::newRow("file URL") << QUrl::fromLocalFile(red).toString();
    QTest::newRow("relative path") << "red.png";
    // Opening a pipe for reading waits for a writer, and none ever comes, so a decoder that tried
    // to open it would hang here.
    QTest::newRow("named pipe") << dir_.filePath("pipe");
}

void PictureDecoderTest::svgDrawsNothingFromOutside()
{
    QFETCH(QString, href);
    const QString pipe = dir_.filePath("pipe");
    // The pipe stays in the shared folder after the first row, and a second mkfifo on that name
    // would fail.
    if (!QFileInfo::exists(pipe))
        QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    // The picture is referenced in two ways: an empty element inside a group with xlink:href, and
    // an element with a child and a plain href. The blue square comes after both.
    const QString svg =
        QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' "
                       "xmlns:xlink='http://www.w3.org/1999/xlink' width='80' height='60'>"
                       "<rect width='80' height='60' fill='#fff'/>"
                       "<g><image x='0' y='0' width='80' height='60' xlink:href='%1'/></g>"
                       "<image x='0' y='0' width='80' height='60' href='%1'><title/></image>"
                       "<rect x='70' y='50' width='10' height='10' fill='#00f'/></svg>")
            .arg(href.toHtmlEscaped());
    const QString path = WriteBytes(dir_.filePath("outside.svg"), svg.toUtf8());
    const DecodedPicture picture = DecodePictureFile(PathFromQt(path), kView);
    QCOMPARE(picture.fullSize, QSize(80, 60));
    // White shows that neither image was drawn over the background; blue in the next check shows
    // that the rest of the drawing was still rendered.
    QVERIFY(near(picture.image.pixel(10, 10), qRgb(255, 255, 255), 0));
    QVERIFY(near(picture.image.pixel(75, 55), qRgb(0, 0, 255), 0));
}

void PictureDecoderTest::refusesWhatDoesNotDecode()
{
    QFETCH(QByteArray, bytes);
    // Rows overwrite one another under the same name. The last one stays behind, and cannotOpen
    // uses it as a plain file where a folder is expected.
    const QString path = WriteBytes(dir_.filePath("refused.jpg"), bytes);
    QCOMPARE(decodeError(path), QStringLiteral("Invalid stream format"));
}

void PictureDecoderTest::matchesImageMagick_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("profile"); // the embedded one, when the file has one
    // Returns the bare name rather than the full path, because ImageMagick is run with the shared
    // folder as its base.
    const auto profile = [this](const char* name, QColorSpace::NamedColorSpace space) {
        WriteBytes(dir_.filePath(name), QColorSpace(space).iccProfile());
        return QString::fromLatin1(name);
    };
    const QString srgb = profile("srgb.icc", QColorSpace::SRgb);
    const QString wide = profile("prophoto.icc", QColorSpace::ProPhotoRgb);
    struct Kind {
        const char* name;
        QStringList options; // after the drawing, before the output
        const char* output;
        bool shapes; // two flat colours rather than a gradient
        QString profile = {};
    };
    // The prefix before the colon picks ImageMagick's writer, and %1 becomes the base name. Where
    // two profiles are given, the first labels the untagged drawing as sRGB and the second
    // converts it and embeds the wide one.
    const QList<Kind> kinds = {
        {"PNG 8-bit RGB", {}, "PNG24:%1.png", false},
        {"PNG 16-bit RGB", {"-depth", "16"}, "PNG48:%1.png", false},
        {"PNG RGBA", {"-alpha", "on"}, "PNG32:%1.png", false},
        {"PNG 8-bit palette", {}, "PNG8:%1.png", false},
        {"PNG 1-bit palette",
         {"-colors", "2", "-define", "png:bit-depth=1", "-define", "png:color-type=3"},
         "PNG8:%1.png",
         true},
        {"PNG grey", {"-colorspace", "Gray"}, "PNG:%1.png", false},
        {"PNG with a wide-gamut profile",
         {"-profile", srgb, "-profile", wide},
         "PNG24:%1.png",
         false,
         wide},
        {"BMP 24-bit", {}, "BMP3:%1.bmp", false},
        {"BMP 8-bit palette", {"-type", "Palette"}, "BMP3:%1.bmp", false},
        {"BMP 1-bit palette", {"-type", "Palette", "-colors", "2"}, "BMP3:%1.bmp", true},
        {"TIFF 8-bit", {"-compress", "lzw"}, "TIFF:%1.tif", false},
        {"TIFF 16-bit", {"-depth", "16", "-compress", "zip"}, "TIFF:%1.tif", false},
        {"TIFF with a wide-gamut profile",
         {"-profile", srgb, "-profile", wide},
         "TIFF:%1.tif",
         false,
         wide},
        {"WebP lossless", {"-define", "webp:lossless=true"}, "WEBP:%1.webp", false},
        {"GIF", {}, "GIF:%1.gif", false},
        {"TGA bottom-up", {}, "TGA:%1.tga", false},
        {"JPEG", {"-quality", "92"}, "JPEG:%1.jpg", false},
        {"JPEG with a wide-gamut profile",
         {"-quality", "92", "-profile", srgb, "-profile", wide},
         "JPEG:%1.jpg",
         false,
         wide},
    };
    // The first size is reduced to 400x280 and the second fits the view and stays as it is, so
    // each format is compared both with and without scaling.
    const QList<QSize> sizes = {QSize(1000, 700), QSize(300, 200)};
    int index = 0;
    for (const Kind& kind : kinds) {
        for (const QSize size : sizes) {
            const QString base = QStringLiteral("magick%1").arg(index++);
            const QString geometry = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
            QStringList arguments{QStringLiteral("-size"), geometry};
            // The circle is given by its centre and a point on its edge: for 1000x700 these are
            // 500,350 and 500,87, a radius of 263.
            if (kind.shapes)
                arguments << QStringLiteral("xc:#c02030") << QStringLiteral("-fill")
                          << QStringLiteral("#2040d0") << QStringLiteral("-draw")
                          << QStringLiteral("circle %1,%2 %1,%3")
                                 .arg(size.width() / 2)
                                 .arg(size.height() / 2)
                                 .arg(size.height() / 8);
            else
                arguments << QStringLiteral("radial-gradient:#ff4020-#104080")
                          << QStringLiteral("-swirl") << QStringLiteral("120");
            arguments << kind.options << QString::fromLatin1(kind.output).arg(base);
            Magick(dir_.path(), arguments);
            // Drops the writer prefix to get the name on disk: PNG24:%1.png with base magick0
            // becomes magick0.png.
            const QString file = QString::fromLatin1(kind.output).section(u':', 1).arg(base);
            if (file.endsWith(QLatin1String(".tga"))) // ImageMagick writes no footer
                WriteBytes(dir_.filePath(file), ReadBytes(dir_.filePath(file)) + TgaFooter());
            // The profile column carries the sRGB profile to convert to, not the embedded one, and
            // stays empty for files without a profile.
            QTest::addRow("%s %dx%d", kind.name, size.width(), size.height())
                << file << (kind.profile.isEmpty() ? QString() : srgb);
        }
    }
}

void PictureDecoderTest::matchesImageMagick()
{
    QFETCH(QString, file);
    QFETCH(QString, profile);
    const DecodedPicture picture = DecodePictureFile(PathFromQt(dir_.filePath(file)), kView);
    const QImage ours = picture.image.convertToFormat(QImage::Format_RGB888);
    QStringList arguments{file};
    if (!profile.isEmpty())
        arguments << QStringLiteral("-profile") << profile; // to sRGB
    // The exclamation mark forces the exact size even if rounding changed the proportions
    // slightly. Without it the two pixel buffers could differ in length.
    arguments << QStringLiteral("-resize")
              << QStringLiteral("%1x%2!").arg(ours.width()).arg(ours.height())
              << QStringLiteral("-depth") << QStringLiteral("8") << QStringLiteral("rgb:-");
    const QByteArray theirs = Magick(dir_.path(), arguments);
    // Must come before the loop, which reads the reference through a raw pointer and would run
    // past the end of a shorter output.
    QCOMPARE(theirs.size(), qsizetype{ours.width()} * ours.height() * 3);
    qint64 difference = 0;
    for (int y = 0; y < ours.height(); ++y) {
        // QImage may pad its rows to a multiple of four bytes, while ImageMagick's are packed, so
        // each side finds its row in its own way.
        const uchar* row = ours.constScanLine(y);
        const auto* reference =
            reinterpret_cast<const uchar*>(theirs.constData()) + qsizetype{y} * ours.width() * 3;
        for (int i = 0; i < ours.width() * 3; ++i)
            difference += std::abs(row[i] - reference[i]);
    }
    // Averaged over every channel byte, which lets different scaling filters and lossy decoding
    // differ a little. At 400x280 there are 336000 bytes, so the differences must add up to less
    // than 1344000.
    const double mean =
        static_cast<double>(difference) / (qint64{ours.width()} * ours.height() * 3);
    QVERIFY2(mean < 4.0, qPrintable(QStringLiteral("mean difference %1").arg(mean)));
}

void PictureDecoderTest::cannotOpen_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");
    // The %1 in the name checks that a path is put into the message untouched, not treated as a
    // placeholder itself.
    QTest::newRow("missing") << dir_.filePath("no such %1 picture.jpg")
                             << "No such file or directory";
    QTest::newRow("folder") << dir_.path() << "Is a directory";
    // Needs refused.jpg to exist as a regular file. Without it the system would report a missing
    // file instead.
    QTest::newRow("under a file") << dir_.filePath("refused.jpg/x.png") << "Not a directory";
}

void PictureDecoderTest::cannotOpen()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);
    // Both values go into one arg() call, which substitutes them together. Chained calls would put
    // the reason into the %1 inside the path.
    QCOMPARE(decodeError(path), QStringLiteral("Cannot open file \"%1\". %2").arg(path, reason));
}

void PictureDecoderTest::cannotOpenUnreadable()
{
    const QString path = WriteBytes(dir_.filePath("locked.png"), Encode(Quadrants({8, 8}), "png"));
    QFile::setPermissions(path, QFileDevice::WriteOwner);
    // Root can read the file whatever its mode, so the decode would succeed and there would be
    // nothing to check.
    if (::access(QFile::encodeName(path).constData(), R_OK) == 0)
        QSKIP("running with rights that read any file");
    QCOMPARE(decodeError(path),
             QStringLiteral("Cannot open file \"%1\". Permission denied").arg(path));
}

void PictureDecoderTest::bombRefusedWithoutLargeAllocation()
{
    // 144 MB of grey pixels, 576 MB once scaled in colour, from a few hundred
    // kilobytes: refused from the header, before any pixel is allocated.
    const int side = 12000;
    const QString path = WriteBytes(dir_.filePath("bomb.png"), ZeroPngBomb(side));
    QVERIFY(QFileInfo(path).size() < 1024 * 1024);
    // Shows that the header is readable and gives the full dimensions, so the refusal below is not
    // due to a malformed file.
    QCOMPARE(QImageReader(path).size(), QSize(side, side));
    ResetPeakMemory();
    const qint64 before = ResidentMemory();
    QCOMPARE(decodeError(path), QStringLiteral("Invalid stream format"));
    // The peak is reset just before, so the difference is what this decode added. The limit of 32
    // MiB is far below the 144 MB of pixels.
    QCOMPARE_LT(PeakMemory() - before, qint64{32} * 1024 * 1024);
}

void PictureDecoderTest::hundredMegapixelJpegLoadsReduced()
{
    const QSize full(12000, 8400);
    const QString path = dir_.filePath("100mp.jpg");
    WriteLargeJpeg(path, full, 85);
    ResetPeakMemory();
    const qint64 before = ResidentMemory();
    const DecodedPicture picture = DecodePictureFile(PathFromQt(path), kView);
    QCOMPARE(picture.fullSize, full);
    // The factors are 1/30 for the width and 1/28 for the height; the smaller gives 400x280. An
    // eighth, 1500x1050, is the smallest JPEG scale and still has to be reduced further.
    QCOMPARE(picture.image.size(), QSize(400, 280));
    // A full decode would take 400 MB; the DCT-scaled one about 8 MB.
    QCOMPARE_LT(PeakMemory() - before, qint64{64} * 1024 * 1024);
}

// The class with Q_OBJECT lives in a .cpp, so the moc output has to be included after it or its
// meta-object would be missing at link time.
QTEST_MAIN(PictureDecoderTest)
#include "PictureDecoderTest.moc"
