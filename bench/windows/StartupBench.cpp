// Start-up to the first painted frame of QuenzCalib.exe against a bare Win32
// window of the same client size and styles, and against that window with
// the calibration window's standard controls, from process creation to the
// end of the first paint, which each writes into the file named by
// QUENZ_FIRST_PAINT_FILE. The three alternate, so that all see the same
// machine. Usage:
//   windows_startup_bench QUENZCALIB_EXE BARE_WINDOW_EXE CONTROLS_WINDOW_EXE [RUNS]
#include "bench/windows/Figures.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <windows.h>

namespace {

// Milliseconds from CreateProcessW to the first paint; negative when the
// program did not paint within 30 s.
double Measure(const std::filesystem::path& program, const std::filesystem::path& note)
{
    std::filesystem::remove(note);
    SetEnvironmentVariableW(L"QUENZ_FIRST_PAINT_FILE", note.c_str());
    std::wstring command = L"\"" + program.wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    const std::wstring folder = program.parent_path().wstring();
    const LONGLONG started = quenz::bench::Counter();
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.c_str(), &startup, &child))
        return -1;
    double ms = -1;
    for (int waited = 0; waited < 30'000 && ms < 0; waited += 10) {
        Sleep(10);
        std::ifstream in(note);
        std::string word;
        long long painted = 0;
        if (in >> word >> painted && word == "first-paint")
            ms = quenz::bench::Milliseconds(started, painted);
    }
    TerminateProcess(child.hProcess, 0);
    WaitForSingleObject(child.hProcess, 10'000);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    return ms;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: windows_startup_bench QUENZCALIB_EXE BARE_WINDOW_EXE "
                             "CONTROLS_WINDOW_EXE [RUNS]\n");
        return 2;
    }
    const std::filesystem::path programs[] = {std::filesystem::absolute(argv[1]),
                                              std::filesystem::absolute(argv[2]),
                                              std::filesystem::absolute(argv[3])};
    const int runs = argc > 4 ? std::max(1, _wtoi(argv[4])) : 9;
    const std::filesystem::path note =
        std::filesystem::temp_directory_path() / "quenz-first-paint.txt";
    // One start of each first, not counted: Wine loads its own DLLs once.
    for (const auto& program : programs)
        Measure(program, note);
    std::vector<double> ms[3];
    for (int i = 0; i < runs; ++i) {
        for (int p = 0; p < 3; ++p) {
            const double run = Measure(programs[p], note);
            if (run < 0) {
                std::fprintf(stderr, "%ls did not paint within 30 s\n", programs[p].c_str());
                return 1;
            }
            ms[p].push_back(run);
        }
    }
    std::filesystem::remove(note);
    std::printf("Start-up to the first painted frame (process creation to the end of the first "
                "paint):\n");
    quenz::bench::PrintFigures("QuenzCalib.exe", ms[0]);
    quenz::bench::PrintFigures("bare Win32 window, 573x475, same styles", ms[1]);
    quenz::bench::PrintFigures("the same with the window's 13 controls", ms[2]);
    // The fastest runs too: on a shared machine they are the least disturbed.
    const auto ratio = [&](const char* what, const std::vector<double>& floor, const char* goal) {
        std::printf("  QuenzCalib.exe / %s: %.2fx by medians, %.2fx by fastest runs%s\n", what,
                    quenz::bench::Median(ms[0]) / quenz::bench::Median(floor),
                    quenz::bench::Fastest(ms[0]) / quenz::bench::Fastest(floor), goal);
    };
    ratio("bare window", ms[1], " (goal: within 1.2x)");
    ratio("window with its controls", ms[2], "");
    return 0;
}
