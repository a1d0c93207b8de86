// What a picture load may run and what it may cost the window: only the
// helper beside the executable, with nothing of ours inherited and no process
// left; no JPEG, however built, keeps the event loop from answering; and the
// helper takes no more memory than its budget counts.
#include "JpegWriter.h"
#include "PictureFixtures.h"
#include "pictures/PictureProcess.h"
#include "platform/PlatformError.h"
#include "platform/gui/QtText.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quenz;
using namespace quenz::testing;

namespace {

constexpr QSize kCover(400, 300);

struct Outcome {
    QString error; // empty: decoded
    QSize size;
    qint64 longestSilenceMs = 0;
};

// Decodes while a timer asks the event loop every 10 ms, as the window
// manager's ping and the painting do.
Outcome decodeWatched(const QString& path, const QString& program, const DecodeLimits& limits)
{
    Outcome outcome;
    QElapsedTimer since;
    since.start();
    QTimer ping;
    QObject::connect(&ping, &QTimer::timeout, [&] {
        outcome.longestSilenceMs = std::max(outcome.longestSilenceMs, since.restart());
    });
    ping.start(10);
    try {
        const Picture picture =
            DecodePictureFileIsolated(PathFromQt(path), kCover, program, limits);
        outcome.size = QSize(picture.width, picture.height);
    } catch (const PlatformError& error) {
        outcome.error = QtText(error.text());
    }
    outcome.longestSilenceMs = std::max(outcome.longestSilenceMs, since.elapsed());
    return outcome;
}

void writeFile(const QString& path, const QByteArray& bytes, bool executable = false)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    if (executable)
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0755) == 0);
}

// A small picture after a flood of APP2 markers that are no colour profile.
void writeMarkerFlood(const QString& path, qint64 markerBytes)
{
    const QByteArray picture = Encode(Quadrants(QSize(80, 60)), "jpg");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(picture.left(2)); // SOI
    QByteArray marker(65535 + 2, 'x');
    marker[0] = char(0xFF);
    marker[1] = char(0xE2);
    marker[2] = char(0xFF);
    marker[3] = char(0xFF);
    for (qint64 written = 0; written < markerBytes; written += marker.size())
        QCOMPARE(file.write(marker), marker.size());
    file.write(picture.mid(2));
}

