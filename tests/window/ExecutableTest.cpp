/*
 * Runs copies of the built program as separate processes and judges them from outside. One test
 * damages the picture stored in the copy and waits for the message on standard error. The other
 * starts its own X server, moves the mouse and presses keys through xdotool, and reads the results
 * from screenshots, the list of visible windows and the config file. Its steps build on each
 * other: the display number, then the window and its origin, then the drag, the arrow key and the
 * save.
 */
#include "Files.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>

namespace {

// Runs a short command to its end and returns what it printed.
QByteArray Run(const QString& program, const QStringList& args, const QString& display,
               int timeoutMs = 20000)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Set for this command alone, so that it talks to the test's X server and not to the display
    // of whoever runs the test.
    env.insert("DISPLAY", display);
    process.setProcessEnvironment(env);
    process.start(program, args);
    // A command that hangs or cannot start gives an empty result, the same as one that prints
    // nothing. This also bounds the xdotool searches with --sync, which otherwise wait until a
    // window turns up.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return process.readAllStandardOutput();
}

bool IsRed(const QImage& image, QPoint at)
{
    // An exact match: a blended or slightly different red does not count.
    return image.pixel(at) == qRgb(255, 0, 0);
}

// Stops a process started here when the test ends, whichever way.
struct Child {
    QProcess process;
    // A failed QVERIFY returns from the test function at once, so only a destructor is sure to
    // run.
    ~Child()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

// The copy lies in the test's own folder, where its bytes can be changed and a config file put
// beside it without touching the build.
QString CopyExecutable(const QTemporaryDir& dir)
{
    const QString target = dir.filePath("QuenzCalib");
    QFile::copy(QStringLiteral(QUENZ_EXECUTABLE), target);
    return target;
}

} // namespace

class ExecutableTest : public QObject {
    Q_OBJECT

private slots:
    // A broken built-in picture stops start-up with a message, not a crash.
    void brokenBuiltInPicture()
    {
        QTemporaryDir dir;
        const QString exe = CopyExecutable(dir);
        QFile sample(QStringLiteral(QUENZ_SAMPLE_JPEG));
        QVERIFY(sample.open(QIODevice::ReadOnly));
        QFile binary(exe);
        QVERIFY(binary.open(QIODevice::ReadWrite));
        QByteArray bytes = binary.readAll();
        // Two bytes are overwritten in place, so the file keeps its length and everything after
        // the picture stays where it was.
        const qsizetype at = bytes.indexOf(sample.readAll());
        QVERIFY2(at >= 0, "the sample picture is not stored verbatim in the executable");
        QVERIFY(binary.seek(at));
        // The length is given because the literal starts with a zero byte and would otherwise
        // count as empty.
        binary.write(QByteArray("\0\0", 2)); // no JPEG start marker any more
        // Closing writes the bytes out before the start; Linux also refuses to run a file that is
        // still open for writing.
        binary.close();

        Child app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        app.process.setProcessEnvironment(env);
        app.process.start(exe, {});
        QVERIFY(app.process.waitForStarted());
        QByteArray errors;
        // Each read drains the pipe, so the pieces are gathered in errors: the message may arrive
        // in more than one.
        QTRY_VERIFY_WITH_TIMEOUT(
            (errors += app.process.readAllStandardError(),
             errors.contains(
                 "The built-in sample picture cannot be decoded: Invalid stream format")),
            20000);
        // It waits in its error report; it has not crashed.
        QCOMPARE(app.process.state(), QProcess::Running);
    }

