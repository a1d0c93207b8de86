#pragma once

#include <QKeyEvent>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <functional>
#include <optional>

namespace quenz {

// The top-left corner that keeps frame's middle on one of view's pixels: the
// frame moved the least so that the center it reports lies on the picture.
// Both rectangles and the result in layout units of the window.
QPoint KeepMiddleOnView(QRect frame, QRect view);

// How far an arrow key moves the frame, in layout units: one unit, ten with
// Shift. Nothing for other keys or other modifiers.
std::optional<QPoint> ArrowStep(int key, Qt::KeyboardModifiers modifiers);

// Watches the controls that type no text and hands every arrow key pressed
// there to move, before the control would use it to move the focus.
class FrameKeys : public QObject {
public:
    FrameKeys(std::function<void(QPoint step)> move, QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(QPoint)> move_;
};

} // namespace quenz
