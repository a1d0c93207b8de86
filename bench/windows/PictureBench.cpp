// A 24-megapixel JPEG into the view, the window's way (libjpeg scaled by its
// DCT to the view's cover size, on a worker thread), against a full decode of
// the same file with the Windows Imaging Component, and a full libjpeg decode
// for reference. Usage: windows_picture_bench [RUNS]
#include "bench/windows/Figures.h"
#include "pictures/win32/PictureFiles.h"
#include "pictures/win32/WicPicture.h"
#include "platform/PlatformError.h"
#include "tests/window/win32/JpegWriter.h"

#include <cstdio>
#include <filesystem>
#include <vector>
#include <windows.h>

int wmain(int argc, wchar_t** argv)
{
    const int runs = argc > 1 ? std::max(1, _wtoi(argv[1])) : 7;
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / "quenz-bench-24mp.jpg";
    quenz::test::WriteLargeJpeg(file, 6000, 4000);
    std::printf("%ls: 6000x4000, %.1f MB\n", file.c_str(),
                double(std::filesystem::file_size(file)) / 1e6);

    // The window's cover: the view twice over, 800x600 at 96 dpi.
    const quenz::PixelSize cover{800, 600};
    std::vector<double> ours;
    std::vector<double> wic;
    std::vector<double> fullJpeg;
    quenz::Picture picture;
    for (int i = 0; i <= runs; ++i) { // the first round warms the caches, uncounted
        LONGLONG start = quenz::bench::Counter();
        picture = quenz::win32::LoadPictureFile(file, cover);
        const double oursMs = quenz::bench::Milliseconds(start, quenz::bench::Counter());
        start = quenz::bench::Counter();
        try {
            quenz::win32::DecodeFileWithWic(file);
        } catch (const quenz::PlatformError&) {
            std::fprintf(stderr, "the imaging component did not decode the file\n");
            return 1;
        }
        const double wicMs = quenz::bench::Milliseconds(start, quenz::bench::Counter());
        start = quenz::bench::Counter();
        const quenz::Picture full = quenz::win32::LoadPictureFile(file, {0, 0});
        const double fullMs = quenz::bench::Milliseconds(start, quenz::bench::Counter());
        if (i == 0)
            continue;
        ours.push_back(oursMs);
        wic.push_back(wicMs);
        fullJpeg.push_back(fullMs);
    }
    std::filesystem::remove(file);
    std::printf("A 24-megapixel JPEG into the view (cover %dx%d):\n", cover.width, cover.height);
    char ourLine[96];
    std::snprintf(ourLine, sizeof ourLine, "ours: libjpeg DCT-scaled to %dx%d", picture.width,
                  picture.height);
    quenz::bench::PrintFigures(ourLine, ours);
    quenz::bench::PrintFigures("WIC full decode, 6000x4000", wic);
    quenz::bench::PrintFigures("libjpeg full decode, 6000x4000 (reference)", fullJpeg);
    std::printf("  WIC full decode / ours: %.1fx by medians, %.1fx by fastest runs "
                "(goal: at least 4x)\n",
                quenz::bench::Median(wic) / quenz::bench::Median(ours),
                quenz::bench::Fastest(wic) / quenz::bench::Fastest(ours));
    return 0;
}
