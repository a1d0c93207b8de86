#pragma once

#include "calibration/CenterPoint.h"
#include "pictures/Picture.h"
#include "window/LoupeImage.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QTimer>
#include <QWidget>

namespace quenz {

// A magnified view of the picture around one center pixel, with a crosshair
// that leaves that pixel itself uncovered. It stays up while held, and hides
// itself a moment after the last call to showAround or the last release.
class Loupe : public QWidget {
    Q_OBJECT

public:
    static constexpr int Span = loupe::Span;
    static constexpr int Zoom = loupe::Zoom;
    static constexpr int Border = loupe::Border;
    static constexpr int Side = loupe::Side;
    static constexpr int LingerMs = loupe::LingerMs;

    explicit Loupe(QWidget* parent);

    // pixels: the picture in center pixels (800x600 for a picture that fills
    // the view). at: where the loupe goes, in the parent's layout units.
    void showAround(const Picture& pixels, CenterPoint center, QPoint at);
    CenterPoint center() const { return center_; }
    // The layout rectangle, relative to the loupe, that shows the center pixel.
    static QRect CenterCell();

    // While the mouse button is held on the frame, or the frame has the
    // keyboard focus, the loupe stays up however long the frame rests.
    void setPointerHeld(bool held);
    void setFocusHeld(bool held);
    // Times the moment it stays after the last move; tests watch it run out.
    const QTimer* lingerTimer() const { return &linger_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void lingerOver();

    QImage image_; // window/LoupeImage.h's picture
    CenterPoint center_;
    QTimer linger_;
    bool pointerHeld_ = false;
    bool focusHeld_ = false;
};

} // namespace quenz
