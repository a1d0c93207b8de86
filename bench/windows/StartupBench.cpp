// Start-up to the first painted frame of QuenzCalib.exe against a bare Win32
// window of the same client size and styles, from process creation to the
// end of the first WM_PAINT, which each writes into the file named by
// QUENZ_FIRST_PAINT_FILE. The two alternate, so that both see the same
// machine. Usage: windows_startup_bench QUENZCALIB_EXE BARE_WINDOW_EXE [RUNS]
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
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: windows_startup_bench QUENZCALIB_EXE BARE_WINDOW_EXE [RUNS]\n");
        return 2;
    }
    const std::filesystem::path tool = std::filesystem::absolute(argv[1]);
    const std::filesystem::path bare = std::filesystem::absolute(argv[2]);
    const int runs = argc > 3 ? std::max(1, _wtoi(argv[3])) : 9;
    const std::filesystem::path note =
        std::filesystem::temp_directory_path() / "quenz-first-paint.txt";
    // One start of each first, not counted: Wine loads its own DLLs once.
    Measure(tool, note);
    Measure(bare, note);
    std::vector<double> toolMs;
    std::vector<double> bareMs;
    for (int i = 0; i < runs; ++i) {
        const double t = Measure(tool, note);
        const double b = Measure(bare, note);
        if (t < 0 || b < 0) {
            std::fprintf(stderr, "a program did not paint within 30 s\n");
            return 1;
        }
        toolMs.push_back(t);
        bareMs.push_back(b);
    }
    std::filesystem::remove(note);
    std::printf("Start-up to the first painted frame (process creation to the end of the first "
                "WM_PAINT):\n");
    quenz::bench::PrintFigures("QuenzCalib.exe", toolMs);
    quenz::bench::PrintFigures("bare Win32 window, 573x475, same styles", bareMs);
    // The fastest runs too: on a shared machine they are the least disturbed.
    std::printf("  QuenzCalib.exe / bare window: %.2fx by medians, %.2fx by fastest runs "
                "(goal: within 1.2x)\n",
                quenz::bench::Median(toolMs) / quenz::bench::Median(bareMs),
                quenz::bench::Fastest(toolMs) / quenz::bench::Fastest(bareMs));
    return 0;
}
