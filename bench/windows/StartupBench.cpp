// Start-up to the first painted frame of QuenzCalib.exe against a bare Win32
// window of the same client size and styles, and against that window with
// the calibration window's standard controls, from process creation to the
// end of the first paint, which each writes into the file named by
// QUENZ_FIRST_PAINT_FILE; and, when given, the 32-bit build's three, started
// as 64-bit Windows starts them. All alternate, so that all see the same
// machine. Usage:
//   windows_startup_bench QUENZCALIB_EXE BARE_WINDOW_EXE CONTROLS_WINDOW_EXE
//       [RUNS [QUENZCALIB_X86_EXE BARE_WINDOW_X86_EXE CONTROLS_WINDOW_X86_EXE]]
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

struct Program {
    const char* label; // in the table
    const char* name;  // in the ratios
    std::filesystem::path path;
    std::vector<double> ms;
};

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 4 || (argc > 5 && argc != 8)) {
        std::fprintf(stderr, "usage: windows_startup_bench QUENZCALIB_EXE BARE_WINDOW_EXE "
                             "CONTROLS_WINDOW_EXE [RUNS [QUENZCALIB_X86_EXE BARE_WINDOW_X86_EXE "
                             "CONTROLS_WINDOW_X86_EXE]]\n");
        return 2;
    }
    // Each program's label in the table, its name in the ratios, and the
    // argument that names it.
    const struct {
        const char* label;
        const char* name;
        int argument;
    } named[] = {
        {"QuenzCalib.exe", "QuenzCalib.exe", 1},
        {"bare Win32 window, 573x475, same styles", "bare window", 2},
        {"the same with the window's 13 controls", "window with its controls", 3},
        {"32-bit QuenzCalib.exe (WoW64)", "32-bit QuenzCalib.exe", 5},
        {"32-bit bare window (WoW64)", "32-bit bare window", 6},
        {"32-bit window with its controls (WoW64)", "32-bit window with its controls", 7},
    };
    std::vector<Program> programs;
    for (const auto& program : named) {
        if (program.argument < argc)
            programs.push_back({program.label,
                                program.name,
                                std::filesystem::absolute(argv[program.argument]),
                                {}});
    }
    const int runs = argc > 4 ? std::max(1, _wtoi(argv[4])) : 9;
    const std::filesystem::path note =
        std::filesystem::temp_directory_path() / "quenz-first-paint.txt";
    // One start of each first, not counted: Wine loads its own DLLs once.
    for (const Program& program : programs)
        Measure(program.path, note);
    for (int i = 0; i < runs; ++i) {
        for (Program& program : programs) {
            const double run = Measure(program.path, note);
            if (run < 0) {
                std::fprintf(stderr, "%ls did not paint within 30 s\n", program.path.c_str());
                return 1;
            }
            program.ms.push_back(run);
        }
    }
    std::filesystem::remove(note);
    std::printf("Start-up to the first painted frame (process creation to the end of the first "
                "paint):\n");
    for (const Program& program : programs)
        quenz::bench::PrintFigures(program.label, program.ms);
    // The fastest runs too: on a shared machine they are the least disturbed.
    const auto ratio = [](const Program& one, const Program& other, const char* goal) {
        std::printf("  %s / %s: %.2fx by medians, %.2fx by fastest runs%s\n", one.name, other.name,
                    quenz::bench::Median(one.ms) / quenz::bench::Median(other.ms),
                    quenz::bench::Fastest(one.ms) / quenz::bench::Fastest(other.ms), goal);
    };
    ratio(programs[0], programs[1], " (goal: within 1.2x)");
    ratio(programs[0], programs[2], "");
    if (programs.size() > 3) {
        ratio(programs[3], programs[4], " (goal: within 1.2x)");
        ratio(programs[3], programs[5], "");
        ratio(programs[3], programs[0], "");
    }
    return 0;
}
