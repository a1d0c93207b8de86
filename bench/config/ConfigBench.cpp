// Saves x0 into files of key=value lines of several sizes and prints the
// times next to sed -i (the usual shell edit, no fsync), a bare safe save (the
// same edit read whole, written beside, fsynced and renamed: the floor for
// what a save must do) and dd conv=fsync (the floor for a durable copy of the
// same bytes), with each one's peak memory.
//
//   config_bench [folder]    folder for the test files; default: the current one
#include "bench/support/Statistics.h"
#include "config/ConfigFile.h"
#include "platform/gui/QtText.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using quenz::bench::Median;

using Clock = std::chrono::steady_clock;

class SilentSink : public quenz::MessageSink {
public:
    void showMessage(const std::string& text) override
    {
        std::fprintf(stderr, "message: %s\n", text.c_str());
    }
};

struct Run {
    double ms = 0;
    long peakKb = 0;
};

// Runs a program to its end and measures its wall time and peak resident set.
Run Spawn(const std::vector<QByteArray>& args)
{
    std::vector<char*> argv;
    for (const QByteArray& arg : args) {
        argv.push_back(const_cast<char*>(arg.constData()));
    }
    argv.push_back(nullptr);
    const auto start = Clock::now();
    // fork, not posix_spawn: a child that shares our memory until exec would
    // report our peak as its own.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", argv[0]);
        std::exit(1);
    }
    return {ms, usage.ru_maxrss};
}

void MakeConfig(const QString& path, qint64 size, const QByteArray& lineEnd)
{
    QByteArray bytes = "x0=400" + lineEnd + "y0=300" + lineEnd + "aivalue=0.95" + lineEnd;
    bytes.reserve(size + 64);
    for (int i = 0; bytes.size() < size; ++i) {
        bytes += "setting" + QByteArray::number(i) + '=' + QByteArray::number(i * 7919) + lineEnd;
    }
    bytes.truncate(size);
    bytes.chop(bytes.size() - bytes.lastIndexOf('\n') - 1);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

struct Size {
    const char* label;
    qint64 bytes;
    int runs;
    QByteArray lineEnd;
};

} // namespace

