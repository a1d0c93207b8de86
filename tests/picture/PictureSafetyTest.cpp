// What a picture load may run and what it may cost the window: only the
// helper beside the executable, with nothing of ours inherited and no process
// left; and no JPEG, however built, keeps the event loop from answering.
#include "JpegWriter.h"
#include "PictureFixtures.h"
#include "pictures/PictureProcess.h"
#include "platform/PlatformError.h"
#include "platform/gui/QtText.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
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

QTEST_MAIN(PictureSafetyTest)
#include "PictureSafetyTest.moc"
