#include "PictureFixtures.h"
#include "RecordedWindow.h"
#include "RecordingSink.h"
#include "pictures/JpegDecoder.h"
#include "pictures/PictureProcess.h"
#include "pictures/QtPicture.h"
#include "pictures/SamplePicture.h"
#include "platform/PlatformError.h"
#include "platform/gui/QtText.h"
#include "resources/BuiltinFiles.h"
#include "window/qt/CalibrationWindow.h"
#include "window/qt/PictureView.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace quenz;
using namespace quenz::testing;

namespace {

// What a picture load leaves running: at most the window's decoder helper
// on standby for the next picture, with no decoder of its own left.
QList<int> processesLeftByALoad()
{
    QList<int> left;
    for (const int pid : ChildProcesses()) {
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
        const bool standby = command.open(QIODevice::ReadOnly) &&
                             command.readAll().endsWith(QByteArray("--standby\0", 10));
        if (!standby)
            left << pid;
        left << ChildProcesses(pid);
    }
    return left;
}

// Farther than any limit a case names, even on a slow machine.
constexpr int kFarSeconds = 120;

// Gives the decoder's error text, or an empty string when the picture decodes. Exceptions of other
// types pass through and fail the test.
QString decodeError(const QString& path, const DecodeLimits& limits)
{
    try {
        DecodePictureFileIsolated(PathFromQt(path), QSize(400, 300), PictureDecoderProgram(),
                                  limits);
    } catch (const PlatformError& error) {
        return QtText(error.text());
    }
    return {};
}

// The white rectangle lies under the image and has the same size, so white is what remains when
// the reference is not followed.
QString drawingReferringTo(const QString& href)
{
    return QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' "
                          "xmlns:xlink='http://www.w3.org/1999/xlink' width='800' height='600'>"
                          "<rect width='800' height='600' fill='#fff'/>"
                          "<image width='800' height='600' xlink:href='%1'/></svg>")
        .arg(href.toHtmlEscaped());
}

} // namespace

class PictureIsolationTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void hostileFilesRefusedOrDrawnTrue_data();
    void hostileFilesRefusedOrDrawnTrue();
    void windowAnswersWhileTheChildWorks();
    void childStoppedAtItsLimits_data();
    void childStoppedAtItsLimits();
    void escapeTakesASlowLoadBack();
    void closingTheWindowTakesALoadBackAndCloses();
    void largeValidPicturesLoadUnderTheRealLimits_data();
    void largeValidPicturesLoadUnderTheRealLimits();
    void decoderStartsOneThreadWhateverThePicture();
    void nameWithTrailingBlankLoadsThatFile_data();
    void nameWithTrailingBlankLoadsThatFile();

private:
    void load(const QString& name);
    void loadEndlessPictureAnd(const std::function<void()>& meanwhile);

    QTemporaryDir dir_;
    // The sinks given to the window are declared after it and would be destroyed first, so
    // cleanup() resets it while they still exist.
    std::unique_ptr<CalibrationWindow> form_;
    RecordingSink messages_;
    RecordingSink errors_;
};

