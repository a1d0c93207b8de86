/*
 * Drives a real CalibrationWindow through its load button and checks what the view, the frame
 * handle, the center field and the error sink show afterwards. A new window, starting with an
 * 800x600 sample picture, is built before every test row; the file dialog is replaced by a
 * callback that returns the row's name and notes what it saw. A successful load and a cancelled
 * dialog both send the frame home, while a failed load leaves picture and frame as they were.
 * Frame positions are in layout units and centers in center pixels, two to the unit, so a drag by
 * 10 shows as 20.
 */
#include "PictureFixtures.h"
#include "RecordedWindow.h"
#include "RecordingSink.h"
#include "pictures/JpegDecoder.h"
#include "pictures/SamplePicture.h"
#include "platform/NativePath.h"
#include "platform/gui/QtText.h"
#include "resources/BuiltinFiles.h"
#include "window/qt/CalibrationWindow.h"
#include "window/qt/Loupe.h"
#include "window/qt/PictureView.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

using namespace quenz;
using namespace quenz::testing;

namespace {

const QString kDefaultCenter = QStringLiteral("400,300");

// A point of the view (layout units) with the colour expected there; an
// invalid colour stands for the window's own background.
struct Probe {
    QPoint at;
    QColor colour;
};

} // namespace

// Lets a list of probes be the value of a test data column. The macro has to stand at global
// scope, after Probe is complete.
Q_DECLARE_METATYPE(QList<Probe>)

class PictureLoadingTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void loadsAndDraws_data();
    void loadsAndDraws();
    void chosenNameIsTrimmed_data();
    void chosenNameIsTrimmed();
    void cancelAfterDragResets();
    void nameThatIsNoText();
    void failureKeepsStateAndShowsHandle_data();
    void failureKeepsStateAndShowsHandle();

private:
    // Clicks "载入图片" with the dialog answering name (nothing: cancelled).
    void load(std::optional<QString> name);
    // Takes a native path instead of a QString, so that a test can also pass a name which no
    // QString could carry.
    void loadPath(std::optional<std::filesystem::path> name);
    void dragFrameBy(QPoint offset);
    QString fixture(const QString& name, const QByteArray& bytes);

    QTemporaryDir dir_;
    std::unique_ptr<CalibrationWindow> form_;
    RecordingSink messages_;
    RecordingSink errors_;
    // Set by the dialog callback while the dialog would be open. It starts true, which stands for
    // a handle not yet seen hidden.
    bool handleVisibleDuringDialog_ = true;
    QWidget* dialogOwner_ = nullptr;
    std::filesystem::path dialogStart_;
};

// Qt Test runs this before each data row, not just once per test function, so no row inherits the
// frame position or picture of the one before. If a check in here fails, the row's test body is
// not run.
void PictureLoadingTest::init()
{
    form_ = RecordedWindow(messages_, errors_);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    // The first-draw timer draws the overlay once, shortly after start.
    QTRY_VERIFY_WITH_TIMEOUT(!form_->overlayFrame().isEmpty(), kPatienceMs);
}

void PictureLoadingTest::cleanup()
{
    // Members are destroyed in reverse order of declaration, so the two sinks would go before
    // form_. Resetting it here ends the window while the sinks it was given still exist.
    form_.reset();
}

void PictureLoadingTest::load(std::optional<QString> name)
{
    loadPath(name ? std::optional(PathFromQt(*name)) : std::nullopt);
}

void PictureLoadingTest::loadPath(std::optional<std::filesystem::path> name)
{
    // The callback stays installed after this function returns, so name is captured by value; a
    // reference to the parameter would dangle.
    form_->setOpenFileDialog([this, name](QWidget* owner, const std::filesystem::path& start) {
        handleVisibleDuringDialog_ = form_->frameHandle()->isVisible();
        dialogOwner_ = owner;
        dialogStart_ = start;
        return name;
    });
    // The tests look at the result as soon as the click returns, without waiting, so the dialog,
    // the decoding and the redraw all have to finish within it.
    QTest::mouseClick(form_->loadPictureButton(), Qt::LeftButton);
}

// Moves the frame by offset, in layout units, with one press, move and release at points counted
// from the handle's own corner. From home 188,103 an offset of -40,25 ends at 148,128, so the
// release adds nothing to the move.
void PictureLoadingTest::dragFrameBy(QPoint offset)
{
    QLabel* handle = form_->frameHandle();
    const QPoint grab(20, 20);
    QTest::mousePress(handle, Qt::LeftButton, {}, grab);
    QTest::mouseMove(handle, grab + offset);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grab + offset);
}

QString PictureLoadingTest::fixture(const QString& name, const QByteArray& bytes)
{
    return WriteBytes(dir_.filePath(name), bytes);
}

