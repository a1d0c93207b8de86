#pragma once

#include <QRect>
#include <QWidget>

namespace quenz {

// Lies above the picture and the labels and below the buttons and fields, so
// the red frame covers exactly what the window itself draws, and only inside
// the picture view. Mouse events go through to the handle beneath.
class FrameOverlay : public QWidget {
public:
    // view: the picture view, in the parent's layout units.
    FrameOverlay(QWidget* parent, QRect view);

    // frame: the handle's rectangle in the parent's layout units, empty for
    // none; focused: whether the handle has the keyboard focus.
    void showFrame(QRect frame, bool focused);
    QRect frame() const { return frame_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateArea(QRect frame);

    QRect view_;
    QRect frame_;
    bool focused_ = false;
};

} // namespace quenz
