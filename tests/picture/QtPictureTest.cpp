// The edge between the Qt decoders and the picture the window holds: whatever
// format a decoder gave, the held pixels are what Qt shows of it, read back in
// place.
#include "pictures/QtPicture.h"

#include <QColorSpace>
#include <QTest>

using namespace quenz;

namespace {

// Every colour and alpha differing across the picture.
QImage Pattern(QSize size)
{
    // A new QImage has uninitialised pixels, so the loops must reach each one. qRgba keeps the low
    // 8 bits of a channel: red at x = 8 is 299 and becomes 43. Alpha stays above zero at the sizes
    // used here, down to 2 at (8, 3) of a 9 by 4 picture.
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgba(37 * x + 3, 53 * y + 5, 11 * (x + y), 255 - 29 * x - 7 * y));
    return image;
}

} // namespace

class QtPictureTest : public QObject {
    Q_OBJECT

private slots:
    // The opaque column is the expected answer and also picks the format the test compares with:
    // RGB32 for true, premultiplied ARGB32 for false.
    void holdsWhatQtShows_data()
    {
        QTest::addColumn<QImage::Format>("format");
        QTest::addColumn<bool>("opaque");
        QTest::addColumn<bool>("withColourSpace");
        QTest::newRow("RGB32") << QImage::Format_RGB32 << true << false;
        QTest::newRow("RGBX8888, as JPEGs come") << QImage::Format_RGBX8888 << true << false;
        QTest::newRow("RGBX8888 in another colour space")
            << QImage::Format_RGBX8888 << true << true;
        QTest::newRow("RGB888") << QImage::Format_RGB888 << true << false;
        QTest::newRow("Grayscale8") << QImage::Format_Grayscale8 << true << false;
        QTest::newRow("ARGB32") << QImage::Format_ARGB32 << false << false;
        QTest::newRow("ARGB32_Premultiplied")
            << QImage::Format_ARGB32_Premultiplied << false << false;
        QTest::newRow("RGBA8888") << QImage::Format_RGBA8888 << false << false;
        QTest::newRow("Indexed8 with alpha") << QImage::Format_Indexed8 << false << false;
    }

    void holdsWhatQtShows()
    {
        QFETCH(QImage::Format, format);
        QFETCH(bool, opaque);
        QFETCH(bool, withColourSpace);
        // The expected pixels are later taken from decoded, not from the pattern, so what a format
        // loses, such as alpha in RGB888 or colours in Indexed8, is lost on both sides.
        QImage decoded = Pattern(QSize(7, 5)).convertToFormat(format);
        if (withColourSpace)
            decoded.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
        // The file size given is ten times the image's, so held size and file size cannot be mixed
        // up unnoticed.
        const Picture picture = ToPicture({decoded, QSize(70, 50)});
        QCOMPARE(picture.width, 7);
        QCOMPARE(picture.height, 5);
        QVERIFY(picture.fullSize == (PixelSize{70, 50}));
        QCOMPARE(picture.opaque, opaque);
        // Converted as drawing would, no colour space applied.
        const QImage::Format held =
            opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
        const QImage expected = decoded.convertToFormat(held);
        const QImage image = PictureImage(picture);
        QCOMPARE(image.format(), held);
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 7; ++x) {
                // Held pixels lie row after row without padding: (6, 4) is index 4 * 7 + 6 = 34,
                // the last of 35.
                QCOMPARE(picture.pixels[std::size_t(y * 7 + x)],
                         reinterpret_cast<const QRgb*>(expected.constScanLine(y))[x]);
                QCOMPARE(image.pixel(x, y), expected.pixel(x, y));
            }
        }
    }

    void wrapsThePixelsWhereTheyLie()
    {
        for (const bool opaque : {true, false}) {
            const Picture picture = ToPicture(
                {Pattern(QSize(9, 4))
                     .convertToFormat(opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32),
                 QSize(9, 4)});
            const QImage image = PictureImage(picture);
            // Equal addresses prove that nothing was copied. It must be constBits, as bits may
            // detach and give a copy's address. The picture is declared first and so outlives the
            // image pointing into it.
            QCOMPARE(image.constBits(), reinterpret_cast<const uchar*>(picture.pixels.data()));
            QCOMPARE(image.size(), QSize(9, 4));
            QCOMPARE(image.bytesPerLine(), 9 * 4);
        }
    }

    // The readout's colour is the one QImage::pixel gave the Qt window for
    // the held pixels, at every alpha: premultiplied, as held.
    void readsTheColourQtReads()
    {
        // One column for each alpha, so x is the alpha itself: red 200 at alpha 128 is held as
        // about 100.
        QImage decoded(256, 4, QImage::Format_ARGB32);
        const QRgb colours[] = {qRgb(255, 255, 255), qRgb(1, 2, 3), qRgb(200, 100, 50),
                                qRgb(0, 128, 255)};
        for (int y = 0; y < 4; ++y)
            for (int alpha = 0; alpha < 256; ++alpha)
                decoded.setPixel(
                    alpha, y,
                    qRgba(qRed(colours[y]), qGreen(colours[y]), qBlue(colours[y]), alpha));
        // File size and held size are the same here, so a file pixel is the held pixel at the same
        // place.
        const Picture picture = ToPicture({decoded, decoded.size()});
        const QImage held = decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < 4; ++y)
            for (int alpha = 0; alpha < 256; ++alpha)
                QCOMPARE(picture.colourOfFilePixel(alpha, y), held.pixel(alpha, y) & 0xFFFFFFu);
    }

    void nothingDecodedIsAnEmptyPicture()
    {
        // A null image still passes on the file's size; only the pixels are missing.
        const Picture picture = ToPicture({QImage(), QSize(800, 600)});
        QVERIFY(picture.empty());
        QVERIFY(picture.pixels.empty());
        QVERIFY(picture.fullSize == (PixelSize{800, 600}));
        QVERIFY(PictureImage(picture).isNull());
    }
};

// A QCoreApplication is enough for QImage; a widget or QPixmap in these tests would need
// QTEST_MAIN.
QTEST_GUILESS_MAIN(QtPictureTest)
#include "QtPictureTest.moc"
