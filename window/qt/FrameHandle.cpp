/*
 * Moves the grip with the frame and masks off whatever part of it HandleArea leaves out, then
 * paints the caption from a layout prepared once in the constructor.
 */
#include "window/qt/FrameHandle.h"

#include "window/FrameShape.h"

#include <QPainter>
#include <QRegion>

namespace quenz {

FrameHandle::FrameHandle(QWidget* parent, QRect view)
    : QLabel(QStringLiteral("按住移动"), parent), view_(view), caption_(text())
{
    caption_.setTextFormat(Qt::PlainText);
}

void FrameHandle::place(QRect frame)
{
    // The geometry has to be set first, because rect() below must already have the new size. A
    // mask is in the widget's own coordinates, hence the shift by the frame's corner.
    setGeometry(frame);
    const LayoutRect shown = HandleArea({frame.x(), frame.y(), frame.width(), frame.height()},
                                        {view_.x(), view_.y(), view_.width(), view_.height()});
    const QRect inside =
        QRect(shown.left, shown.top, shown.width, shown.height).translated(-frame.topLeft());
    // Most places need no mask; setting one costs a repaint of the parent.
    if (inside == rect()) {
        if (!mask().isEmpty())
            clearMask();
    } else if (mask() != QRegion(inside)) {
        setMask(QRegion(inside));
    }
}

void FrameHandle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawStaticText(contentsRect().topLeft(), caption_);
}

} // namespace quenz
