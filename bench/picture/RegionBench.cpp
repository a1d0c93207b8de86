// One region read, the first full-resolution loupe after a jump: 256x256
// file pixels at the bottom-right corner (the most rows for a JPEG to skip)
// of a 48 MP JPEG, a 12 MP PNG and a 100 MP JPEG, as the window reads it
// (RegionReader, a fresh helper each time), beside the helper alone and a
// peer that decodes the whole picture with Qt and cuts the region out. Also
// what the window's process grows by once it holds the reduced picture, and
// each helper's peak resident set.
//
// Usage: region_bench [runs]   (default 5)

#include "bench/support/Photographs.h"
#include "bench/support/Statistics.h"
#include "pictures/DecoderReply.h"
#include "pictures/PictureProcess.h"
#include "pictures/RegionReader.h"
#include "platform/gui/QtText.h"
#include "tests/support/JpegWriter.h"
#include "tests/support/ProcStatus.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace quenz;
using Clock = std::chrono::steady_clock;

constexpr int kSide = 256;

struct Run {
    double ms = 0;
    long peakKb = 0;
};

// A program run once with path open on its standard input, to its end.
Run runWithInput(const std::vector<QByteArray>& args, const QString& path)
{
    std::vector<char*> argv;
    for (const QByteArray& arg : args)
        argv.push_back(const_cast<char*>(arg.constData()));
    argv.push_back(nullptr);
    const int input = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    const int reply = ::memfd_create("bench reply", MFD_CLOEXEC);
    ::ftruncate(reply, RegionReplyBytes(QSize(kSide, kSide), 0));
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(input, STDIN_FILENO);
        ::dup2(reply, STDOUT_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    ::close(input);
    ::close(reply);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "%s failed\n", args[0].constData());
    return {ms, usage.ru_maxrss};
}

// The peer, in a child: Qt decodes the whole picture, then the region is cut.
int peer(const char* path, int left, int top)
{
    QImageReader reader(QString::fromLocal8Bit(path));
    reader.setAllocationLimit(0);
    const QImage region = reader.read().copy(left, top, kSide, kSide);
    return region.size() == QSize(kSide, kSide) ? 0 : 1;
}

void measure(const char* self, const QString& name, const QString& path, QSize size, int runs)
{
    const FileRect rect{size.width() - kSide, size.height() - kSide, kSide, kSide};
    testing::ResetPeakMemory();
    const long before = testing::ProcStatusKilobytes("VmRSS");
    const Picture picture = DecodePictureFileIsolated(PathFromQt(path), QSize(800, 600));
    const long held = testing::ProcStatusKilobytes("VmRSS");
    testing::ResetPeakMemory();

    RegionReader reader;
    std::vector<double> window;
    for (int i = 0; i < runs; ++i) {
        QEventLoop loop;
        bool read = false;
        const auto start = Clock::now();
        reader.start(1, picture.file, rect, picture.sampleChannels,
                     [&](std::uint64_t, std::optional<FileRegion> region) {
                         read = region.has_value();
                         loop.quit();
                     });
        loop.exec();
        window.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (!read)
            std::fprintf(stderr, "region of %s not read\n", qPrintable(name));
    }
    const long grown = testing::ProcStatusKilobytes("VmHWM") - held;

    const QByteArray program = QFile::encodeName(PictureDecoderProgram());
    std::vector<double> helper;
    std::vector<double> whole;
    long helperPeak = 0;
    long wholePeak = 0;
    for (int i = 0; i < runs; ++i) {
        const Run alone = runWithInput({program, kRegionArgument, QByteArray::number(rect.left),
                                        QByteArray::number(rect.top), QByteArray::number(kSide),
                                        QByteArray::number(kSide)},
                                       path);
        helper.push_back(alone.ms);
        helperPeak = std::max(helperPeak, alone.peakKb);
        const Run cut = runWithInput({self, "--peer", QFile::encodeName(path),
                                      QByteArray::number(rect.left), QByteArray::number(rect.top)},
                                     path);
        whole.push_back(cut.ms);
        wholePeak = std::max(wholePeak, cut.peakKb);
    }
    std::printf("%-22s window read %7.1f ms (fastest %7.1f)  helper alone %7.1f ms, peak %6ld MiB"
                "  | peer, whole decode then cut: %7.1f ms, peak %6ld MiB\n",
                qPrintable(name), bench::Median(window), bench::Fastest(window),
                bench::Median(helper), helperPeak / 1024, bench::Median(whole), wholePeak / 1024);
    std::printf("%-22s window: %ld MiB before the load, %ld MiB holding the picture, peak grown "
                "%ld KiB by its region reads\n",
                "", before / 1024, held / 1024, grown);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--peer") == 0)
        return peer(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir dir;
    const struct {
        const char* name;
        const char* file;
        QSize size;
        bool jpeg;
    } pictures[] = {
        {"48 MP JPEG 8000x6000", "48mp.jpg", QSize(8000, 6000), true},
        {"12 MP PNG 4000x3000", "12mp.png", QSize(4000, 3000), false},
        {"100 MP JPEG 12000x8400", "100mp.jpg", QSize(12000, 8400), true},
    };
    for (const auto& picture : pictures) {
        const QString path = dir.filePath(QString::fromLatin1(picture.file));
        if (picture.jpeg)
            bench::WritePhotoJpeg(path, picture.size);
        else
            bench::WritePhotoPng(path, picture.size);
        measure(argv[0], QString::fromLatin1(picture.name), path, picture.size, runs);
    }
    return 0;
}