// Each row pairs a file with the size it should be drawn at, some colours to find, and the frame's
// resting place. The view is 400x300 units, and the probes lie a few units inside the picture's
// corners, away from the seams between the quadrants.
void PictureLoadingTest::loadsAndDraws_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("drawn");
    QTest::addColumn<QList<Probe>>("probes");
    QTest::addColumn<QPoint>("home");    // where the frame goes back to, layout units
    QTest::addColumn<QString>("center"); // and the center it shows
    const QPoint home(188, 103);
    const auto quadrants = [](int w, int h, const char* format = "png") {
        return Encode(Quadrants(QSize(w, h)), format);
    };
    const QColor red(255, 0, 0);
    const QColor white(255, 255, 255);
    const QColor background; // the window's, showing through
    QTest::newRow("800x600 fills the view")
        << "fill.png" << quadrants(800, 600) << QSize(400, 300)
        << QList<Probe>{{{3, 3}, red}, {{396, 296}, white}} << home << kDefaultCenter;
    QTest::newRow("1600x1200 JPEG drawn 400x300")
        << "big.jpg" << quadrants(1600, 1200, "jpeg") << QSize(400, 300)
        << QList<Probe>{{{3, 3}, red}, {{396, 296}, white}} << home << kDefaultCenter;
    // The width already fits, so the picture is not enlarged to fill the height. Its 400x200 units
    // give 800x400 center pixels; 400,300 is still inside, and the frame's home does not move.
    QTest::newRow("400x200 at its own size, nothing below")
        << "half.png" << quadrants(400, 200) << QSize(400, 200)
        << QList<Probe>{{{3, 3}, red},
                        {{396, 196}, white},
                        {{20, 280}, background},
                        {{380, 280}, background}}
        << home << kDefaultCenter;
    // 400 / 5 = 80 rows; the rest of the view stays empty.
    QTest::newRow("1000x200 by the trunc rule")
        << "wide.png" << quadrants(1000, 200) << QSize(400, 80)
        << QList<Probe>{{{3, 3}, red}, {{396, 76}, white}, {{20, 150}, background}}
        << QPoint(188, 32) << QStringLiteral("400,159"); // the center stays on the picture
    // 300 × 0.2 = 60 columns.
    QTest::newRow("200x1000 by the trunc rule")
        << "tall.png" << quadrants(200, 1000) << QSize(60, 300)
        << QList<Probe>{{{3, 3}, red}, {{56, 296}, white}, {{80, 20}, background}}
        << QPoint(47, 103) << QStringLiteral("119,300");
    // 300 × 1.5 would be 450, so width 400 and height trunc(400 / 1.5) = 266.
    QTest::newRow("wider than the view's shape")
        << "photo.png" << quadrants(1200, 800) << QSize(400, 266)
        << QList<Probe>{{{3, 3}, red}, {{396, 262}, white}, {{20, 290}, background}} << home
        << kDefaultCenter;
    // The name says JPEG but the bytes are a PNG. The row expects a load without an error, so the
    // format has to be told from the content.
    QTest::newRow("PNG named .jpg") << "png.jpg" << quadrants(800, 600) << QSize(400, 300)
                                    << QList<Probe>{{{3, 3}, red}} << home << kDefaultCenter;
}