    void dragSaveAndConfirmOnRealXServer()
    {
        if (QStandardPaths::findExecutable("Xvfb").isEmpty() ||
            QStandardPaths::findExecutable("xdotool").isEmpty() ||
            QStandardPaths::findExecutable("import").isEmpty())
            QSKIP("Xvfb, xdotool or ImageMagick's import is not installed");

        Child xvfb;
        // With -displayfd 1 the server picks a free display and prints its number. -noreset keeps
        // it from resetting when its last client leaves, as each short xdotool run may be.
        xvfb.process.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten",
                                    "tcp", "-noreset"});
        QByteArray number;
        // Waits up to about 10 seconds for the newline, without which "1" could be the first half
        // of "12".
        for (int i = 0; i < 100 && !number.contains('\n'); ++i) {
            xvfb.process.waitForReadyRead(100);
            number += xvfb.process.readAllStandardOutput();
        }
        if (!number.contains('\n'))
            QSKIP("no X server could be started (Xvfb did not report a display)");
        const QString display = ":" + QString::fromLatin1(number.trimmed());

        QTemporaryDir dir;
        const QString exe = CopyExecutable(dir);
        const QString config = quenz::testing::WriteConfigFile(
            dir.path(), "[calib]\r\nx0=1\r\ny0=2\r\naivalue=0.5\r\n");

        // Declared after xvfb and dir, so it is stopped first, while its display and its folder
        // still exist.
        Child app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        env.insert("QT_QPA_PLATFORM", "xcb");
        app.process.setProcessEnvironment(env);
        app.process.setWorkingDirectory(QDir::tempPath()); // not beside the file it edits
        app.process.start(exe, {});
        QVERIFY(app.process.waitForStarted());

        const QByteArray window =
            Run("xdotool", {"search", "--sync", "--onlyvisible", "--name", "QUENZ校准工具"},
                display)
                .trimmed();
        QVERIFY2(!window.isEmpty(), app.process.readAllStandardError().constData());
        const QString geometry =
            QString::fromLatin1(Run("xdotool", {"getwindowgeometry", "--shell", window}, display));
        // Picks a number out of lines such as X=100; a key that is not there gives 0.
        const auto value = [&](const char* key) {
            return QRegularExpression(QStringLiteral("%1=(-?\\d+)").arg(key))
                .match(geometry)
                .captured(1)
                .toInt();
        };
        const QPoint origin(value("X"), value("Y")); // the client area's top-left
        const QString shot = dir.filePath("shot.png");
        const auto screenshot = [&] {
            Run("import", {"-display", display, "-window", "root", shot}, display);
            return QImage(shot);
        };

        // Waits until the window is painted: the frame's left edge is red here, and the drag is
        // measured from this point.
        QTRY_VERIFY_WITH_TIMEOUT(IsRed(screenshot(), origin + QPoint(187, 150)), 10000);

        const QPoint grab = origin + QPoint(288, 178); // the frame's middle
        const auto at = [](QPoint p) {
            return QStringList{QString::number(p.x()), QString::number(p.y())};
        };
        Run("xdotool",
            QStringList{"mousemove", "--sync"} + at(grab) + QStringList{"mousedown", "1"}, display);
        // Both offsets count from grab, so the whole drag is (10, -5), not the sum of the two.
        Run("xdotool", QStringList{"mousemove", "--sync"} + at(grab + QPoint(4, -2)), display);
        Run("xdotool", QStringList{"mousemove", "--sync"} + at(grab + QPoint(10, -5)), display);
        Run("xdotool", {"mouseup", "1"}, display);

        // The left edge has followed the drag: 187 + 10 = 197.
        QTRY_VERIFY_WITH_TIMEOUT(IsRed(screenshot(), origin + QPoint(197, 150)), 10000);
        const QImage moved = screenshot();
        QVERIFY(IsRed(moved, origin + QPoint(196, 150)));
        QVERIFY(!IsRed(moved, origin + QPoint(199, 150))); // just inside
        QVERIFY(!IsRed(moved, origin + QPoint(187, 150))); // where it was
        QVERIFY(IsRed(moved, origin + QPoint(294, 173)));  // the square around (298, 173)

        // The press gave the handle the focus: one arrow key nudges the frame
        // by one unit, two picture pixels.
        Run("xdotool", {"key", "Right"}, display);
        QTRY_VERIFY_WITH_TIMEOUT(IsRed(screenshot(), origin + QPoint(198, 150)), 10000);

        // "保存中心点", then Enter on the box it shows.
        Run("xdotool",
            QStringList{"mousemove", "--sync"} + at(origin + QPoint(450, 399)) +
                QStringList{"click", "1"},
            display);
        // The anchors ask for the whole title, which tells the box from the main window.
        const QByteArray box =
            Run("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^Quenzcalib$"}, display)
                .trimmed();
        QVERIFY(!box.isEmpty());
        // The file is already written while the box is still up. The size alone shows it: 34 bytes
        // before, 38 with the two longer numbers. They fit two picture pixels to a unit: from
        // (400, 300) the drag adds (20, -10) and the arrow key 2 more across.
        QCOMPARE(QFile(config).size(),
                 qint64(strlen("[calib]\r\nx0=422\r\ny0=290\r\naivalue=0.5\r\n")));
        // No window manager runs on this server to hand the box the focus, so it is set before
        // Enter is sent.
        Run("xdotool", {"windowfocus", "--sync", box, "key", "Return"}, display);
        // Without --sync here, as the search has to come back empty once the box is gone.
        QTRY_VERIFY_WITH_TIMEOUT(
            Run("xdotool", {"search", "--onlyvisible", "--name", "^Quenzcalib$"}, display)
                .isEmpty(),
            10000);

        QCOMPARE(quenz::testing::ReadBytes(config),
                 QByteArray("[calib]\r\nx0=422\r\ny0=290\r\naivalue=0.5\r\n"));
        QCOMPARE(app.process.state(), QProcess::Running);
    }
};

// The test itself needs no display; each program it starts is given its platform through the
// environment.
QTEST_GUILESS_MAIN(ExecutableTest)
#include "ExecutableTest.moc"
