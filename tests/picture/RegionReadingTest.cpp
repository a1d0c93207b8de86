// The loupe and the readout on the file's own pixels, read by the real window
// in the real decoder helper: pictures with a lone target pixel of their own
// colour at a known file pixel, which a reduced picture blends away.
#include "PictureFixtures.h"
#include "RecordedWindow.h"
#include "RecordingSink.h"
#include "platform/NativePath.h"
#include "tests/support/JpegWriter.h"
#include "window/LoupeImage.h"
#include "window/Readout.h"
#include "window/qt/CalibrationWindow.h"
#include "window/qt/Loupe.h"

#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <optional>

using namespace quenz;
using namespace quenz::testing;

namespace {

// Passes through the test table as an int and is cast back, which spares registering it as a
// metatype.
enum class Kind { Png, GreyPng16, Jpeg, Tiff };

// The colours lie far apart by distance(): background to target is 190, background to the other
// target 140, and the two targets 230. A blended or stale pixel can thus not pass for the right
// one.
constexpr QRgb kBackground = qRgb(60, 90, 120);
constexpr QRgb kTarget = qRgb(250, 40, 200);
constexpr QRgb kOtherTarget = qRgb(20, 230, 60);

// The 16-bit grey picture's own values: each pixel of a small range its own,
// and none a reduced picture's 8 bits could give back.
int greyValue(int x, int y)
{
    // The largest picture used, 2448 by 2048, ends at 1000 + 7 * 2447 + 13 * 2047 = 44740, which
    // fits 16 bits and stays below kGreyTarget. Values repeat only 13 columns and 7 rows apart:
    // (13, 0) and (0, 7) are both 1091.
    return 1000 + 7 * x + 13 * y;
}
constexpr int kGreyTarget = 65535;

// Writes the picture with its target at target; returns its path.
QString writePicture(const QString& path, Kind kind, QSize size, QPoint target,
                     QRgb colour = kTarget, int orientation = 0)
{
    // Target is a pixel in stored order: the rows are written unturned and the orientation is only
    // passed along, 0 where there is none.
    if (kind == Kind::Jpeg) {
        // Quality 100 at full chroma keeps a lone pixel's colour but for
        // rounding.
        WriteJpegRows(path, size, 100,
                      [&](int y, unsigned char* row) {
                          for (int x = 0; x < size.width(); ++x) {
                              const QRgb c = QPoint(x, y) == target ? colour : kBackground;
                              row[3 * x] = uchar(qRed(c));
                              row[3 * x + 1] = uchar(qGreen(c));
                              row[3 * x + 2] = uchar(qBlue(c));
                          }
                      },
                      {true, orientation});
        return path;
    }
    QImage image;
    if (kind == Kind::GreyPng16) {
        // setPixel takes 8 bits a channel, so 16-bit values have to go in through the scan lines.
        image = QImage(size, QImage::Format_Grayscale16);
        for (int y = 0; y < size.height(); ++y) {
            auto* row = reinterpret_cast<quint16*>(image.scanLine(y));
            for (int x = 0; x < size.width(); ++x)
                row[x] = quint16(greyValue(x, y));
        }
        // Written after the ramp, which would otherwise cover it. The colour argument plays no
        // part for this kind.
        reinterpret_cast<quint16*>(image.scanLine(target.y()))[target.x()] = kGreyTarget;
    } else {
        image = QImage(size, QImage::Format_RGB32);
        image.fill(kBackground);
        image.setPixel(target, colour);
    }
    // The format is named outright because a path may come without a suffix, as in the
    // table-driven test.
    QImageWriter writer(path, kind == Kind::Tiff ? "tiff" : "png");
    // Orientation 6 is a quarter turn. TIFF can keep it as metadata beside unturned pixels; for a
    // format that cannot, Qt turns the pixels before writing, and target would no longer name the
    // same one.
    if (orientation == 6)
        writer.setTransformation(QImageIOHandler::TransformationRotate90);
    // Ends the whole run: a QVERIFY would only leave this helper, which also has a path to return.
    if (!writer.write(image))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// The first range "a–b,c–d" (or "a,c" where one pixel) after 原图 in text.
std::optional<QRect> namedRange(const QString& text)
{
    // Groups 2 and 4 are the optional ends and come back empty for a single column or row: "原图
    // 1499–1501,899" gives columns 1499 to 1501 and row 899 alone.
    static const QRegularExpression range(
        QStringLiteral("原图 (\\d+)(?:–(\\d+))?,(\\d+)(?:–(\\d+))?"));
    const QRegularExpressionMatch match = range.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const int left = match.captured(1).toInt();
    const int top = match.captured(3).toInt();
    const int right = match.captured(2).isEmpty() ? left : match.captured(2).toInt();
    const int bottom = match.captured(4).isEmpty() ? top : match.captured(4).toInt();
    // A QRect made from two points includes both, so a single pixel has width and height 1 and
    // contains() holds for it.
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

int distance(QRgb a, QRgb b)
{
    // The largest difference of one channel, alpha left out.
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

} // namespace

// Each test drives a fresh window from init() through its real controls: load() opens a file,
// typeCenterOver() starts a region read, and loupeColourAt() checks what is drawn. Tests that need
// a read in progress freeze its helper with stoppedReadOver() and later resume it or expect it to
// be ended.
class RegionReadingTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void loupeShowsTheFilesOwnPixels_data();
    void loupeShowsTheFilesOwnPixels();
    void inputGoesOnWhileARegionIsRead();
    void regionReadDuringTheFileDialogArrives();
    void replacedPictureNeverShowsTheOldFile();
    void closingWhileReadingLeavesNoHelper();

private:
    void load(const QString& path);
    // Types a center whose file pixels hold target, and returns it.
    CenterPoint typeCenterOver(QPoint target);
    // The colour the loupe shows for file pixel target, the center shown.
    QRgb loupeColourAt(QPoint target) const;
    // Starts the read of target's region and stops its helper where it
    // stands, so that it is surely still reading; its process.
    int stoppedReadOver(QPoint target);

    // Shared by all tests of the run, so a later file of the same name replaces the earlier one. A
    // test that needs two pictures at once gives them different names.
    QTemporaryDir dir_;
    std::unique_ptr<CalibrationWindow> form_;
    RecordingSink messages_;
    RecordingSink errors_;
};

void RegionReadingTest::init()
{
    form_ = RecordedWindow(messages_, errors_);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    // Exposure alone is not enough: the later steps need a laid-out window, which a frame that is
    // no longer empty shows.
    QTRY_VERIFY_WITH_TIMEOUT(!form_->overlayFrame().isEmpty(), kPatienceMs);
}

void RegionReadingTest::cleanup()
{
    // The window goes while the two sinks it was made with still live. Left to the members'
    // destruction, it would go after them, since they are declared later.
    form_.reset();
}

void RegionReadingTest::load(const QString& path)
{
    // The hook must be in place before the click. It outlives this call in the window, so it holds
    // the path by value.
    form_->setOpenFileDialog(
        [path](QWidget*, const std::filesystem::path&) { return PathFromQt(path); });
    QTest::mouseClick(form_->loadPictureButton(), Qt::LeftButton);
    // A failure here leaves load() alone; the calling test goes on, already marked as failed.
    QVERIFY2(errors_.messages.empty(), qPrintable(Shown(errors_).join('\n')));
}

CenterPoint RegionReadingTest::typeCenterOver(QPoint target)
{
    const Picture& picture = *form_->session().picture();
    const CenterBounds bounds = form_->centerState().bounds();
    // Scales the file pixel down to the center's range. With bounds 800 by 600, pixel (1500, 900)
    // of a 1920 by 1080 file gives 1500 * 800 / 1920 = 625 and 900 * 600 / 1080 = 500.
    const CenterPoint near{int(qint64(target.x()) * bounds.width / picture.fullSize.width),
                           int(qint64(target.y()) * bounds.height / picture.fullSize.height)};
    CenterPoint center = near;
    // The division rounds down and may land beside the center wanted, so FileRangeAt decides among
    // the 25 around it. The last match wins; without one, near is kept.
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const CenterPoint candidate{near.x + dx, near.y + dy};
            if (CenterInPicture(candidate, bounds) &&
                FileRangeAt(candidate, picture.fullSize, bounds).contains(target.x(), target.y()))
                center = candidate;
        }
    // Goes the way a user does: the text alone is not yet a center, Return hands it over.
    form_->centerField()->setFocus();
    form_->centerField()->setText(QStringLiteral("%1,%2").arg(center.x).arg(center.y));
    QTest::keyClick(form_->centerField(), Qt::Key_Return);
    return center;
}

QRgb RegionReadingTest::loupeColourAt(QPoint target) const
{
    const Picture& picture = *form_->session().picture();
    const FileRect mark =
        FileRangeAt(form_->loupe()->center(), picture.fullSize, form_->centerState().bounds());
    // The loupe draws more than the center's own range, so positions in it count from the left and
    // top of what is shown.
    const FileRect shown = loupe::ShownPixels(mark);
    // grab() paints the widget anew, so the colour read is the present state even if another
    // window covers it.
    const QImage grabbed = form_->loupe()->grab().toImage();
    const int half = loupe::Zoom / 2;
    // Samples the middle of the pixel's enlarged square, away from its edges. With a Zoom of 8, a
    // target 3 pixels right of shown.left is read at Border + 3 * 8 + 4. This takes one image
    // pixel for each widget pixel.
    return grabbed.pixel(loupe::Border + (target.x() - shown.left) * loupe::Zoom + half,
                         loupe::Border + (target.y() - shown.top) * loupe::Zoom + half);
}

int RegionReadingTest::stoppedReadOver(QPoint target)
{
    // Returns 0 if no read is under way. Callers must check for that before sending a signal,
    // because kill() with process 0 reaches the whole process group, this test included.
    typeCenterOver(target);
    if (!form_->regionReader().reading())
        return 0;
    const auto pid = int(form_->regionReader().processId());
    ::kill(pid, SIGSTOP);
    return pid;
}

void RegionReadingTest::loupeShowsTheFilesOwnPixels_data()
{
    // Size and target are in stored order, also in the turned rows. Channels and bits are what the
    // picture should report of its samples: 1 and 16 for the grey PNG, 0 and 8 for the others.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("target");
    QTest::addColumn<int>("orientation"); // as written in EXIF or TIFF's own tag; 0: none
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("bits");

    QTest::newRow("1920x1080 PNG")
        << int(Kind::Png) << QSize(1920, 1080) << QPoint(1337, 777) << 0 << 0 << 8;
    QTest::newRow("4000x3000 JPEG, far corner")
        << int(Kind::Jpeg) << QSize(4000, 3000) << QPoint(3987, 2991) << 0 << 0 << 8;
    // Orientation 1 is written but means upright, so a tag that is present must not count as a
    // turn.
    QTest::newRow("3000x4000 portrait photograph")
        << int(Kind::Jpeg) << QSize(3000, 4000) << QPoint(1211, 3333) << 1 << 0 << 8;
    QTest::newRow("4000x3000 JPEG turned by EXIF")
        << int(Kind::Jpeg) << QSize(4000, 3000) << QPoint(2001, 1499) << 6 << 0 << 8;
    QTest::newRow("1920x1080 TIFF turned by its orientation")
        << int(Kind::Tiff) << QSize(1920, 1080) << QPoint(77, 1066) << 6 << 0 << 8;
    QTest::newRow("2448x2048 16-bit grey PNG")
        << int(Kind::GreyPng16) << QSize(2448, 2048) << QPoint(1500, 1023) << 0 << 1 << 16;
    QTest::newRow("800x600 PNG") << int(Kind::Png) << QSize(800, 600) << QPoint(123, 456) << 0 << 0
                                 << 8;
}

void RegionReadingTest::loupeShowsTheFilesOwnPixels()
{
    QFETCH(int, kind);
    QFETCH(QSize, size);
    QFETCH(QPoint, target);
    QFETCH(int, orientation);
    QFETCH(int, channels);
    QFETCH(int, bits);
    // The name has no suffix, so the format must be recognised by the file's content.
    const QString path = writePicture(dir_.filePath(QStringLiteral("target")), Kind(kind), size,
                                      target, kTarget, orientation);
    // The file's own colour there, as Qt's reader shows it.
    const QRgb own = QImage(path).convertToFormat(QImage::Format_RGB32).pixel(target);
    // Only JPEG is lossy; a small distance confirms that the fixture kept its lone pixel.
    if (Kind(kind) == Kind::Jpeg)
        QVERIFY(distance(own, kTarget) <= 4);

    load(path);
    const std::shared_ptr<const Picture> picture = form_->session().picture();
    // The size is the stored one even with orientation 6, where a viewer that turned the picture
    // would swap the sides.
    QCOMPARE(QSize(picture->fullSize.width, picture->fullSize.height), size);
    QVERIFY(picture->file != nullptr);
    QCOMPARE(picture->sampleChannels, channels);
    QCOMPARE(picture->sampleBits, bits);
    const bool turned = orientation > 1;
    QCOMPARE(picture->orientationNotApplied, turned);
    // The fixture shows the fault: held reduced, the target is blended away.
    if (!picture->fullResolution())
        QVERIFY(distance(picture->colourOfFilePixel(target.x(), target.y()) | 0xFF000000, own) >
                16);

    typeCenterOver(target);
    QVERIFY(form_->loupe()->isVisible());
    // The region comes from another process, hence the retries. The match is exact for JPEG too,
    // as own is what Qt decoded from the file and not kTarget.
    QTRY_COMPARE_WITH_TIMEOUT(loupeColourAt(target), own, kPatienceMs);
    QVERIFY(!form_->regionReader().reading());

    // Away from the picture the readout names the center's file pixels.
    QTest::mouseMove(form_->windowHandle(), QPoint(2, 2));
    // A center stands for a range of file pixels when the file is larger than the layout, so the
    // target has to lie within the range named, not equal it.
    const QString readout = form_->pointerReadout()->text();
    const std::optional<QRect> range = namedRange(readout);
    QVERIFY2(range && range->contains(target), qPrintable(readout));
    QCOMPARE(readout.contains(QStringLiteral("方向未应用")), turned);

    if (channels == 1) {
        // Over the target's center, the file's own 16-bit value of the pixel
        // pointed at.
        const LayoutPoint at = form_->centerState().pointOf(form_->loupe()->center());
        QTest::mouseMove(form_->windowHandle(), QPoint(at.x, at.y));
        QTRY_VERIFY_WITH_TIMEOUT(form_->pointerReadout()->text().contains(QStringLiteral("值 ")),
                                 kPatienceMs);
        // Read again after the wait, so that range and value come from the same text.
        const QString pointed = form_->pointerReadout()->text();
        const std::optional<QRect> pixels = namedRange(pointed);
        QVERIFY2(pixels, qPrintable(pointed));
        const int value =
            pointed.mid(pointed.indexOf(QStringLiteral("值 ")) + 2).section(u'　', 0, 0).toInt();
        // Any pixel of the range may be the one pointed at, so one match is enough: 24792 for
        // (1499, 1023), or 65535 for the target. A number that fails to parse becomes 0, which no
        // pixel holds.
        bool found = false;
        for (int y = pixels->top(); y <= pixels->bottom(); ++y)
            for (int x = pixels->left(); x <= pixels->right(); ++x)
                found = found || value == (QPoint(x, y) == target ? kGreyTarget : greyValue(x, y));
        QVERIFY2(found, qPrintable(pointed));
    }
}

void RegionReadingTest::inputGoesOnWhileARegionIsRead()
{
    const QPoint target(1500, 900);
    load(writePicture(dir_.filePath(QStringLiteral("target.png")), Kind::Png, QSize(1920, 1080),
                      target));
    // From here to SIGCONT the helper stands still, so whatever the window does in between, it
    // does without waiting for it.
    const int reading = stoppedReadOver(target);
    QVERIFY(reading > 0);
    const CenterPoint typed = form_->loupe()->center();
    form_->frameHandle()->setFocus();
    QTest::keyClick(form_->frameHandle(), Qt::Key_Right);
    // Compared at once, without retries: the key must have moved the center by one while the read
    // was still open.
    QCOMPARE(form_->centerField()->text(), QStringLiteral("%1,%2").arg(typed.x + 1).arg(typed.y));
    QVERIFY(form_->regionReader().reading());
    ::kill(reading, SIGCONT);
    // One step leaves the target within the loupe, and its place there is worked out anew from the
    // moved center.
    QTRY_COMPARE_WITH_TIMEOUT(loupeColourAt(target), kTarget, kPatienceMs);
}

void RegionReadingTest::regionReadDuringTheFileDialogArrives()
{
    const QPoint target(1500, 900);
    load(writePicture(dir_.filePath(QStringLiteral("target.png")), Kind::Png, QSize(1920, 1080),
                      target));
    const int reading = stoppedReadOver(target);
    QVERIFY(reading > 0);
    bool readWhileOpen = false;
    // Stands in for an open dialog: qWaitFor runs the event loop as a modal dialog would, and the
    // helper is resumed only inside it. The result must therefore arrive in that nested loop.
    form_->setOpenFileDialog([&](QWidget*, const std::filesystem::path&) {
        ::kill(reading, SIGCONT);
        readWhileOpen =
            QTest::qWaitFor([&] { return !form_->regionReader().reading(); }, kPatienceMs);
        return std::optional<std::filesystem::path>(); // cancelled
    });
    QTest::mouseClick(form_->loadPictureButton(), Qt::LeftButton);
    // Also false if the click never opened the dialog.
    QVERIFY(readWhileOpen);
    // Kept for the picture it was read for, which stayed.
    typeCenterOver(target);
    // No new read may start and nothing is waited for: the region that arrived earlier has to
    // serve.
    QVERIFY(!form_->regionReader().reading());
    QCOMPARE(loupeColourAt(target), kTarget);
}

void RegionReadingTest::replacedPictureNeverShowsTheOldFile()
{
    // Both files agree in size and target and differ only in the target's colour, so a region of
    // the old file would fit the new picture and be told apart by colour alone.
    const QSize size(4000, 3000);
    const QPoint target(2999, 2222);
    const QString old =
        writePicture(dir_.filePath(QStringLiteral("old.png")), Kind::Png, size, target, kTarget);
    const QString replacement = writePicture(dir_.filePath(QStringLiteral("new.png")), Kind::Png,
                                             size, target, kOtherTarget);
    load(old);
    const int reading = stoppedReadOver(target);
    QVERIFY(reading > 0);

    load(replacement);
    // The old helper was never resumed, so it can only be gone if it was ended by a signal that
    // works on a stopped process.
    QVERIFY(ProcessGone(reading));
    typeCenterOver(target);
    // Waits for the read to end and then compares once; retrying the colour could hide an old
    // region shown first.
    QTRY_VERIFY_WITH_TIMEOUT(!form_->regionReader().reading(), kPatienceMs);
    QCOMPARE(loupeColourAt(target), kOtherTarget);
}

void RegionReadingTest::closingWhileReadingLeavesNoHelper()
{
    const QPoint target(1500, 900);
    load(writePicture(dir_.filePath(QStringLiteral("target.png")), Kind::Png, QSize(1920, 1080),
                      target));
    const int reading = stoppedReadOver(target);
    QVERIFY(reading > 0);
    // Closes the window early; the reset in cleanup() then finds nothing to do.
    form_.reset();
    QVERIFY(ProcessGone(reading));
    // Covers other helpers the window may have started, not just the stopped one.
    QTRY_COMPARE_WITH_TIMEOUT(ChildProcesses(), QList<int>{}, kPatienceMs);
}

// Widgets need a full QApplication, which this macro creates.
QTEST_MAIN(RegionReadingTest)
#include "RegionReadingTest.moc"