void PictureLoadingTest::loadsAndDraws()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, drawn);
    QFETCH(QList<Probe>, probes);
    QFETCH(QPoint, home);
    QFETCH(QString, center);
    const QString path = fixture(name, bytes);
    // Takes the center from 400,300 to 460,340. Without this the frame would already be at its
    // default place, and the checks after the load could not show that it was sent back.
    dragFrameBy(QPoint(30, 20));
    QVERIFY(form_->centerField()->text() != kDefaultCenter);

    load(path);

    QVERIFY2(Shown(errors_).isEmpty(), qPrintable(Shown(errors_).join(u'\n')));
    QVERIFY(!handleVisibleDuringDialog_);
    QCOMPARE(form_->pictureView()->drawnRect(), QRect(QPoint(0, 0), drawn));
    // Kept no larger than the loupe needs: twice what is drawn, at this
    // display's scale, which is the picture's own size in center pixels.
    const quenz::Picture& held = form_->pictureView()->picture();
    const QSize kept(held.width, held.height);
    const qreal ratio = form_->pictureView()->devicePixelRatioF();
    // The limit is 800x600 times the display's scale, rounded up: at a scale of 1.25 that is
    // 1000x750. A 1600x1200 file therefore has to be reduced before it is held.
    QVERIFY(kept.width() <= std::ceil(800 * ratio) && kept.height() <= std::ceil(600 * ratio));
    // The loupe magnifies center pixels, two per drawn unit, resampled from
    // what is held as both windows do.
    const quenz::CenterBounds bounds = form_->centerState().bounds();
    QCOMPARE(QSize(bounds.width, bounds.height), drawn * 2);
    const quenz::Picture centerPixels = held.resampled(bounds.width, bounds.height);
    // The two steps cancel out, so the checks of the handle's position and the center text further
    // down still see what the load left.
    QTest::keyClick(form_->frameHandle(), Qt::Key_Left);
    QTest::keyClick(form_->frameHandle(), Qt::Key_Right);
    const QImage loupe = form_->loupe()->grab().toImage();
    const QRect cell = quenz::Loupe::CenterCell();
    const quenz::CenterPoint at = form_->loupe()->center();
    // Pixels are stored row by row, so center 400,300 in bounds 800 wide is found at 300 * 800 +
    // 400 = 240400. Alpha is forced to opaque on both sides because only the colour is compared.
    QCOMPARE(
        loupe.pixel(cell.center()) | 0xFF000000u,
        centerPixels.pixels[std::size_t(at.y) * std::size_t(bounds.width) + std::size_t(at.x)] |
            0xFF000000u);
    QVERIFY(form_->frameHandle()->isVisible());
    QCOMPARE(form_->frameHandle()->size(), form_->frameHome().size());
    QCOMPARE(form_->frameHandle()->pos(), home);
    QCOMPARE(form_->overlayFrame(), form_->frameHandle()->geometry());
    QCOMPARE(form_->centerField()->text(), center);

    const QImage shot = form_->grab().toImage();
    const QColor background = form_->palette().color(QPalette::Window);
    for (const Probe& probe : probes) {
        // The probe is mapped from the view to the window, then scaled, since the grabbed image is
        // in device pixels: at ratio 2 the window point 10,20 is read at 20,40.
        const QPoint at =
            form_->pictureView()->mapTo(form_.get(), probe.at) * shot.devicePixelRatio();
        const QColor expected = probe.colour.isValid() ? probe.colour : background;
        const QColor actual = shot.pixelColor(at);
        // A margin of 40 per channel allows for JPEG loss and scaling, yet cannot confuse red with
        // white, which differ by 255 in green and blue.
        const bool near = std::abs(actual.red() - expected.red()) <= 40 &&
                          std::abs(actual.green() - expected.green()) <= 40 &&
                          std::abs(actual.blue() - expected.blue()) <= 40;
        QVERIFY2(near, qPrintable(QStringLiteral("view point %1,%2 is %3, expected %4")
                                      .arg(probe.at.x())
                                      .arg(probe.at.y())
                                      .arg(actual.name(), expected.name())));
    }
}

void PictureLoadingTest::chosenNameIsTrimmed_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("loads");
    QTest::newRow("blanks") << "  "
                            << "  " << true;
    QTest::newRow("control characters") << "\t\r\n" << QStringLiteral("\x1f\x01") << true;
    // Nothing is left after trimming, so this has to act like a cancelled dialog: no error, and
    // the sample picture stays.
    QTest::newRow("only blanks: nothing to load") << " \t" << QString() << false;
}

void PictureLoadingTest::chosenNameIsTrimmed()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(bool, loads);
    const QString path = fixture("trim.png", Encode(Quadrants(QSize(400, 200)), "png"));
    load(before + (loads ? path : QString()) + after);
    QVERIFY2(Shown(errors_).isEmpty(), qPrintable(Shown(errors_).join(u'\n')));
    // The fixture is 400x200 and the sample 800x600, so the full size alone tells which of them is
    // being shown.
    QCOMPARE(ToQSize(form_->pictureView()->picture().fullSize),
             loads ? QSize(400, 200) : QSize(800, 600));
    QVERIFY(form_->frameHandle()->isVisible());
    QCOMPARE(form_->centerField()->text(), kDefaultCenter);
}

void PictureLoadingTest::cancelAfterDragResets()
{
    // A copy, not a reference, so the later comparison has the pixels from before the dialog.
    const std::vector<std::uint32_t> sample = form_->pictureView()->picture().pixels;
    dragFrameBy(QPoint(-40, 25));
    QCOMPARE(form_->frameHandle()->pos(), QPoint(148, 128));
    // Two center pixels per unit: 400 - 2 * 40 = 320 and 300 + 2 * 25 = 350.
    QCOMPARE(form_->centerField()->text(), QStringLiteral("320,350"));

    load(std::nullopt);

    QCOMPARE(dialogOwner_, form_.get());
    QVERIFY(dialogStart_ == ExecutableFolder());
    QVERIFY(!handleVisibleDuringDialog_);
    QVERIFY2(Shown(errors_).isEmpty(), qPrintable(Shown(errors_).join(u'\n')));
    QVERIFY(form_->pictureView()->picture().pixels == sample);
    QVERIFY(form_->frameHandle()->isVisible());
    // Cancelling undoes the drag although the picture is unchanged. A failed load differs here, as
    // it keeps the dragged position.
    QCOMPARE(form_->frameHandle()->pos(), QPoint(188, 103));
    QCOMPARE(form_->overlayFrame(), form_->frameHome());
    QCOMPARE(form_->centerField()->text(), kDefaultCenter);
}