void PictureIsolationTest::init()
{
    form_ = RecordedWindow(messages_, errors_);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

void PictureIsolationTest::cleanup()
{
    form_.reset();
    QCOMPARE(ChildProcesses(), QList<int>{});
}

void PictureIsolationTest::load(const QString& name)
{
    form_->setOpenFileDialog(
        [name](QWidget*, const std::filesystem::path&) { return std::optional(PathFromQt(name)); });
    QTest::mouseClick(form_->loadPictureButton(), Qt::LeftButton);
}

void PictureIsolationTest::hostileFilesRefusedOrDrawnTrue_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error"); // empty: it loads
    const QString invalid = QStringLiteral("Invalid stream format.");
    const QString pipe = dir_.filePath("pipe");
    if (!QFileInfo::exists(pipe))
        QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    const QString red =
        WriteBytes(dir_.filePath("red.png"), Encode(Quadrants(QSize(800, 600)), "png"));
    // Loaded, without what they refer to: the view shows white where it was.
    QTest::newRow("drawing of a named pipe")
        << "pipe.svg" << drawingReferringTo(pipe).toUtf8() << QString();
    QTest::newRow("drawing of a local picture")
        << "local.svg" << drawingReferringTo(red).toUtf8() << QString();
    QTest::newRow("compressed drawing expanding past its limit")
        << "bomb.svgz"
        << Gzip("<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'><!--",
                kMaxDrawingBytes, ' ', "--></svg>")
        << invalid;
    QTest::newRow("BMP overflowing its size check") << "huge.bmp" << OverflowingBmp() << invalid;
    QTest::newRow("16-bit grey PNG over the cap once widened")
        << "deep.png" << PngClaiming(QSize(10000, 10000), 0, 16) << invalid;
    const QByteArray jpeg = Encode(Quadrants(QSize(640, 480)), "jpeg");
    QTest::newRow("JPEG cut, end marker after")
        << "cut.jpg" << jpeg.left(jpeg.size() / 2) + "\xFF\xD9" << invalid;
    QTest::newRow("PNG signature, then 2 GiB of nothing")
        << "sparse.png" << QByteArray("\x89PNG\r\n\x1a\n", 8) << invalid;
}

void PictureIsolationTest::hostileFilesRefusedOrDrawnTrue()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    const QString path = WriteBytes(dir_.filePath(name), bytes);
    if (name == QLatin1String("sparse.png"))
        QVERIFY(::truncate(QFile::encodeName(path).constData(), qint64{2} << 30) == 0);

    load(path);

    QCOMPARE(Shown(errors_), error.isEmpty() ? QStringList{} : QStringList{error});
    if (error.isEmpty()) {
        QCOMPARE(ToQSize(form_->pictureView()->picture().fullSize), QSize(800, 600));
        const QImage image = PictureImage(form_->pictureView()->picture());
        QCOMPARE(image.pixelColor(5, 5), QColor(Qt::white));
    }
    QCOMPARE(processesLeftByALoad(), QList<int>{});
}

void PictureIsolationTest::windowAnswersWhileTheChildWorks()
{
    // Slow to draw: the child works for a good part of a second, and on a busy
    // machine only as much longer as it gets less of a processor.
    const QString path = WriteBytes(dir_.filePath("slow.svg"), ManyCircles(100000, 4));
    const QString threshold = form_->thresholdField()->text();
    int ticks = 0;
    bool busy = true;
    QTimer timer;
    timer.setInterval(10);
    connect(&timer, &QTimer::timeout, this, [&] {
        ++ticks;
        const QCursor* cursor = QGuiApplication::overrideCursor();
        busy = busy && cursor && cursor->shape() == Qt::BusyCursor;
        // Input meanwhile is dropped, not kept for later.
        QTest::mouseClick(form_->restoreCenterButton(), Qt::LeftButton);
        QTest::keyClick(form_->thresholdField(), Qt::Key_1);
    });
    timer.start();

    load(path);
    timer.stop();

    QVERIFY2(Shown(errors_).isEmpty(), qPrintable(Shown(errors_).join(u'\n')));
    QCOMPARE(ToQSize(form_->pictureView()->picture().fullSize), QSize(800, 600));
    QCOMPARE_GT(ticks, 5);
    QVERIFY(busy);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    // Whatever the load kept back would be queued now: let it through.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(Shown(messages_), QStringList{});
    QCOMPARE(form_->thresholdField()->text(), threshold);
}

void PictureIsolationTest::childStoppedAtItsLimits_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("addressSpaceMiB");
    QTest::addColumn<int>("cpuSeconds");
    QTest::addColumn<int>("wallClockMs");
    const QByteArray endless = ManyCircles(200000);
    const int far = kFarSeconds;
    QTest::newRow("wall clock") << "endless.svg" << endless << 1024 << far << 1000;
    QTest::newRow("processor time") << "endless.svg" << endless << 1024 << 1 << far * 1000;
    // Decoding it takes some 320 MB (a grey picture and its 32-bit copy).
    QTest::newRow("address space") << "grey.png" << ZeroPngBomb(8000) << 192 << far << far * 1000;
}

