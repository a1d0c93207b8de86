/*
 * Draws the red frame, its square and the focus ring over the picture, repainting only the areas a
 * change touches. showFrame stores the new state and requests updates through updateArea;
 * paintEvent later draws from that stored state, clipped to the view.
 */
#include "window/qt/FrameOverlay.h"

#include "window/FrameShape.h"
#include "window/qt/StartupTrace.h"

#include <QPainter>

namespace quenz {

namespace {

LayoutRect Layout(QRect r)
{
    return {r.x(), r.y(), r.width(), r.height()};
}

QRect ToQt(LayoutRect r)
{
    return {r.left, r.top, r.width, r.height};
}

} // namespace

FrameOverlay::FrameOverlay(QWidget* parent, QRect view) : QWidget(parent), view_(view)
{
    setAttribute(::Qt::WA_TransparentForMouseEvents);
    setAttribute(::Qt::WA_NoSystemBackground);
}

void FrameOverlay::showFrame(QRect frame, bool focused)
{
    if (frame == frame_ && focused == focused_)
        return;
    // The old area must be requested before frame_ is overwritten, or the previous outline would
    // stay on screen.
    updateArea(frame_);
    frame_ = frame;
    focused_ = focused;
    updateArea(frame_);
}

void FrameOverlay::updateArea(QRect frame)
{
    QRegion area;
    for (const LayoutRect& part : FrameDrawingArea(Layout(frame), Layout(view_)))
        area += ToQt(part);
    if (!area.isEmpty())
        update(area);
}

void FrameOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Noted before the empty check, so a paint without a frame counts too.
    NoteFirstPaint();
    if (frame_.isEmpty())
        return;
    painter.setClipRect(view_);
    // The outline's and the square's 2-unit pens, as filled bands: the same
    // pixels a stroke would cover, at a fraction of its cost.
    const LayoutRect frame = Layout(frame_);
    const auto band = [&painter](LayoutRect path) {
        const QRect o = ToQt(path.grown(FramePenWidth / 2));  // outermost pixels
        const QRect i = ToQt(path.grown(-FramePenWidth / 2)); // the hole
        const QColor red(::Qt::red);
        // QRect::right() and bottom() are the last pixel inside, hence the ones added and
        // subtracted. With o at 0,0 sized 12x12 and i at 2,2 sized 8x8, the top band fills rows 0
        // to 1, the bottom one 10 to 11 and the sides rows 2 to 9, so no pixel is filled twice.
        painter.fillRect(QRect(o.topLeft(), QPoint(o.right(), i.top() - 1)), red);
        painter.fillRect(QRect(QPoint(o.left(), i.bottom() + 1), o.bottomRight()), red);
        painter.fillRect(QRect(QPoint(o.left(), i.top()), QPoint(i.left() - 1, i.bottom())), red);
        painter.fillRect(QRect(QPoint(i.right() + 1, i.top()), QPoint(o.right(), i.bottom())), red);
    };
    band(FrameOutline(frame));
    band(FrameSquare(frame));
    if (focused_) {
        // White under black dots shows on any picture.
        const QRect ring = ToQt(FocusRing(frame));
        painter.setPen(QPen(::Qt::white, 0));
        painter.drawRect(ring);
        painter.setPen(QPen(::Qt::black, 0, ::Qt::DotLine));
        painter.drawRect(ring);
    }
}

} // namespace quenz