// A folder named with byte 0xFF, which no text can hold: its picture loads,
// and a missing one is reported with the byte shown as U+FFFD.
void PictureLoadingTest::nameThatIsNoText()
{
    const std::filesystem::path folder = PathFromQt(dir_.path()) / "\xFF";
    std::filesystem::create_directory(folder);
    const RemovedAtEnd removed{folder};
    {
        const QByteArray png = Encode(Quadrants(QSize(400, 200)), "png");
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // on disk before loadPath has it read. The fixture helper cannot be used because it takes
        // the name as a QString.
        std::ofstream(folder / "pic.png", std::ios::binary)
            .write(png.constData(), std::streamsize(png.size()));
    }
    loadPath(std::optional(folder / "pic.png"));
    QVERIFY2(Shown(errors_).isEmpty(), qPrintable(Shown(errors_).join(u'\n')));
    QCOMPARE(ToQSize(form_->pictureView()->picture().fullSize), QSize(400, 200));

    loadPath(std::optional(folder / "gone.png"));
    QCOMPARE(Shown(errors_),
             QStringList{QStringLiteral("Cannot open file \"%1/\uFFFD/gone.png\". No such file or "
                                        "directory.")
                             .arg(dir_.path())});
    // The failed second load must leave the picture from the first one in place, not bring back
    // the sample.
    QCOMPARE(ToQSize(form_->pictureView()->picture().fullSize), QSize(400, 200));
}

void PictureLoadingTest::failureKeepsStateAndShowsHandle_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes"); // not written when null
    QTest::addColumn<QString>("report");   // %1: the full path
    // Large enough that half of its bytes still hold a real beginning, so the truncated row fails
    // partway rather than at an empty file.
    const QByteArray jpeg = Encode(Quadrants(QSize(640, 480)), "jpeg");
    QTest::newRow("text file") << "notes.jpg" << QByteArray("not a picture\n")
                               << "Invalid stream format.";
    QTest::newRow("truncated JPEG")
        << "cut.jpg" << jpeg.left(jpeg.size() / 2) << "Invalid stream format.";
    // At four bytes a pixel, 60000 x 60000 would take 14.4 GB. The row expects the ordinary format
    // error instead of an attempt to hold that.
    QTest::newRow("bomb") << "bomb.png" << PngClaiming(QSize(60000, 60000))
                          << "Invalid stream format.";
    QTest::newRow("missing file") << "missing.jpg" << QByteArray()
                                  << "Cannot open file \"%1\". No such file or directory.";
}

void PictureLoadingTest::failureKeepsStateAndShowsHandle()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, report);
    // A null array, unlike one that is merely empty, means that no file is written; the path is
    // then only a name in the folder.
    const QString path = bytes.isNull() ? dir_.filePath(name) : fixture(name, bytes);
    const std::vector<std::uint32_t> sample = form_->pictureView()->picture().pixels;
    dragFrameBy(QPoint(10, -12));
    const QPoint dragged = form_->frameHandle()->pos();
    const QString center = form_->centerField()->text();
    // From 400,300 the drag by 10,-12 gives 400 + 20 and 300 - 24.
    QCOMPARE(center, QStringLiteral("420,276"));

    load(path);

    // The path is filled in only where the text has a %1, because QString::arg warns when there is
    // no marker to replace.
    QCOMPARE(Shown(errors_),
             QStringList{report.contains(QLatin1String("%1")) ? report.arg(path) : report});
    QVERIFY(form_->pictureView()->picture().pixels == sample);
    QCOMPARE(ToQSize(form_->pictureView()->picture().fullSize), QSize(800, 600));
    QVERIFY(form_->frameHandle()->isVisible());
    QCOMPARE(form_->frameHandle()->pos(), dragged);
    QCOMPARE(form_->overlayFrame(), form_->frameHandle()->geometry());
    QCOMPARE(form_->centerField()->text(), center);
}

// Supplies a main with the QApplication that widgets need. The .moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(PictureLoadingTest)
#include "PictureLoadingTest.moc"