void PictureIsolationTest::childStoppedAtItsLimits()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(int, addressSpaceMiB);
    QFETCH(int, cpuSeconds);
    QFETCH(int, wallClockMs);
    const QString path = WriteBytes(dir_.filePath(name), bytes);
    DecodeLimits limits;
    limits.addressSpaceBytes = std::int64_t{addressSpaceMiB} << 20;
    limits.cpuSeconds = cpuSeconds;
    limits.wallClock = std::chrono::milliseconds(wallClockMs);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(decodeError(path, limits), QStringLiteral("Invalid stream format"));
    // Before the other limits could: the one named stopped it.
    QCOMPARE_LT(clock.elapsed(), kFarSeconds * 1000);
    QCOMPARE(ChildProcesses(), QList<int>{});
}

// Loads a picture that only the wall clock would end, and does what is
// given as soon as a decoder works on it.
void PictureIsolationTest::loadEndlessPictureAnd(const std::function<void()>& meanwhile)
{
    const QString path = WriteBytes(dir_.filePath("endless.svg"), ManyCircles(200000));
    QTimer poll;
    poll.setInterval(5);
    connect(&poll, &QTimer::timeout, this, [&] {
        if (!processesLeftByALoad().isEmpty()) {
            poll.stop();
            meanwhile();
        }
    });
    poll.start();
    load(path);
    QVERIFY(!poll.isActive());
}

void PictureIsolationTest::escapeTakesASlowLoadBack()
{
    QTest::keyClick(form_->frameHandle(), Qt::Key_Right);
    const QString center = form_->centerField()->text();
    const QRect frame = form_->overlayFrame();
    loadEndlessPictureAnd([this] { QTest::keyClick(form_.get(), Qt::Key_Escape); });
    // Nothing reported, nothing changed, nothing left running.
    QVERIFY2(Shown(errors_).isEmpty(), qPrintable(Shown(errors_).join(u'\n')));
    QCOMPARE(Shown(messages_), QStringList{});
    QCOMPARE(ToQSize(form_->pictureView()->picture().fullSize), QSize(800, 600));
    QCOMPARE(form_->centerField()->text(), center);
    QCOMPARE(form_->overlayFrame(), frame);
    QVERIFY(form_->frameHandle()->isVisible());
    QCOMPARE(processesLeftByALoad(), QList<int>{});
}

void PictureIsolationTest::closingTheWindowTakesALoadBackAndCloses()
{
    loadEndlessPictureAnd([this] { form_->close(); });
    QVERIFY2(Shown(errors_).isEmpty(), qPrintable(Shown(errors_).join(u'\n')));
    QCOMPARE(processesLeftByALoad(), QList<int>{});
    QTRY_VERIFY(!form_->isVisible());
}

void PictureIsolationTest::largeValidPicturesLoadUnderTheRealLimits_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<uint>("colour"); // of every pixel, 0xRRGGBB
    // One colour each: a few hundred kilobytes that decode to the full size.
    const auto tiff = [this](const char* name, QSize size, const char* depth,
                             const char* compression) {
        Magick(dir_.path(), {QStringLiteral("-size"),
                             QStringLiteral("%1x%2").arg(size.width()).arg(size.height()),
                             QStringLiteral("xc:#c02030"), QStringLiteral("-depth"),
                             QLatin1String(depth), QStringLiteral("-compress"),
                             QLatin1String(compression), QStringLiteral("TIFF:%1").arg(name)});
        return dir_.filePath(QLatin1String(name));
    };
    const uint red = 0xc02030;
    QTest::newRow("54 MP deflate TIFF, 8-bit RGB")
        << tiff("zip8.tif", QSize(9000, 6000), "8", "zip") << QSize(9000, 6000) << red;
    // 432 MB of 64-bit pixels, which Qt narrows to 32 bits where they lie.
    QTest::newRow("54 MP deflate TIFF, 16-bit RGB")
        << tiff("zip16.tif", QSize(9000, 6000), "16", "zip") << QSize(9000, 6000) << red;
    // 400 MB of 32-bit pixels, the most here. Qt reads 8-bit RGB through
    // libtiff's conversion to 32 bits, compressed or not: LZW takes the path
    // an uncompressed file would, without writing 300 MB. At 16 bits it would
    // be 800 MB, past the budget.
    QTest::newRow("100 MP LZW TIFF, 8-bit RGB")
        << tiff("lzw8.tif", QSize(10000, 10000), "8", "lzw") << QSize(10000, 10000) << red;
    // 81 MB of grey pixels and their 324 MB 32-bit copy.
    QTest::newRow("81 MP grey PNG")
        << WriteBytes(dir_.filePath(QStringLiteral("grey.png")), ZeroPngBomb(9000))
        << QSize(9000, 9000) << 0u;
}

