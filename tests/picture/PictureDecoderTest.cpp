#include "platform/gui/PictureDecoder.h"

#include "PictureFixtures.h"
#include "platform/PlatformError.h"
#include "platform/gui/JpegDecoder.h"

#include <QDir>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using namespace quenz;
using namespace quenz::testing;

namespace {

const QSize kView(400, 300);

// The error text DecodePictureFile throws, or "" when it decodes.
QString decodeError(const QString& path, QSize minCover = kView)
{
    try {
        DecodePictureFile(path, minCover);
    } catch (const PlatformError& error) {
        return error.text();
    }
    return {};
}

bool near(QRgb actual, QRgb expected, int tolerance)
{
    return std::abs(qRed(actual) - qRed(expected)) <= tolerance &&
           std::abs(qGreen(actual) - qGreen(expected)) <= tolerance &&
           std::abs(qBlue(actual) - qBlue(expected)) <= tolerance;
}

// The corners of a decoded Quadrants picture, however reduced.
void verifyQuadrants(const QImage& image, int tolerance)
{
    const int right = image.width() - 3;
    const int bottom = image.height() - 3;
    QVERIFY2(near(image.pixel(2, 2), qRgb(255, 0, 0), tolerance), "top-left is not red");
    QVERIFY2(near(image.pixel(right, 2), qRgb(0, 255, 0), tolerance), "top-right is not green");
    QVERIFY2(near(image.pixel(2, bottom), qRgb(0, 0, 255), tolerance), "bottom-left is not blue");
    QVERIFY2(near(image.pixel(right, bottom), qRgb(255, 255, 255), tolerance),
             "bottom-right is not white");
}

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
    void cannotOpen_data();
    void cannotOpen();
    void cannotOpenUnreadable();
    void bombRefusedWithoutLargeAllocation();
    void hundredMegapixelJpegLoadsReduced();

private:
    QTemporaryDir dir_;
};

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
    QTest::newRow("wide but in height") << QSize(300, 301) << kView << QSize(300, 300);
    // 400 * 601 / 1001 = 240.15: the view truncates to 240, the cover rounds up.
    QTest::newRow("fraction rounds up") << QSize(1001, 601) << kView << QSize(400, 241);
    QTest::newRow("one pixel line") << QSize(100000, 1) << kView << QSize(400, 1);
    QTest::newRow("device ratio 2") << QSize(4000, 3000) << QSize(800, 600) << QSize(800, 600);
    QTest::newRow("no cover keeps full") << QSize(4000, 3000) << QSize() << QSize(4000, 3000);
    QTest::newRow("empty cover keeps full")
        << QSize(4000, 3000) << QSize(0, 0) << QSize(4000, 3000);
}

void PictureDecoderTest::coverSize()
{
    QFETCH(QSize, full);
    QFETCH(QSize, minCover);
    QFETCH(QSize, expected);
    QCOMPARE(CoverSize(full, minCover), expected);
}

void PictureDecoderTest::jpegScale_data()
{
    QTest::addColumn<QSize>("full");
    QTest::addColumn<QSize>("minCover");
    QTest::addColumn<QSize>("decoded");
    QTest::newRow("sample at half") << QSize(800, 600) << kView << QSize(400, 300);
    QTest::newRow("one pixel short of half") << QSize(799, 600) << kView << QSize(400, 300);
    QTest::newRow("quarter") << QSize(1600, 1200) << kView << QSize(400, 300);
    QTest::newRow("libjpeg rounds up") << QSize(1601, 1201) << kView << QSize(401, 301);
    QTest::newRow("an eighth at most") << QSize(6400, 4800) << kView << QSize(800, 600);
    // Fitted into 400x300 it is 399x300, which half of it still covers.
    QTest::newRow("slightly narrow: halved") << QSize(798, 600) << kView << QSize(399, 300);
    // Fitted it is 400x300 (399.17 rounded up); half would be 399x300.
    QTest::newRow("just too small to halve") << QSize(797, 599) << kView << QSize(797, 599);
    QTest::newRow("wide covers its drawn size") << QSize(2000, 400) << kView << QSize(500, 100);
    QTest::newRow("device ratio 2") << QSize(1600, 1200) << QSize(800, 600) << QSize(800, 600);
    QTest::newRow("no cover: full") << QSize(1600, 1200) << QSize() << QSize(1600, 1200);
}

