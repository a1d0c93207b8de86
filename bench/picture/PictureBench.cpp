// Loads large photographs into the view's 400x300 three ways, side by side:
// DecodePictureFile, Qt's reader decoding in full and then scaling (what a
// straightforward loader does), and libjpeg decoding DCT-scaled on its own.
// Every run is a fresh child process, so each peak memory figure is its own.
//
// Usage: picture_bench [runs]        (default 5; the 96 MP picture runs 3)

#include "platform/gui/JpegDecoder.h"
#include "platform/gui/PictureDecoder.h"
#include "tests/support/JpegWriter.h"
#include "tests/support/ProcStatus.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <jpeglib.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace quenz;

const QSize kView(400, 300); // device pixels at ratio 1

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
    const QSize cover = CoverSize(
        QSize(static_cast<int>(cinfo.image_width), static_cast<int>(cinfo.image_height)), kView);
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

// In the child: decodes once, prints "<ms> <added peak kB>".
int runOne(const QString& variant, const QString& path)
{
    // Load the image plugins and libjpeg before the floor is taken.
    QImageReader::supportedImageFormats();
    {
        QImage tiny(16, 16, QImage::Format_RGB32);
        tiny.fill(Qt::gray);
        tiny.save(path + QStringLiteral(".warm.jpg"), "jpeg");
        DecodePictureFile(path + QStringLiteral(".warm.jpg"), kView);
        fullThenScale(path + QStringLiteral(".warm.jpg"));
    }
    quenz::testing::ResetPeakMemory();
    const long floor = quenz::testing::ProcStatusKilobytes("VmRSS");
    const auto start = std::chrono::steady_clock::now();
    QSize kept;
    if (variant == QLatin1String("ours"))
        kept = DecodePictureFile(path, kView).image.size();
    else if (variant == QLatin1String("qt-full"))
        kept = fullThenScale(path).size();
    else
        kept = directDct(path).size();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (kept.isEmpty())
        return 1;
    std::printf("%.3f %ld\n", std::chrono::duration<double, std::milli>(elapsed).count(),
                quenz::testing::ProcStatusKilobytes("VmHWM") - floor);
    return 0;
}

struct Sample {
    double ms;
    double peakMb;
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
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(text, "%lf %ld", &ms, &kb) != 2) {
        std::fprintf(stderr, "%s failed on %s\n", variant, file.constData());
        std::exit(1);
    }
    return {ms, kb / 1024.0};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc == 4 && std::string(argv[1]) == "--run")
        return runOne(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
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

    std::printf("Loading quality-90 noisy JPEGs into a 400x300 view; medians of %d fresh\n"
                "processes each (3 at 96 MP), variants interleaved.\n",
                runs);
    std::printf("%-6s %-6s %-12s %10s %8s %9s %9s %10s\n", "size", "noise", "variant", "median ms",
                "file MB", "full/x", "x/direct", "peak +MB");
    for (const int noise : noises) {
        for (const Photo& photo : photos) {
            const QString path = dir.filePath(QStringLiteral("photo%1.jpg").arg(photo.megapixels));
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
                medians[v] = median(times[v]);
            for (int v = 0; v < 3; ++v) {
                std::printf("%3d MP   ±%-3d %-12s %10.1f %8.1f %8.2fx %8.2fx %10.1f\n",
                            photo.megapixels, noise, variants[v], medians[v], fileMb,
                            medians[1] / medians[v], medians[v] / medians[2],
                            median(peakValues[v]));
            }
            QFile::remove(path);
        }
    }
    return 0;
}
