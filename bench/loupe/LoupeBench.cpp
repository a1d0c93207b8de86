// The loupe on the file's own pixels, in the real window, offscreen: for the
// built-in picture (today's loupe, the peer), a 48 MP JPEG and a 12 MP PNG,
// each in a process of its own so that its peak memory is its own:
// - nudges, key press to repaint done, once the region around the center is
//   read (within 1.5x of the built-in picture's);
// - jumps across the picture, the center typed, to the moment the file's
//   own pixels are in the loupe (within 200 ms);
// - the window's peak memory before the first region and after them all
//   (at most 64 MiB more than the built-in picture's window).
//
// Usage: loupe_bench [jumps]   (default 15)

#include "bench/support/Photographs.h"
#include "bench/support/Statistics.h"
#include "pictures/RegionReader.h"
#include "pictures/SamplePicture.h"
#include "platform/gui/QtText.h"
#include "resources/BuiltinFiles.h"
#include "tests/support/ProcStatus.h"
#include "window/qt/CalibrationWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace quenz;
using Clock = std::chrono::steady_clock;

void Repaint(QWidget& window)
{
    QEvent update(QEvent::UpdateRequest);
    QApplication::sendEvent(&window, &update);
}

// Until the region read in progress has been taken into the view.
void AwaitRegion(const CalibrationWindow& window)
{
    while (window.regionReader().reading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

double Nudge(CalibrationWindow& window, int key)
{
    QCoreApplication::processEvents();
    const auto start = Clock::now();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(window.frameHandle(), &press);
    Repaint(window);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(window.frameHandle(), &release);
    return ms;
}

// One picture in this process: prints "nudge-ms jump-ms peak-before-kB
// peak-after-kB", jump-ms 0 for a picture that needs no region.
int MeasureOne(const QString& path, int jumps)
{
    CalibrationWindow window(DecodeSamplePicture(SamplePictureBytes(), QSize(400, 300)));
    window.setDetailSource(
        [] { return DecodeSamplePicture(SamplePictureBytes(), QSize(800, 600)); });
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    if (!path.isEmpty()) {
        window.setOpenFileDialog([&](QWidget*, const std::filesystem::path&) {
            return std::optional(PathFromQt(path));
        });
        QTest::mouseClick(window.loadPictureButton(), Qt::LeftButton);
        if (!window.pointerReadout()->text().contains(QStringLiteral("1 单位"))) {
            std::fprintf(stderr, "%s did not load\n", qPrintable(path));
            return 1;
        }
    }
    const long before = testing::ProcStatusKilobytes("VmHWM");

    // Jumps: the center typed far from the last, each needing a new region.
    std::vector<double> jumped;
    for (int i = 0; i < jumps; ++i) {
        const int x = 60 + (i * 337) % 680;
        const int y = 40 + (i * 211) % 380;
        window.centerField()->setText(QString::number(x) + u',' + QString::number(y));
        const auto start = Clock::now();
        QTest::keyClick(window.centerField(), Qt::Key_Return);
        const bool reads = window.regionReader().reading();
        AwaitRegion(window);
        Repaint(window);
        if (reads)
            jumped.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }

    window.frameHandle()->setFocus();
    Nudge(window, Qt::Key_Right);
    AwaitRegion(window);
    std::vector<double> nudged;
    for (int round = 0; round < 10; ++round)
        for (int i = 0; i < 40; ++i) {
            nudged.push_back(Nudge(window, (i / 20) % 2 == 0 ? Qt::Key_Right : Qt::Key_Left));
            AwaitRegion(window); // none: the nudges stay inside the region read
        }
    const long after = testing::ProcStatusKilobytes("VmHWM");
    std::printf("%.4f %.1f %ld %ld\n", bench::Median(nudged),
                jumped.empty() ? 0.0 : bench::Median(jumped), before, after);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 2 && std::string(argv[1]) == "--one") {
        QApplication app(argc, argv);
        return MeasureOne(argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString(),
                          std::atoi(argv[2]));
    }
    QCoreApplication app(argc, argv);
    const int jumps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    QTemporaryDir dir;
    const QString jpeg = dir.filePath(QStringLiteral("photo-48mp.jpg"));
    const QString png = dir.filePath(QStringLiteral("frame-12mp.png"));
    bench::WritePhotoJpeg(jpeg, QSize(8000, 6000));
    bench::WritePhotoPng(png, QSize(4000, 3000));

    struct Row {
        const char* name;
        QString path;
        double nudge = 0, jump = 0;
        long before = 0, after = 0;
    } rows[] = {{"built-in 800x600 (today's loupe)", {}},
                {"48 MP JPEG 8000x6000", jpeg},
                {"12 MP PNG 4000x3000", png}};
    for (Row& row : rows) {
        QProcess one;
        QStringList arguments{QStringLiteral("--one"), QString::number(jumps)};
        if (!row.path.isEmpty())
            arguments << row.path;
        one.start(QCoreApplication::applicationFilePath(), arguments);
        one.waitForFinished(-1);
        if (one.exitCode() != 0 ||
            std::sscanf(one.readAllStandardOutput().constData(), "%lf %lf %ld %ld", &row.nudge,
                        &row.jump, &row.before, &row.after) != 4) {
            std::fprintf(stderr, "%s failed: %s\n", row.name,
                         one.readAllStandardError().constData());
            return 1;
        }
    }
    const Row& today = rows[0];
    std::printf("the loupe on the file's own pixels, in the window, offscreen (%d jumps, 400 "
                "nudges each)\n",
                jumps);
    std::printf("%-34s %12s %8s %14s %16s %12s\n", "picture", "nudge, median", "ratio",
                "jump to pixels", "peak before/after", "over today");
    for (const Row& row : rows)
        std::printf("%-34s %10.3fms %8.2f %12.1fms %7.1f/%5.1f MiB %8.1f MiB\n", row.name,
                    row.nudge, row.nudge / today.nudge, row.jump, row.before / 1024.0,
                    row.after / 1024.0, (row.after - today.after) / 1024.0);
    std::printf("goals: nudge within 1.50x of today's, jump to the file's pixels within 200 ms, "
                "peak at most 64 MiB over today's\n");
    return 0;
}
