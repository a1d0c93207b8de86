// A drag of 200 mouse moves over the real window, offscreen, with everything
// that follows the frame (overlay, center field, loupe, readout): the time
// from each move event to its repaint being done, against the same drag over
// a plain window of the same size and picture whose label only follows the
// mouse (the floor). Then, against the same floor, the arrow keys' nudges
// (key press to repaint done) and the pointer gliding over the picture with
// no button held (move to the readout repainted).
//
// Usage: drag_bench [drags]     (default 7 drags of 200 moves each, alternated)

#include "pictures/QtPicture.h"
#include "pictures/SamplePicture.h"
#include "resources/BuiltinFiles.h"
#include "window/qt/CalibrationWindow.h"
#include "window/qt/PictureView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int MovesPerDrag = 200;

// The floor: an equal window with the picture drawn the same way and a label
// that follows the mouse, and nothing else.
class FloorWindow : public QWidget {
public:
    explicit FloorWindow(QImage picture) : picture_(std::move(picture))
    {
        setFixedSize(573, 475);
        label_ = new QLabel(QStringLiteral("按住移动"), this);
        label_->setGeometry(188, 103, 200, 150);
        label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label_->installEventFilter(this);
    }
    QLabel* handle() const { return label_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).drawImage(QRect(88, 28, 400, 300), picture_);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress) {
            grab_ = static_cast<QMouseEvent*>(event)->position().toPoint();
            return true;
        }
        if (event->type() == QEvent::MouseMove) {
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            label_->move(label_->pos() + at - grab_);
            return true;
        }
        return false;
    }

private:
    QImage picture_;
    QLabel* label_ = nullptr;
    QPoint grab_;
};

// CPU time of the whole process, threads included: unlike the clock on the
// wall it does not count the moments another program had the processor.
double CpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Times {
    std::vector<double> wall; // ms from each move to its repaint done
    std::vector<double> cpu;  // ms of processor time the same span took
};

// What the window's next frame does after an event: paint what changed, at once.
void Repaint(QWidget& window)
{
    QEvent update(QEvent::UpdateRequest);
    QApplication::sendEvent(&window, &update);
}

// One drag of the handle along a slow loop, as a hand places a frame: steps of
// one to three units.
Times Drag(QWidget& window, QWidget* handle)
{
    QWindow* surface = window.windowHandle();
    const QPoint grab = handle->mapTo(&window, QPoint(100, 75));
    QTest::mousePress(surface, Qt::LeftButton, {}, grab);
    Times times;
    for (int i = 1; i <= MovesPerDrag; ++i) {
        // Timers and posted events of the previous move, as between two
        // frames, outside the measured span.
        QCoreApplication::processEvents();
        const double turn = i * 2 * M_PI / MovesPerDrag;
        const QPoint to = grab + QPoint(int(std::lround(70 * std::sin(turn))),
                                        int(std::lround(50 * std::sin(2 * turn))));
        const double cpuStart = CpuMs();
        const auto start = Clock::now();
        QTest::mouseMove(surface, to);
        Repaint(window);
        times.wall.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        times.cpu.push_back(CpuMs() - cpuStart);
    }
    QTest::mouseRelease(surface, Qt::LeftButton, {}, grab);
    QCoreApplication::processEvents();
    return times;
}

// 200 arrow keys on the focused frame, right and left, one picture pixel each.
Times Nudges(QWidget& window, QWidget* handle)
{
    Times times;
    for (int i = 0; i < MovesPerDrag; ++i) {
        QCoreApplication::processEvents();
        const int key = (i / 20) % 2 == 0 ? Qt::Key_Right : Qt::Key_Left;
        const double cpuStart = CpuMs();
        const auto start = Clock::now();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(handle, &press);
        Repaint(window);
        times.wall.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        times.cpu.push_back(CpuMs() - cpuStart);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(handle, &release);
    }
    return times;
}

