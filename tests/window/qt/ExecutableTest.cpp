#include "Files.h"
#include "JpegWriter.h"
#include "Patience.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <optional>

namespace {

using quenz::testing::kPatienceMs;

// Runs a short command to its end and returns what it printed.
QByteArray Run(const QString& program, const QStringList& args, const QString& display,
               int timeoutMs = kPatienceMs)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    process.setProcessEnvironment(env);
    process.start(program, args);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return process.readAllStandardOutput();
}

// A picture of the whole X screen, read by Qt's own PNG reader alone: probing
// the image plugins would load libraries with thread-local storage, which the
// leak checker of this test process trips over at its exit.
QImage Screenshot(const QString& display, const QString& file)
{
    Run("import", {"-display", display, "-window", "root", file}, display);
    QImageReader reader(file, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

bool IsRed(const QImage& image, QPoint at)
{
    return image.pixel(at) == qRgb(255, 0, 0);
}

// Stops a process started here when the test ends, whichever way.
struct Child {
    QProcess process;
    ~Child()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(kPatienceMs);
        }
    }
};

// Starts an X server on a free display; its name, or nothing.
QString StartXvfb(Child& xvfb)
{
    xvfb.process.start(
        "Xvfb", {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"});
    QByteArray number;
    for (const QDeadlineTimer deadline(kPatienceMs); !number.contains('\n') &&
                                                     xvfb.process.state() != QProcess::NotRunning &&
                                                     !deadline.hasExpired();) {
        xvfb.process.waitForReadyRead(100);
        number += xvfb.process.readAllStandardOutput();
    }
    return number.contains('\n') ? ":" + QString::fromLatin1(number.trimmed()) : QString();
}

QString CopyExecutable(const QTemporaryDir& dir)
{
    const QString target = dir.filePath("QuenzCalib");
    QFile::copy(QStringLiteral(QUENZ_EXECUTABLE), target);
    return target;
}

struct ToolWindow {
    QByteArray id;
    QPoint origin; // the top-left of its client area
};

// The tool's window on the X server, once it shows.
std::optional<ToolWindow> FindToolWindow(const QString& display)
{
    const QByteArray window =
        Run("xdotool", {"search", "--sync", "--onlyvisible", "--name", "QUENZ校准工具"}, display)
            .trimmed()
            .split('\n')
            .first();
    if (window.isEmpty())
        return std::nullopt;
    const QString geometry =
        QString::fromLatin1(Run("xdotool", {"getwindowgeometry", "--shell", window}, display));
    const auto value = [&](const char* key) {
        return QRegularExpression(QStringLiteral("%1=(-?\\d+)").arg(key))
            .match(geometry)
            .captured(1)
            .toInt();
    };
    return ToolWindow{window, QPoint(value("X"), value("Y"))};
}

// Those of the programs that are not installed, for a skip message.
QString MissingPrograms(const QStringList& programs)
{
    QStringList missing;
    for (const QString& program : programs) {
        if (QStandardPaths::findExecutable(program).isEmpty())
            missing << program;
    }
    return missing.join(QStringLiteral(", "));
}

// An X server of the test's own on a free display, once the programs that
// drive it are installed; skip says why there is none.
struct TestXServer {
    Child xvfb;
    QString display;
    QString skip;

    explicit TestXServer(const QStringList& programs)
    {
        if (const QString missing = MissingPrograms(QStringList{"Xvfb"} + programs);
            !missing.isEmpty())
            skip = missing + " not installed";
        else if (display = StartXvfb(xvfb); display.isEmpty())
            skip = "no X server could be started (Xvfb did not report a display)";
    }
};

// Moves the pointer to p on the X server and clicks the left button there.
void ClickAt(QPoint p, const QString& display)
{
    Run("xdotool",
        {"mousemove", "--sync", QString::number(p.x()), QString::number(p.y()), "click", "1"},
        display);
}

// The window that holds the X input focus now.
QByteArray FocusedWindow(const QString& display)
{
    return Run("xdotool", {"getwindowfocus", "-f"}, display).trimmed();
}

// Gives a mapped window the X input focus, so that the keys sent next reach
// it; what went wrong, or nothing.
QString Focus(const QByteArray& window, const QString& display)
{
    Run("xdotool", {"windowfocus", "--sync", window}, display);
    QByteArray focused;
    for (const QDeadlineTimer deadline(kPatienceMs);
         (focused = FocusedWindow(display)) != window && !deadline.hasExpired();)
        QTest::qWait(50);
    return focused == window ? QString()
                             : QStringLiteral("window %1 never held the X input focus; %2 did")
                                   .arg(QString::fromLatin1(window), QString::fromLatin1(focused));
}

// The message boxes shown now.
QByteArray VisibleBoxes(const QString& display)
{
    return Run("xdotool", {"search", "--onlyvisible", "--name", "^Quenzcalib$"}, display).trimmed();
}

// Waits for the message box, gives it the keys, closes it with Enter and
// waits until it has gone; what went wrong, or nothing.
QString ConfirmBox(const QString& display)
{
    const QByteArray box =
        Run("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^Quenzcalib$"}, display)
            .trimmed()
            .split('\n')
            .first();
    if (box.isEmpty())
        return QStringLiteral("no message box came up");
    if (const QString unfocused = Focus(box, display); !unfocused.isEmpty())
        return "the message box: " + unfocused;
    Run("xdotool", {"key", "Return"}, display);
    QByteArray left;
    for (const QDeadlineTimer deadline(kPatienceMs);
         !(left = VisibleBoxes(display)).isEmpty() && !deadline.hasExpired();)
        QTest::qWait(50);
    return left.isEmpty() ? QString()
                          : QStringLiteral("message box %1 still shows after Enter")
                                .arg(QString::fromLatin1(left));
}

// Starts the tool on the X server, away from the folder of the file it edits.
void StartOnXServer(Child& app, const QString& display, const QString& exe,
                    const QStringList& args = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    app.process.setProcessEnvironment(env);
    app.process.setWorkingDirectory(QDir::tempPath());
    app.process.start(exe, args);
}

struct Finished {
    bool normalExit = false; // ended by itself, not by a signal or a timeout
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the executable to its end in env alone.
Finished RunAlone(const QString& exe, const QStringList& args, const QProcessEnvironment& env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(exe, args);
    Finished finished;
    if (!process.waitForFinished(kPatienceMs)) {
        process.kill();
        process.waitForFinished();
        return finished;
    }
    finished.normalExit = process.exitStatus() == QProcess::NormalExit;
    finished.status = process.exitCode();
    finished.out = process.readAllStandardOutput();
    finished.err = process.readAllStandardError();
    return finished;
}

QProcessEnvironment EnvironmentOf(const QStringList& assignments)
{
    QProcessEnvironment env; // nothing inherited
    for (const QString& assignment : assignments)
        env.insert(assignment.section(u'=', 0, 0), assignment.section(u'=', 1));
    return env;
}

} // namespace

class ExecutableTest : public QObject {
    Q_OBJECT

private slots:
    // Help and version are read before Qt starts: no display needed.
    void helpAndVersionWithoutDisplay()
    {
        QTemporaryDir dir;
        const QString exe = CopyExecutable(dir);
        const QByteArray program = exe.toUtf8();

        const Finished help = RunAlone(exe, {"--help"}, {});
        QCOMPARE(help.status, 0);
        QCOMPARE(help.err, QByteArray());
        QCOMPARE(help.out.toStdString(),
                 "Usage: " + program.toStdString() +
                     " [options]\n"
                     "Shows the calibration window: place the frame on the picture's center "
                     "point, type the return threshold, and save either into the configuration "
                     "file. It needs a display; to run it without a screen, start it on a virtual "
                     "X server: xvfb-run " +
                     program.toStdString() +
                     ". Qt's own options (-platform, -style...) work too.\n"
                     "\n"
                     "Options:\n"
                     "  -h, --help       Prints this help.\n"
                     "  -v, --version    Prints the version.\n"
                     "  --config <PATH>  Edits the file at PATH instead of data/config.ini beside "
                     "the\n"
                     "                   program.\n"
                     "\n"
                     "Exit status:\n"
                     "  0  The window was closed.\n"
                     "  1  No usable display, or the built-in picture could not be decoded.\n"
                     "  2  Wrong arguments.\n");

        const QStringList versions[] = {{"--version"}, {"-v"}, {"-style", "Fusion", "--version"}};
        for (const QStringList& args : versions) {
            const Finished version = RunAlone(exe, args, {});
            QCOMPARE(version.status, 0);
            QCOMPARE(version.out, QByteArray("QuenzCalib 1.0\n"));
            QCOMPARE(version.err, QByteArray());
        }
    }

    // Without a display it says what is missing and how to run it anyway,
    // and ends with status 1: never a core dump.
    void noUsableDisplay_data()
    {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("line"); // %1: the executable
        const QString advice =
            QStringLiteral("; to run it without a screen, start it on a virtual X server: "
                           "xvfb-run %1\n");
        QTest::newRow("empty environment")
            << QStringList() << QStringList()
            << "QuenzCalib: no display: DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are not set" +
                   advice;
        QTest::newRow("X display that is not there")
            << QStringList{"DISPLAY=:4093"} << QStringList()
            << "QuenzCalib: no usable display: the X display \":4093\" cannot be opened" + advice;
        QTest::newRow("-display that is not there")
            << QStringList{"DISPLAY=:4092"} << QStringList{"-display", ":4093"}
            << "QuenzCalib: no usable display: the X display \":4093\" cannot be opened" + advice;
        QTest::newRow("X11 named without DISPLAY")
            << QStringList{"QT_QPA_PLATFORM=xcb"} << QStringList()
            << "QuenzCalib: no usable display: DISPLAY is not set" + advice;
        QTest::newRow("Wayland session that does not answer")
            << QStringList{"XDG_SESSION_TYPE=wayland", "WAYLAND_DISPLAY=nowhere-0",
                           "XDG_RUNTIME_DIR=" + QDir::tempPath()}
            << QStringList()
            << "QuenzCalib: no usable display: the Wayland display \"nowhere-0\" does not answer, "
               "DISPLAY is not set" +
                   advice;
    }

    void noUsableDisplay()
    {
        QFETCH(QStringList, environment);
        QFETCH(QStringList, args);
        QFETCH(QString, line);
        QTemporaryDir dir;
        const QString exe = CopyExecutable(dir);
        const Finished finished = RunAlone(exe, args, EnvironmentOf(environment));
        QVERIFY(finished.normalExit);
        QCOMPARE(finished.status, 1);
        QCOMPARE(QString::fromUtf8(finished.err), line.arg(exe));
        QCOMPARE(finished.out, QByteArray());
    }

    // A platform plugin that cannot start despite the check: Qt's own words,
    // then the line, and status 1 instead of its abort.
    void platformPluginThatFails_data()
    {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QStringList>("args");
        QTest::newRow("QT_QPA_PLATFORM")
            << QStringList{"QT_QPA_PLATFORM=nosuchplatform"} << QStringList();
        QTest::newRow("-platform")
            << QStringList{"DISPLAY=:4093"} << QStringList{"-platform", "nosuchplatform"};
    }

    void platformPluginThatFails()
    {
        QFETCH(QStringList, environment);
        QFETCH(QStringList, args);
        QTemporaryDir dir;
        const QString exe = CopyExecutable(dir);
        const Finished finished = RunAlone(exe, args, EnvironmentOf(environment));
        QVERIFY(finished.normalExit);
        QCOMPARE(finished.status, 1);
        QVERIFY2(finished.err.endsWith(
                     "\nQuenzCalib: no usable display: Qt's platform plugin could not start; to "
                     "run it without a screen, start it on a virtual X server: xvfb-run " +
                     exe.toUtf8() + "\n"),
                 finished.err.constData());
    }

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
        const qsizetype at = bytes.indexOf(sample.readAll());
        QVERIFY2(at >= 0, "the sample picture is not stored verbatim in the executable");
        QVERIFY(binary.seek(at));
        binary.write(QByteArray("\0\0", 2)); // no JPEG start marker any more
        binary.close();

        Child app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        app.process.setProcessEnvironment(env);
        app.process.start(exe, {});
        QVERIFY(app.process.waitForStarted());
        QByteArray errors;
        QTRY_VERIFY_WITH_TIMEOUT(
            (errors += app.process.readAllStandardError(),
             errors.contains(
                 "The built-in sample picture cannot be decoded: Invalid stream format")),
            kPatienceMs);
        // It waits in its error report; it has not crashed.
        QCOMPARE(app.process.state(), QProcess::Running);
    }

    void dragSaveAndConfirmOnRealXServer()
    {
        TestXServer x({"xdotool", "import"});
        if (!x.skip.isEmpty())
            QSKIP(qPrintable(x.skip));
        const QString& display = x.display;

        QTemporaryDir dir;
        const QString exe = CopyExecutable(dir);
        const QString config = quenz::testing::WriteConfigFile(
            dir.path(), "[calib]\r\nx0=1\r\ny0=2\r\naivalue=0.5\r\n");

        Child app;
        StartOnXServer(app, display, exe);
        QVERIFY(app.process.waitForStarted());

        const std::optional<ToolWindow> tool = FindToolWindow(display);
        QVERIFY2(tool, app.process.readAllStandardError().constData());
        const QPoint origin = tool->origin;
        const QString shot = dir.filePath("shot.png");
        const auto screenshot = [&] { return Screenshot(display, shot); };

        QTRY_VERIFY2_WITH_TIMEOUT(IsRed(screenshot(), origin + QPoint(187, 150)),
                                  "the frame was never drawn", kPatienceMs);

        const QPoint grab = origin + QPoint(288, 178); // the frame's middle
        const auto at = [](QPoint p) {
            return QStringList{QString::number(p.x()), QString::number(p.y())};
        };
        Run("xdotool",
            QStringList{"mousemove", "--sync"} + at(grab) + QStringList{"mousedown", "1"}, display);
        Run("xdotool", QStringList{"mousemove", "--sync"} + at(grab + QPoint(4, -2)), display);
        Run("xdotool", QStringList{"mousemove", "--sync"} + at(grab + QPoint(10, -5)), display);
        Run("xdotool", {"mouseup", "1"}, display);

        // All in one picture of the screen: one may catch a repaint half done.
        const auto unlikeTheMove = [&origin](const QImage& moved) {
            QStringList wrong;
            if (!IsRed(moved, origin + QPoint(197, 150)))
                wrong << "no outline at 197,150";
            if (!IsRed(moved, origin + QPoint(196, 150)))
                wrong << "no outline at 196,150";
            if (IsRed(moved, origin + QPoint(199, 150)))
                wrong << "red just inside, at 199,150";
            if (IsRed(moved, origin + QPoint(187, 150)))
                wrong << "red where it was, at 187,150";
            if (!IsRed(moved, origin + QPoint(294, 173))) // the square around (298, 173)
                wrong << "no square at 294,173";
            return wrong.join(", ");
        };
        QImage moved;
        QTRY_VERIFY2_WITH_TIMEOUT((moved = screenshot(), unlikeTheMove(moved).isEmpty()),
                                  qPrintable("the frame never moved: " + unlikeTheMove(moved)),
                                  kPatienceMs);

        // The press gave the handle the focus: each arrow key nudges the
        // center one picture pixel, so two move the frame one unit.
        const QString unfocused = Focus(tool->id, display);
        QVERIFY2(unfocused.isEmpty(), qPrintable(unfocused));
        Run("xdotool", {"key", "Right", "Right"}, display);
        QTRY_VERIFY2_WITH_TIMEOUT(IsRed(screenshot(), origin + QPoint(198, 150)),
                                  "the arrow keys did not move the frame", kPatienceMs);

        // "保存中心点", then Enter on the box it shows.
        Run("xdotool",
            QStringList{"mousemove", "--sync"} + at(origin + QPoint(450, 399)) +
                QStringList{"click", "1"},
            display);
        const QByteArray box =
            Run("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^Quenzcalib$"}, display)
                .trimmed();
        QVERIFY2(!box.isEmpty(), "no message box came up");
        QCOMPARE(QFile(config).size(),
                 qint64(strlen("[calib]\r\nx0=422\r\ny0=290\r\naivalue=0.5\r\n")));
        const QString unconfirmed = ConfirmBox(display);
        QVERIFY2(unconfirmed.isEmpty(), qPrintable(unconfirmed));

        QCOMPARE(quenz::testing::ReadBytes(config),
                 QByteArray("[calib]\r\nx0=422\r\ny0=290\r\naivalue=0.5\r\n"));
        QCOMPARE(app.process.state(), QProcess::Running);
    }

    // A screen-reader user's view: every control named in the AT-SPI tree,
    // and "保存阈值" pressed with Tab and Enter alone.
    void keyboardAndScreenReaderOnRealXServer()
    {
        const QString python = QStringLiteral("/usr/bin/python3");
        TestXServer x({"xdotool", "dbus-run-session"});
        if (!x.skip.isEmpty())
            QSKIP(qPrintable(x.skip));
        const QString& display = x.display;
        if (QProcess::execute(python, {"-c", "import pyatspi"}) != 0)
            QSKIP("python3-pyatspi is not installed");

        QTemporaryDir dir;
        const QString exe = CopyExecutable(dir);
        const QString config = quenz::testing::WriteConfigFile(
            dir.path(), "[calib]\r\nx0=1\r\ny0=2\r\naivalue=0.5\r\n");

        // The probe starts the tool inside a session bus of its own, with
        // Qt's accessibility switched on as an assistive tool would.
        Child probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        probe.process.setProcessEnvironment(env);
        probe.process.setWorkingDirectory(QDir::tempPath());
        probe.process.start("dbus-run-session",
                            {"--", python, QStringLiteral(QUENZ_ATSPI_PROBE), exe});
        QVERIFY(probe.process.waitForStarted());
        // The probe waits for each state in turn, up to its own deadline.
        QVERIFY2(probe.process.waitForFinished(10 * kPatienceMs),
                 "the AT-SPI probe did not finish");
        const QString output = QString::fromUtf8(probe.process.readAllStandardOutput());
        const QByteArray probeErrors = probe.process.readAllStandardError();

        QStringList nodes, focus, rest;
        for (const QString& line : output.split(u'\n', Qt::SkipEmptyParts)) {
            const QStringList fields = line.split(u'\t');
            if (fields[0] == "node")
                nodes << fields.mid(1).join(u'|');
            else if (fields[0] == "focus")
                focus << fields.value(1);
            else if (fields[0] == "box" || fields[0] == "closed" || fields[0] == "handle" ||
                     fields[0] == "error")
                rest << fields.join(u'|');
        }
        QVERIFY2(!rest.join(' ').contains("error"), qPrintable(output + probeErrors));

        // depth|role|role as Qt names it|name|description|states|labelled by.
        // AT-SPI has no role for a grip, nor a movable state; Qt's own role
        // name tells it.
        const QStringList expected = {
            "0|frame|frame|QUENZ校准工具|||",
            "1|image|graphic|图片|800×600 像素||",
            "1|unknown|grip|校准框|中心点400,300，方向键移动|focusable|",
            "1|label|label|当前中心点X,Y：|||",
            "1|label|label|注意：中心点初始默认为400,300,返回阈值默认为0.95,均需要保存,方可生效！||"
            "|",
            "1|label|label|当前返回阈值：|||",
            // The status line, with the file's path as its tooltip.
            "1|label|label|已保存：中心点 1,2\u3000阈值 0.5|" + config +
                " 使用已保存的值：Ctrl+R x0、y0 以 800×600 "
                "图片的像素计，读取此文件的程序也这样读取。||",
            // The readout, while no pointer is over the picture.
            "1|label|label|图片 800×600\u3000中心点原图 400,300|||",
            "1|push button|push button|载入图片||focusable|",
            "1|push button|push button|显示校准框||focusable|",
            "1|text|text|当前中心点X,Y：||focusable|当前中心点X,Y：",
            "1|push button|push button|保存中心点||focusable|",
            "1|text|text|当前返回阈值：||focusable|当前返回阈值：",
            "1|push button|push "
            "button|恢复默认|把中心点恢复为默认值400,300，校准框回到起始位置|focusable|",
            "1|push button|push button|恢复默认|把返回阈值恢复为默认值0.95|focusable|",
            "1|push button|push button|保存阈值||focusable|",
        };
        // The focused control says so too; compare without that state.
        for (QString& node : nodes)
            node.replace(",focused", "").replace("|focused|", "||");
        QVERIFY2(nodes == expected, qPrintable("AT-SPI tree:\n" + nodes.join(u'\n')));

        QVERIFY2(!focus.isEmpty() && focus.last() == "保存阈值", qPrintable(focus.join(", ")));
        QCOMPARE(rest, QStringList({"box|返回阈值已保存!", "closed",
                                    "handle|校准框|中心点401,300，方向键移动"}));
        QCOMPARE(quenz::testing::ReadBytes(config),
                 QByteArray("[calib]\r\nx0=1\r\ny0=2\r\naivalue=0.95\r\n"));
    }

    // An odd pixel typed, the frame clicked, nudged one pixel and saved: the
    // file gets exactly that pixel.
    void oddTypedCenterNudgedAndSavedOnRealXServer()
    {
        TestXServer x({"xdotool"});
        if (!x.skip.isEmpty())
            QSKIP(qPrintable(x.skip));
        const QString& display = x.display;
        QTemporaryDir dir;
        const QString exe = CopyExecutable(dir);
        const QString config = quenz::testing::WriteConfigFile(
            dir.path(), "[calib]\r\nx0=1\r\ny0=2\r\naivalue=0.5\r\n");
        Child app;
        StartOnXServer(app, display, exe);
        QVERIFY(app.process.waitForStarted());
        const std::optional<ToolWindow> tool = FindToolWindow(display);
        QVERIFY2(tool, app.process.readAllStandardError().constData());
        const QPoint origin = tool->origin;
        const QString unfocused = Focus(tool->id, display);
        QVERIFY2(unfocused.isEmpty(), qPrintable(unfocused));

        ClickAt(origin + QPoint(237, 399), display); // the center field
        Run("xdotool", {"key", "ctrl+a", "type", "413,287"}, display);
        Run("xdotool", {"key", "Return"}, display);
        ClickAt(origin + QPoint(250, 200), display); // the frame, without a move
        Run("xdotool", {"key", "Right"}, display);
        ClickAt(origin + QPoint(450, 399), display); // "保存中心点"
        const QString unconfirmed = ConfirmBox(display);
        QVERIFY2(unconfirmed.isEmpty(), qPrintable(unconfirmed));
        QCOMPARE(quenz::testing::ReadBytes(config),
                 QByteArray("[calib]\r\nx0=414\r\ny0=287\r\naivalue=0.5\r\n"));
        QCOMPARE(app.process.state(), QProcess::Running);
    }

    // A portrait picture loaded through the real file dialog: a center off
    // its drawn part is refused and the file stays; a drag stops on it.
    void portraitRefusalOnRealXServer()
    {
        TestXServer x({"xdotool", "import"});
        if (!x.skip.isEmpty())
            QSKIP(qPrintable(x.skip));
        const QString& display = x.display;
        QTemporaryDir dir;
        const QString exe = CopyExecutable(dir);
        const QByteArray original = "x0=1\r\ny0=2\r\naivalue=0.5\r\n";
        const QString config = quenz::testing::WriteConfigFile(dir.path(), original);
        const QString picture = dir.filePath("portrait.jpg");
        quenz::testing::WriteJpegRows(picture, QSize(600, 800), 90, [](int, unsigned char* row) {
            for (int x = 0; x < 600; ++x) {
                row[3 * x] = 40;
                row[3 * x + 1] = 90;
                row[3 * x + 2] = 160;
            }
        });
        Child app;
        StartOnXServer(app, display, exe);
        QVERIFY(app.process.waitForStarted());
        const std::optional<ToolWindow> tool = FindToolWindow(display);
        QVERIFY2(tool, app.process.readAllStandardError().constData());
        const QPoint origin = tool->origin;

        ClickAt(origin + QPoint(357, 351), display); // "载入图片"
        const auto otherWindow = [&] {
            for (const QByteArray& window :
                 Run("xdotool", {"search", "--onlyvisible", "--name", "."}, display)
                     .trimmed()
                     .split('\n')) {
                if (!window.isEmpty() && window != tool->id)
                    return window;
            }
            return QByteArray();
        };
        QByteArray dialog;
        QTRY_VERIFY2_WITH_TIMEOUT(!(dialog = otherWindow()).isEmpty(), "no file dialog came up",
                                  kPatienceMs);
        const QString dialogUnfocused = Focus(dialog, display);
        QVERIFY2(dialogUnfocused.isEmpty(), qPrintable("the file dialog: " + dialogUnfocused));
        Run("xdotool", {"type", "--delay", "20", picture}, display);
        Run("xdotool", {"key", "Return"}, display);
        // Drawn 225x300 from the view's corner: the window's background
        // shows right of it.
        const QString shot = dir.filePath("shot.png");
        const auto screenshot = [&] { return Screenshot(display, shot); };
        QImage loaded;
        QTRY_VERIFY2_WITH_TIMEOUT(
            (loaded = screenshot(),
             loaded.pixel(origin + QPoint(150, 300)) != loaded.pixel(origin + QPoint(450, 300))),
            "the portrait never showed", kPatienceMs);

        const QString unfocused = Focus(tool->id, display);
        QVERIFY2(unfocused.isEmpty(), qPrintable(unfocused));
        ClickAt(origin + QPoint(237, 399), display);
        Run("xdotool", {"key", "ctrl+a", "type", "600,300"}, display);
        Run("xdotool", {"key", "Return"}, display);
        ClickAt(origin + QPoint(450, 399), display); // "保存中心点"
        const QString refusal = ConfirmBox(display);
        QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
        QCOMPARE(quenz::testing::ReadBytes(config), original);

        // A drag far to the right stops on the picture's last unit.
        const QPoint grab = origin + QPoint(288, 178);
        const auto at = [](QPoint p) {
            return QStringList{QString::number(p.x()), QString::number(p.y())};
        };
        Run("xdotool",
            QStringList{"mousemove", "--sync"} + at(grab) + QStringList{"mousedown", "1"}, display);
        Run("xdotool", QStringList{"mousemove", "--sync"} + at(grab + QPoint(150, 0)), display);
        Run("xdotool", {"mouseup", "1"}, display);
        ClickAt(origin + QPoint(450, 399), display);
        const QString saved = ConfirmBox(display);
        QVERIFY2(saved.isEmpty(), qPrintable(saved));
        QCOMPARE(quenz::testing::ReadBytes(config),
                 QByteArray("x0=448\r\ny0=300\r\naivalue=0.5\r\n"));
    }

    // --config PATH: "保存中心点" saves into that file, not the one beside the program.
    void configOptionOnRealXServer()
    {
        TestXServer x({"xdotool"});
        if (!x.skip.isEmpty())
            QSKIP(qPrintable(x.skip));
        const QString& display = x.display;

        QTemporaryDir dir;
        const QString exe = CopyExecutable(dir);
        const QByteArray original = "x0=1\r\ny0=2\r\naivalue=0.5\r\n";
        const QString beside = quenz::testing::WriteConfigFile(dir.path(), original);
        QTemporaryDir elsewhere;
        const QString other =
            quenz::testing::WriteBytes(elsewhere.filePath("site one.ini"), original);

        Child app;
        StartOnXServer(app, display, exe, {"--config", other});
        QVERIFY(app.process.waitForStarted());

        const std::optional<ToolWindow> tool = FindToolWindow(display);
        QVERIFY2(tool, app.process.readAllStandardError().constData());
        const QPoint button3 = tool->origin + QPoint(450, 399);
        Run("xdotool",
            {"mousemove", "--sync", QString::number(button3.x()), QString::number(button3.y()),
             "click", "1"},
            display);
        const QByteArray box =
            Run("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^Quenzcalib$"}, display)
                .trimmed();
        QVERIFY2(!box.isEmpty(), "no message box came up");
        QCOMPARE(quenz::testing::ReadBytes(other),
                 QByteArray("x0=400\r\ny0=300\r\naivalue=0.5\r\n"));
        QCOMPARE(quenz::testing::ReadBytes(beside), original);
        const QString unconfirmed = ConfirmBox(display);
        QVERIFY2(unconfirmed.isEmpty(), qPrintable(unconfirmed));
    }

    // A copy an interrupted save left is told once, in a box over the shown
    // window, and left as it is when the tool cannot judge it.
    void interruptedSaveToldOnceAtStartUpOnRealXServer()
    {
        TestXServer x({"xdotool"});
        if (!x.skip.isEmpty())
            QSKIP(qPrintable(x.skip));
        const QString& display = x.display;

        QTemporaryDir dir;
        const QString exe = CopyExecutable(dir);
        const QByteArray original = "x0=1\r\ny0=2\r\naivalue=0.5\r\n";
        const QString config = quenz::testing::WriteConfigFile(dir.path(), original);
        const QString copy = quenz::testing::WriteBytes(
            dir.filePath("data/.config.ini.quenz-backup"), "x0=3\r\ny0=4\r\n");

        Child app;
        StartOnXServer(app, display, exe);
        QVERIFY(app.process.waitForStarted());
        const std::optional<ToolWindow> tool = FindToolWindow(display);
        QVERIFY2(tool, app.process.readAllStandardError().constData());
        const QString unconfirmed = ConfirmBox(display);
        QVERIFY2(unconfirmed.isEmpty(), qPrintable(unconfirmed));
        // Back in the window, as a user would be.
        const QString unfocused = Focus(tool->id, display);
        QVERIFY2(unfocused.isEmpty(), qPrintable(unfocused));
        // Only time shows that the box does not come back: on a slow
        // machine this wait can let the test pass wrongly, never fail it.
        QTest::qWait(1500);
        const QByteArray again = VisibleBoxes(display);
        QVERIFY2(again.isEmpty(), qPrintable("the box came back: " + QString::fromLatin1(again)));
        QCOMPARE(app.process.state(), QProcess::Running);
        QCOMPARE(quenz::testing::ReadBytes(config), original);
        QCOMPARE(quenz::testing::ReadBytes(copy), QByteArray("x0=3\r\ny0=4\r\n"));
    }
};

QTEST_GUILESS_MAIN(ExecutableTest)
#include "ExecutableTest.moc"
