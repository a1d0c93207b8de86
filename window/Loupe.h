#pragma once

#include "calibration/CenterPoint.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QTimer>
#include <QWidget>

namespace quenz {

// Where the loupe goes inside view: in the corner opposite the center, so it
// never covers the point it magnifies. All in layout units of the window.
QPoint LoupePlace(QRect view, QPoint center, QSize loupe);

// A magnified view of the picture around one center pixel, with a crosshair
// that leaves that pixel itself uncovered. It hides itself a moment after the
// last call to showAround.
class Loupe : public QWidget {
    Q_OBJECT

public:
    static constexpr int Span = 21;  // picture pixels across; odd, so one lies in the middle
    static constexpr int Zoom = 6;   // layout units per picture pixel
    static constexpr int Border = 1; // layout units
    static constexpr int Side = Span * Zoom + 2 * Border;
    static constexpr int LingerMs = 1000;

    explicit Loupe(QWidget* parent);

    // pixels: the picture in center pixels (800x600 for a picture that fills
    // the view). at: where the loupe goes, in the parent's layout units.
    void showAround(const QImage& pixels, CenterPoint center, QPoint at);
    CenterPoint center() const { return center_; }
    // The layout rectangle, relative to the loupe, that shows the center pixel.
    static QRect CenterCell();

    // While held, the loupe stays up however long the frame rests.
    void setHeld(bool held);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void lingerOver();

    QImage zoomed_; // the pixels around the center, Zoom layout units each
    CenterPoint center_;
    QTimer linger_;
    bool held_ = false;
};

} // namespace quenz