// The pointer over the picture beside the frame, no button held: the
// readout follows it.
Times Glide(QWidget& window)
{
    QWindow* surface = window.windowHandle();
    Times times;
    for (int i = 1; i <= MovesPerDrag; ++i) {
        QCoreApplication::processEvents();
        const double turn = i * 2 * M_PI / MovesPerDrag;
        const QPoint to(130 + int(std::lround(35 * std::sin(turn))),
                        180 + int(std::lround(120 * std::sin(2 * turn))));
        const double cpuStart = CpuMs();
        const auto start = Clock::now();
        QTest::mouseMove(surface, to);
        Repaint(window);
        times.wall.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        times.cpu.push_back(CpuMs() - cpuStart);
    }
    return times;
}

double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const auto at = static_cast<size_t>(std::ceil(p * double(v.size()))) - 1;
    return v[std::min(at, v.size() - 1)];
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int drags = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;

    // The tool as it starts: the sample at the view's size, its 800x600
    // pixels decoded when the loupe first shows.
    quenz::CalibrationWindow tool(
        quenz::DecodeSamplePicture(quenz::SamplePictureBytes(), QSize(400, 300)));
    tool.setDetailSource(
        [] { return quenz::DecodeSamplePicture(quenz::SamplePictureBytes(), QSize(800, 600)); });
    const quenz::Picture floorPicture =
        quenz::DecodeSamplePicture(quenz::SamplePictureBytes(), QSize(400, 300));
    FloorWindow floor(quenz::PictureImage(floorPicture));
    tool.show();
    floor.show();
    if (!QTest::qWaitForWindowExposed(&tool) || !QTest::qWaitForWindowExposed(&floor))
        return 1;
    QTest::qWait(200); // the overlay's first drawing

    Drag(tool, tool.frameHandle()); // warm caches for both
    Drag(floor, floor.handle());
    Times tool_, floor_, nudges, glide;
    const auto append = [](Times& all, const Times& one) {
        all.wall.insert(all.wall.end(), one.wall.begin(), one.wall.end());
        all.cpu.insert(all.cpu.end(), one.cpu.begin(), one.cpu.end());
    };
    tool.frameHandle()->setFocus();
    Nudges(tool, tool.frameHandle()); // warm
    Glide(tool);
    for (int d = 0; d < drags; ++d) {
        append(tool_, Drag(tool, tool.frameHandle()));
        append(floor_, Drag(floor, floor.handle()));
        append(nudges, Nudges(tool, tool.frameHandle()));
        append(glide, Glide(tool));
    }

    // The glide is measured only if it really reached the readout.
    if (!tool.pointerReadout()->text().startsWith(QStringLiteral("指针 "))) {
        std::printf("the pointer never reached the picture\n");
        return 1;
    }
    std::printf("drag over the window, offscreen: %d drags of %d moves, alternated\n", drags,
                MovesPerDrag);
    std::printf("%-34s %10s %10s %8s\n", "move to repaint done", "tool", "floor", "ratio");
    const auto row = [](const char* what, const std::vector<double>& tool,
                        const std::vector<double>& floor, double p) {
        const double t = Percentile(tool, p);
        const double f = Percentile(floor, p);
        std::printf("%-34s %8.3fms %8.3fms %8.2f\n", what, t, f, t / f);
    };
    row("median, wall clock", tool_.wall, floor_.wall, 0.5);
    row("99th percentile, wall clock", tool_.wall, floor_.wall, 0.99);
    row("slowest, wall clock", tool_.wall, floor_.wall, 1.0);
    row("median, processor time", tool_.cpu, floor_.cpu, 0.5);
    row("99th percentile, processor time", tool_.cpu, floor_.cpu, 0.99);
    std::printf("%-34s %10s %10s %8s\n", "key press to repaint done (nudge)", "tool", "floor",
                "ratio");
    row("median, wall clock", nudges.wall, floor_.wall, 0.5);
    row("99th percentile, wall clock", nudges.wall, floor_.wall, 0.99);
    row("median, processor time", nudges.cpu, floor_.cpu, 0.5);
    std::printf("%-34s %10s %10s %8s\n", "pointer move to readout repainted", "tool", "floor",
                "ratio");
    row("median, wall clock", glide.wall, floor_.wall, 0.5);
    row("99th percentile, wall clock", glide.wall, floor_.wall, 0.99);
    row("median, processor time", glide.cpu, floor_.cpu, 0.5);
    std::printf("goals: median <= 1.50x the floor, 99th percentile < 8 ms (120 Hz)\n");
    return 0;
}
