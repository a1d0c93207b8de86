// The center as the window's state, on the real window: pictures of every
// shape, the frame kept in the view, the readout, the double-click, the
// saved values following the file, and Qt's own texts in the user's language.
#include "Files.h"
#include "JpegWriter.h"
#include "Patience.h"
#include "RecordedWindow.h"
#include "RecordingSink.h"
#include "pictures/JpegDecoder.h"
#include "pictures/SamplePicture.h"
#include "platform/gui/QtText.h"
#include "resources/BuiltinFiles.h"
#include "window/qt/CalibrationWindow.h"
#include "window/qt/FrameHandle.h"
#include "window/qt/PictureView.h"
#include "window/qt/SavedMarker.h"
#include "window/qt/SavedValuesLine.h"
#include "window/qt/Translations.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <memory>

using quenz::CalibrationWindow;
using quenz::testing::kBuiltInUnitsHint;
using quenz::testing::kPatienceMs;
using quenz::testing::RecordingSink;
using quenz::testing::Shown;

namespace {

// A picture of blocks of 40 file pixels, each a colour of its own, so a pixel
// well inside a block keeps its colour through any reduction.
QRgb BlockColour(int x, int y)
{
    return qRgb((x / 40) * 7 % 256, (y / 40) * 11 % 256, 77);
}

QByteArray Png(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, BlockColour(x, y));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Every file descriptor this process holds open on path.
int OpenDescriptors(const QString& path)
{
    int held = 0;
    const QString target = QFileInfo(path).canonicalFilePath();
    for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System))
        held += !target.isEmpty() && fd.symLinkTarget() == target;
    return held;
}

const QByteArray Original = "[calib]\r\nx0=412\r\ny0=288\r\naivalue=0.90\r\n";

} // namespace

class CenterTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<CalibrationWindow> form;
    RecordingSink messages;
    RecordingSink errors;
    std::unique_ptr<QTemporaryDir> dir;
    QString config;

    void showWindow()
    {
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QTRY_VERIFY_WITH_TIMEOUT(!form->firstDrawTimer()->isActive(), kPatienceMs);
        form->activateWindow();
    }

    // "载入图片" with the dialog answering a picture of that size.
    void load(QSize size)
    {
        const QString path = quenz::testing::WriteBytes(
            dir->filePath(QStringLiteral("%1x%2.png").arg(size.width()).arg(size.height())),
            Png(size));
        form->setOpenFileDialog([path](QWidget*, const std::filesystem::path&) {
            return std::optional(quenz::PathFromQt(path));
        });
        QTest::mouseClick(form->loadPictureButton(), Qt::LeftButton);
        QCOMPARE(quenz::ToQSize(form->pictureView()->picture().fullSize), size);
    }

    // "载入图片" with a JPEG of that size in one colour, written a row at a
    // time: a picture of a hundred megapixels never has to be held.
    void loadSolidJpeg(QSize size)
    {
        const QString path =
            dir->filePath(QStringLiteral("%1x%2.jpg").arg(size.width()).arg(size.height()));
        quenz::testing::WriteJpegRows(path, size, 90, [&](int, unsigned char* row) {
            for (int x = 0; x < size.width(); ++x) {
                row[3 * x] = 200;
                row[3 * x + 1] = 150;
                row[3 * x + 2] = 100;
            }
        });
        form->setOpenFileDialog([path](QWidget*, const std::filesystem::path&) {
            return std::optional(quenz::PathFromQt(path));
        });
        QTest::mouseClick(form->loadPictureButton(), Qt::LeftButton);
        QCOMPARE(quenz::ToQSize(form->pictureView()->picture().fullSize), size);
    }

    QWindow* surface() const { return form->windowHandle(); }
    QPoint handleInWindow(QPoint inside) const
    {
        return form->frameHandle()->mapTo(form.get(), inside);
    }

