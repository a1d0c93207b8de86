/*
 * Drives the calibration window through Qt Test with simulated mouse, key, clipboard, drop and
 * locale events, and checks geometry, texts, rendered pixels, accessibility data and the bytes of
 * the configuration file. A fresh window is built before a test or data row and destroyed after
 * it, and two recording sinks stand in for its message and error boxes. Many expected numbers rest
 * on one mapping: the view shows an 800x600 picture on 400x300 units, so a center is twice the
 * distance from the view's corner (88, 28) to the middle of the 200x150 frame. Tests that look at
 * pixels or focus first show the window and wait for its exposure, and often for the first-draw
 * timer too, since the overlay is not painted before that. Table-driven tests take their rows from
 * the function of the same name ending in _data.
 */
#include "window/qt/CalibrationWindow.h"

#include "Files.h"
#include "OpenFileHolder.h"
#include "Patience.h"
#include "RecordedWindow.h"
#include "RecordingSink.h"
#include "calibration/Threshold.h"
#include "config/SavedValues.h"
#include "pictures/JpegDecoder.h"
#include "pictures/QtPicture.h"
#include "pictures/SamplePicture.h"
#include "platform/NativePath.h"
#include "platform/PlatformError.h"
#include "platform/gui/QtText.h"
#include "resources/BuiltinFiles.h"
#include "window/SavedValuesText.h"
#include "window/WindowPlacement.h"
#include "window/qt/ApplicationTitle.h"
#include "window/qt/Loupe.h"
#include "window/qt/PictureView.h"
#include "window/qt/SavedMarker.h"
#include "window/qt/SavedValuesLine.h"
#include "window/qt/SavedValuesWatcher.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFontInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <clocale>
#include <functional>
#include <memory>
#include <optional>
#include <unistd.h>

using quenz::CalibrationWindow;
using quenz::testing::kBuiltInUnitsHint;
using quenz::testing::kPatienceMs;
using quenz::testing::RecordingSink;
using quenz::testing::Shown;

namespace {

// A sink that also looks at the window at the moment a message is shown.
class WatchingSink : public quenz::MessageSink {
public:
    // Runs inside showMessage, so it sees the window while the handler that sent the message is
    // still waiting for it to return. It may be left empty; the texts are then just collected.
    std::function<void(const QString&)> onMessage;
    QStringList messages;
    void showMessage(const std::string& text) override
    {
        // Stored before the callback runs, because the callback is handed messages.last().
        messages << quenz::QtText(text);
        if (onMessage)
            onMessage(messages.last());
    }
};

// Exact match on opaque pure red, so a blended or antialiased pixel counts as not red. x and y are
// pixels of the image, not layout units; on a scaled screen the caller multiplies by the device
// pixel ratio first, as the loupe's crosshair check does.
bool IsRed(const QImage& image, int x, int y)
{
    return image.pixel(x, y) == qRgb(255, 0, 0);
}

// Types each character as a key press carrying it, as a keyboard would.
void Type(QWidget* widget, const QString& text)
{
    // The key code is 0, so the widget can judge the press by its text alone, and characters
    // without a key of their own, such as a full-width digit, can be sent too. The events go
    // straight to the widget, which therefore needs neither the focus nor a visible window.
    for (QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &release);
    }
}

// An 800x600 picture whose every pixel names its own place.
QRgb PixelAt(int x, int y)
{
    // Red and green hold the coordinates modulo 256 and blue tells the 256-pixel blocks apart, so
    // no two pixels of the picture share a colour. At (401, 300) this gives red 145, green 44 and
    // blue 1 * 16 + 1 = 17. The pixel at (255, 0) is itself pure red, far from the place where the
    // crosshair is looked for.
    return qRgb(x % 256, y % 256, (x / 256) * 16 + y / 256);
}

quenz::Picture PlacePicture()
{
    QImage image(800, 600, QImage::Format_RGB32);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            image.setPixel(x, y, PixelAt(x, y));
    // Giving the image's own size as the full size says that these are the finest pixels there
    // are; the test of the detail source passes a smaller image with the same full size instead.
    return quenz::ToPicture({image, image.size()});
}

// The picture pixel the loupe shows in its middle cell, and in the cell dx, dy
// cells away.
QRgb LoupeCell(quenz::Loupe* loupe, int dx = 0, int dy = 0)
{
    // Renders the loupe itself rather than the window, so the coordinates are the loupe's own and
    // nothing lying over it can get into the shot.
    const QImage shot = loupe->grab().toImage();
    const QRect cell = quenz::Loupe::CenterCell();
    // One picture pixel takes Zoom units, so a step of one cell is Zoom units from the middle
    // cell's center. Sampling at a cell's center stays clear of its borders.
    const QPoint at = cell.center() + QPoint(dx, dy) * quenz::Loupe::Zoom;
    return shot.pixel(at * shot.devicePixelRatio());
}

