// Loads large photographs reduced to what the window keeps (800x600, for the
// view and its loupe) three ways, side by side: the window's loader
// (DecodePictureFileIsolated, JPEG in process), Qt's reader decoding in full
// and then scaling (what a straightforward loader does), and libjpeg decoding
// DCT-scaled on its own. Then 12 MP PNG, TIFF and WebP through the window's
// child decoder against the same decode in process, and the hostile files
// through the child. Every run is a fresh process, so each peak memory figure
// is its own; a child decoder's peak is its own column.
//
// Usage: picture_bench [runs] [jpeg|child|hostile]
//        (default 5 runs, every section; the 96 MP picture runs 3)

#include "bench/picture/HostileFiles.h"
#include "bench/support/Statistics.h"
#include "pictures/DecoderStandby.h"
#include "pictures/JpegDecoder.h"
#include "pictures/PictureDecoder.h"
#include "pictures/PictureProcess.h"
#include "platform/PlatformError.h"
#include "platform/gui/QtText.h"
#include "tests/support/JpegWriter.h"
#include "tests/support/ProcStatus.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <jpeglib.h>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

using namespace quenz;
using bench::Fastest;
using bench::Median;

const QSize kView(800, 600); // what the window keeps, device pixels at ratio 1

// A photograph-like texture: soft light and shade with uniform noise of
// ±noise levels per channel, so the encoder cannot take a flat colour's
// shortcuts. The noise sets the entropy, which libjpeg must decode in full at
// any DCT scale.
void writePhoto(const QString& path, QSize size, int noise)
{
    std::vector<float> wave(static_cast<size_t>(size.width()));
    for (int x = 0; x < size.width(); ++x)
        wave[static_cast<size_t>(x)] = std::sin(x * 0.0031f) + 0.5f * std::sin(x * 0.017f);
    quint32 seed = 2463534242u;
    quenz::testing::WriteJpegRows(path, size, 90, [&](int y, unsigned char* row) {
        const float shade = std::cos(y * 0.0023f) + 0.4f * std::sin(y * 0.011f);
        for (int x = 0; x < size.width(); ++x) {
            const float base = 128.0f + 45.0f * (wave[static_cast<size_t>(x)] + shade);
            for (int c = 0; c < 3; ++c) {
                seed ^= seed << 13;
                seed ^= seed >> 17;
                seed ^= seed << 5;
                const float grain =
                    static_cast<float>(seed % (2 * noise + 1)) - static_cast<float>(noise);
                const float value = base * (0.8f + 0.15f * c) + grain;
                row[static_cast<size_t>(x) * 3 + c] =
                    static_cast<unsigned char>(std::clamp(value, 0.0f, 255.0f));
            }
        }
    });
}