private slots:
    void initTestCase() { std::setlocale(LC_ALL, "C"); }

    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        config = quenz::testing::WriteConfigFile(dir->path(), Original);
        form = quenz::testing::RecordedWindow(messages, errors);
        form->setConfigFileLocator([this] { return quenz::PathFromQt(config); });
    }

    void cleanup()
    {
        form.reset();
        dir.reset();
    }

    // Whatever the picture's shape, a drag past any edge stops with the
    // frame's middle on the drawn picture, and the center on its last pixel.
    void dragsStopOnTheDrawnPicture_data()
    {
        QTest::addColumn<QSize>("picture"); // file pixels
        QTest::addColumn<QPoint>("pull");   // layout units
        QTest::addColumn<QString>("center");
        const QSize portrait(600, 800), landscape(1600, 900), fourThree(640, 480);
        // Past every edge, with the pointer still on the window.
        const QPoint left(-280, 0), right(280, 0), up(0, -170), down(0, 290);
        QTest::newRow("portrait, left") << portrait << left << "0,300";
        QTest::newRow("portrait, right") << portrait << right << "448,300";
        QTest::newRow("portrait, up") << portrait << up << "400,0";
        QTest::newRow("portrait, down") << portrait << down << "400,598";
        QTest::newRow("16:9, left") << landscape << left << "0,300";
        QTest::newRow("16:9, right") << landscape << right << "798,300";
        QTest::newRow("16:9, up") << landscape << up << "400,0";
        QTest::newRow("16:9, down") << landscape << down << "400,448";
        QTest::newRow("4:3, left") << fourThree << left << "0,300";
        QTest::newRow("4:3, right") << fourThree << right << "798,300";
        QTest::newRow("4:3, up") << fourThree << up << "400,0";
        QTest::newRow("4:3, down") << fourThree << down << "400,598";
    }

    void dragsStopOnTheDrawnPicture()
    {
        QFETCH(QSize, picture);
        QFETCH(QPoint, pull);
        QFETCH(QString, center);
        showWindow();
        load(picture);
        const QPoint grab = handleInWindow({100, 75});
        QTest::mousePress(surface(), Qt::LeftButton, {}, grab);
        QTest::mouseMove(surface(), grab + pull);
        QTest::mouseRelease(surface(), Qt::LeftButton, {}, grab + pull);
        QCOMPARE(form->centerField()->text(), center);
        const QRect drawn = form->pictureView()->drawnRect().translated(form->pictureView()->pos());
        QVERIFY(drawn.contains(form->frameHandle()->geometry().topLeft() + QPoint(100, 75)));
        QCOMPARE(form->overlayFrame(), form->frameHandle()->geometry());

        // What a drag reaches is saved; nothing else was touched.
        QTest::mouseClick(form->saveCenterButton(), Qt::LeftButton);
        QCOMPARE(Shown(messages), QStringList{QStringLiteral("中心点已保存!")});
        const QStringList xy = center.split(u',');
        QCOMPARE(quenz::testing::ReadBytes(config),
                 QStringLiteral("[calib]\r\nx0=%1\r\ny0=%2\r\naivalue=0.90\r\n")
                     .arg(xy[0], xy[1])
                     .toLatin1());
    }

    // A center off the drawn picture, typed or saved, is refused by the rule
    // and message of every other center off the picture; the file stays.
    void centersOffThePictureRefused_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("onPicture");
        QTest::newRow("portrait, 600,300") << QSize(600, 800) << "600,300" << false;
        QTest::newRow("portrait, 450,0") << QSize(600, 800) << "450,0" << false;
        QTest::newRow("portrait, 449,599") << QSize(600, 800) << "449,599" << true;
        QTest::newRow("16:9, 400,450") << QSize(1600, 900) << "400,450" << false;
        QTest::newRow("16:9, 799,449") << QSize(1600, 900) << "799,449" << true;
        QTest::newRow("4:3, 800,0") << QSize(640, 480) << "800,0" << false;
        QTest::newRow("4:3, 799,599") << QSize(640, 480) << "799,599" << true;
    }

    void centersOffThePictureRefused()
    {
        QFETCH(QSize, picture);
        QFETCH(QString, typed);
        QFETCH(bool, onPicture);
        showWindow();
        load(picture);
        QLineEdit* edit = form->centerField();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, typed);
        QTest::keyClick(edit, Qt::Key_Return);
        const quenz::CenterPoint home{400, 300};
        const quenz::CenterPoint expected =
            onPicture ? *quenz::ParseCenterText(quenz::Utf8Text(typed)) : home;
        QCOMPARE(form->centerState().center(), expected);
        if (!onPicture)
            QCOMPARE(form->frameHandle()->pos(), QPoint(188, 103));
        QCOMPARE(edit->text(), typed); // the field keeps what was typed
        QTest::mouseClick(form->saveCenterButton(), Qt::LeftButton);
        if (onPicture) {
            QCOMPARE(Shown(messages), QStringList{QStringLiteral("中心点已保存!")});
        } else {
            QCOMPARE(Shown(messages), QStringList{QStringLiteral("当前中心点超出图片范围!")});
            QCOMPARE(quenz::testing::ReadBytes(config), Original);
        }
    }

    // Wherever the frame is, nothing of it is painted outside the view, and a
    // click on any button it reaches presses the button.
    void frameAtEachEdgeStaysInTheView_data()
    {
        QTest::addColumn<QPoint>("pull"); // from home, layout units
        QTest::addColumn<int>("buttons"); // how many the frame reaches over
        QTest::newRow("left") << QPoint(-900, 0) << 0;
        QTest::newRow("right") << QPoint(900, 0) << 0;
        QTest::newRow("top") << QPoint(0, -900) << 0;
        QTest::newRow("bottom") << QPoint(0, 900) << 2;
        QTest::newRow("bottom left") << QPoint(-900, 900) << 0;
        QTest::newRow("bottom right") << QPoint(900, 900) << 4;
    }

    void frameAtEachEdgeStaysInTheView()
    {
        QFETCH(QPoint, pull);
        QFETCH(int, buttons);
        showWindow();
        form->frameHandle()->setFocus(); // with its focus ring
        QTRY_VERIFY_WITH_TIMEOUT(form->frameHandle()->hasFocus(), kPatienceMs);
        const QImage home = form->grab().toImage();
        form->dragFrameTo(form->frameHome().topLeft() + pull);
        const QImage edge = form->grab().toImage();

        const QRect view = form->pictureView()->geometry();
        const QRect frame = form->overlayFrame();
        QVERIFY(!view.contains(frame)); // the frame does reach past the view
        // Outside the view only the center field's and the readout's texts
        // may differ.
        const QRect changing[] = {form->centerField()->geometry(),
                                  form->pointerReadout()->geometry()};
        const qreal ratio = edge.devicePixelRatio();
        int compared = 0;
        for (int y = 0; y < form->height(); ++y)
            for (int x = 0; x < form->width(); ++x) {
                const QPoint p(x, y);
                if (view.contains(p) || std::any_of(std::begin(changing), std::end(changing),
                                                    [&](const QRect& r) { return r.contains(p); }))
                    continue;
                ++compared;
                if (edge.pixel(p * ratio) != home.pixel(p * ratio))
                    QFAIL(qPrintable(
                        QStringLiteral("painted outside the view at %1,%2").arg(x).arg(y)));
            }
        QVERIFY(compared > 100000);

        // A click where the frame reaches over a button presses the button.
        form->setOpenFileDialog(
            [](QWidget*, const std::filesystem::path&) -> std::optional<std::filesystem::path> {
                return std::nullopt;
            });
        int reached = 0;
        for (QPushButton* button : {form->loadPictureButton(), form->showFrameButton(),
                                    form->saveCenterButton(), form->restoreCenterButton(),
                                    form->restoreThresholdButton(), form->saveThresholdButton()}) {
            form->dragFrameTo(form->frameHome().topLeft() + pull);
            const QRect shared = button->geometry().intersected(form->overlayFrame());
            if (shared.isEmpty())
                continue;
            ++reached;
            QCOMPARE(form->childAt(shared.center()), button);
            QSignalSpy clicks(button, &QAbstractButton::clicked);
            QTest::mouseClick(surface(), Qt::LeftButton, {}, shared.center());
            QCOMPARE(clicks.size(), 1);
        }
        QCOMPARE(reached, buttons);
        QVERIFY(Shown(errors).isEmpty());
    }

    // The readout names the pixel under the pointer in 800x600 units and in
    // the file's own pixels, with its colour; away from the picture, the
    // file's size and the center in its pixels.
    void readoutNamesThePixels_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QPoint>("pointer"); // layout units of the window
        QTest::addColumn<QString>("over");
        QTest::addColumn<QString>("away");
        // 1600x1200: two file pixels to a center pixel.
        QTest::newRow("1600x1200")
            << QSize(1600, 1200) << QPoint(193, 133)
            << QStringLiteral("指针 210,210\u3000原图 420–421,420–421\u3000RGB 70,110,77")
            << QStringLiteral(
                   "图片 1600×1200\u3000中心点原图 800–801,600–601\u30001 单位 = 2 像素");
        QTest::newRow("1600x1200, far corner")
            << QSize(1600, 1200) << QPoint(487, 327)
            << QStringLiteral("指针 798,598\u3000原图 1596–1597,1196–1197\u3000RGB 17,63,77")
            << QStringLiteral(
                   "图片 1600×1200\u3000中心点原图 800–801,600–601\u30001 单位 = 2 像素");
        // 640x480: four file pixels to five center pixels.
        QTest::newRow("640x480")
            << QSize(640, 480) << QPoint(168, 108)
            << QStringLiteral("指针 160,160\u3000原图 128,128\u3000RGB 21,33,77")
            << QStringLiteral("图片 640×480\u3000中心点原图 320,240\u30001 单位 = 0.8 像素");
        QTest::newRow("640x480, origin")
            << QSize(640, 480) << QPoint(88, 28)
            << QStringLiteral("指针 0,0\u3000原图 0,0\u3000RGB 0,0,77")
            << QStringLiteral("图片 640×480\u3000中心点原图 320,240\u30001 单位 = 0.8 像素");
    }

    void readoutNamesThePixels()
    {
        QFETCH(QSize, picture);
        QFETCH(QPoint, pointer);
        QFETCH(QString, over);
        QFETCH(QString, away);
        showWindow();
        load(picture);
        QCOMPARE(form->pointerReadout()->text(), away);
        QTest::mouseMove(surface(), pointer);
        QCOMPARE(form->pointerReadout()->text(), over);
        QTest::mouseMove(surface(), QPoint(530, 100)); // off the view
        QTRY_COMPARE_WITH_TIMEOUT(form->pointerReadout()->text(), away, kPatienceMs);
    }

    // The readout holds the widest text the picture gives it, on its line
    // above the picture, and what it shows at the far corner and away is
    // drawn whole; the saved values keep the bottom edge.
    void readoutHoldsItsWidestText_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QString>("corner"); // the readout at the view's far corner
        QTest::newRow("800x600") << QSize(800, 600)
                                 << QStringLiteral("指针 798,598\u3000原图 798,598\u3000RGB ");
        QTest::newRow("9999x7500")
            << QSize(9999, 7500)
            << QStringLiteral("指针 798,598\u3000原图 9974–9985,7475–7486\u3000RGB ");
        QTest::newRow("12000x9000")
            << QSize(12000, 9000)
            << QStringLiteral("指针 798,598\u3000原图 11970–11984,8970–8984\u3000RGB ");
    }

    void readoutHoldsItsWidestText()
    {
        QFETCH(QSize, picture);
        QFETCH(QString, corner);
        showWindow();
        loadSolidJpeg(picture);
        const QLabel* readout = form->pointerReadout();
        const QLabel* saved = form->savedValuesLine();
        const QRect place = readout->geometry(); // layout units
        QCOMPARE(place, QRect(88, 8, 483, 16));
        QCOMPARE(saved->geometry(), QRect(88, 457, 483, 16));
        QVERIFY(QFontMetricsF(saved->font()).horizontalAdvance(saved->text()) <= saved->width());
        for (const QPoint pointer : {QPoint(487, 327), QPoint(530, 100)}) {
            QTest::mouseMove(surface(), pointer);
            if (pointer.x() < 488)
                QVERIFY2(readout->text().startsWith(corner), qPrintable(readout->text()));
            const qreal text = QFontMetricsF(readout->font()).horizontalAdvance(readout->text());
            QVERIFY2(text <= place.width(), qPrintable(readout->text()));
            // Left-aligned: a text cut off would reach the last column.
            const QImage drawn = form->grab(place).toImage();
            const QRgb background = drawn.pixel(drawn.width() - 1, drawn.height() - 1);
            int last = -1;
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x)
                    if (drawn.pixel(x, y) != background)
                        last = std::max(last, x);
            QVERIFY2(last >= 0 && last < drawn.width() - 1, qPrintable(readout->text()));
        }
    }

    // For the built-in picture the two pairs agree.
    void readoutOfTheBuiltInPicture()
    {
        showWindow();
        QCOMPARE(form->pointerReadout()->text(),
                 QStringLiteral("图片 800×600\u3000中心点原图 400,300"));
        QTest::mouseMove(surface(), QPoint(150, 100));
        QVERIFY2(form->pointerReadout()->text().startsWith(
                     QStringLiteral("指针 124,144\u3000原图 124,144\u3000RGB ")),
                 qPrintable(form->pointerReadout()->text()));
        form->dragFrameTo(QPoint(198, 98)); // the center follows while the pointer is away
        QTest::mouseMove(surface(), QPoint(530, 100));
        QTRY_COMPARE_WITH_TIMEOUT(form->pointerReadout()->text(),
                                  QStringLiteral("图片 800×600\u3000中心点原图 420,290"),
                                  kPatienceMs);
    }

    // A double-click on the picture, beside the frame or on it, moves the
    // center there as a drag would; nothing is saved.
    void doubleClickMovesTheCenter_data()
    {
        QTest::addColumn<QPoint>("at"); // layout units of the window
        QTest::addColumn<QString>("center");
        QTest::newRow("beside the frame") << QPoint(120, 60) << "64,64";
        QTest::newRow("on the frame") << QPoint(300, 200) << "424,344";
        QTest::newRow("near the corner") << QPoint(480, 320) << "784,584";
    }

    void doubleClickMovesTheCenter()
    {
        QFETCH(QPoint, at);
        QFETCH(QString, center);
        showWindow();
        QTest::mouseDClick(surface(), Qt::LeftButton, {}, at);
        QCOMPARE(form->centerField()->text(), center);
        QCOMPARE(form->frameHandle()->geometry().topLeft() + QPoint(100, 75), at);
        QCOMPARE(form->overlayFrame(), form->frameHandle()->geometry());
        QCOMPARE(quenz::testing::ReadBytes(config), Original);
        QVERIFY(Shown(messages).isEmpty());
    }

    // The line and the cross follow the file, however it changes, and the
    // window never holds it open.
    void savedValuesFollowTheFile_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("cross");
        QTest::newRow("written in place") << 0 << "已保存：中心点 100,200\u3000阈值 0.50" << true;
        QTest::newRow("renamed over it") << 1 << "已保存：中心点 300,400\u3000阈值 0.60" << true;
        QTest::newRow("removed") << 2 << "已保存：配置文件config.ini不存在" << false;
        QTest::newRow("removed, then back") << 3 << "已保存：中心点 2,4\u3000阈值 0.70" << true;
    }

    void savedValuesFollowTheFile()
    {
        QFETCH(int, change);
        QFETCH(QString, line);
        QFETCH(bool, cross);
        showWindow();
        quenz::SavedValuesLine* status = form->savedValuesLine();
        QCOMPARE(status->text(), QStringLiteral("已保存：中心点 412,288\u3000阈值 0.90"));
        QCOMPARE(OpenDescriptors(config), 0);
        switch (change) {
        case 0: {
            QFile file(config);
            QVERIFY(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
            file.write("[calib]\r\nx0=100\r\ny0=200\r\naivalue=0.50\r\n");
            break;
        }
        case 1: {
            const QString other = quenz::testing::WriteBytes(
                dir->filePath("data/new.ini"), "x0=300\r\ny0=400\r\naivalue=0.60\r\n");
            QVERIFY(std::rename(QFile::encodeName(other), QFile::encodeName(config)) == 0);
            break;
        }
        case 2:
        case 3:
            QVERIFY(QFile::remove(config));
            if (change == 3) {
                QTRY_COMPARE_WITH_TIMEOUT(status->text(),
                                          QStringLiteral("已保存：配置文件config.ini不存在"),
                                          kPatienceMs);
                quenz::testing::WriteBytes(config, "x0=2\r\ny0=4\r\naivalue=0.70\r\n");
            }
            break;
        }
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), line, kPatienceMs);
        QCOMPARE(form->savedMarker()->isVisibleTo(form.get()), cross);
        QCOMPARE(OpenDescriptors(config), 0);
        // And again: a replaced file is watched afresh.
        if (QFile::exists(config)) {
            QFile file(config);
            QVERIFY(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
            file.write("x0=6\r\ny0=8\r\naivalue=0.10\r\n");
            file.close();
            QTRY_COMPARE_WITH_TIMEOUT(
                status->text(), QStringLiteral("已保存：中心点 6,8\u3000阈值 0.10"), kPatienceMs);
            QCOMPARE(form->savedMarker()->middle(), QPointF(91, 32));
        }
    }

    // "使用已保存的值" from the line's menu or by its shortcut: the saved
    // center becomes the center, the saved threshold goes into its field.
    void useSavedValues_data()
    {
        QTest::addColumn<bool>("byMenu");
        QTest::addColumn<QString>("focus"); // where the shortcut is pressed
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("center");
        QTest::addColumn<QString>("threshold");
        QTest::addColumn<QPoint>("frame");
        QTest::newRow("menu") << true << "" << Original << "412,288"
                              << "0.90" << QPoint(194, 97);
        QTest::newRow("shortcut on a button")
            << false << "saveThresholdButton" << Original << "412,288"
            << "0.90" << QPoint(194, 97);
        QTest::newRow("shortcut in the threshold field")
            << false << "thresholdField" << QByteArray("x0=413\ny0=287\naivalue=0.5\n") << "413,287"
            << "0.5" << QPoint(194, 96);
        QTest::newRow("off the picture: shown, not taken")
            << false << "frameHandle" << QByteArray("x0=900\ny0=1\naivalue=0.3\n") << "900,1"
            << "0.3" << QPoint(188, 103);
        QTest::newRow("no center in the file")
            << false << "frameHandle" << QByteArray("aivalue=0.3\n") << "400,300"
            << "0.3" << QPoint(188, 103);
    }

    void useSavedValues()
    {
        QFETCH(bool, byMenu);
        QFETCH(QString, focus);
        QFETCH(QByteArray, file);
        QFETCH(QString, center);
        QFETCH(QString, threshold);
        QFETCH(QPoint, frame);
        quenz::testing::WriteBytes(config, file);
        showWindow();
        QTRY_COMPARE_WITH_TIMEOUT(form->savedValuesLine()->toolTip(),
                                  QDir::toNativeSeparators(config) +
                                      QStringLiteral("\n使用已保存的值：Ctrl+R\n") +
                                      kBuiltInUnitsHint,
                                  kPatienceMs);
        if (byMenu) {
            bool seen = false;
            QTimer poll;
            poll.setInterval(10);
            connect(&poll, &QTimer::timeout, this, [&] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                if (!menu || seen)
                    return;
                seen = true;
                QCOMPARE(menu->actions().size(), 1);
                QCOMPARE(menu->actions().first()->text(), QStringLiteral("使用已保存的值"));
                menu->actions().first()->trigger();
                menu->close();
            });
            poll.start();
            QWidget* line = form->savedValuesLine();
            QContextMenuEvent open(QContextMenuEvent::Mouse, QPoint(5, 5),
                                   line->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(line, &open);
            poll.stop();
            QVERIFY(seen);
        } else {
            auto* target = form->findChild<QWidget*>(focus);
            target->setFocus();
            QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), target, kPatienceMs);
            QTest::keyClick(target, Qt::Key_R, Qt::ControlModifier);
        }
        QCOMPARE(form->centerField()->text(), center);
        QCOMPARE(form->thresholdField()->text(), threshold);
        QCOMPARE(form->frameHandle()->pos(), frame);
        QCOMPARE(quenz::testing::ReadBytes(config), file); // nothing saved
        QVERIFY(Shown(messages).isEmpty());
    }

    // Qt's own dialogs speak the user's language; the tool's texts stay.
    void qtTextsInTheUsersLanguage()
    {
        QTranslator* translator =
            quenz::InstallQtTranslations(QLocale(QLocale::Chinese, QLocale::China));
        if (!translator)
            QSKIP("Qt's Chinese translations are not installed (qt6-translations-l10n)");
        QFileDialog dialog(form.get());
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        QStringList texts;
        for (const QLabel* label : dialog.findChildren<QLabel*>())
            texts << label->text();
        for (const QPushButton* button : dialog.findChildren<QPushButton*>())
            texts << button->text();
        const QString all = texts.join(u'|');
        QVERIFY2(all.contains(QStringLiteral("打开")), qPrintable(all));
        QVERIFY2(all.contains(QStringLiteral("文件名")), qPrintable(all));
        QCOMPARE(form->loadPictureButton()->text(), QStringLiteral("载入图片"));
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
};

QTEST_MAIN(CenterTest)
#include "CenterTest.moc"