int main(int argc, char** argv)
{
    // Child modes: one save in a fresh process, and a process that does
    // nothing, whose peak memory is the baseline to subtract.
    if (argc == 3 && QByteArray(argv[1]) == "--save-once") {
        QCoreApplication app(argc, argv);
        SilentSink sink;
        return quenz::UpdateKey(std::filesystem::path(argv[2]), "x0", "412", sink) ? 0 : 1;
    }
    if (argc == 2 && QByteArray(argv[1]) == "--idle") {
        QCoreApplication app(argc, argv);
        return 0;
    }
    QCoreApplication app(argc, argv);
    QTemporaryDir temp(QDir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath())
                           .filePath(QStringLiteral("config-bench-XXXXXX")));
    if (!temp.isValid()) {
        std::fprintf(stderr, "cannot make a folder for the test files\n");
        return 1;
    }
    const QByteArray self = QFile::encodeName(QCoreApplication::applicationFilePath());
    const long idleKb = Spawn({self, "--idle"}).peakKb;

    std::printf("Saving x0 in a file of key=value lines with CR LF ends (LF: each line gains a\n"
                "CR); medians, warm cache.\n");
    std::printf("ours = UpdateKey in this process (fsync included); ours/proc = the same in a\n"
                "fresh process, like the tools; sed -i does not fsync, bare and dd do;\n"
                "proc/bare = ours/proc against the bare save, both whole processes.\n\n");
    std::printf("%-7s %5s | %10s %9s | %10s %10s %10s %10s | %9s %9s %9s | %s\n", "size", "runs",
                "ours ms", "MB/s", "ours/proc", "sed -i", "bare", "dd fsync", "sed/ours", "ours/dd",
                "proc/bare", "peak KB: ours/proc sed bare dd (idle process) | ours extra KB");
    SilentSink sink;
    const Size sizes[] = {{"1 KB", 1024, 200, "\r\n"},
                          {"1 MB", 1 << 20, 30, "\r\n"},
                          {"100 MB", 100 << 20, 5, "\r\n"},
                          {"100MB LF", 100 << 20, 5, "\n"}};
    for (const Size& size : sizes) {
        const QString path = temp.filePath(QStringLiteral("config.ini"));
        const QString sedCopy = temp.filePath(QStringLiteral("sed.ini"));
        const QString bareCopy = temp.filePath(QStringLiteral("bare.ini"));
        const QString ddCopy = temp.filePath(QStringLiteral("dd.ini"));
        MakeConfig(path, size.bytes, size.lineEnd);
        MakeConfig(sedCopy, size.bytes, size.lineEnd);
        MakeConfig(bareCopy, size.bytes, size.lineEnd);
        const QByteArray nativePath = QFile::encodeName(path);
        const QByteArray ddIn = "if=" + nativePath;
        const QByteArray ddOut = "of=" + QFile::encodeName(ddCopy);

        // Each contender runs its rounds in a block, after the write-back of
        // what came before (making the files, another program's cleanup), so
        // that it does not land in the time of the next one's fsync.
        std::vector<double> ours, oursProcess, sed, bare, dd;
        long oursKb = 0, sedKb = 0, bareKb = 0, ddKb = 0;
        // A save ends every line with CR LF: an LF file is made afresh for each.
        const bool remake = size.lineEnd != "\r\n";
        ::sync();
        for (int run = 0; run < size.runs; ++run) {
            if (remake) {
                MakeConfig(path, size.bytes, size.lineEnd);
            }
            const auto start = Clock::now();
            if (!quenz::UpdateKey(quenz::PathFromQt(path), "x0", run % 2 != 0 ? "412" : "413",
                                  sink)) {
                return 1;
            }
            ours.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        auto measure = [&](const std::vector<QByteArray>& args, std::vector<double>& times,
                           long& peakKb, bool fresh) {
            ::sync();
            for (int run = 0; run < size.runs; ++run) {
                if (fresh) {
                    MakeConfig(path, size.bytes, size.lineEnd);
                }
                const Run one = Spawn(args);
                times.push_back(one.ms);
                peakKb = std::max(peakKb, one.peakKb);
            }
        };
        measure({self, "--save-once", nativePath}, oursProcess, oursKb, remake);
        measure({"sed", "-i", "-E", "s/^([[:space:]]*)x0[[:space:]]*=.*/x0=412/",
                 QFile::encodeName(sedCopy)},
                sed, sedKb, false);
        measure({QUENZ_BARE_SAVE, QFile::encodeName(bareCopy), "x0=412"}, bare, bareKb, false);
        measure({"dd", ddIn, ddOut, "bs=1M", "conv=fsync", "status=none"}, dd, ddKb, false);
        const double oursMs = Median(ours);
        const double mbPerS = double(size.bytes) / (1 << 20) / (oursMs / 1000);
        std::printf(
            "%-7s %5d | %10.3f %9.1f | %10.3f %10.3f %10.3f %10.3f | %8.2fx %8.2fx %8.2fx | "
            "%ld %ld %ld %ld (%ld) | %ld\n",
            size.label, size.runs, oursMs, mbPerS, Median(oursProcess), Median(sed), Median(bare),
            Median(dd), Median(sed) / oursMs, oursMs / Median(dd),
            Median(oursProcess) / Median(bare), oursKb, sedKb, bareKb, ddKb, idleKb,
            oursKb - idleKb);
        QFile::remove(path);
        QFile::remove(sedCopy);
        QFile::remove(bareCopy);
        QFile::remove(ddCopy);
    }
    std::printf("\nGoals: 1 KB under 1 ms; 100 MB at least 2.5x faster than sed -i and within 2x\n"
                "of dd conv=fsync; extra peak memory (over the idle process) under 4096 KB\n"
                "whatever the size.\n");
    return 0;
}