// A progressive grey picture of side² whose every coefficient comes in its
// own three scans: 190 passes over the whole coefficient buffer.
void writeManyScans(const QString& path, int side)
{
    FILE* out = std::fopen(QFile::encodeName(path).constData(), "wb");
    QVERIFY(out != nullptr);
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = JDIMENSION(side);
    cinfo.image_height = JDIMENSION(side);
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    std::vector<jpeg_scan_info> scans;
    scans.push_back({1, {0, 0, 0, 0}, 0, 0, 0, 0});
    for (const auto& [ah, al] : {std::pair{0, 2}, {2, 1}, {1, 0}}) {
        for (int k = 1; k < 64; ++k)
            scans.push_back({1, {0, 0, 0, 0}, k, k, ah, al});
    }
    cinfo.scan_info = scans.data();
    cinfo.num_scans = int(scans.size());
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(static_cast<std::size_t>(side));
    for (int y = 0; cinfo.next_scanline < cinfo.image_height; ++y) {
        for (int x = 0; x < side; ++x)
            row[std::size_t(x)] = static_cast<unsigned char>((x ^ y) * 37);
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&cinfo, &line, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(out);
}

// The decoder program's peak resident memory decoding the picture at path
// for kCover, in bytes; -1 when it does not decode it. Read from the decoder
// while it waits to write the rest of its reply, which is more than a pipe
// holds: the decode is over then. The figure wait4 gives would count this
// process too, whose memory the decoder shares until it starts.
qint64 decoderPeakMemory(const QString& path)
{
    const int input = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (input < 0)
        return -1;
    int reply[2] = {-1, -1};
    if (::pipe2(reply, O_CLOEXEC) != 0) {
        ::close(input);
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, reply[1], STDOUT_FILENO);
    QByteArray program = QFile::encodeName(PictureDecoderProgram());
    QByteArray width = QByteArray::number(kCover.width());
    QByteArray height = QByteArray::number(kCover.height());
    char* arguments[] = {program.data(), width.data(), height.data(), nullptr};
    pid_t pid = 0;
    const int spawned =
        ::posix_spawn(&pid, program.constData(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input);
    ::close(reply[1]);
    if (spawned != 0) {
        ::close(reply[0]);
        return -1;
    }
    const int capacity = ::fcntl(reply[0], F_GETPIPE_SZ);
    qint64 peak = -1;
    const QDeadlineTimer patience(kPatienceMs);
    siginfo_t ended{};
    while (!patience.hasExpired()) {
        int waiting = 0;
        if (::ioctl(reply[0], FIONREAD, &waiting) == 0 && waiting >= capacity) {
            peak = qint64{ProcStatusKilobytes("VmHWM", std::to_string(pid))} * 1024;
            break;
        }
        ended.si_pid = 0;
        if (::waitid(P_PID, id_t(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            ended.si_pid == pid)
            break;
        QThread::msleep(5);
    }
    char drain[1 << 16];
    while (::read(reply[0], drain, sizeof drain) > 0) {
    }
    ::close(reply[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? peak : -1;
}

} // namespace

class PictureSafetyTest : public QObject {
    Q_OBJECT

private slots:
    void onlyTheHelperBesideTheExecutableRuns();
    void helperInheritsNoDescriptorOfOurs();
    void helperLeavesNoProcess_data();
    void helperLeavesNoProcess();
    void helperDiesWithTheWindow();
    void hostileJpegsKeepTheWindowAnswering_data();
    void hostileJpegsKeepTheWindowAnswering();
    void deepPixelsNarrowedWithoutACopy_data();
    void deepPixelsNarrowedWithoutACopy();

private:
    QString png()
    {
        const QString path = dir_.filePath(QStringLiteral("picture.png"));
        if (!QFile::exists(path))
            writeFile(path, Encode(Quadrants(QSize(80, 60)), "png"));
        return path;
    }

    QTemporaryDir dir_;
};

void PictureSafetyTest::onlyTheHelperBesideTheExecutableRuns()
{
    QCOMPARE(PictureDecoderProgram(),
             QCoreApplication::applicationDirPath() + QStringLiteral("/QuenzPictureDecoder"));
    QVERIFY2(QFileInfo(PictureDecoderProgram()).isExecutable(), "the build copies it here");
    // A missing helper is said to be missing; no other program stands in.
    const QString missing = dir_.filePath(QStringLiteral("nowhere/QuenzPictureDecoder"));
    const Outcome outcome = decodeWatched(png(), missing, {});
    QCOMPARE(outcome.error,
             QStringLiteral("Cannot open file \"%1\". 图片解码程序不在程序旁边，或者不能运行")
                 .arg(missing));
    // The real one beside us decodes.
    QCOMPARE(decodeWatched(png(), PictureDecoderProgram(), {}).size, QSize(80, 60));
}

void PictureSafetyTest::helperInheritsNoDescriptorOfOurs()
{
    // A descriptor opened without close-on-exec, as an embedding program might leave one.
    const QString secret = dir_.filePath(QStringLiteral("secret"));
    writeFile(secret, "secret");
    const int open = ::open(QFile::encodeName(secret).constData(), O_RDONLY);
    QVERIFY(open >= 0);
    const QString listing = dir_.filePath(QStringLiteral("fds"));
    const QString helper = dir_.filePath(QStringLiteral("QuenzPictureDecoder"));
    writeFile(helper,
              QStringLiteral("#!/bin/sh\nfor f in /proc/$$/fd/*; do readlink \"$f\"; done > '%1'\n"
                             "exit 1\n")
                  .arg(listing)
                  .toUtf8(),
              true);

    QCOMPARE(decodeWatched(png(), helper, {}).error, QStringLiteral("Invalid stream format"));
    ::close(open);

    QFile fds(listing);
    QVERIFY(fds.open(QIODevice::ReadOnly));
    const QByteArray seen = fds.readAll();
    QVERIFY2(seen.contains("picture.png"), seen.constData()); // its standard input
    QVERIFY2(!seen.contains("secret"), seen.constData());
}

void PictureSafetyTest::helperLeavesNoProcess_data()
{
    QTest::addColumn<QString>("script");
    QTest::newRow("ExitsLeavingAChild") << QStringLiteral("sleep 300 &\necho $! > '%1'\nexit 1\n");
    QTest::newRow("HangsWithAChild") << QStringLiteral("sleep 300 &\necho $! > '%1'\nwait\n");
    QTest::newRow("HangsItselfWithAChild")
        << QStringLiteral("sleep 300 &\necho $! > '%1'\nexec sleep 300\n");
}

void PictureSafetyTest::helperLeavesNoProcess()
{
    QFETCH(QString, script);
    const QString pidFile = dir_.filePath(QStringLiteral("pid"));
    QFile::remove(pidFile);
    const QString helper = dir_.filePath(QStringLiteral("QuenzPictureDecoder"));
    writeFile(helper, (QStringLiteral("#!/bin/sh\n") + script.arg(pidFile)).toUtf8(), true);
    DecodeLimits limits;
    limits.wallClock = std::chrono::milliseconds(1000);

    QCOMPARE(decodeWatched(png(), helper, limits).error, QStringLiteral("Invalid stream format"));

    QFile file(pidFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const int pid = file.readAll().trimmed().toInt();
    QVERIFY(pid > 0);
    QVERIFY2(ProcessGone(pid), "the helper's child is still running");
}

void PictureSafetyTest::helperDiesWithTheWindow()
{
    // The helper notes its number and works on; the window is killed at
    // once, with no chance to end anything itself.
    const QString pidFile = dir_.filePath(QStringLiteral("pid"));
    QFile::remove(pidFile);
    const QString helper = dir_.filePath(QStringLiteral("QuenzPictureDecoder"));
    writeFile(helper,
              QStringLiteral("#!/bin/sh\necho $$ > '%1.part'\nmv '%1.part' '%1'\nexec sleep 300\n")
                  .arg(pidFile)
                  .toUtf8(),
              true);
    CheckHelperDiesWithTheWindow({png(), helper}, pidFile);
}

void PictureSafetyTest::hostileJpegsKeepTheWindowAnswering_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("1.3 GB of APP2 markers") << 0;
    QTest::newRow("progressive, 190 scans") << 1;
    QTest::newRow("16000x16000 baseline") << 2;
}

void PictureSafetyTest::hostileJpegsKeepTheWindowAnswering()
{
    QFETCH(int, kind);
    const QString path = dir_.filePath(QStringLiteral("hostile.jpg"));
    if (kind == 0)
        writeMarkerFlood(path, qint64{1300} * 1000 * 1000);
    else if (kind == 1)
        writeManyScans(path, 8000);
    else
        WriteLargeJpeg(path, QSize(16000, 16000), 50);
    const qint64 before = ResidentMemory();

    const Outcome outcome = decodeWatched(path, PictureDecoderProgram(), {});
    QFile::remove(path);

    // Decoded on the window's thread, these are silent for seconds; a busy
    // machine may hold back a tick of the answering loop by a few hundred ms.
    QVERIFY2(outcome.longestSilenceMs < 500,
             qPrintable(QStringLiteral("silent for %1 ms").arg(outcome.longestSilenceMs)));
    QVERIFY2(PeakMemory() - before < (qint64{1} << 30), "more than the limit");
    if (outcome.error.isEmpty())
        QVERIFY(!outcome.size.isEmpty());
    else
        QCOMPARE(outcome.error, QStringLiteral("Invalid stream format"));
    qInfo("%s", qPrintable(outcome.error.isEmpty() ? QStringLiteral("drawn at %1x%2")
                                                         .arg(outcome.size.width())
                                                         .arg(outcome.size.height())
                                                   : outcome.error));
}

void PictureSafetyTest::deepPixelsNarrowedWithoutACopy_data()
{
    QTest::addColumn<QString>("file");
    const QStringList size{QStringLiteral("-size"), QStringLiteral("6000x4000")};
    Magick(dir_.path(), size + QStringList{QStringLiteral("xc:#c02030"), QStringLiteral("-depth"),
                                           QStringLiteral("16"), QStringLiteral("-compress"),
                                           QStringLiteral("zip"), QStringLiteral("TIFF:deep.tif")});
    Magick(dir_.path(), size + QStringList{QStringLiteral("xc:#c0203080"), QStringLiteral("-depth"),
                                           QStringLiteral("16"), QStringLiteral("PNG64:deep.png")});
    QTest::newRow("16-bit RGB TIFF") << "deep.tif";
    QTest::newRow("16-bit RGBA PNG") << "deep.png";
}

// The decoder's budget counts no 32-bit copy of pixels of 32 bits or more:
// Qt narrows them where they lie, so the decode costs what the reader holds.
void PictureSafetyTest::deepPixelsNarrowedWithoutACopy()
{
    QFETCH(QString, file);
    const QString path = dir_.filePath(file);
    QCOMPARE(QImage::toPixelFormat(QImageReader(path).imageFormat()).bitsPerPixel(), 64u);
    const qint64 held = qint64{6000} * 4000 * 8;
    const qint64 peak = decoderPeakMemory(path);
    QCOMPARE_GT(peak, held);
    // A copy would take 96 MB more.
    QCOMPARE_LT(peak, held + qint64{48} * 1024 * 1024);
}

QTEST_MAIN(PictureSafetyTest)
#include "PictureSafetyTest.moc"
