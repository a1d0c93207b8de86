// Sets x0 and y0 in a 1 KB configuration file, each call a whole process:
// quenzcalib-cli --center beside sed -i on a copy of the same file, crudini
// --set and a bare safe save (read, write beside, fsync, rename, fsync the
// folder: the floor of a durable save); and quenzcalib-cli --show beside grep
// over the same file.
// Contenders take turns round by round, so a load that comes and goes on the
// machine falls on all of them alike.
//
//   cli_bench [rounds] [folder] [windows-exe]   default: 101 rounds, the current folder
//
// Given the Windows executable, it also times it under Wine (WINEPREFIX from
// the environment), for information: Wine is not Windows.
#include "bench/support/ChildRun.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace {

using quenz::bench::Median;
using quenz::bench::Spawn;

// About 1 KB of key=value lines with CR LF ends, the three keys first.
QByteArray ConfigBytes()
{
    QByteArray bytes = "x0=400\r\ny0=300\r\naivalue=0.95\r\n";
    for (int i = 0; bytes.size() < 1000; ++i)
        bytes += "setting" + QByteArray::number(i) + '=' + QByteArray::number(i * 7919) + "\r\n";
    return bytes;
}

void Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

struct Contender {
    const char* label;
    // The arguments of round n; values alternate so that every save changes the file.
    std::vector<QByteArray> (*args)(int round, const QByteArray& dir);
};

struct Figures {
    std::vector<double> ms;
    long peakKb = 0;
};

QByteArray Pick(int round, const char* even, const char* odd)
{
    return round % 2 == 0 ? even : odd;
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 101;
    QTemporaryDir temp(QDir(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::currentPath())
                           .filePath(QStringLiteral("cli-bench-XXXXXX")));
    if (!temp.isValid() || !QDir(temp.path()).mkdir(QStringLiteral("data")) ||
        !QFile::copy(QStringLiteral(QUENZ_CLI), temp.filePath(QStringLiteral("quenzcalib-cli")))) {
        std::fprintf(stderr, "cannot set up a folder for the test files\n");
        return 1;
    }
    const QByteArray config = ConfigBytes();
    Write(temp.filePath(QStringLiteral("data/config.ini")), config);
    Write(temp.filePath(QStringLiteral("sed.ini")), config);
    Write(temp.filePath(QStringLiteral("crudini.ini")), config);
    Write(temp.filePath(QStringLiteral("bare.ini")), config);
    const QByteArray dir = QFile::encodeName(temp.path()) + '/';

    Contender contenders[] = {
        {"quenzcalib-cli --center X,Y",
         [](int n, const QByteArray& d) -> std::vector<QByteArray> {
             return {d + "quenzcalib-cli", "--center", Pick(n, "412,288", "413,289")};
         }},
        {"sed -i (x0 and y0)",
         [](int n, const QByteArray& d) -> std::vector<QByteArray> {
             return {"sed",
                     "-i",
                     "-E",
                     "-e",
                     "s/^([[:space:]]*)x0[[:space:]]*=.*/x0=" + Pick(n, "412", "413") + "/",
                     "-e",
                     "s/^([[:space:]]*)y0[[:space:]]*=.*/y0=" + Pick(n, "288", "289") + "/",
                     d + "sed.ini"};
         }},
        {"crudini --set (one key)",
         [](int n, const QByteArray& d) -> std::vector<QByteArray> {
             return {"crudini", "--ini-options=nospace", "--set", d + "crudini.ini", "",
                     "x0",      Pick(n, "412", "413")};
         }},
        {"bare safe save (x0 and y0)",
         [](int n, const QByteArray& d) -> std::vector<QByteArray> {
             return {QUENZ_BARE_SAVE, d + "bare.ini", "x0=" + Pick(n, "412", "413"),
                     "y0=" + Pick(n, "288", "289")};
         }},
        {"quenzcalib-cli --version",
         [](int, const QByteArray& d) -> std::vector<QByteArray> {
             return {d + "quenzcalib-cli", "--version"};
         }},
        {"quenzcalib-cli --show",
         [](int, const QByteArray& d) -> std::vector<QByteArray> {
             return {d + "quenzcalib-cli", "--show"};
         }},
        {"grep (the three keys)",
         [](int, const QByteArray& d) -> std::vector<QByteArray> {
             return {"grep", "-E",
                     "^[[:space:]]*(x0|y0|aivalue)[[:space:]]*=", d + "data/config.ini"};
         }},
    };

    constexpr std::size_t kCount = std::size(contenders);
    Figures figures[kCount];
    constexpr int kWarmUp = 3;
    for (int round = -kWarmUp; round < rounds; ++round) {
        for (std::size_t i = 0; i < kCount; ++i) {
            const auto run = Spawn(contenders[i].args(round + kWarmUp, dir));
            if (run.status != 0) {
                std::fprintf(stderr, "%s ended with status %d\n", contenders[i].label, run.status);
                return 1;
            }
            if (round >= 0) {
                figures[i].ms.push_back(run.ms);
                figures[i].peakKb = std::max(figures[i].peakKb, run.peakKb);
            }
        }
    }

    std::printf("A 1 KB file, whole process per call, %d rounds taken in turn; medians.\n"
                "quenzcalib-cli and the bare save fsync the file and its folder; sed -i and\n"
                "crudini do not.\n\n",
                rounds);
    std::printf("%-30s %10s %10s\n", "", "ms", "peak KB");
    for (std::size_t i = 0; i < kCount; ++i)
        std::printf("%-30s %10.2f %10ld\n", contenders[i].label, Median(figures[i].ms),
                    figures[i].peakKb);
    const double ours = Median(figures[0].ms);
    std::printf("\nsave: ours / sed -i   %5.2fx  (goal at most 1.3x)\n",
                ours / Median(figures[1].ms));
    std::printf("save: ours / bare     %5.2fx  (goal at most 1.6x)\n",
                ours / Median(figures[3].ms));
    std::printf("save: crudini / ours  %5.2fx  (goal at least 4x; crudini needs two calls "
                "for both keys)\n",
                Median(figures[2].ms) / ours);
    std::printf("show: ours / grep     %5.2fx  (goal at most 1.3x)\n",
                Median(figures[5].ms) / Median(figures[6].ms));

    if (argc > 3) {
        // Wine starts a whole Windows user space per call: a few rounds tell enough.
        const QString exe = temp.filePath(QStringLiteral("quenzcalib-cli.exe"));
        if (!QFile::copy(QString::fromLocal8Bit(argv[3]), exe)) {
            std::fprintf(stderr, "cannot copy %s\n", argv[3]);
            return 1;
        }
        const QByteArray windowsExe = QFile::encodeName(exe);
        const std::vector<QByteArray> wine[] = {
            {"wine", windowsExe, "--center", "412,288"},
            {"wine", windowsExe, "--show"},
        };
        std::printf("\nThe same file under Wine (not Windows; for information), 11 rounds:\n");
        for (const auto& args : wine) {
            std::vector<double> ms;
            for (int round = -1; round < 11; ++round) {
                const auto run = Spawn(args);
                if (run.status != 0) {
                    std::fprintf(stderr, "wine ended with status %d\n", run.status);
                    return 1;
                }
                if (round >= 0)
                    ms.push_back(run.ms);
            }
            std::printf("%-30s %10.2f\n",
                        args[2] == "--show" ? "wine quenzcalib-cli --show"
                                            : "wine quenzcalib-cli --center",
                        Median(ms));
        }
    }
    return 0;
}
