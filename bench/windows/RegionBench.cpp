// One region of a loaded picture's file at full resolution, the window's way
// (the decoder program on a worker thread, started at the request), for a
// 48-megapixel JPEG and a 12-megapixel PNG, beside the load that put the
// picture in the view; and what the window's own memory holds meanwhile.
// Usage: windows_region_bench [RUNS]
#include "bench/windows/Figures.h"
#include "pictures/win32/PictureFiles.h"
#include "pictures/win32/RegionRead.h"
#include "tests/window/win32/JpegWriter.h"
#include "tests/window/win32/PngWriter.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

namespace {

// The memory committed to this process, and the pages it has in memory.
struct Memory {
    double committedMiB;
    double workingMiB;
};

Memory MemoryNow()
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return {double(counters.PagefileUsage) / (1 << 20),
            double(counters.WorkingSetSize) / (1 << 20)};
}

std::optional<quenz::FileRegion> Read(const quenz::Picture& picture, quenz::FileRect rect)
{
    const HANDLE ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    quenz::win32::RegionRead read(picture.file, rect, picture.sampleChannels,
                                  [ended] { SetEvent(ended); });
    WaitForSingleObject(ended, INFINITE);
    CloseHandle(ended);
    return read.take();
}

void Measure(const char* what, const std::filesystem::path& file, int runs)
{
    const quenz::PixelSize cover{800, 600}; // the view at 96 dpi, twice over
    std::vector<double> loads;
    std::vector<double> regions;
    const Memory before = MemoryNow();
    Memory held{};
    Memory withRegion{};
    for (int i = 0; i <= runs; ++i) { // the first round warms the caches, uncounted
        LONGLONG start = quenz::bench::Counter();
        const quenz::Picture picture = quenz::win32::LoadPictureFile(file, cover);
        const double loadMs = quenz::bench::Milliseconds(start, quenz::bench::Counter());
        held = MemoryNow();
        // Somewhere else each time, as after a jump.
        const quenz::FileRect rect{(picture.fullSize.width - 256) * i / (runs + 1),
                                   (picture.fullSize.height - 256) * (runs - i) / (runs + 1), 256,
                                   256};
        start = quenz::bench::Counter();
        const std::optional<quenz::FileRegion> region = Read(picture, rect);
        const double regionMs = quenz::bench::Milliseconds(start, quenz::bench::Counter());
        if (!region) {
            std::printf("  %s: the region was not read\n", what);
            return;
        }
        withRegion = MemoryNow();
        if (i == 0)
            continue;
        loads.push_back(loadMs);
        regions.push_back(regionMs);
    }
    std::printf("%s, %.1f MB:\n", what, double(std::filesystem::file_size(file)) / 1e6);
    quenz::bench::PrintFigures("one 256x256 region at full resolution", regions);
    quenz::bench::PrintFigures("the load into the view (peer)", loads);
    std::printf("  this process, committed / in memory: %.1f / %.1f MiB before, %.1f / %.1f "
                "MiB with the picture held, %.1f / %.1f MiB with a region too\n",
                before.committedMiB, before.workingMiB, held.committedMiB, held.workingMiB,
                withRegion.committedMiB, withRegion.workingMiB);
    std::printf("  (goals: a region within 200 ms; the window under 64 MiB more)\n");
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    const int runs = argc > 1 ? std::max(1, _wtoi(argv[1])) : 5;
    const std::filesystem::path jpeg =
        std::filesystem::temp_directory_path() / "quenz-bench-48mp.jpg";
    quenz::test::WriteLargeJpeg(jpeg, 8000, 6000);
    Measure("A 48-megapixel JPEG, 8000x6000", jpeg, runs);
    std::filesystem::remove(jpeg);
    const std::filesystem::path png =
        std::filesystem::temp_directory_path() / "quenz-bench-12mp.png";
    quenz::test::WritePng(png, 4000, 3000, [](int x, int y) {
        return quenz::test::Rgb8{static_cast<unsigned char>(x), static_cast<unsigned char>(y),
                                 static_cast<unsigned char>(x ^ y)};
    });
    Measure("A 12-megapixel PNG, 4000x3000", png, runs);
    std::filesystem::remove(png);
    return 0;
}