// libjpeg alone, at the same DCT scale DecodePictureFile picks: the floor.
QImage directDct(const QString& path)
{
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    const QSize cover = ToQSize(PictureCoverSize(
        {static_cast<int>(cinfo.image_width), static_cast<int>(cinfo.image_height)},
        ToPixelSize(kView)));
    unsigned denom = 1;
    while (
        denom < 8 &&
        (cinfo.image_width + denom * 2 - 1) / (denom * 2) >= static_cast<unsigned>(cover.width()) &&
        (cinfo.image_height + denom * 2 - 1) / (denom * 2) >= static_cast<unsigned>(cover.height()))
        denom *= 2;
    cinfo.scale_num = 1;
    cinfo.scale_denom = denom;
    cinfo.out_color_space = JCS_EXT_RGBX;
    jpeg_start_decompress(&cinfo);
    QImage image(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height),
                 QImage::Format_RGBX8888);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = image.scanLine(static_cast<int>(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    return image;
}

QImage fullThenScale(const QString& path)
{
    QImageReader reader(path);
    reader.setAllocationLimit(0); // the straightforward loader sets no limit
    return reader.read().scaled(kView, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// Processor time of this process and its waited-for children: on a busy
// machine a steadier measure of work than the wall clock.
double cpuMs()
{
    double total = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        total += (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                 (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    }
    return total;
}

// In the child: decodes once, prints "<ms> <added peak kB>".
int runOne(const QString& variant, const QString& path)
{
    // Load the image plugins and libjpeg before the floor is taken.
    QImageReader::supportedImageFormats();
    {
        QImage tiny(16, 16, QImage::Format_RGB32);
        tiny.fill(Qt::gray);
        tiny.save(path + QStringLiteral(".warm.jpg"), "jpeg");
        DecodePictureFile(PathFromQt(path + QStringLiteral(".warm.jpg")), kView);
        fullThenScale(path + QStringLiteral(".warm.jpg"));
    }
    quenz::testing::ResetPeakMemory();
    const long floor = quenz::testing::ProcStatusKilobytes("VmRSS");
    const double cpuBefore = cpuMs();
    // The window starts its helper as its file dialog opens; a person takes
    // longer than this to choose a file.
    std::optional<DecoderStandby> standby;
    if (variant == QLatin1String("standby")) {
        standby.emplace();
        standby->start();
        QThread::msleep(300);
    }
    const auto start = std::chrono::steady_clock::now();
    QSize kept;
    const auto sizeOf = [](const Picture& picture) { return QSize(picture.width, picture.height); };
    try {
        if (standby)
            kept = sizeOf(DecodePictureFileIsolated(PathFromQt(path), kView, *standby));
        else if (variant == QLatin1String("ours") || variant == QLatin1String("child"))
            kept = sizeOf(DecodePictureFileIsolated(PathFromQt(path), kView));
        else if (variant == QLatin1String("in-process"))
            kept = DecodePictureFile(PathFromQt(path), kView).image.size();
        else if (variant == QLatin1String("qt-full"))
            kept = fullThenScale(path).size();
        else
            kept = directDct(path).size();
    } catch (const PlatformError&) {
        kept = QSize(-1, -1); // refused: the figures still count
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    standby.reset(); // reaped: its decoders' processor time and peak count from here
    if (kept.isEmpty() && kept != QSize(-1, -1))
        return 1;
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    std::printf("%.3f %ld %ld %d %.3f\n",
                std::chrono::duration<double, std::milli>(elapsed).count(),
                quenz::testing::ProcStatusKilobytes("VmHWM") - floor, children.ru_maxrss,
                kept == QSize(-1, -1) ? 1 : 0, cpuMs() - cpuBefore);
    return 0;
}

// A 12 MP photograph-like picture, smooth with fine noise, as Qt writes it.
void writeLossless(const QString& path, const char* format)
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    quint32 seed = 2463534242u;
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            const int grain = static_cast<int>(seed % 9) - 4;
            const int base = 128 + static_cast<int>(60 * std::sin(x * 0.003) * std::cos(y * 0.002));
            row[x] =
                qRgb(std::clamp(base + grain, 0, 255), std::clamp(base / 2 + 60 + grain, 0, 255),
                     std::clamp(255 - base + grain, 0, 255));
        }
    }
    image.save(path, format);
}

struct Sample {
    double ms;
    double peakMb;
    double childPeakMb; // the decoder child's own peak, when there was one
    bool refused;
    double cpuMs; // processor time of the load, the child's included
};

Sample spawn(const char* self, const char* variant, const QString& path)
{
    int out[2];
    if (pipe(out) != 0)
        std::exit(1);
    const QByteArray file = QFile::encodeName(path);
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execl(self, self, "--run", variant, file.constData(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    char text[128] = {};
    size_t got = 0;
    ssize_t n = 0;
    while (got < sizeof text - 1 && (n = read(out[0], text + got, sizeof text - 1 - got)) > 0)
        got += static_cast<size_t>(n);
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    double ms = 0;
    long kb = 0;
    long childKb = 0;
    int refused = 0;
    double cpu = 0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(text, "%lf %ld %ld %d %lf", &ms, &kb, &childKb, &refused, &cpu) != 5) {
        std::fprintf(stderr, "%s failed on %s\n", variant, file.constData());
        std::exit(1);
    }
    return {ms, kb / 1024.0, childKb / 1024.0, refused != 0, cpu};
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc == 4 && std::string(argv[1]) == "--run")
        return runOne(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string only = argc > 2 ? argv[2] : "";
    const auto section = [&](const char* name) { return only.empty() || only == name; };
    const QByteArray selfPath = QFile::encodeName(QCoreApplication::applicationFilePath());
    const char* self = selfPath.constData();

    QTemporaryDir dir;
    struct Photo {
        int megapixels;
        QSize size;
    };
    const Photo photos[] = {{12, {4000, 3000}}, {24, {6000, 4000}}, {96, {12000, 8000}}};
    // Fine grain as from a small sensor, and milder noise as from a large one.
    const int noises[] = {20, 4};
    const char* variants[] = {"ours", "qt-full", "libjpeg-dct"};

    if (section("jpeg")) {
        std::printf("Loading quality-90 noisy JPEGs reduced to 800x600; medians of %d fresh\n"
                    "processes each (3 at 96 MP), variants interleaved.\n",
                    runs);
        std::printf("%-6s %-6s %-12s %10s %8s %9s %9s %10s\n", "size", "noise", "variant",
                    "median ms", "file MB", "full/x", "x/direct", "peak +MB");
        for (const int noise : noises) {
            for (const Photo& photo : photos) {
                const QString path =
                    dir.filePath(QStringLiteral("photo%1.jpg").arg(photo.megapixels));
                writePhoto(path, photo.size, noise);
                const double fileMb = QFileInfo(path).size() / (1024.0 * 1024.0);
                const int count = photo.megapixels >= 96 ? std::min(runs, 3) : runs;
                spawn(self, "libjpeg-dct", path); // page cache warm for everyone
                std::vector<double> times[3];
                std::vector<double> peakValues[3];
                // Round robin, so that a busy moment on the machine hits all alike.
                for (int i = 0; i < count; ++i) {
                    for (int v = 0; v < 3; ++v) {
                        const Sample sample = spawn(self, variants[v], path);
                        times[v].push_back(sample.ms);
                        peakValues[v].push_back(sample.peakMb);
                    }
                }
                double medians[3] = {};
                for (int v = 0; v < 3; ++v)
                    medians[v] = Median(times[v]);
                for (int v = 0; v < 3; ++v) {
                    std::printf("%3d MP   ±%-3d %-12s %10.1f %8.1f %8.2fx %8.2fx %10.1f\n",
                                photo.megapixels, noise, variants[v], medians[v], fileMb,
                                medians[1] / medians[v], medians[v] / medians[2],
                                Median(peakValues[v]));
                }
                QFile::remove(path);
            }
        }
    }

    if (section("child")) {
        std::printf("\n12 MP pictures through the window's child decoder, started for the picture\n"
                    "(child) or on standby since the file dialog opened (standby), and the same\n"
                    "decode in process; medians of %d fresh processes each, and the difference\n"
                    "of the fastest runs (what an idle machine gives when others share this one).\n"
                    "cpu ms counts the helper's own start too.\n",
                    runs);
        std::printf("%-6s %-11s %10s %10s %10s %10s %10s %12s\n", "format", "variant", "median ms",
                    "added ms", "best added", "cpu ms", "peak +MB", "child peak MB");
        const char* formats[] = {"png", "tiff", "webp"};
        const char* sides[] = {"in-process", "child", "standby"};
        constexpr int kSides = 3;
        for (const char* format : formats) {
            const QString path = dir.filePath(QStringLiteral("photo12.%1").arg(format));
            writeLossless(path, format);
            spawn(self, "in-process", path);
            std::vector<double> times[kSides];
            std::vector<double> peaks[kSides];
            std::vector<double> childPeaks[kSides];
            std::vector<double> cpu[kSides];
            for (int i = 0; i < runs; ++i) {
                for (int v = 0; v < kSides; ++v) {
                    const Sample sample = spawn(self, sides[v], path);
                    cpu[v].push_back(sample.cpuMs);
                    times[v].push_back(sample.ms);
                    peaks[v].push_back(sample.peakMb);
                    childPeaks[v].push_back(sample.childPeakMb);
                }
            }
            for (int v = 0; v < kSides; ++v)
                std::printf("%-6s %-11s %10.1f %10.1f %10.1f %10.1f %10.1f %12.1f\n", format,
                            sides[v], Median(times[v]), Median(times[v]) - Median(times[0]),
                            Fastest(times[v]) - Fastest(times[0]), Median(cpu[v]), Median(peaks[v]),
                            Median(childPeaks[v]));
            QFile::remove(path);
        }
    }

    if (!section("hostile"))
        return 0;
    std::printf("\nHostile files through the window's loader (child decoder): one run each.\n");
    std::printf("%-44s %10s %10s %12s %s\n", "file", "ms", "peak +MB", "child peak MB", "outcome");
    for (const auto& file : quenz::bench::WriteHostileFiles(dir.path())) {
        const Sample sample = spawn(self, "child", file.path);
        std::printf("%-44s %10.0f %10.1f %12.1f %s\n", file.name, sample.ms, sample.peakMb,
                    sample.childPeakMb, sample.refused ? "refused" : "drawn");
    }
    return 0;
}
