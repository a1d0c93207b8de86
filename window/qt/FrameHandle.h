#pragma once

#include <QLabel>
#include <QRect>
#include <QStaticText>

namespace quenz {

// The frame's grip, "按住移动": as large as the frame, but it shows and takes
// the mouse only inside the picture view, so it never covers a button.
class FrameHandle : public QLabel {
    Q_OBJECT

public:
    // view: the picture view, in the parent's layout units.
    FrameHandle(QWidget* parent, QRect view);

    // frame: in the parent's layout units.
    void place(QRect frame);

protected:
    // Its caption laid out once: a drag repaints the handle on every move.
    void paintEvent(QPaintEvent* event) override;

private:
    QRect view_;
    QStaticText caption_;
};

} // namespace quenz