void PictureDecoderTest::jpegScale()
{
    QFETCH(QSize, full);
    QFETCH(QSize, minCover);
    QFETCH(QSize, decoded);
    const JpegPicture picture = DecodeJpeg(Encode(Quadrants(full), "jpeg"), minCover);
    QCOMPARE(picture.fullSize, full);
    QCOMPARE(picture.image.size(), decoded);
    verifyQuadrants(picture.image, 40);
}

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
    QTest::newRow("large PNG reduced")
        << "large.png" << Encode(Quadrants(QSize(1600, 1200)), "png") << QSize(1600, 1200) << 0;
    QTest::newRow("BMP named .txt") << "bmp.txt" << Encode(quadrants, "bmp") << small << 0;
    QTest::newRow("TIFF named .gif") << "tiff.gif" << Encode(quadrants, "tiff") << small << 0;
    QTest::newRow("WebP named .bmp") << "webp.bmp" << Encode(quadrants, "webp") << small << 40;
    QTest::newRow("PPM") << "ppm.ppm" << Encode(quadrants, "ppm") << small << 0;
    QTest::newRow("GIF named .png") << "gif.png" << EncodeGif(quadrants) << small << 0;
    // No signature at all: the content probe takes it for a cursor first.
    QTest::newRow("TGA named .jpeg") << "tga.jpeg" << EncodeTga(quadrants) << small << 0;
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
    const Picture picture = DecodePictureFile(path, kView);
    QCOMPARE(picture.fullSize, full);
    QCOMPARE(picture.image.size(), CoverSize(full, kView));
    verifyQuadrants(picture.image, tolerance);
}

void PictureDecoderTest::cmykJpeg()
{
    const unsigned char red[4] = {255, 0, 0, 255}; // no cyan, full magenta and yellow
    const QString path = WriteBytes(dir_.filePath("cmyk.jpg"), EncodeCmykJpeg(QSize(64, 48), red));
    const Picture picture = DecodePictureFile(path, kView);
    QCOMPARE(picture.fullSize, QSize(64, 48));
    QVERIFY(near(picture.image.pixel(32, 24), qRgb(255, 0, 0), 8));
}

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
    QTest::newRow("PNG without its end chunk") << png.chopped(12);
    // Every pixel is there, and Qt's reader takes it, but the file is cut.
    QTest::newRow("PNG one byte short") << png.chopped(1);
    QTest::newRow("JPEG cut in half") << jpeg.left(jpeg.size() / 2);
    QTest::newRow("JPEG cut near its end") << jpeg.left(jpeg.size() * 9 / 10);
    QTest::newRow("JPEG header only") << jpeg.left(200);
    QTest::newRow("progressive JPEG cut") << progressive.left(progressive.size() * 9 / 10);
    QTest::newRow("GIF cut in half") << gif.left(gif.size() / 2);
    QTest::newRow("GIF without its trailer") << gif.chopped(1);
    QTest::newRow("BMP one byte short") << bmp.chopped(1);
    QTest::newRow("TGA cut, footer kept") << EncodeTga(quadrants).remove(18 + 1000, 3000);
    QTest::newRow("TIFF cut") << Encode(quadrants, "tiff").chopped(100);
    QTest::newRow("WebP cut") << Encode(quadrants, "webp").chopped(100);
    QTest::newRow("PNG claiming 60000x60000") << PngClaiming(QSize(60000, 60000));
}

void PictureDecoderTest::refusesWhatDoesNotDecode()
{
    QFETCH(QByteArray, bytes);
    const QString path = WriteBytes(dir_.filePath("refused.jpg"), bytes);
    QCOMPARE(decodeError(path), QStringLiteral("Invalid stream format"));
}

void PictureDecoderTest::cannotOpen_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << dir_.filePath("no such %1 picture.jpg")
                             << "No such file or directory";
    QTest::newRow("folder") << dir_.path() << "Is a directory";
    QTest::newRow("under a file") << dir_.filePath("refused.jpg/x.png") << "Not a directory";
}

void PictureDecoderTest::cannotOpen()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);
    QCOMPARE(decodeError(path), QStringLiteral("Cannot open file \"%1\". %2").arg(path, reason));
}

void PictureDecoderTest::cannotOpenUnreadable()
{
    const QString path = WriteBytes(dir_.filePath("locked.png"), Encode(Quadrants({8, 8}), "png"));
    QFile::setPermissions(path, QFileDevice::WriteOwner);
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
    QCOMPARE(QImageReader(path).size(), QSize(side, side));
    ResetPeakMemory();
    const qint64 before = ResidentMemory();
    QCOMPARE(decodeError(path), QStringLiteral("Invalid stream format"));
    QCOMPARE_LT(PeakMemory() - before, qint64{32} * 1024 * 1024);
}

void PictureDecoderTest::hundredMegapixelJpegLoadsReduced()
{
    const QSize full(12000, 8400);
    const QString path = dir_.filePath("100mp.jpg");
    WriteLargeJpeg(path, full, 85);
    ResetPeakMemory();
    const qint64 before = ResidentMemory();
    const Picture picture = DecodePictureFile(path, kView);
    QCOMPARE(picture.fullSize, full);
    QCOMPARE(picture.image.size(), QSize(400, 280));
    // A full decode would take 400 MB; the DCT-scaled one about 8 MB.
    QCOMPARE_LT(PeakMemory() - before, qint64{64} * 1024 * 1024);
}

QTEST_MAIN(PictureDecoderTest)
#include "PictureDecoderTest.moc"