// Reads the user's decimal symbol as "," from now on, as after the system
// announced a change of the regional settings.
bool SwitchToCommaLocale(QWidget* form)
{
    // Returns false with nothing changed when the locale is not installed; callers then skip their
    // test rather than fail.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        return false;
    // sendEvent delivers at once, so the window has read the decimal symbol before the next line
    // puts the process locale back.
    QEvent change(QEvent::LocaleChange);
    QApplication::sendEvent(form, &change);
    // The locale is global to the process, so it must not stay German for the code that follows.
    // The window is expected to go on using "," all the same, which shows that it keeps the symbol
    // it read at the announcement.
    std::setlocale(LC_ALL, "C");
    return true;
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    // The marker text keeps a missing or locked file from comparing equal to an empty one. The
    // file is opened without text mode, so line ends are compared byte for byte.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

// Qt Test calls the private slots in the order of their declaration. A function ending in _data
// runs once before the rows of its test and before init(), so it cannot use form, which is null at
// that time.
class CalibrationWindowTest : public QObject {
    Q_OBJECT

private:
    // The window under test. Several tests replace it by one with another picture; they reset it
    // first, so two windows do not exist side by side, and such a window has no recording sinks
    // until they are set on it.
    std::unique_ptr<CalibrationWindow> form;
    // The window is handed these two sinks by reference in init(), so they have to outlive it.
    // cleanup() destroys the window while they still exist.
    RecordingSink messages;
    RecordingSink errors;

    // Maps a point of the handle to window coordinates as they are at the time of the call. Tests
    // send the mouse to the native window, so Qt's own hit test and mouse grab choose the
    // receiver. The result has to be taken before a drag and offset by hand afterwards, because
    // the handle moves with the pointer.
    QPoint handleInWindow(QPoint inside) const
    {
        return form->frameHandle()->mapTo(form.get(), inside);
    }

private slots:
    // QApplication has by now adopted the user's locale, so it is set back here. Otherwise the
    // decimal symbol, and with it "0.95", would depend on the machine.
    void initTestCase() { std::setlocale(LC_ALL, "C"); }

    // Runs before each row of a table as well, so a row cannot inherit a moved frame or a typed
    // text from the one before.
    void init() { form = quenz::testing::RecordedWindow(messages, errors); }

    // Destroyed here and not at the next init(), so that no timer of the old window fires between
    // two tests.
    void cleanup() { form.reset(); }

    void layoutTable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("bold");
        // Labels are compared with this colour whether it is valid or not, so their rows have to
        // name one. For text fields an invalid colour means that the check is left out.
        QTest::addColumn<QColor>("colour"); // invalid: the platform's own

        const QColor none;
        const QColor black(Qt::black);
        // Taken from the running application, since the platform's theme decides the colour of
        // ordinary text.
        const QColor plain = QApplication::palette().color(QPalette::WindowText);
        QTest::newRow("pictureView")
            << "pictureView"
            << "quenz::PictureView" << QRect(88, 28, 400, 300) << "" << false << none;
        QTest::newRow("frameHandle") << "frameHandle"
                                     << "quenz::FrameHandle" << QRect(188, 103, 200, 150)
                                     << "按住移动" << false << QColor(0, 0, 255);
        QTest::newRow("centerLabel")
            << "centerLabel"
            << "QLabel" << QRect(88, 392, 88, 13) << "当前中心点X,Y：" << false << plain;
        QTest::newRow("note")
            << "note"
            << "QLabel" << QRect(88, 340, 210, 46)
            << "注意：中心点初始默认为400,300,返回阈值默认为0.95,均需要保存,方可生效！" << true
            << QColor(128, 0, 128);
        QTest::newRow("thresholdLabel")
            << "thresholdLabel"
            << "QLabel" << QRect(88, 432, 84, 13) << "当前返回阈值：" << false << black;
        QTest::newRow("pointerReadout") << "pointerReadout"
                                        << "QLabel" << QRect(88, 8, 483, 16)
                                        << "图片 800×600\u3000中心点原图 400,300" << false << plain;
        QTest::newRow("loadPictureButton")
            << "loadPictureButton"
            << "QPushButton" << QRect(320, 339, 75, 25) << "载入图片" << false << none;
        QTest::newRow("showFrameButton")
            << "showFrameButton"
            << "QPushButton" << QRect(413, 339, 75, 25) << "显示校准框" << false << none;
        QTest::newRow("centerField")
            << "centerField"
            << "QLineEdit" << QRect(177, 389, 121, 21) << "400,300" << false << none;
        QTest::newRow("saveCenterButton")
            << "saveCenterButton"
            << "QPushButton" << QRect(413, 387, 75, 25) << "保存中心点" << false << none;
        QTest::newRow("thresholdField")
            << "thresholdField"
            << "QLineEdit" << QRect(177, 429, 121, 21) << "0.95" << false << black;
        QTest::newRow("restoreCenterButton")
            << "restoreCenterButton"
            << "QPushButton" << QRect(320, 387, 75, 25) << "恢复默认" << false << none;
        QTest::newRow("restoreThresholdButton")
            << "restoreThresholdButton"
            << "QPushButton" << QRect(320, 427, 75, 25) << "恢复默认" << false << none;
        QTest::newRow("saveThresholdButton")
            << "saveThresholdButton"
            << "QPushButton" << QRect(413, 427, 75, 25) << "保存阈值" << false << none;
    }

    // Looks a control up by its object name and compares what the row holds. Font family and pixel
    // size are the same for the whole table, so they are written here and not in the rows.
    void layoutTable()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        QFETCH(bool, bold);
        QFETCH(QColor, colour);

        auto* widget = form->findChild<QWidget*>(name);
        QVERIFY(widget);
        // The meta-object names the nearest class with Q_OBJECT, so a subclass without that macro
        // reports the name of its base.
        QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), kind);
        QCOMPARE(widget->geometry(), geometry);
        QCOMPARE(widget->font().family(), QStringLiteral("Tahoma"));
        QCOMPARE(widget->font().pixelSize(), 11);
        QCOMPARE(widget->font().bold(), bold);
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            QCOMPARE(label->text(), text);
            QCOMPARE(label->palette().color(QPalette::WindowText), colour);
            QVERIFY(!label->autoFillBackground()); // transparent over the picture
            QCOMPARE(label->wordWrap(), name == "note");
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            QCOMPARE(edit->text(), text);
            if (colour.isValid())
                QCOMPARE(edit->palette().color(QPalette::Text), colour);
        } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
            QCOMPARE(button->text(), text);
        }
    }

    // Qt keeps a widget's children in stacking order, the last one on top, so a single list pins
    // both the order of creation and what covers what. Children without an object name are left
    // out of it.
    void creationStackingAndTabOrder()
    {
        QStringList stacking;
        for (QObject* child : form->children())
            if (child->isWidgetType() && !child->objectName().isEmpty())
                stacking << child->objectName();
        // The saved marker lies under the red frame, the loupe above it.
        QCOMPARE(stacking,
                 QStringList({"pictureView", "frameHandle", "centerLabel", "note", "thresholdLabel",
                              "savedMarker", "savedValuesLine", "pointerReadout", "loupe",
                              "loadPictureButton", "showFrameButton", "centerField",
                              "saveCenterButton", "thresholdField", "restoreCenterButton",
                              "restoreThresholdButton", "saveThresholdButton"}));

        QStringList tabOrder;
        QWidget* w = form->loadPictureButton();
        // The focus chain is a ring, so the walk ends when it is back at the button it started
        // from. That button must accept the focus; otherwise the inner loop would pass over it and
        // the walk would not end.
        do {
            tabOrder << w->objectName();
            w = w->nextInFocusChain();
            // The ring also holds the labels, the drawing layers and the window itself, where Tab
            // does not stop.
            while (w->focusPolicy() == Qt::NoFocus || w == form.get())
                w = w->nextInFocusChain();
        } while (w != form->loadPictureButton());
        // The handle takes the focus last, after the controls of the stored layout.
        QCOMPARE(tabOrder,
                 QStringList({"loadPictureButton", "showFrameButton", "centerField",
                              "saveCenterButton", "thresholdField", "restoreCenterButton",
                              "restoreThresholdButton", "saveThresholdButton", "frameHandle"}));
    }

    // Checks the window before it is shown: fixed size, flags, timers, the resting place of the
    // frame and its own place on the screen.
    void windowProperties()
    {
        QCOMPARE(form->windowTitle(), QStringLiteral("QUENZ校准工具"));
        QCOMPARE(form->size(), QSize(573, 475));
        QCOMPARE(form->minimumSize(), QSize(573, 475));
        QCOMPARE(form->maximumSize(), QSize(573, 475));
        const Qt::WindowFlags flags = form->windowFlags();
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QCOMPARE(form->windowType(), Qt::Window); // its own taskbar entry
        // The window is filled with the colour of button faces, not with the ordinary window
        // background. This works only with autoFillBackground set, which is checked next.
        QCOMPARE(form->palette().color(QPalette::Window),
                 QApplication::palette().color(QPalette::Button));
        QVERIFY(form->autoFillBackground());
        QCOMPARE(QFontInfo(form->font()).family(), QStringLiteral("Tahoma"));

        // The held-redraw timer runs only while a mouse button is down on the handle; the
        // first-draw timer runs from creation and stops once the overlay has been painted.
        QCOMPARE(form->heldRedrawTimer()->interval(), 50);
        QVERIFY(!form->heldRedrawTimer()->isActive());
        QCOMPARE(form->firstDrawTimer()->interval(), 100);
        QVERIFY(form->firstDrawTimer()->isActive());

        QCOMPARE(form->frameOrigin(), (quenz::FramePoint{188, 103}));
        QCOMPARE(form->frameHome(), QRect(188, 103, 200, 150));
        QCOMPARE(form->dragGrip(), QPoint(0, 0));
        // In the view's own coordinates. The 800x600 picture has the view's proportions, so it
        // fills it with no margin.
        QCOMPARE(form->pictureView()->drawnRect(), QRect(0, 0, 400, 300));

        const QScreen* screen = QGuiApplication::primaryScreen();
        const QRect full = screen->geometry();
        // The expected place comes from the same function of screen and window size, so this
        // checks that the window hands it the full screen, the virtual desktop's origin and its
        // own size. The arithmetic of the function is not tested here.
        const quenz::LayoutPoint place = quenz::InitialWindowPlace(
            {full.left(), full.top(), full.width(), full.height()},
            {screen->virtualGeometry().left(), screen->virtualGeometry().top()},
            {form->width(), form->height()});
        QCOMPARE(form->pos(), QPoint(place.x, place.y));
    }

    // The fields start with their defaults whatever the configuration file
    // beside the window says, and reading it changes nothing.
    void defaultTextsWhateverTheFileHolds()
    {
        QTemporaryDir dir;
        const QString config =
            quenz::testing::WriteConfigFile(dir.path(), "x0=12\r\ny0=34\r\naivalue=0.10\r\n");
        form.reset();
        // Built directly, so the file locator can be set before the window is shown for the first
        // time.
        form = std::make_unique<CalibrationWindow>(
            quenz::DecodeSamplePicture(quenz::SamplePictureBytes(), QSize(400, 300)));
        // The path is captured by value, because the window calls the locator later and again on
        // saves.
        form->setConfigFileLocator([config] { return quenz::PathFromQt(config); });
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // Waits with the event loop running, as the timer could not fire without it. After this
        // the window has read the file, so a wrong use of its values would show in the fields.
        QTRY_VERIFY_WITH_TIMEOUT(!form->firstDrawTimer()->isActive(), kPatienceMs);
        QCOMPARE(form->centerField()->text(), QStringLiteral("400,300"));
        QCOMPARE(form->thresholdField()->text(), QStringLiteral("0.95"));
        // The bytes are compared, so even a rewrite with equal values but other line ends would be
        // noticed.
        QCOMPARE(ReadAll(config), QByteArray("x0=12\r\ny0=34\r\naivalue=0.10\r\n"));
    }

    void overlayDrawnShortlyAfterStartWithoutClick()
    {
        form->show();
        // No event has been handled since the window was made: the timer cannot have fired.
        QVERIFY(form->firstDrawTimer()->isActive());
        // grab() renders at once without running the event loop, so the picture is taken while the
        // timer is still pending.
        QVERIFY(!IsRed(form->grab().toImage(), 187, 150)); // not before the first-draw timer
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QTRY_VERIFY_WITH_TIMEOUT(!form->firstDrawTimer()->isActive(), kPatienceMs);
        QCOMPARE(form->overlayFrame(), QRect(188, 103, 200, 150));

        // The handle covers x 188 to 387 and y 103 to 252. The outline therefore takes the columns
        // 186 and 187 on the left, 388 and 389 on the right, and the rows 101 and 102 above, 253
        // and 254 below. The rows 102 and 253 used next lie beyond the handle, so they test the
        // corners as well.
        const QImage image = form->grab().toImage();
        // The 2-unit outline lies on the two pixels just outside the handle.
        for (int y : {102, 150, 253})
            QVERIFY2(IsRed(image, 186, y) && IsRed(image, 187, y), qPrintable(QString::number(y)));
        for (int y : {150, 200})
            QVERIFY(IsRed(image, 388, y) && IsRed(image, 389, y));
        for (int x : {200, 300})
            QVERIFY(IsRed(image, x, 101) && IsRed(image, x, 102) && IsRed(image, x, 253) &&
                    IsRed(image, x, 254));
        // The four negative checks fix the thickness: one pixel further in or out, red has to end.
        QVERIFY(!IsRed(image, 188, 150)); // just inside
        QVERIFY(!IsRed(image, 185, 150)); // beyond the pen
        QVERIFY(!IsRed(image, 200, 103));
        QVERIFY(!IsRed(image, 387, 150));
        // The 8-unit square lies around the view's middle, the picture's 400,300.
        const QPoint middle = form->pictureView()->geometry().center() + QPoint(1, 1);
        // QRect::center() rounds down for even sizes: (88 + 487) / 2 gives 287 and (28 + 327) / 2
        // gives 177. One unit is added to each to get the middle from which the frame is measured.
        QCOMPARE(middle, QPoint(288, 178));
        // Half of 8 units to each side of (288, 178): columns 284 and 292, rows 174 and 182. The
        // square is an outline, so its middle and the point two units left of it stay free.
        QVERIFY(IsRed(image, 284, 178) && IsRed(image, 292, 178));
        QVERIFY(IsRed(image, 288, 174) && IsRed(image, 288, 182));
        QVERIFY(!IsRed(image, 288, 178));
        QVERIFY(!IsRed(image, 286, 178));
    }

    // A repaint for another reason keeps the overlay.
    void overlaySurvivesRepaint()
    {
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QTRY_VERIFY_WITH_TIMEOUT(!form->firstDrawTimer()->isActive(), kPatienceMs);
        form->repaint();
        form->pictureView()->repaint();
        QVERIFY(IsRed(form->grab().toImage(), 187, 150));
        // Over the picture only: at the bottom edge the frame reaches past the
        // view, and nothing of it shows over the labels, buttons or fields.
        form->dragFrameTo(QPoint(250, 300));
        // The frame's middle may not leave the view, whose last row is 28 + 299 = 327. With 75
        // units from the top to the middle, y stops at 327 - 75 = 252 instead of 300.
        QCOMPARE(form->overlayFrame(), QRect(250, 252, 200, 150));
        // Painted explicitly, so that the grab below does not depend on whether the drag has
        // already led to a repaint.
        form->drawFrame();
        // With the handle at (250, 252) the outline runs along the columns 248 and 249 on the
        // left, 450 and 451 on the right, and the rows 250 and 251 on top. The view ends at row
        // 327, so the same column is red at 320 and not at 360.
        const QImage image = form->grab().toImage();
        QVERIFY(IsRed(image, 249, 320));  // left edge over the picture
        QVERIFY(!IsRed(image, 249, 360)); // not over the note
        QVERIFY(!IsRed(image, 249, 440)); // under the threshold field
        QVERIFY(IsRed(image, 300, 250));  // top edge over the picture
        QVERIFY(!IsRed(image, 330, 403)); // bottom edge, below the view
        QVERIFY(!IsRed(image, 450, 400)); // right edge under "保存中心点"
        QVERIFY(IsRed(image, 450, 320));  // right edge over the picture
        QVERIFY(!IsRed(image, 450, 370)); // right edge between buttons, below the view
    }

    // Presses, moves twice and releases, looking at the state after each step. The frame goes up
    // and right by as many units as the pointer, and the center by twice as many pixels: (4, -2)
    // turns 400,300 into 408,296.
    void dragMovesFrameAndWritesCenter()
    {
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QTRY_VERIFY_WITH_TIMEOUT(!form->firstDrawTimer()->isActive(), kPatienceMs);
        QWindow* window = form->windowHandle();
        // A grip away from the frame's middle, so mixing up the grip with the middle would shift
        // the result.
        const QPoint grab = handleInWindow({100, 80});

        QTest::mousePress(window, Qt::LeftButton, {}, grab);
        QCOMPARE(form->dragGrip(), QPoint(100, 80));
        QVERIFY(form->heldRedrawTimer()->isActive());
        // The center field and the overlay follow every move, not only the release.
        QTest::mouseMove(window, grab + QPoint(4, -2));
        QCOMPARE(form->centerField()->text(), QStringLiteral("408,296"));
        QCOMPARE(form->overlayFrame(), QRect(192, 101, 200, 150));
        // Offsets count from the press, not from the last move. An implementation that added up
        // the moves would arrive at 14 and -7 instead of 10 and -5.
        QTest::mouseMove(window, grab + QPoint(10, -5));
        QCOMPARE(form->frameHandle()->pos(), QPoint(198, 98));
        QCOMPARE(form->centerField()->text(), QStringLiteral("420,290"));
        QCOMPARE(form->overlayFrame(), QRect(198, 98, 200, 150));

        QTest::mouseRelease(window, Qt::LeftButton, {}, grab + QPoint(10, -5));
        QCOMPARE(form->centerField()->text(), QStringLiteral("420,290"));
        QVERIFY(!form->heldRedrawTimer()->isActive());
        QCOMPARE(form->overlayFrame(), QRect(198, 98, 200, 150));
        const QImage image = form->grab().toImage();
        // The handle now starts at x 198, so its outline is at 196 and 197.
        QVERIFY(IsRed(image, 196, 150) && IsRed(image, 197, 150));
        QVERIFY(!IsRed(image, 187, 150)); // the old outline is gone
        QVERIFY(IsRed(image, 294, 173));  // square around (298, 173)
        QVERIFY(Shown(messages).isEmpty());
    }

    // However far the pointer goes, the frame's middle stops on the view's
    // border pixels and the center on the picture's edge.
    void dragStopsWithMiddleOnView_data()
    {
        QTest::addColumn<QPoint>("pull"); // layout units
        QTest::addColumn<QPoint>("middle");
        QTest::addColumn<QString>("center");
        QTest::newRow("left") << QPoint(-250, 0) << QPoint(88, 178) << "0,300";
        // The last column of the view is 88 + 399 = 487, and (487 - 88) * 2 = 798. A drag can
        // therefore not reach the odd pixel 799; the arrow keys and typing can.
        QTest::newRow("right") << QPoint(400, 0) << QPoint(487, 178) << "798,300";
        QTest::newRow("up") << QPoint(0, -160) << QPoint(288, 28) << "400,0";
        QTest::newRow("down") << QPoint(0, 300) << QPoint(288, 327) << "400,598";
        // Both axes are limited on their own, so a pull far past a corner ends exactly in it.
        QTest::newRow("up left, far") << QPoint(-900, -900) << QPoint(88, 28) << "0,0";
        QTest::newRow("down right, far") << QPoint(900, 900) << QPoint(487, 327) << "798,598";
        // One unit short of the left border: 288 - 199 = 89, which is 2 pixels from the picture's
        // edge. This shows that the limit does not set in too early.
        QTest::newRow("just inside") << QPoint(-199, 149) << QPoint(89, 327) << "2,598";
    }

    void dragStopsWithMiddleOnView()
    {
        QFETCH(QPoint, pull);
        QFETCH(QPoint, middle);
        QFETCH(QString, center);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QWindow* window = form->windowHandle();
        // Gripped at its middle, so the pull applies to the very point that is limited.
        const QPoint grab = handleInWindow({100, 75});
        QTest::mousePress(window, Qt::LeftButton, {}, grab);
        QTest::mouseMove(window, grab + pull);
        QCOMPARE(form->centerField()->text(), center);
        QTest::mouseRelease(window, Qt::LeftButton, {}, grab + pull);
        // Half of the 200x150 frame is added by hand, since QRect::center() would round down by
        // one.
        QCOMPARE(form->frameHandle()->geometry().topLeft() + QPoint(100, 75), middle);
        QCOMPARE(form->centerField()->text(), center);
        QVERIFY(form->pictureView()->geometry().contains(middle));
        QCOMPARE(form->overlayFrame(), form->frameHandle()->geometry());
    }

    // Arrow keys, from wherever the focus is but a text field.
    void arrowKeysMoveTheFrame_data()
    {
        // The widget that gets the keys; the expected center is the same from a button as from the
        // handle.
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QList<QKeyCombination>>("keys");
        QTest::addColumn<QPoint>("moved"); // layout units
        QTest::addColumn<QString>("center");
        using K = QKeyCombination;
        const Qt::KeyboardModifier shift = Qt::ShiftModifier;
        // One picture pixel a press, ten with Shift; the frame goes to the
        // position nearest the center, ties to the even unit.
        QTest::newRow("right") << "frameHandle" << QList<K>{K(Qt::Key_Right)} << QPoint(0, 0)
                               << "401,300";
        // The frame's position for a center is center / 2 - 12 across and center / 2 - 47 down. At
        // 401 that is 188.5, which goes to the even 188, so the first press leaves the frame in
        // place; at 402 it is 189, one unit on.
        QTest::newRow("right, right")
            << "frameHandle" << QList<K>{K(Qt::Key_Right), K(Qt::Key_Right)} << QPoint(1, 0)
            << "402,300";
        QTest::newRow("shift down")
            << "frameHandle" << QList<K>{K(shift, Qt::Key_Down)} << QPoint(0, 5) << "400,310";
        // 399 gives 187.5, which goes to 188, no move; 299 gives 102.5, which goes to 102, one
        // unit up. Ties are settled on the frame's own coordinate, so the same half unit may or
        // may not move it.
        QTest::newRow("left, up") << "frameHandle" << QList<K>{K(Qt::Key_Left), K(Qt::Key_Up)}
                                  << QPoint(0, -1) << "399,299";
        QTest::newRow("shift left, shift up")
            << "frameHandle" << QList<K>{K(shift, Qt::Key_Left), K(shift, Qt::Key_Up)}
            << QPoint(-5, -5) << "390,290";
        QTest::newRow("keypad right")
            << "frameHandle" << QList<K>{K(Qt::KeypadModifier, Qt::Key_Right)} << QPoint(0, 0)
            << "401,300";
        // 301 gives 103.5, which goes to the even 104, so here one press already moves the frame.
        QTest::newRow("on a button")
            << "saveCenterButton" << QList<K>{K(Qt::Key_Down)} << QPoint(0, 1) << "400,301";
        // As on Windows: Control adds nothing; Alt is the desktop's.
        QTest::newRow("control right")
            << "frameHandle" << QList<K>{K(Qt::ControlModifier, Qt::Key_Right)} << QPoint(0, 0)
            << "401,300";
        QTest::newRow("control shift down")
            << "frameHandle" << QList<K>{K(Qt::ControlModifier | shift, Qt::Key_Down)}
            << QPoint(0, 5) << "400,310";
        QTest::newRow("alt right does nothing")
            << "frameHandle" << QList<K>{K(Qt::AltModifier, Qt::Key_Right)} << QPoint(0, 0)
            << "400,300";
        // In a text field the arrows belong to the text cursor, so the center has to stay.
        QTest::newRow("in the threshold field")
            << "thresholdField" << QList<K>{K(Qt::Key_Left)} << QPoint(0, 0) << "400,300";
        QTest::newRow("in the center field")
            << "centerField" << QList<K>{K(Qt::Key_Up)} << QPoint(0, 0) << "400,300";
        // 50 steps of 10 pixels are 500, more than the 399 left to the edge, so the limit is
        // certainly reached. The center stops at 799, while the frame stops with its middle on the
        // view's last column, 199 units from home.
        QList<K> far;
        for (int i = 0; i < 50; ++i)
            far << K(shift, Qt::Key_Right);
        QTest::newRow("clamped right") << "frameHandle" << far << QPoint(199, 0) << "799,300";
        far.clear();
        // 40 steps of 10 pixels are 400, more than the 300 above the center.
        for (int i = 0; i < 40; ++i)
            far << K(shift, Qt::Key_Up);
        QTest::newRow("clamped up") << "frameHandle" << far << QPoint(0, -150) << "400,0";
    }

    void arrowKeysMoveTheFrame()
    {
        QFETCH(QString, focus);
        QFETCH(QList<QKeyCombination>, keys);
        QFETCH(QPoint, moved);
        QFETCH(QString, center);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QTRY_VERIFY_WITH_TIMEOUT(!form->firstDrawTimer()->isActive(), kPatienceMs);
        // Qt reports a focus widget only for the active window, so this has to come before the
        // wait for the focus.
        form->activateWindow();
        auto* target = form->findChild<QWidget*>(focus);
        target->setFocus();
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), target, kPatienceMs);
        // The keys are sent one after the other, so steps that start from a rounded frame instead
        // of the exact center would add up to a wrong result.
        for (const QKeyCombination key : keys)
            QTest::keyClick(target, key.key(), key.keyboardModifiers());
        // Given relative to the home position, so a row states just the movement.
        QCOMPARE(form->frameHandle()->pos(), form->frameHome().topLeft() + moved);
        QCOMPARE(form->centerField()->text(), center);
        QCOMPARE(form->overlayFrame(), form->frameHandle()->geometry());
        QCOMPARE(QApplication::focusWidget(), target); // the key did not move the focus
    }

    void handleTakesFocusByClick()
    {
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QTRY_VERIFY_WITH_TIMEOUT(!form->firstDrawTimer()->isActive(), kPatienceMs);
        form->activateWindow();
        form->loadPictureButton()->setFocus();
        // Press and release without a move: this gives the handle the focus but leaves the center
        // at 400,300, as the step to 400,301 afterwards shows.
        QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, handleInWindow({20, 20}));
        QCOMPARE(QApplication::focusWidget(), form->frameHandle());
        QTest::keyClick(form->frameHandle(), Qt::Key_Down);
        QCOMPARE(form->centerField()->text(), QStringLiteral("400,301"));
    }

    // A typed center is the state: a click on the frame without a move keeps
    // it, nudges start from it exactly, the handle's description names it.
    void typedCenterSurvivesClickAndNudges_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("nudged");
        QTest::addColumn<QPoint>("frame"); // layout units, after the nudge
        const Qt::KeyboardModifiers none = Qt::NoModifier;
        // 413,287 stands for a frame at 194.5 and 96.5, drawn at (194, 96). Read back from the
        // drawn frame the center would be 412,286; the expected 414,287 is thus reached only from
        // the typed numbers.
        QTest::newRow("odd, right")
            << "413,287" << Qt::Key_Right << none << "414,287" << QPoint(195, 96);
        QTest::newRow("odd, left")
            << "413,287" << Qt::Key_Left << none << "412,287" << QPoint(194, 96);
        QTest::newRow("odd, down")
            << "413,287" << Qt::Key_Down << none << "413,288" << QPoint(194, 97);
        QTest::newRow("odd, up") << "413,287" << Qt::Key_Up << none << "413,286" << QPoint(194, 96);
        QTest::newRow("even, right")
            << "412,286" << Qt::Key_Right << none << "413,286" << QPoint(194, 96);
        QTest::newRow("even, down")
            << "412,286" << Qt::Key_Down << none << "412,287" << QPoint(194, 96);
        // 403 / 2 - 12 = 189.5, which goes to the even 190, although a step of ten pixels is five
        // whole units.
        QTest::newRow("odd, shift left")
            << "413,287" << Qt::Key_Left << Qt::KeyboardModifiers(Qt::ShiftModifier) << "403,287"
            << QPoint(190, 96);
        QTest::newRow("even, shift up")
            << "412,286" << Qt::Key_Up << Qt::KeyboardModifiers(Qt::ShiftModifier) << "412,276"
            << QPoint(194, 91);
    }

    // Types a center, clicks the frame, then presses one arrow key, and compares field,
    // description, frame, overlay and loupe on the way.
    void typedCenterSurvivesClickAndNudges()
    {
        QFETCH(QString, typed);
        QFETCH(Qt::Key, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, nudged);
        QFETCH(QPoint, frame);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QTRY_VERIFY_WITH_TIMEOUT(!form->firstDrawTimer()->isActive(), kPatienceMs);
        form->activateWindow();
        // Fetched once and asked again later; the text is worked out at the time of the question,
        // so the same interface follows the center.
        QAccessibleInterface* handle = QAccessible::queryAccessibleInterface(form->frameHandle());
        QLineEdit* edit = form->centerField();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, typed);
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(handle->text(QAccessible::Description),
                 QStringLiteral("中心点%1，方向键移动").arg(typed));

        // A plain click on the frame: the focus leaves the field, the frame
        // takes it, and the center stays as typed.
        QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, handleInWindow({60, 60}));
        QCOMPARE(QApplication::focusWidget(), form->frameHandle());
        QCOMPARE(edit->text(), typed);
        QCOMPARE(handle->text(QAccessible::Description),
                 QStringLiteral("中心点%1，方向键移动").arg(typed));

        QTest::keyClick(form->frameHandle(), key, modifiers);
        QCOMPARE(edit->text(), nudged);
        // The frame shows the rounded place while the field keeps the exact pixel, so the two are
        // compared apart.
        QCOMPARE(form->frameHandle()->pos(), frame);
        QCOMPARE(form->overlayFrame(), form->frameHandle()->geometry());
        // The loupe has to stand on the exact pixel of the field, not on the one the rounded frame
        // would give.
        QCOMPARE(form->loupe()->center(), quenz::ParseCenterText(quenz::Utf8Text(nudged)));
        QCOMPARE(handle->text(QAccessible::Description),
                 QStringLiteral("中心点%1，方向键移动").arg(nudged));
        QVERIFY(Shown(messages).isEmpty());
    }

    // A typed center moves the frame to the nearest unit; the text stays.
    void typedCenterMovesTheFrame_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QPoint>("moved"); // layout units
        // 404 / 2 - 12 = 190 and 296 / 2 - 47 = 101, compared with the home position (188, 103).
        QTest::newRow("404,296") << "404,296" << QPoint(2, -2);
        QTest::newRow("600,450") << "600,450" << QPoint(100, 75);
        QTest::newRow("blanks allowed") << " 0 , 0 " << QPoint(-200, -150);
        // 401 gives 188.5 and goes to 188, 303 gives 104.5 and goes to 104.
        QTest::newRow("odd pixels: ties to even") << "401,303" << QPoint(0, 1);
        // 799 gives 387.5, and the even neighbour 388 would carry the middle past the view, so it
        // stops at 387. 599 gives 252.5 and goes to 252, which is also the lowest allowed.
        QTest::newRow("last pixel stays on the view") << "799,599" << QPoint(199, 149);
        QTest::newRow("past the right edge") << "800,300" << QPoint(0, 0);
        // From here to "beyond 32 bits", except for the two partial texts, the numbers lie outside
        // the picture. A refused text leaves the frame at home and stays in the field, with no
        // message, since it is judged with one only on saving.
        QTest::newRow("negative") << "-1,300" << QPoint(0, 0);
        QTest::newRow("past the bottom") << "400,600" << QPoint(0, 0);
        QTest::newRow("one number") << "404" << QPoint(0, 0);
        QTest::newRow("not numbers") << "abc,def" << QPoint(0, 0);
        // One more than the largest signed 32-bit number, so it must not wrap round into a valid
        // coordinate.
        QTest::newRow("beyond 32 bits") << "400,2147483648" << QPoint(0, 0);
    }

    // The same text is finished in two ways, first by Enter and then by the focus leaving the
    // field, and both have to move the frame alike.
    void typedCenterMovesTheFrame()
    {
        QFETCH(QString, typed);
        QFETCH(QPoint, moved);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QTRY_VERIFY_WITH_TIMEOUT(!form->firstDrawTimer()->isActive(), kPatienceMs);
        form->activateWindow();
        const QPoint home = form->frameHome().topLeft();

        // Enter.
        QLineEdit* edit = form->centerField();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, typed);
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(form->frameHandle()->pos(), home + moved);
        QCOMPARE(edit->text(), typed);
        QCOMPARE(form->overlayFrame(), form->frameHandle()->geometry());

        // The focus leaving the field, after the frame was put back.
        form->restoreFrame();
        // The frame has just been put back, so a move seen below comes from the second way alone.
        edit->setFocus();
        edit->selectAll();
        // The trailing blank is accepted like those of the "blanks allowed" row, so the expected
        // move is the same.
        QTest::keyClicks(edit, typed + QStringLiteral(" "));
        form->showFrameButton()->setFocus();
        QCOMPARE(form->frameHandle()->pos(), home + moved);
        QVERIFY(Shown(messages).isEmpty());
    }

    void otherButtonsDoNotMoveButRewriteCenter_data()
    {
        // Only the left button drags. The others still run the press and release handling: the
        // redraw timer starts and stops, and the release writes the center anew.
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<QPoint>("releaseOffset"); // from the press, in layout units
        QTest::newRow("right, released on the handle") << Qt::RightButton << QPoint(5, 5);
        QTest::newRow("middle, released on the handle") << Qt::MiddleButton << QPoint(0, 0);
        // The release outside the handle still reaches it, so the redraw timer stops.
        QTest::newRow("right, released outside") << Qt::RightButton << QPoint(-150, -100);
    }

    void otherButtonsDoNotMoveButRewriteCenter()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(QPoint, releaseOffset);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // Away from home, so the center written on release cannot be mistaken for the default:
        // (204 + 12) * 2 = 432 and (102 + 47) * 2 = 298.
        form->dragFrameTo(QPoint(204, 102));
        form->centerField()->setText(QStringLiteral("anything")); // typed, not yet finished
        QWindow* window = form->windowHandle();
        const QPoint at = handleInWindow({30, 40});

        QTest::mousePress(window, button, {}, at);
        QVERIFY(form->heldRedrawTimer()->isActive());
        // A move in between shows that the frame stays although a button is held.
        QTest::mouseMove(window, at + releaseOffset);
        QCOMPARE(form->frameHandle()->pos(), QPoint(204, 102));
        QTest::mouseRelease(window, button, {}, at + releaseOffset);
        QVERIFY(!form->heldRedrawTimer()->isActive());
        // The frame's position wins over the unfinished text in the field.
        QCOMPARE(form->centerField()->text(), QStringLiteral("432,298"));
        QCOMPARE(form->overlayFrame(), QRect(204, 102, 200, 150));
    }

    // Drags the frame away, presses the restore button and looks at the window at the moment of
    // the message. Frame and field are already back by then, while the overlay still shows the old
    // place.
    void restoreCenterShowsMessageThenDraws()
    {
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QTRY_VERIFY_WITH_TIMEOUT(!form->firstDrawTimer()->isActive(), kPatienceMs);
        QWindow* window = form->windowHandle();
        const QPoint grab = handleInWindow({50, 50});
        QTest::mousePress(window, Qt::LeftButton, {}, grab);
        QTest::mouseMove(window, grab + QPoint(30, 20));
        QTest::mouseRelease(window, Qt::LeftButton, {}, grab + QPoint(30, 20));
        QCOMPARE(form->centerField()->text(), QStringLiteral("460,340"));

        WatchingSink sink;
        QRect frameAtMessage;
        QString centerAtMessage;
        QRect overlayAtMessage;
        // Captures locals by reference, so it may run only while this function does; the click
        // below triggers it synchronously.
        sink.onMessage = [&](const QString&) {
            frameAtMessage = form->frameHandle()->geometry();
            centerAtMessage = form->centerField()->text();
            overlayAtMessage = form->overlayFrame();
        };
        // Replaces the recording sink for this test; init() gives the next window a recording one
        // again.
        form->setMessageSink(&sink);
        QTest::mouseClick(form->restoreCenterButton(), Qt::LeftButton);

        QCOMPARE(sink.messages, QStringList{QStringLiteral("中心点已恢复默认，需要保存后生效!")});
        QCOMPARE(frameAtMessage, QRect(188, 103, 200, 150));
        QCOMPARE(centerAtMessage, QStringLiteral("400,300"));
        // The dragged position, 188 + 30 and 103 + 20. An overlay drawn before the message would
        // already be at (188, 103).
        QCOMPARE(overlayAtMessage, QRect(218, 123, 200, 150)); // drawn only after the box
        QCOMPARE(form->overlayFrame(), QRect(188, 103, 200, 150));
        QVERIFY(IsRed(form->grab().toImage(), 187, 150));
    }

    void showFrameButtonDrawsOverlay()
    {
        // The window is not shown in this test, so visibility is asked relative to the window,
        // with isVisibleTo().
        form->dragFrameTo(QPoint(100, 60));
        form->frameHandle()->hide();
        form->centerField()->setText(QStringLiteral("400,300"));
        QTest::mouseClick(form->showFrameButton(), Qt::LeftButton);
        QVERIFY(form->frameHandle()->isVisibleTo(form.get()));
        // A frame at (100, 60) stands for the center 224,214. The field keeps its 400,300, since
        // the button shows and draws the frame but does not write the center.
        QCOMPARE(form->overlayFrame(), QRect(100, 60, 200, 150));
        QCOMPARE(form->centerField()->text(), QStringLiteral("400,300")); // not a release
    }

    // While the frame moves, the loupe magnifies the picture's own pixels
    // around the center the field shows, and goes a moment after.
    void loupeFollowsKeysAndTypedCenter()
    {
        form.reset();
        // Needs the picture whose pixels name their place, since just these tell whether the loupe
        // magnifies the right spot.
        form = std::make_unique<CalibrationWindow>(PlacePicture());
        form->setMessageSink(&messages);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QTRY_VERIFY_WITH_TIMEOUT(!form->firstDrawTimer()->isActive(), kPatienceMs);
        quenz::Loupe* loupe = form->loupe();
        QVERIFY(!loupe->isVisible()); // not before anything moved
        form->activateWindow();
        form->frameHandle()->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(form->frameHandle()->hasFocus(), kPatienceMs);
        QVERIFY(!loupe->isVisible()); // the focus alone shows nothing

        // The frame stays put at this step, because 401 rounds back to the same unit; the loupe
        // has to appear all the same.
        QTest::keyClick(form->frameHandle(), Qt::Key_Right);
        QVERIFY(loupe->isVisible());
        QCOMPARE(loupe->center(), (quenz::CenterPoint{401, 300}));
        QCOMPARE(LoupeCell(loupe), PixelAt(401, 300));
        QCOMPARE(LoupeCell(loupe, 1, 0), PixelAt(402, 300));
        // Ten cells left and ten down must still lie on the loupe, so it shows at least ten
        // picture pixels to that side.
        QCOMPARE(LoupeCell(loupe, -10, 10), PixelAt(391, 310)); // the corner cell
        // Each picture pixel a square of Zoom units: the cell's corners agree.
        const QImage shot = loupe->grab().toImage();
        // Top left and bottom right of the middle cell are compared with the same pixel: the
        // scaling must not blend neighbours, and the crosshair has to stay out of this cell.
        const QRect cell = quenz::Loupe::CenterCell();
        const qreal ratio = shot.devicePixelRatio();
        QCOMPARE(shot.pixel(cell.topLeft() * ratio), PixelAt(401, 300));
        QCOMPARE(shot.pixel(cell.bottomRight() * ratio), PixelAt(401, 300));
        // The crosshair leads to that cell from all four sides.
        const int mid = cell.left() + quenz::Loupe::Zoom / 2;
        // The same distance serves both axes, which counts on the middle cell lying equally far
        // from the left and the top. The points are three units in from each edge, where the lines
        // begin.
        for (QPoint p : {QPoint(3, mid), QPoint(mid, 3), QPoint(loupe->width() - 4, mid),
                         QPoint(mid, loupe->height() - 4)})
            QVERIFY(IsRed(shot, int(p.x() * ratio), int(p.y() * ratio)));
        // It keeps clear of the frame's middle.
        const QPoint middle = form->frameHandle()->geometry().topLeft() + QPoint(100, 75);
        // The loupe's rectangle is grown by five units on each side, so this asks for a margin and
        // not just for no overlap.
        QVERIFY(!loupe->geometry().adjusted(-5, -5, 5, 5).contains(middle));

        QTest::keyClick(form->frameHandle(), Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(loupe->center(), (quenz::CenterPoint{401, 310}));
        QCOMPARE(LoupeCell(loupe), PixelAt(401, 310));
        // It stays while the frame has the focus, and goes a moment after.
        QSignalSpy lingered(loupe->lingerTimer(), &QTimer::timeout);
        // Waiting for the timer's own signal and not for a fixed time makes sure that the moment
        // really ran out before the loupe is looked at.
        QTRY_VERIFY2_WITH_TIMEOUT(!lingered.isEmpty(), "the loupe's moment never ran out",
                                  kPatienceMs);
        QVERIFY2(loupe->isVisible(),
                 "gone when its moment ran out, though the frame has the focus");
        form->loadPictureButton()->setFocus();
        // Losing the focus does not hide it at once; the loupe goes after a wait, which the next
        // line covers.
        QVERIFY(loupe->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!loupe->isVisible(), kPatienceMs);

        // A typed odd pixel is magnified as typed, though the frame can only
        // stand on even units.
        form->centerField()->setFocus();
        form->centerField()->selectAll();
        QTest::keyClicks(form->centerField(), QStringLiteral("151,77"));
        QTest::keyClick(form->centerField(), Qt::Key_Return);
        QVERIFY(loupe->isVisible());
        // 151,77 puts the frame at 63.5 and -8.5, so it stands on (64, -8), which would read back
        // as 152,78. The loupe has to show the typed pixel.
        QCOMPARE(loupe->center(), (quenz::CenterPoint{151, 77}));
        QCOMPARE(LoupeCell(loupe), PixelAt(151, 77));
        // Near the picture's corner the cells beyond it are not picture.
        form->centerField()->selectAll();
        QTest::keyClicks(form->centerField(), QStringLiteral("0,0"));
        QTest::keyClick(form->centerField(), Qt::Key_Return);
        QCOMPARE(LoupeCell(loupe), PixelAt(0, 0));
        // The pixel at 0,0 is black in this picture, so the cells beyond the picture have to be
        // filled with some other colour.
        QVERIFY(LoupeCell(loupe, -1, -1) != PixelAt(0, 0));
        // Fully opaque, so the window beneath does not shine through where there is no picture.
        QVERIFY(qAlpha(LoupeCell(loupe, -1, 0)) == 255);
    }

    // A picture decoded only as large as the view gets its finer pixels once,
    // when the loupe first needs them; the view still shows the same picture.
    void loupeAsksForFinerPixelsOnce()
    {
        const quenz::Picture fine = PlacePicture();
        // scaled() without a mode keeps one pixel of two in each direction, so neighbouring pixels
        // such as 401 and 402 cannot both survive in it.
        const QImage coarse = quenz::PictureImage(fine).scaled(400, 300);
        form.reset();
        // Fewer pixels than the full size given with them: this is how the window can tell that
        // finer ones are to be had.
        form = std::make_unique<CalibrationWindow>(quenz::ToPicture({coarse, QSize(800, 600)}));
        int asked = 0;
        // Counts the calls. The counter is a local captured by reference, and the window calls the
        // source while the test is running.
        form->setDetailSource([&asked] {
            ++asked;
            return PlacePicture();
        });
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QTRY_VERIFY_WITH_TIMEOUT(!form->firstDrawTimer()->isActive(), kPatienceMs);
        QCOMPARE(asked, 0); // not for start-up
        form->activateWindow();
        form->frameHandle()->setFocus();
        // Two steps, so a window that fetched the finer picture for each move would count two.
        QTest::keyClick(form->frameHandle(), Qt::Key_Right);
        QTest::keyClick(form->frameHandle(), Qt::Key_Right);
        QCOMPARE(asked, 1);
        // Both neighbours match exactly, which the coarse image could not provide.
        QCOMPARE(LoupeCell(form->loupe()), PixelAt(402, 300));
        QCOMPARE(LoupeCell(form->loupe(), -1, 0), PixelAt(401, 300));
        // The finer picture has four times the pixels, yet the view must still draw it on the same
        // 400x300 units.
        QCOMPARE(form->pictureView()->drawnRect(), QRect(0, 0, 400, 300));
    }

    void loupeStaysWhileTheButtonIsHeld()
    {
        form.reset();
        form = std::make_unique<CalibrationWindow>(PlacePicture());
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QWindow* window = form->windowHandle();
        const QPoint grab = handleInWindow({100, 75});
        QTest::mousePress(window, Qt::LeftButton, {}, grab);
        // The middle goes to (258, 138), and twice its distance from (88, 28) is 340,220.
        QTest::mouseMove(window, grab + QPoint(-30, -40));
        QCOMPARE(form->centerField()->text(), QStringLiteral("340,220"));
        QVERIFY(form->loupe()->isVisible());
        QCOMPARE(form->loupe()->center(), (quenz::CenterPoint{340, 220}));
        QCOMPARE(LoupeCell(form->loupe()), PixelAt(340, 220));
        // The pointer is at the frame's middle here, so the loupe must not cover the spot being
        // aimed at.
        QVERIFY(!form->loupe()->geometry().contains(grab + QPoint(-30, -40)));
        // Set up while the button is held, so the time-out waited for belongs to this drag and not
        // to an earlier show.
        QSignalSpy lingered(form->loupe()->lingerTimer(), &QTimer::timeout);
        QTRY_VERIFY2_WITH_TIMEOUT(!lingered.isEmpty(), "the loupe's moment never ran out",
                                  kPatienceMs);
        QVERIFY2(form->loupe()->isVisible(), "gone when its moment ran out, though still held");
        QTest::mouseRelease(window, Qt::LeftButton, {}, grab + QPoint(-30, -40));
        // The press gave the frame the focus, which holds the loupe too.
        QCOMPARE(QApplication::focusWidget(), form->frameHandle());
        form->loadPictureButton()->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(!form->loupe()->isVisible(), kPatienceMs);
    }

    // What is in effect: read from the file at start-up and after each save.
    void savedValuesShown_data()
    {
        // An empty array stands for a missing file, so an existing but empty file cannot be
        // expressed in this table.
        QTest::addColumn<QByteArray>("file"); // empty: no file
        QTest::addColumn<QString>("line");
        QTest::addColumn<QPoint>("marker"); // layout units; (-1, -1): none
        // The cross stands at the view's corner plus half the center: 88 + 412 / 2 = 294 and 28 +
        // 288 / 2 = 172.
        QTest::newRow("other values")
            << QByteArray("[calib]\r\nx0=412\r\ny0=288\r\naivalue=0.90\r\n")
            << QStringLiteral("已保存：中心点 412,288　阈值 0.90") << QPoint(294, 172);
        QTest::newRow("no file") << QByteArray()
                                 << QStringLiteral("已保存：配置文件config.ini不存在")
                                 << QPoint(-1, -1);
        // Blanks around "=" and bare line feeds are accepted. A missing key is named in its own
        // part of the line, and the center is still shown and marked.
        QTest::newRow("no aivalue")
            << QByteArray("x0 = 0\ny0 = 598\n")
            << QStringLiteral("已保存：中心点 0,598　阈值 没有aivalue项") << QPoint(88, 327);
        // The line repeats what the file holds, even when it is no place on the picture; just the
        // cross is left out.
        QTest::newRow("center off the picture")
            << QByteArray("x0=-5\ny0=300\naivalue=0.5\n")
            << QStringLiteral("已保存：中心点 -5,300　阈值 0.5") << QPoint(-1, -1);
    }

    // Reads one file at start-up and compares line, tooltip and cross. The input fields must keep
    // their defaults, since they hold what would be saved next and not what is saved.
    void savedValuesShown()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, line);
        QFETCH(QPoint, marker);
        QTemporaryDir dir;
        // For the missing file the path lies in a folder that is not created either.
        const QString config = file.isEmpty() ? dir.filePath("data/config.ini")
                                              : quenz::testing::WriteConfigFile(dir.path(), file);
        form->setConfigFileLocator([config] { return quenz::PathFromQt(config); });
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QTRY_VERIFY_WITH_TIMEOUT(!form->firstDrawTimer()->isActive(), kPatienceMs);

        quenz::SavedValuesLine* status = form->savedValuesLine();
        QCOMPARE(status->text(), line);
        // The path in the platform's spelling comes first, then the shortcut, then the hint shared
        // with other tests.
        QCOMPARE(status->toolTip(), QDir::toNativeSeparators(config) +
                                        QStringLiteral("\n使用已保存的值：Ctrl+R\n") +
                                        kBuiltInUnitsHint);
        QVERIFY(status->isVisible());
        // Along the free bottom edge, below every control of the layout.
        QVERIFY(status->geometry().top() >= 452 && status->geometry().bottom() < 475);
        QCOMPARE(form->centerField()->text(), QStringLiteral("400,300"));
        QCOMPARE(form->thresholdField()->text(), QStringLiteral("0.95"));
        quenz::SavedMarker* cross = form->savedMarker();
        QCOMPARE(cross->isVisible(), marker.x() >= 0);
        if (marker.x() >= 0) {
            // Compared as floating point, because an odd center lies on a half unit.
            QCOMPARE(cross->middle(), QPointF(marker));
            const QImage shot = form->grab().toImage();
            // The outermost pixel of the right arm, which also fixes the cross's length; it must
            // be pure green.
            const QPoint arm = marker + QPoint(quenz::SavedMarker::Arm - 1, 0);
            QCOMPARE(shot.pixel(arm * shot.devicePixelRatio()), qRgb(0, 255, 0));
        }
        if (!file.isEmpty())
            QCOMPARE(ReadAll(config), file); // looking changes nothing
    }

    // Sparse gigabytes: only the top is read, so the window comes up with the
    // values at once, or says where it stopped looking.
    void hugeFileShownFromItsTop_data()
    {
        QTest::addColumn<QByteArray>("top");
        QTest::addColumn<QString>("line");
        QTest::newRow("keys on top") << QByteArray("x0=412\r\ny0=288\r\naivalue=0.90\r\n")
                                     << QStringLiteral("已保存：中心点 412,288　阈值 0.90");
        // A key that was not found in the part read is reported as such, not as missing from the
        // file.
        QTest::newRow("keys far below")
            << QByteArray("[camera]\r\n")
            << QStringLiteral("已保存：中心点 文件过大，开头4 MiB中没有x0、y0项　阈值 "
                              "文件过大，开头4 MiB中没有aivalue项");
    }

    void hugeFileShownFromItsTop()
    {
        QFETCH(QByteArray, top);
        QFETCH(QString, line);
        QTemporaryDir dir;
        const QString config = quenz::testing::WriteConfigFile(dir.path(), top);
        // Extends the file to 2^30 bytes without writing them, so it takes next to no room on file
        // systems with holes; the added part reads as zero bytes.
        QVERIFY(::truncate(QFile::encodeName(config).constData(), off_t{1} << 30) == 0);
        form->setConfigFileLocator([config] { return quenz::PathFromQt(config); });
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // fullText() is the whole line, while text() may have been shortened to fit the width.
        QCOMPARE(form->savedValuesLine()->fullText(), line);
    }

    // Saves the center, then the threshold, then the center again with the file gone, and checks
    // after each that the line and the cross tell what is now in the file.
    void savedValuesFollowEverySave()
    {
        QTemporaryDir dir;
        const QString config =
            quenz::testing::WriteConfigFile(dir.path(), "x0=1\ny0=2\naivalue=0.5\n");
        form->setConfigFileLocator([config] { return quenz::PathFromQt(config); });
        // The file is read as soon as the locator is set; the window has not been shown yet.
        QCOMPARE(form->savedValuesLine()->text(), QStringLiteral("已保存：中心点 1,2　阈值 0.5"));
        // Half units are kept: 88 + 1 / 2 = 88.5. Unlike the frame, the cross is drawn and need
        // not stand on whole units.
        QCOMPARE(form->savedMarker()->middle(), QPointF(88.5, 29));

        form->centerField()->setText(QStringLiteral("601,451"));
        QTest::mouseClick(form->saveCenterButton(), Qt::LeftButton);
        QCOMPARE(form->savedValuesLine()->text(),
                 QStringLiteral("已保存：中心点 601,451　阈值 0.5"));
        // 88 + 601 / 2 = 388.5 and 28 + 451 / 2 = 253.5, taken from the file after the save.
        QCOMPARE(form->savedMarker()->middle(), QPointF(388.5, 253.5));

        form->thresholdField()->setText(QStringLiteral("0.876"));
        QTest::mouseClick(form->saveThresholdButton(), Qt::LeftButton);
        // Two decimals are written, and the field is set to the written number.
        QCOMPARE(form->thresholdField()->text(), QStringLiteral("0.88"));
        QCOMPARE(form->savedValuesLine()->text(),
                 QStringLiteral("已保存：中心点 601,451　阈值 0.88"));

        // A refused save says why, then what the file is; a file gone since is said.
        QVERIFY(QFile::remove(config));
        // The text in the field is still valid, so the missing file is the sole ground for the
        // refusal.
        QTest::mouseClick(form->saveCenterButton(), Qt::LeftButton);
        QCOMPARE(form->savedValuesLine()->fullText(),
                 QStringLiteral("未保存：文件不存在　已保存：配置文件config.ini不存在"));
        QVERIFY(!form->savedMarker()->isVisibleTo(form.get()));
        QCOMPARE(Shown(messages),
                 QStringList({QStringLiteral("中心点已保存!"), QStringLiteral("返回阈值已保存!"),
                              QStringLiteral("配置文件config.ini不存在或者正在被使用")}));
    }

    // After a refused save the line says why first, the tooltip in full above
    // the path, until a change of the file or the next successful save.
    void refusedSaveSaysWhy_data()
    {
        // Selects the setup and the expected reason below; a text other than "missing" and
        // "folder" falls into the last branch.
        QTest::addColumn<QString>("cause");
        QTest::addColumn<bool>("center"); // else the threshold's button
        QTest::newRow("file missing") << "missing" << true;
        QTest::newRow("folder in its place") << "folder" << false;
        QTest::newRow("held open by another program") << "held" << true;
    }

    // Makes the save fail in one of three ways and checks box, line, accessible name and tooltip.
    // Then it removes the cause and checks that the note goes.
    void refusedSaveSaysWhy()
    {
        QFETCH(QString, cause);
        QFETCH(bool, center);
        QTemporaryDir dir;
        const QByteArray original = "x0=1\r\ny0=2\r\naivalue=0.50\r\n";
        const QString config = quenz::testing::WriteConfigFile(dir.path(), original);
        form->setConfigFileLocator([config] { return quenz::PathFromQt(config); });
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // Stays empty for the first two causes. For the third it keeps the file open until it is
        // reset, and its presence chooses the ending of the test.
        std::optional<quenz::testing::OpenFileHolder> holder;
        QString reason;
        if (cause == "missing") {
            QVERIFY(QFile::remove(config));
            reason = QStringLiteral("文件不存在");
        } else if (cause == "folder") {
            QVERIFY(QFile::remove(config));
            // A folder of the same name can be found but not read or written as a file, so the
            // reason differs from that of a missing one.
            QVERIFY(QDir().mkdir(config));
            reason = QStringLiteral("这不是普通文件");
        } else {
            holder.emplace(config);
            // The file has to be open in the other process before the save is tried, or the save
            // would succeed.
            QVERIFY(holder->ready());
            reason = QStringLiteral("文件正被其他程序使用：sleep（进程 %1）").arg(holder->pid());
        }
        // Reads the file anew on each call, so the expected text follows the state of the disk and
        // fits all three causes.
        const auto valuesNow = [&] {
            return quenz::QtText(
                quenz::SavedValuesText(quenz::ReadSavedValues(quenz::PathFromQt(config))));
        };
        const QString hint = QDir::toNativeSeparators(config) +
                             QStringLiteral("\n使用已保存的值：Ctrl+R\n") + kBuiltInUnitsHint;

        // A valid number, so the threshold's save gets past the check of the text and fails on the
        // file.
        form->thresholdField()->setText(QStringLiteral("0.7"));
        QTest::mouseClick(center ? form->saveCenterButton() : form->saveThresholdButton(),
                          Qt::LeftButton);

        // The box has one general text for the three causes; only the line and the tooltip tell
        // them apart.
        QCOMPARE(Shown(messages),
                 QStringList{QStringLiteral("配置文件config.ini不存在或者正在被使用")});
        quenz::SavedValuesLine* line = form->savedValuesLine();
        QCOMPARE(line->fullText(), QStringLiteral("未保存：") + reason + u'\u3000' + valuesNow());
        // However long the reason, the values stay whole on the line when
        // they fit it alone, the reason giving way before them; the line ends
        // in an ellipsis only for values longer than it. A screen reader
        // gets it all.
        if (line->fontMetrics().horizontalAdvance(valuesNow()) <= line->width())
            QVERIFY2(line->text().endsWith(valuesNow()), qPrintable(line->text()));
        else
            QVERIFY2(line->text().startsWith(QStringLiteral("已保存：")), qPrintable(line->text()));
        // Measured with the line's own font, so it holds whatever font and temporary path the
        // machine has.
        QVERIFY(line->fontMetrics().horizontalAdvance(line->text()) <= line->width());
        QCOMPARE(QAccessible::queryAccessibleInterface(line)->text(QAccessible::Name),
                 line->fullText());
        // One item below the other here, while the line puts the reason and the values side by
        // side with a wide blank between them.
        QCOMPARE(line->toolTip(),
                 QStringLiteral("未保存：") + reason + u'\n' + valuesNow() + u'\n' + hint);
        // Other things happening in the folder change nothing, once the window
        // has read the file again for them.
        QSignalSpy settled(form->savedValuesWatcher()->settleTimer(), &QTimer::timeout);
        // Another file in the same folder, so the watcher notices a change although the
        // configuration file is untouched.
        quenz::testing::WriteBytes(dir.filePath("data/other.ini"), "x0=5\r\n");
        // The note is looked at only after the watcher's settle timer has fired. Checked earlier,
        // it would pass without the window having reacted at all.
        QTRY_VERIFY2_WITH_TIMEOUT(!settled.isEmpty(), "no notice of the folder's change came",
                                  kPatienceMs);
        QVERIFY2(line->fullText().startsWith(QStringLiteral("未保存：")),
                 qPrintable(line->fullText()));

        if (holder) {
            // The file is as it was: the note stays until a save succeeds.
            holder.reset();
            // Releasing the file changes nothing in it, so no notice comes; a second, successful
            // save is what removes the note. Its own message makes the count two.
            QTest::mouseClick(center ? form->saveCenterButton() : form->saveThresholdButton(),
                              Qt::LeftButton);
            QCOMPARE(Shown(messages).size(), 2);
            QCOMPARE(line->fullText(), valuesNow());
        } else {
            // Back in place: the line follows the file and the note goes.
            if (cause == "folder")
                QVERIFY(QDir().rmdir(config));
            // Written by hand and not through the window, so the line can learn of it from the
            // watcher alone. This takes a while, hence the wait.
            quenz::testing::WriteBytes(config, original);
            QTRY_COMPARE_WITH_TIMEOUT(line->fullText(),
                                      QStringLiteral("已保存：中心点 1,2　阈值 0.50"), kPatienceMs);
        }
        // Without a note the tooltip leaves out the values as well and is back to path and hints.
        QCOMPARE(line->toolTip(), hint);
    }

    // A save killed earlier and found at start-up: told once in a box, and
    // on the line until the file changes.
    void interruptedSaveToldAtStartUp()
    {
        QTemporaryDir dir;
        const QString config =
            quenz::testing::WriteConfigFile(dir.path(), "x0=1\r\ny0=2\r\naivalue=0.50\r\n");
        form->setConfigFileLocator([config] { return quenz::PathFromQt(config); });
        // With no copy beside the file this must stay silent.
        form->recoverInterruptedSave();
        QVERIFY(Shown(messages).isEmpty()); // nothing to tell
        QCOMPARE(form->savedValuesLine()->fullText(),
                 QStringLiteral("已保存：中心点 1,2　阈值 0.50"));

        // The name under which a save keeps the earlier content. Such a file found later means
        // that the save did not get to its end.
        const QString copy = dir.filePath("data/.config.ini.quenz-backup");
        quenz::testing::WriteBytes(copy, "x0=3\r\ny0=4\r\naivalue=0.60\r\n");
        form->recoverInterruptedSave();
        const QString notice =
            QStringLiteral("%1 里是一次中断的保存之前的内容，未动它；不再需要时请删除").arg(copy);
        // The copy is reported and not restored: the line below still shows 1,2 from the file and
        // not 3,4 from the copy.
        QCOMPARE(Shown(messages), QStringList{notice});
        QCOMPARE(form->savedValuesLine()->fullText(),
                 notice + QStringLiteral("　已保存：中心点 1,2　阈值 0.50"));
        QCOMPARE(form->savedValuesLine()->toolTip(),
                 notice + QStringLiteral("\n已保存：中心点 1,2　阈值 0.50\n") +
                     QDir::toNativeSeparators(config) +
                     QStringLiteral("\n使用已保存的值：Ctrl+R\n") + kBuiltInUnitsHint);

        // A change from outside, which takes the notice off the line; the count at the end shows
        // that no further box came with it.
        quenz::testing::WriteBytes(config, "x0=5\r\ny0=6\r\naivalue=0.70\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(form->savedValuesLine()->fullText(),
                                  QStringLiteral("已保存：中心点 5,6　阈值 0.70"), kPatienceMs);
        QCOMPARE(Shown(messages).size(), 1);
    }

    // The field takes digits and the decimal symbol and drops other typed characters. The rows
    // with "0.95" as the result expect the key to have no effect.
    void thresholdKeys_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("minus") << "-"
                               << "0.95";
        QTest::newRow("letter") << "a"
                                << "0.95";
        QTest::newRow("comma") << ","
                               << "0.95";
        QTest::newRow("blank") << " "
                               << "0.95";
        QTest::newRow("plus and e") << "+e"
                                    << "0.95";
        // A digit in the Unicode sense, yet not one of 0 to 9, so a test by character class would
        // wrongly let it in.
        QTest::newRow("full-width digit") << "５"
                                          << "0.95";
        // Characters are judged one at a time and not as a number, so a second stop is let in; the
        // number is checked on saving.
        QTest::newRow("digits and stops") << "5.1"
                                          << "0.955.1";
    }

    void thresholdKeys()
    {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        QCOMPARE(form->decimalSymbol(), U'.');
        form->thresholdField()->setFocus();
        // Puts the cursor at the end without selecting, so the typed text is appended; with a
        // selection it would replace the default.
        form->thresholdField()->end(false);
        Type(form->thresholdField(), typed);
        QCOMPARE(form->thresholdField()->text(), expected);
    }

    // The key filter must not stand in the way of deleting, moving the cursor or leaving the
    // field, and text inserted by the program passes it by.
    void thresholdKeysEditingStillWorks()
    {
        QLineEdit* edit = form->thresholdField();
        edit->end(false);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(edit->text(), QStringLiteral("0.9"));
        edit->home(false);
        QTest::keyClick(edit, Qt::Key_Delete);
        QCOMPARE(edit->text(), QStringLiteral(".9"));
        // Moves the cursor past the stop, so the 7 lands between "." and "9".
        QTest::keyClick(edit, Qt::Key_Right);
        Type(edit, QStringLiteral("7"));
        QCOMPARE(edit->text(), QStringLiteral(".79"));
        // Text that arrives other than by typing is not filtered.
        edit->insert(QStringLiteral("-x"));
        QCOMPARE(edit->text(), QStringLiteral(".7-x9"));
        // Tab still leaves the field for the next control.
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QTRY_VERIFY_WITH_TIMEOUT(!form->firstDrawTimer()->isActive(), kPatienceMs);
        form->activateWindow();
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Tab);
        // The next control in the tab order, so Tab is neither eaten by the filter nor typed.
        QCOMPARE(QApplication::focusWidget(), form->restoreCenterButton());
    }

    void decimalSymbolFollowsLocaleChange()
    {
        QCOMPARE(form->decimalSymbol(), U'.'); // read at start, not on every use
        // This comes before the other checks, so on a machine without the locale the test is
        // reported as skipped.
        if (!SwitchToCommaLocale(form.get()))
            QSKIP("the de_DE.UTF-8 locale is not installed");
        QCOMPARE(form->decimalSymbol(), U',');
        // The default is spelled with the new symbol in the description too, not just in the
        // field.
        QCOMPARE(QAccessible::queryAccessibleInterface(form->restoreThresholdButton())
                     ->text(QAccessible::Description),
                 QStringLiteral("把返回阈值恢复为默认值0,95"));
        form->thresholdField()->clear();
        // "-" and "a" are dropped, the comma is now let in.
        Type(form->thresholdField(), QStringLiteral("0,5-a"));
        QCOMPARE(form->thresholdField()->text(), QStringLiteral("0,5"));
        QTest::mouseClick(form->restoreThresholdButton(), Qt::LeftButton);
        QCOMPARE(form->thresholdField()->text(), QStringLiteral("0,95"));
    }

    // Return, keypad Enter and Space press a focused button alike: down on the
    // key press, one click on the release, the button's handler run once.
    void keysPressFocusedButton_data()
    {
        // Counts from 1 and picks the button from two arrays, one with names here and one with
        // widgets in the test. Both have to keep the same order.
        QTest::addColumn<int>("number");
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        const struct {
            const char* name;
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
        } keys[] = {{"Return", Qt::Key_Return, Qt::NoModifier},
                    {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier},
                    {"Space", Qt::Key_Space, Qt::NoModifier}};
        const char* const buttons[] = {"loadPictureButton",      "showFrameButton",
                                       "saveCenterButton",       "restoreCenterButton",
                                       "restoreThresholdButton", "saveThresholdButton"};
        // Six buttons by three keys make 18 rows, named like "saveCenterButton, Space".
        for (int number = 1; number <= 6; ++number)
            for (const auto& key : keys)
                QTest::addRow("%s, %s", buttons[number - 1], key.name)
                    << number << key.key << key.modifiers;
    }

    void keysPressFocusedButton()
    {
        QFETCH(int, number);
        QFETCH(Qt::Key, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QTemporaryDir dir;
        const QString config =
            quenz::testing::WriteConfigFile(dir.path(), "x0=1\r\ny0=2\r\naivalue=0.5\r\n");
        form->setConfigFileLocator([config] { return quenz::PathFromQt(config); });
        int dialogs = 0;
        // Stands in for the file dialog and answers as if it were cancelled, so no real dialog
        // blocks the test.
        form->setOpenFileDialog(
            [&](QWidget*, const std::filesystem::path&) -> std::optional<std::filesystem::path> {
                ++dialogs;
                return std::nullopt;
            });
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QTRY_VERIFY_WITH_TIMEOUT(!form->firstDrawTimer()->isActive(), kPatienceMs);
        // Hidden beforehand, so that the show button has a visible effect to check.
        form->frameHandle()->hide();

        QPushButton* const buttons[] = {
            form->loadPictureButton(),      form->showFrameButton(),
            form->saveCenterButton(),       form->restoreCenterButton(),
            form->restoreThresholdButton(), form->saveThresholdButton()};
        QPushButton* button = buttons[number - 1];
        button->setFocus();
        QSignalSpy clicks(button, &QAbstractButton::clicked);
        QTest::keyPress(button, key, modifiers);
        // The press alone changes the button's look and must not click yet; the click comes with
        // the release.
        QVERIFY(button->isDown());
        QCOMPARE(clicks.size(), 0);
        QTest::keyRelease(button, key, modifiers);
        QCOMPARE(clicks.size(), 1);
        QVERIFY(!button->isDown());

        // The first button is checked by the dialog it opens, the second by the frame it shows,
        // and the other four by the one message each of them sends. Exactly one effect shows that
        // the handler did not run twice.
        switch (number) {
        case 1:
            QCOMPARE(dialogs, 1);
            break;
        case 2:
            QVERIFY(form->frameHandle()->isVisibleTo(form.get()));
            break;
        default:
            QCOMPARE(Shown(messages).size(), 1);
        }
        QVERIFY(Shown(errors).isEmpty());
    }

    // Held down, the key repeats; the button still clicks once, on the release.
    void heldEnterClicksOnce()
    {
        QPushButton* button = form->restoreThresholdButton();
        QSignalSpy clicks(button, &QAbstractButton::clicked);
        // A held key arrives as pairs of release and press marked as repeats. The events are made
        // by hand, because the mark has to be set on them.
        const auto send = [button](QEvent::Type type, bool autoRepeat) {
            QKeyEvent event(type, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), autoRepeat);
            QApplication::sendEvent(button, &event);
        };
        send(QEvent::KeyPress, false);
        // Three repeats of release and press. A button that took a repeated release for the real
        // one would click three times here.
        for (int i = 0; i < 3; ++i) {
            send(QEvent::KeyRelease, true);
            send(QEvent::KeyPress, true);
        }
        QCOMPARE(clicks.size(), 0);
        // Without the mark: the key has really been let go.
        send(QEvent::KeyRelease, false);
        QCOMPARE(clicks.size(), 1);
        QCOMPARE(Shown(messages),
                 QStringList{QStringLiteral("返回阈值已恢复默认，需要保存后生效!")});
    }

    void editingShortcutsInThresholdField()
    {
        QLineEdit* edit = form->thresholdField();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(edit->selectedText(), QStringLiteral("0.95"));
        Type(edit, QStringLiteral("0.876"));
        QCOMPARE(edit->text(), QStringLiteral("0.876"));
        // The five typed characters and the replacement of the selection are undone in one step,
        // which brings back "0.95".
        QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(edit->text(), QStringLiteral("0.95"));
        // The keys for redo differ between platforms, so the first one bound on this platform is
        // asked for.
        QTest::keySequence(edit, QKeySequence::keyBindings(QKeySequence::Redo).value(0));
        QCOMPARE(edit->text(), QStringLiteral("0.876"));

        QClipboard* clipboard = QGuiApplication::clipboard();
        // Emptied first, so that the text found later can come only from the copy.
        clipboard->clear();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(clipboard->text(), QStringLiteral("0.876"));
        // The selection survives the copy, so one Backspace empties the field.
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(edit->text(), QString());
        Type(edit, QStringLiteral("0.25"));
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(edit->text(), QString());
        QCOMPARE(clipboard->text(), QStringLiteral("0.25"));
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit->text(), QStringLiteral("0.25"));

        // Other control characters stay out, as before.
        QTest::keyClick(edit, Qt::Key_B, Qt::ControlModifier);
        QCOMPARE(edit->text(), QStringLiteral("0.25"));

        // Typeable is not yet a number: saving reports it as typed text would be.
        clipboard->setText(QStringLiteral("0.9.5"));
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        // Digits and stops only, so the paste is let in although "0.9.5" is no number.
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit->text(), QStringLiteral("0.9.5"));
        QTemporaryDir dir;
        const QString config = quenz::testing::WriteConfigFile(dir.path(), "aivalue=0.5\r\n");
        form->setConfigFileLocator([config] { return quenz::PathFromQt(config); });
        QTest::mouseClick(form->saveThresholdButton(), Qt::LeftButton);
        // An unreadable number goes to the error report, not to the messages, and the file keeps
        // its bytes.
        QCOMPARE(Shown(errors),
                 QStringList{QStringLiteral("'0.9.5' is not a valid floating point value.")});
        QCOMPARE(ReadAll(config), QByteArray("aivalue=0.5\r\n"));
    }

    // A paste goes in only when typing it key by key would have let every
    // character through; otherwise the field, selection included, stays.
    void pasteOnlyWhatTypingLetsThrough_data()
    {
        QTest::addColumn<bool>("comma"); // the user's decimal symbol is ","
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<bool>("inserted");
        QTest::newRow(". 0.5") << false << "0.5" << true;
        QTest::newRow(". .5") << false << ".5" << true;
        QTest::newRow(". abc") << false << "abc" << false;
        QTest::newRow(". 0.5x") << false << "0.5x" << false;
        QTest::newRow(". 0,5") << false << "0,5" << false;
        QTest::newRow(". blank before") << false << " 0.5" << false;
        QTest::newRow(". line end after") << false << "0.5\n" << false;
        QTest::newRow(". minus") << false << "-0.5" << false;
        // The stop is accepted beside the comma as well, so a number copied from elsewhere can be
        // pasted.
        QTest::newRow(", 0.5") << true << "0.5" << true;
        QTest::newRow(", 0,5") << true << "0,5" << true;
        QTest::newRow(", abc") << true << "abc" << false;
        QTest::newRow(", 0.5x") << true << "0.5x" << false;
        QTest::newRow(", 0,5x") << true << "0,5x" << false;
    }

    // Pastes twice, first at a cursor and then over a selection, because a refusal has to leave
    // text and selection as they were.
    void pasteOnlyWhatTypingLetsThrough()
    {
        QFETCH(bool, comma);
        QFETCH(QString, clipboard);
        QFETCH(bool, inserted);
        if (comma && !SwitchToCommaLocale(form.get()))
            QSKIP("the de_DE.UTF-8 locale is not installed");
        QLineEdit* edit = form->thresholdField();
        QGuiApplication::clipboard()->setText(clipboard);
        // Between "0" and ".95", so pasting "0.5" gives "00.5.95"; the rule looks at characters
        // and not at the resulting number.
        edit->setCursorPosition(1);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit->text(), inserted ? "0" + clipboard + ".95" : QStringLiteral("0.95"));

        edit->setText(QStringLiteral("0.95"));
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit->text(), inserted ? clipboard : QStringLiteral("0.95"));
        // A paste carried out and then taken back would have lost the selection.
        if (!inserted)
            QCOMPARE(edit->selectedText(), QStringLiteral("0.95"));
    }

    // The field's own menu pastes by the same rule, checked when chosen.
    void contextMenuPasteFollowsTheSameRule_data()
    {
        QTest::addColumn<QString>("atOpen");
        QTest::addColumn<QString>("atChoice"); // the clipboard may change meanwhile
        QTest::addColumn<bool>("offered");
        QTest::addColumn<QString>("expected");
        QTest::newRow("typeable") << "0.5"
                                  << "0.5" << true << "0.5";
        QTest::newRow("letters") << "abc"
                                 << "abc" << false << "0.95";
        // The entry was enabled for "0.5" but the clipboard holds "0.5x" when it is chosen, so the
        // check has to be made again at that time.
        QTest::newRow("changed to letters") << "0.5"
                                            << "0.5x" << true << "0.95";
    }

    void contextMenuPasteFollowsTheSameRule()
    {
        QFETCH(QString, atOpen);
        QFETCH(QString, atChoice);
        QFETCH(bool, offered);
        QFETCH(QString, expected);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QLineEdit* edit = form->thresholdField();
        form->activateWindow();
        edit->setFocus();
        edit->selectAll();
        QGuiApplication::clipboard()->setText(atOpen);

        bool seen = false;
        bool enabled = false;
        QTimer poll;
        poll.setInterval(10);
        // The menu runs its own event loop while the event below is being delivered, so the test
        // can act on it only from a timer. The first tick that finds the menu does everything;
        // later ones return at once.
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || seen)
                return;
            seen = true;
            // Taken from Qt's own translations, so the entry is found in whatever language they
            // are loaded. The action's text may carry the shortcut after a tab, which the
            // comparison cuts off.
            const QString caption = QCoreApplication::translate("QLineEdit", "&Paste");
            QAction* paste = nullptr;
            for (QAction* action : menu->actions())
                if (action->text().section(u'\t', 0, 0) == caption)
                    paste = action;
            enabled = paste && paste->isEnabled();
            // Changed after the entry's state was read and before it is chosen.
            QGuiApplication::clipboard()->setText(atChoice);
            if (enabled)
                paste->trigger();
            // Ends the menu's event loop even when nothing was triggered; otherwise sendEvent
            // below would not return.
            menu->close();
        });
        poll.start();
        QContextMenuEvent open(QContextMenuEvent::Keyboard, QPoint(5, 5),
                               edit->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(edit, &open);
        poll.stop();
        // If the menu had not appeared, the comparisons below could pass for a refused paste
        // without having tested it.
        QVERIFY(seen);
        QCOMPARE(enabled, offered);
        QCOMPARE(edit->text(), expected);
    }

    // Text dropped on the field is a paste as well.
    void dropFollowsTheSameRule()
    {
        QLineEdit* edit = form->thresholdField();
        // Near the right edge, beyond the end of the text, so a drop lands behind the last
        // character.
        const QPoint end(edit->width() - 3, edit->height() / 2);
        // The field is not reset between the three; the first two are refused and leave "0.95", on
        // which the third builds.
        for (const auto& [dropped, expected] :
             {std::pair{"abc", "0.95"}, std::pair{"0.5x", "0.95"}, std::pair{"5", "0.955"}}) {
            QMimeData data;
            data.setText(QString::fromUtf8(dropped));
            // The entering drag comes first, as in a real drop, with the same data and place.
            QDragEnterEvent enter(end, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(edit, &enter);
            QDropEvent drop(end, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(edit, &drop);
            QCOMPARE(edit->text(), QString::fromUtf8(expected));
            // A refused drop must also be reported as not accepted, so the source does not take it
            // for done.
            QCOMPARE(drop.isAccepted(), edit->text() != QStringLiteral("0.95"));
        }
    }

    // What a screen reader reads of each control: role, name, description and
    // the label that names it.
    void accessibleInterfaces_data()
    {
        // The two fields take their accessible name from the label beside them, and the relation
        // points back to it. The two restore buttons share one caption, so their descriptions have
        // to tell them apart.
        QTest::addColumn<QString>("name"); // object name
        QTest::addColumn<QAccessible::Role>("role");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QStringList>("labelledBy");

        const QStringList none;
        QTest::newRow("window") << "calibrationWindow" << QAccessible::Window << "QUENZ校准工具"
                                << "" << none;
        QTest::newRow("pictureView") << "pictureView" << QAccessible::Graphic << "图片"
                                     << "800×600 像素" << none;
        QTest::newRow("frameHandle") << "frameHandle" << QAccessible::Grip << "校准框"
                                     << "中心点400,300，方向键移动" << none;
        QTest::newRow("centerLabel")
            << "centerLabel" << QAccessible::StaticText << "当前中心点X,Y："
            << "" << none;
        QTest::newRow("note")
            << "note" << QAccessible::StaticText
            << "注意：中心点初始默认为400,300,返回阈值默认为0.95,均需要保存,方可生效！"
            << "" << none;
        QTest::newRow("thresholdLabel")
            << "thresholdLabel" << QAccessible::StaticText << "当前返回阈值："
            << "" << none;
        QTest::newRow("pointerReadout")
            << "pointerReadout" << QAccessible::StaticText << "图片 800×600\u3000中心点原图 400,300"
            << "" << none;
        QTest::newRow("loadPictureButton")
            << "loadPictureButton" << QAccessible::Button << "载入图片"
            << "" << none;
        QTest::newRow("showFrameButton") << "showFrameButton" << QAccessible::Button << "显示校准框"
                                         << "" << none;
        QTest::newRow("centerField")
            << "centerField" << QAccessible::EditableText << "当前中心点X,Y："
            << "" << QStringList{"centerLabel"};
        QTest::newRow("saveCenterButton")
            << "saveCenterButton" << QAccessible::Button << "保存中心点"
            << "" << none;
        QTest::newRow("thresholdField")
            << "thresholdField" << QAccessible::EditableText << "当前返回阈值："
            << "" << QStringList{"thresholdLabel"};
        QTest::newRow("restoreCenterButton")
            << "restoreCenterButton" << QAccessible::Button << "恢复默认"
            << "把中心点恢复为默认值400,300，校准框回到起始位置" << none;
        QTest::newRow("restoreThresholdButton")
            << "restoreThresholdButton" << QAccessible::Button << "恢复默认"
            << "把返回阈值恢复为默认值0.95" << none;
        QTest::newRow("saveThresholdButton")
            << "saveThresholdButton" << QAccessible::Button << "保存阈值"
            << "" << none;
    }

    void accessibleInterfaces()
    {
        QFETCH(QString, name);
        QFETCH(QAccessible::Role, role);
        QFETCH(QString, text);
        QFETCH(QString, description);
        QFETCH(QStringList, labelledBy);

        // The window cannot be found among its own children, so it is taken directly.
        QWidget* widget =
            name == "calibrationWindow" ? form.get() : form->findChild<QWidget*>(name);
        QVERIFY(widget);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(accessible && accessible->isValid());
        QCOMPARE(accessible->role(), role);
        QCOMPARE(accessible->text(QAccessible::Name), text);
        QCOMPARE(accessible->text(QAccessible::Description), description);
        // Collected as object names, so the comparison shows readable names if it fails.
        QStringList labels;
        for (const auto& [label, relation] : accessible->relations(QAccessible::Label))
            labels << label->object()->objectName();
        QCOMPARE(labels, labelledBy);
        // Parent and child must agree: the control names the window as its parent, and the window
        // can find it among its children.
        if (widget != form.get()) {
            QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form.get());
            QCOMPARE(accessible->parent(), window);
            QVERIFY(window->indexOfChild(accessible) >= 0);
        }
    }

    // The layers that only draw (the red frame's, the loupe, the saved-center
    // cross) have nothing to read: the window's accessible children are
    // exactly its controls and the status line, each with a name.
    void accessibleTreeLeavesOutOverlay()
    {
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form.get());
        QStringList children;
        // The index is checked in both directions, because a screen reader walks the tree by index
        // and asks for the place of a child it has found.
        for (int i = 0; i < window->childCount(); ++i) {
            QAccessibleInterface* child = window->child(i);
            QVERIFY(child);
            QCOMPARE(window->indexOfChild(child), i);
            QVERIFY2(!child->text(QAccessible::Name).isEmpty(),
                     qPrintable(child->object()->objectName()));
            children << child->object()->objectName();
        }
        QCOMPARE(children, QStringList({"pictureView", "frameHandle", "centerLabel", "note",
                                        "thresholdLabel", "savedValuesLine", "pointerReadout",
                                        "loadPictureButton", "showFrameButton", "centerField",
                                        "saveCenterButton", "thresholdField", "restoreCenterButton",
                                        "restoreThresholdButton", "saveThresholdButton"}));
        // childAt() works with screen coordinates, so the window has to be on the screen for the
        // rest.
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        const QPoint inFrame = form->mapToGlobal(QPoint(250, 200)); // handle over the picture
        // Handle and picture view both cover (250, 200); the handle lies above and has to be the
        // one found.
        QAccessibleInterface* hit = window->childAt(inFrame.x(), inFrame.y());
        QVERIFY(hit);
        QCOMPARE(hit->object(), form->frameHandle());
    }

    // The handle is announced as a focusable thing one moves, and its
    // description follows the center it stands for, however it moves.
    void handleDescriptionFollowsCenter()
    {
        QAccessibleInterface* handle = QAccessible::queryAccessibleInterface(form->frameHandle());
        QVERIFY(handle->state().movable);
        QVERIFY(handle->state().focusable);
        // Asks anew on each call, so it gives the text as of that moment.
        const auto description = [handle] { return handle->text(QAccessible::Description); };

        // This moves the frame before the window is shown; (198 + 12) * 2 = 420 and (98 + 47) * 2
        // = 290.
        form->dragFrameTo(QPoint(198, 98));
        QCOMPARE(description(), QStringLiteral("中心点420,290，方向键移动"));
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->activateWindow();
        form->frameHandle()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(form->frameHandle(), Qt::Key_Left, Qt::ShiftModifier);
        QCOMPARE(description(), QStringLiteral("中心点410,290，方向键移动"));
        QTest::keyClick(form->frameHandle(), Qt::Key_Down);
        QCOMPARE(description(), QStringLiteral("中心点410,291，方向键移动"));
        QVERIFY(handle->state().focused);
        QTest::mouseClick(form->restoreCenterButton(), Qt::LeftButton);
        QCOMPARE(description(), QStringLiteral("中心点400,300，方向键移动"));
    }

    // While the handle has the keyboard focus a dotted ring lies just outside
    // the red outline, over the picture and the labels, never over a button
    // or a field; it goes with the focus.
    void focusRingOnHandle()
    {
        // Compares two shots of the window, one with the focus elsewhere and one with the focus on
        // the handle, and looks for the ring in the difference.
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QTRY_VERIFY_WITH_TIMEOUT(!form->firstDrawTimer()->isActive(), kPatienceMs);
        form->activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(form->isActiveWindow(), kPatienceMs);
        form->loadPictureButton()->setFocus();
        form->dragFrameTo(QPoint(188, 240)); // the frame reaches past the view's bottom
        // Moving the frame brings up the loupe. It has to be gone before the first shot, or it
        // would be part of the comparison.
        QTRY_VERIFY_WITH_TIMEOUT(!form->loupe()->isVisible(), kPatienceMs);
        const QRect frame = form->overlayFrame();
        QCOMPARE(frame, QRect(188, 240, 200, 150));
        const QImage before = form->grab().toImage();

        form->frameHandle()->setFocus(Qt::TabFocusReason);
        const QImage focused = form->grab().toImage();
        // The ring alternates between black and white, so that it can be seen on light and dark
        // pictures alike; which of the two a given pixel has is left open.
        const auto isRingPixel = [](QRgb pixel) {
            return pixel == qRgb(0, 0, 0) || pixel == qRgb(255, 255, 255);
        };
        // Counts the pixels that really changed, since a picture that is black or white there
        // would pass the colour check without a ring.
        int changed = 0;
        const int viewBottom = form->pictureView()->geometry().bottom();
        for (int y = frame.top() - 4; y <= viewBottom; ++y) { // left edge, over the picture
            QVERIFY2(isRingPixel(focused.pixel(frame.left() - 4, y)),
                     qPrintable(QString::number(y)));
            changed += focused.pixel(frame.left() - 4, y) != before.pixel(frame.left() - 4, y);
        }
        // The checked column runs from row 236 to row 327, 92 pixels, so more than 20 leaves room
        // for those that happen to match the picture.
        QVERIFY(changed > 20);
        // Below the view, over the note and the fields, nothing of it.
        for (int y = viewBottom + 1; y <= frame.bottom() + 4; ++y)
            QCOMPARE(focused.pixel(frame.left() - 4, y), before.pixel(frame.left() - 4, y));
        for (int x = frame.left() - 4; x <= frame.right() + 4; ++x)
            QVERIFY(isRingPixel(focused.pixel(x, frame.top() - 4)));
        // Gap and red outline as before, the picture inside untouched.
        for (int x : {frame.left() - 3, frame.left() - 2, frame.left() - 1, frame.left() + 5})
            QCOMPARE(focused.pixel(x, 200), before.pixel(x, 200));
        for (QWidget* control : {static_cast<QWidget*>(form->centerField()),
                                 static_cast<QWidget*>(form->restoreCenterButton())}) {
            const QRect area = control->geometry();
            // The ring's lower side would run along row 389 + 4 = 393, which crosses both
            // controls. This makes sure that the next comparison looks at a place where it could
            // show.
            QVERIFY(area.contains(QPoint(area.left() + 5, frame.bottom() + 4)));
            QCOMPARE(focused.copy(area), before.copy(area));
        }

        form->loadPictureButton()->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(!form->loupe()->isVisible(),
                                 kPatienceMs); // held by the focus till now
        // The whole window is compared, so no trace of the ring may be left anywhere.
        QCOMPARE(form->grab().toImage(), before);
    }

    // The view's description follows the picture it shows.
    void pictureSizeInViewDescription()
    {
        // Queries the interface anew each time, so it describes the picture shown at that moment.
        const auto described = [this] {
            return QAccessible::queryAccessibleInterface(form->pictureView())
                ->text(QAccessible::Description);
        };
        QCOMPARE(described(), QStringLiteral("800×600 像素"));
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("wide.png"));
        // Another size than the sample picture, so the description has to change.
        QImage wide(400, 200, QImage::Format_RGB32);
        wide.fill(Qt::darkCyan);
        QVERIFY(wide.save(file));
        // Answers in place of the dialog with the file just written.
        form->setOpenFileDialog([file](QWidget*, const std::filesystem::path&) {
            return std::optional<std::filesystem::path>(quenz::PathFromQt(file));
        });
        QTest::mouseClick(form->loadPictureButton(), Qt::LeftButton);
        QVERIFY2(Shown(errors).isEmpty(), qPrintable(Shown(errors).join(u'\n')));
        QCOMPARE(described(), QStringLiteral("400×200 像素"));
    }

    // Saves valid values, restores the default, then tries two values that are refused, comparing
    // the file's bytes after the first three.
    void savesWriteTheFile()
    {
        QTemporaryDir dir;
        const QString config =
            quenz::testing::WriteConfigFile(dir.path(), "x0=1\ny0=2\naivalue=0.5\n");
        form->setConfigFileLocator([config] { return quenz::PathFromQt(config); });

        form->centerField()->setText(QStringLiteral("420,290"));
        QTest::mouseClick(form->saveCenterButton(), Qt::LeftButton);
        QCOMPARE(Shown(messages), QStringList{QStringLiteral("中心点已保存!")});
        // Only the two center lines get new values, but the line feeds of the whole file have
        // become carriage return and line feed.
        QCOMPARE(ReadAll(config), QByteArray("x0=420\r\ny0=290\r\naivalue=0.5\r\n"));

        // 0.125 is exact in binary and lies halfway between 0.12 and 0.13; 0.13 shows that halves
        // are rounded up here and not to the even digit.
        form->thresholdField()->setText(QStringLiteral("0.125"));
        QTest::mouseClick(form->saveThresholdButton(), Qt::LeftButton);
        QCOMPARE(Shown(messages).last(), QStringLiteral("返回阈值已保存!"));
        QCOMPARE(ReadAll(config), QByteArray("x0=420\r\ny0=290\r\naivalue=0.13\r\n"));
        QCOMPARE(form->thresholdField()->text(), QStringLiteral("0.13")); // what was written

        QTest::mouseClick(form->restoreThresholdButton(), Qt::LeftButton);
        QCOMPARE(form->thresholdField()->text(), QStringLiteral("0.95"));
        QCOMPARE(Shown(messages).last(), QStringLiteral("返回阈值已恢复默认，需要保存后生效!"));
        // Restoring acts on the field alone; the file changes with the next save.
        QCOMPARE(ReadAll(config), QByteArray("x0=420\r\ny0=290\r\naivalue=0.13\r\n"));

        // A badly formed center is told as a message, not as an error report.
        form->centerField()->setText(QStringLiteral("400"));
        QTest::mouseClick(form->saveCenterButton(), Qt::LeftButton);
        QCOMPARE(Shown(messages).last(), QStringLiteral("当前中心点数据格式错误!"));

        // A refused threshold leaves the field as typed.
        form->thresholdField()->setText(QStringLiteral("1.5"));
        QTest::mouseClick(form->saveThresholdButton(), Qt::LeftButton);
        QCOMPARE(form->thresholdField()->text(), QStringLiteral("1.5"));
        // A number outside the allowed range can still be read, so it does not end up in the error
        // report like text that is no number.
        QVERIFY(Shown(errors).isEmpty());
    }

    void missingFileIsReportedAsMessage()
    {
        QTemporaryDir dir;
        const QString config = dir.filePath("data/config.ini");
        form->setConfigFileLocator([config] { return quenz::PathFromQt(config); });
        QTest::mouseClick(form->saveThresholdButton(), Qt::LeftButton);
        QCOMPARE(Shown(messages),
                 QStringList{QStringLiteral("配置文件config.ini不存在或者正在被使用")});
        // A save changes an existing file and must not create one.
        QVERIFY(!QFile::exists(config));
    }

    void handlerErrorReachesReportAndWindowGoesOn()
    {
        QTemporaryDir dir;
        form->setConfigFileLocator(
            [&dir] { return quenz::PathFromQt(dir.filePath("data/config.ini")); });
        // The file is missing too, but the text is checked first: the error names the empty text
        // and no message about the file appears.
        form->thresholdField()->setText(QString());
        QTest::mouseClick(form->saveThresholdButton(), Qt::LeftButton);
        QCOMPARE(Shown(errors),
                 QStringList{QStringLiteral("'' is not a valid floating point value.")});
        QVERIFY(Shown(messages).isEmpty());

        form->thresholdField()->setText(QStringLiteral("0.9.5"));
        QTest::mouseClick(form->saveThresholdButton(), Qt::LeftButton);
        QCOMPARE(Shown(errors).last(),
                 QStringLiteral("'0.9.5' is not a valid floating point value."));

        // Still usable afterwards.
        QTest::mouseClick(form->restoreCenterButton(), Qt::LeftButton);
        QCOMPARE(Shown(messages).last(), QStringLiteral("中心点已恢复默认，需要保存后生效!"));
        QCOMPARE(form->overlayFrame(), QRect(188, 103, 200, 150));
    }

    // An error from any handler, the mouse and timer ones included, ends up in
    // the one report.
    void errorsFromEveryKindOfHandlerAreReported()
    {
        // Two kinds of exception are thrown from two places, the application's own error out of
        // the dialog and a standard one out of the message sink. Both reach the error sink, with a
        // full stop added to the text.
        form->setOpenFileDialog(
            [](QWidget*, const std::filesystem::path&) -> std::optional<std::filesystem::path> {
                throw quenz::PlatformError("Dialog failed");
            });
        QTest::mouseClick(form->loadPictureButton(), Qt::LeftButton);
        QCOMPARE(Shown(errors), QStringList{QStringLiteral("Dialog failed.")});
        // The frame is hidden while a picture is chosen, so it has to come back even when the
        // choice ends in an exception.
        QVERIFY(form->frameHandle()->isVisibleTo(form.get())); // shown again after the report

        struct Throwing : quenz::MessageSink {
            void showMessage(const std::string&) override
            {
                throw std::runtime_error("sink broke");
            }
        } throwing;
        form->setMessageSink(&throwing);
        QTest::mouseClick(form->restoreCenterButton(), Qt::LeftButton);
        QCOMPARE(Shown(errors).last(), QStringLiteral("sink broke."));
    }

    // Records what the dialog is called with and whether the frame is hidden meanwhile, then
    // cancels.
    void openDialogGetsOwnerAndExecutableFolder()
    {
        QWidget* owner = nullptr;
        std::filesystem::path startDir;
        bool hiddenWhileChoosing = false;
        form->setOpenFileDialog(
            [&](QWidget* o,
                const std::filesystem::path& dir) -> std::optional<std::filesystem::path> {
                owner = o;
                startDir = dir;
                hiddenWhileChoosing = !form->frameHandle()->isVisibleTo(form.get());
                return std::nullopt;
            });
        // Frame and field are moved off their defaults, so that putting them back can be seen.
        form->dragFrameTo(QPoint(10, 10));
        form->centerField()->setText(QStringLiteral("1,1"));
        QTest::mouseClick(form->loadPictureButton(), Qt::LeftButton);
        QCOMPARE(owner, form.get());
        QVERIFY(hiddenWhileChoosing);
        QVERIFY(startDir == quenz::ExecutableFolder());
        // A cancel also puts the frame back.
        QCOMPARE(form->frameHandle()->geometry(), QRect(188, 103, 200, 150));
        QCOMPARE(form->centerField()->text(), QStringLiteral("400,300"));
        // The overlay goes home together with the frame, even though no new picture was loaded.
        QCOMPARE(form->overlayFrame(), QRect(188, 103, 200, 150));
        QVERIFY(Shown(errors).isEmpty());
    }

    // The real boxes: caption, icon, one default OK, dismissed by Enter,
    // Escape or the close button, in the middle of the work area.
    void realBoxes_data()
    {
        // False leads to the restore button and its message, true to the threshold's save and its
        // error report.
        QTest::addColumn<bool>("errorReport");
        QTest::addColumn<int>("dismiss"); // 0 Enter, 1 Escape, 2 close
        QTest::newRow("message, Enter") << false << 0;
        QTest::newRow("message, Escape") << false << 1;
        QTest::newRow("message, close") << false << 2;
        QTest::newRow("error report, Enter") << true << 0;
        QTest::newRow("error report, Escape") << true << 1;
    }

    // Opens a real box by a click and inspects it from a timer, since the click does not return
    // until the box is closed.
    void realBoxes()
    {
        QFETCH(bool, errorReport);
        QFETCH(int, dismiss);
        // With no sink set, the window shows its own boxes.
        form->setMessageSink(nullptr);
        form->setErrorSink(nullptr);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // Set directly, because the key filter would not let an "x" be typed.
        if (errorReport)
            form->thresholdField()->setText(QStringLiteral("x"));

        // The findings are kept here and compared after the box is gone: a failed check inside the
        // timer's function would leave only that function, with the box still open.
        struct Seen {
            bool found = false;
            QString title, text, buttonText;
            QMessageBox::Icon icon = QMessageBox::NoIcon;
            int buttons = 0;
            bool isDefault = false, modal = false;
            QWidget* parent = nullptr;
            QPoint center, workAreaCenter;
        } seen;
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // The box becomes the active modal widget before it is on the screen, so it is left
            // alone until it is visible and has its final place.
            if (!box || !box->isVisible() || seen.found)
                return;
            seen.found = true;
            seen.title = box->windowTitle();
            seen.text = box->text();
            seen.icon = box->icon();
            seen.buttons = box->buttons().size();
            // value(0) gives null for an empty list, so a box without buttons fails a comparison
            // later instead of crashing here.
            seen.buttonText = box->buttons().value(0) ? box->buttons().value(0)->text() : "";
            seen.isDefault = box->defaultButton() == box->buttons().value(0);
            seen.modal = box->isModal();
            seen.parent = box->parentWidget();
            seen.center = box->frameGeometry().center();
            seen.workAreaCenter = form->screen()->availableGeometry().center();
            // One of the three ways has to close the box, or the click below would not come back.
            if (dismiss == 0)
                QTest::keyClick(box, Qt::Key_Return);
            else if (dismiss == 1)
                QTest::keyClick(box, Qt::Key_Escape);
            else
                box->close();
        });
        poll.start();
        QTest::mouseClick(errorReport ? form->saveThresholdButton() : form->restoreCenterButton(),
                          Qt::LeftButton);
        poll.stop();

        QVERIFY(seen.found);
        QCOMPARE(seen.title, quenz::ApplicationTitle(QCoreApplication::applicationFilePath()));
        QCOMPARE(seen.text, errorReport ? QStringLiteral("'x' is not a valid floating point value.")
                                        : QStringLiteral("中心点已恢复默认，需要保存后生效!"));
        QCOMPARE(seen.icon, errorReport ? QMessageBox::Critical : QMessageBox::NoIcon);
        QCOMPARE(seen.buttons, 1);
        QCOMPARE(seen.buttonText, QStringLiteral("OK"));
        QVERIFY(seen.isDefault);
        QVERIFY(seen.modal);
        QCOMPARE(seen.parent, form.get());
        // Two units of tolerance, because halving odd sizes rounds and the box cannot stand on
        // half units.
        QVERIFY2((seen.center - seen.workAreaCenter).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("%1,%2 vs %3,%4")
                                .arg(seen.center.x())
                                .arg(seen.center.y())
                                .arg(seen.workAreaCenter.x())
                                .arg(seen.workAreaCenter.y())));
        // The box must be gone, not merely hidden behind the window.
        QVERIFY(!QApplication::activeModalWidget());
        if (!errorReport)
            QCOMPARE(form->overlayFrame(), QRect(188, 103, 200, 150)); // drawn after the box
    }

    // Shows first that the intact bytes decode, so that the failures below come from the damage
    // done to them.
    void brokenSamplePictureIsAClearError()
    {
        const QByteArray good = quenz::SamplePictureBytes().toByteArray();
        // The two bytes that begin a JPEG stream; one of the broken samples overwrites just these.
        QCOMPARE(good.left(2), QByteArray("\xFF\xD8"));
        const quenz::Picture picture = quenz::DecodeSamplePicture(good, QSize(400, 300));
        QCOMPARE(quenz::ToQSize(picture.fullSize), QSize(800, 600));
        QCOMPARE(QSize(picture.width, picture.height), QSize(400, 300)); // decoded at half scale
        // An empty QSize asks for no particular size, and the picture is then decoded in full.
        const quenz::Picture full = quenz::DecodeSamplePicture(good, QSize());
        QCOMPARE(QSize(full.width, full.height), QSize(800, 600));

        // No data, a stream cut off in the middle, and one with its first two bytes set to zero.
        // The length is given for "\0\0", since as a plain C string it would be empty.
        const QByteArray broken[] = {QByteArray(), good.left(good.size() / 2),
                                     QByteArray("\0\0", 2) + good.mid(2)};
        for (const QByteArray& bytes : broken) {
            try {
                quenz::DecodeSamplePicture(bytes, QSize(400, 300));
                // Reached only if nothing was thrown; another kind of exception is not caught here
                // and fails the test as well.
                QFAIL("a broken picture decoded");
            } catch (const quenz::PlatformError& error) {
                // The same text for all three, so the user is not told how the data is damaged,
                // only that the picture cannot be decoded.
                QCOMPARE(quenz::QtText(error.text()),
                         QStringLiteral("The built-in sample picture cannot be "
                                        "decoded: Invalid stream format"));
            }
        }
    }
};

// Makes a main function that creates the QApplication before the test object. The generated moc
// file is included after it because the class with Q_OBJECT is declared in this source file and
// not in a header.
QTEST_MAIN(CalibrationWindowTest)
#include "CalibrationWindowTest.moc"
