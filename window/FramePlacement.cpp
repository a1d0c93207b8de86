/*
 * Turns arrow keys into frame steps and limits where the frame may go. FrameKeys filters the
 * events of the objects it is installed on, asks ArrowStep for a step and passes it to the
 * callback; the limit is a separate function that the filter does not apply.
 */
#include "window/FramePlacement.h"

#include <algorithm>

namespace quenz {

QPoint KeepMiddleOnView(QRect frame, QRect view)
{
    // The middle is left + width / 2, as the overlay's square is drawn.
    const int halfWidth = frame.width() / 2;
    const int halfHeight = frame.height() / 2;
    // QRect's right() is the last pixel inside. For a view 400 wide at 0 and a frame 21 wide, left
    // runs from -10 to 389, so the middle runs from 0 to 399.
    return {std::clamp(frame.left(), view.left() - halfWidth, view.right() - halfWidth),
            std::clamp(frame.top(), view.top() - halfHeight, view.bottom() - halfHeight)};
}

std::optional<QPoint> ArrowStep(int key, Qt::KeyboardModifiers modifiers)
{
    // Arrows on the keypad carry the keypad flag; they move the frame too.
    const Qt::KeyboardModifiers held = modifiers & ~Qt::KeypadModifier;
    if (held != Qt::NoModifier && held != Qt::ShiftModifier)
        return std::nullopt;
    const int units = held == Qt::ShiftModifier ? 10 : 1;
    switch (key) {
    case Qt::Key_Left:
        return QPoint(-units, 0);
    case Qt::Key_Right:
        return QPoint(units, 0);
    case Qt::Key_Up:
        return QPoint(0, -units);
    case Qt::Key_Down:
        return QPoint(0, units);
    default:
        return std::nullopt;
    }
}

FrameKeys::FrameKeys(std::function<void(QPoint)> move, QObject* parent)
    : QObject(parent), move_(std::move(move))
{
}

bool FrameKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (const auto step = ArrowStep(key->key(), key->modifiers())) {
            move_(*step);
            // Returning true ends the event here, so the watched control never sees the key.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quenz