// Within the decoder's budget, each loads every time, in full, whatever
// threads the machine has.
void PictureIsolationTest::largeValidPicturesLoadUnderTheRealLimits()
{
    QFETCH(QString, file);
    QFETCH(QSize, size);
    QFETCH(uint, colour);
    for (int run = 0; run < 10; ++run) {
        Picture picture;
        try {
            picture = DecodePictureFileIsolated(PathFromQt(file), QSize(400, 300),
                                                PictureDecoderProgram(), DecodeLimits{});
        } catch (const PlatformError& error) {
            QFAIL(qPrintable(QStringLiteral("run %1: %2").arg(run).arg(QtText(error.text()))));
        }
        QCOMPARE(ToQSize(picture.fullSize), size);
        QCOMPARE(picture.colourOfFilePixel(size.width() - 1, size.height() - 1), colour);
    }
}

// A thread started once the picture fills the address space may fail, and a
// conversion split over threads then waits for ever: the decoder starts its
// threads before it reads anything, and none for the conversions.
void PictureIsolationTest::decoderStartsOneThreadWhateverThePicture()
{
    const QString path = WriteBytes(dir_.filePath(QStringLiteral("grey.png")), ZeroPngBomb(4000));
    const QString trace = dir_.filePath(QStringLiteral("trace"));
    QProcess decoder;
    decoder.setStandardInputFile(path);
    decoder.setStandardOutputFile(QProcess::nullDevice());
    decoder.start(QStringLiteral("strace"),
                  {QStringLiteral("-f"), QStringLiteral("-e"), QStringLiteral("trace=clone,clone3"),
                   QStringLiteral("-o"), trace, PictureDecoderProgram(), QStringLiteral("400"),
                   QStringLiteral("300")});
    QVERIFY2(decoder.waitForFinished(kFarSeconds * 1000), "the decoder under strace ended");
    QCOMPARE(decoder.exitCode(), 0);
    QFile traced(trace);
    QVERIFY(traced.open(QIODevice::ReadOnly));
    // The one that shows a thread can start, and the one the decode runs on.
    QCOMPARE(traced.readAll().count("CLONE_THREAD"), 2);
}

void PictureIsolationTest::nameWithTrailingBlankLoadsThatFile_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("blank") << " ";
    QTest::newRow("line end") << "\n";
}

void PictureIsolationTest::nameWithTrailingBlankLoadsThatFile()
{
    QFETCH(QString, suffix);
    const QString plain =
        WriteBytes(dir_.filePath("pic.png"), Encode(Quadrants(QSize(400, 200)), "png"));
    WriteBytes(plain + suffix, Encode(Quadrants(QSize(200, 100)), "png"));
    load(plain + suffix);
    QVERIFY2(Shown(errors_).isEmpty(), qPrintable(Shown(errors_).join(u'\n')));
    QCOMPARE(ToQSize(form_->pictureView()->picture().fullSize), QSize(200, 100));
    // Without such a file the name is trimmed as typed.
    QVERIFY(QFile::remove(plain + suffix));
    load(plain + suffix);
    QVERIFY2(Shown(errors_).isEmpty(), qPrintable(Shown(errors_).join(u'\n')));
    QCOMPARE(ToQSize(form_->pictureView()->picture().fullSize), QSize(400, 200));
}

QTEST_MAIN(PictureIsolationTest)
#include "PictureIsolationTest.moc"
