// Start-up of the tool to its first painted frame against a floor program
// showing an equal window with an equal picture. Each run is a fresh process
// under the offscreen platform; the two alternate so that both see the same
// machine state.
#include "bench/support/Statistics.h"
#include "config/SavedValues.h"
#include "platform/gui/QtText.h"
#include "tests/support/ProcStatus.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using quenz::bench::Median;

long long Now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

struct Run {
    double sinceMainMs = 0;  // main() to the first painted frame
    double sinceSpawnMs = 0; // process start, libraries included, to the first painted frame
    long peakKb = 0;
};

bool Measure(const char* program, Run& run)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    char* argv[] = {const_cast<char*>(program), nullptr};
    pid_t pid = 0;
    const long long spawned = Now();
    const int failed = posix_spawn(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (failed) {
        close(pipeFds[0]);
        return false;
    }
    std::string output;
    char buffer[4096];
    bool found = false;
    long long mainStart = 0, firstPaint = 0;
    const long long deadline = spawned + 20'000'000'000LL; // a hung child fails the run
    while (!found) {
        pollfd readable{pipeFds[0], POLLIN, 0};
        if (poll(&readable, 1, static_cast<int>(std::max(0LL, (deadline - Now()) / 1000000))) <= 0)
            break;
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        output.append(buffer, static_cast<size_t>(n));
        const size_t at = output.find("main ");
        if (at != std::string::npos && output.find('\n', at) != std::string::npos)
            found = std::sscanf(output.c_str() + at, "main %lld first-paint %lld", &mainStart,
                                &firstPaint) == 2;
    }
    if (found) {
        run.sinceMainMs = (firstPaint - mainStart) / 1e6;
        run.sinceSpawnMs = (firstPaint - spawned) / 1e6;
        run.peakKb = quenz::testing::ProcStatusKilobytes("VmHWM", std::to_string(pid));
    } else {
        std::fprintf(stderr, "%s wrote no first-paint line:\n%s\n", program, output.c_str());
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(pipeFds[0]);
    return found;
}

// A configuration file of about 1 KB, as the consuming program keeps one.
QByteArray ConfigBytes()
{
    QByteArray bytes = "[camera]\r\nx0=412\r\ny0=288\r\naivalue=0.90\r\n";
    for (int i = 0; bytes.size() < 1000; ++i)
        bytes += "option" + QByteArray::number(i) + "=some value of the consuming program\r\n";
    return bytes;
}

// The tool reads the file beside it at start-up: make sure there is one, so
// the read is part of what is measured. Returns the file to remove afterwards.
QString PlaceConfigBeside(const char* tool)
{
    const QString path = QFileInfo(QFile::decodeName(tool)).absolutePath() + "/data/config.ini";
    if (QFile::exists(path))
        return {};
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(ConfigBytes()) < 0)
        return {};
    return path;
}

// The read by itself, in this process, warm: microseconds, median of many.
double ReadMicroseconds(const QString& path)
{
    std::vector<double> times;
    for (int i = 0; i < 2001; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const quenz::SavedValues saved = quenz::ReadSavedValues(quenz::PathFromQt(path));
        times.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
        if (!saved.aivalue)
            return -1;
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    const char* tool = argc > 1 ? argv[1] : QUENZ_TOOL;
    const char* floor = argc > 2 ? argv[2] : QUENZ_FLOOR;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 21;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_LOGGING_RULES", "quenz.startup.debug=true", 1);

    const struct Placed {
        QString path;
        ~Placed()
        {
            if (!path.isEmpty())
                QFile::remove(path);
        }
    } placed{PlaceConfigBeside(tool)};
    std::vector<double> toolMain, toolSpawn, floorMain, floorSpawn, toolPeak, floorPeak;
    // One unmeasured round warms the file cache for both.
    Run warm;
    if (!Measure(tool, warm) || !Measure(floor, warm))
        return 1;
    for (int i = 0; i < runs; ++i) {
        Run t, f;
        if (!Measure(tool, t) || !Measure(floor, f))
            return 1;
        toolMain.push_back(t.sinceMainMs);
        toolSpawn.push_back(t.sinceSpawnMs);
        toolPeak.push_back(t.peakKb / 1024.0);
        floorMain.push_back(f.sinceMainMs);
        floorSpawn.push_back(f.sinceSpawnMs);
        floorPeak.push_back(f.peakKb / 1024.0);
    }

    std::printf("start-up to the first painted frame, offscreen, median of %d runs\n", runs);
    std::printf("%-34s %10s %10s %8s\n", "", "tool", "floor", "ratio");
    const auto row = [](const char* what, double tool, double floor, const char* unit) {
        std::printf("%-34s %8.1f%s %8.1f%s %8.2f\n", what, tool, unit, floor, unit, tool / floor);
    };
    row("main() to first paint", Median(toolMain), Median(floorMain), "ms");
    row("process start to first paint", Median(toolSpawn), Median(floorSpawn), "ms");
    row("peak memory (VmHWM)", Median(toolPeak), Median(floorPeak), "MB");
    std::printf("%-34s %+8.1fMB\n", "peak memory above the floor",
                Median(toolPeak) - Median(floorPeak));
    std::printf("goals: first paint <= 1.20x, whole process <= 1.30x, peak <= floor + 3 MB\n");

    const QString config = QFileInfo(QFile::decodeName(tool)).absolutePath() + "/data/config.ini";
    std::printf("%-34s %8.1fus (%lld bytes, included above)\n", "reading the saved values",
                ReadMicroseconds(config), static_cast<long long>(QFileInfo(config).size()));

    // The same start with the file grown to 1 GB (sparse, keys at its top),
    // alternating with the small one: only its beginning is read, so the
    // start must not notice.
    if (!placed.path.isEmpty()) {
        const QByteArray name = QFile::encodeName(config);
        const off_t small = QFileInfo(config).size();
        std::vector<double> smallMain, hugeMain;
        for (int i = 0; i < runs; ++i) {
            Run t, h;
            if (::truncate(name.constData(), small) != 0 || !Measure(tool, t) ||
                ::truncate(name.constData(), off_t{1} << 30) != 0 || !Measure(tool, h)) {
                return 1;
            }
            smallMain.push_back(t.sinceMainMs);
            hugeMain.push_back(h.sinceMainMs);
        }
        std::printf("\n%-34s %8.1fms %8.1fms %8.2f\n", "main() to first paint, 1 GB file",
                    Median(hugeMain), Median(smallMain), Median(hugeMain) / Median(smallMain));
        std::printf("(against the 1 KB file in the same run; goal: no slower, ratio <= 1.05)\n");
    }
    return 0;
}
