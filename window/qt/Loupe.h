#pragma once

#include "window/LoupeImage.h"
#include "window/SessionView.h"

#include <QImage>
#include <QRect>
#include <QTimer>
#include <QWidget>

namespace quenz {

// The magnified view around one center pixel that the session draws
// (window/LoupeImage.h). The session decides when it lingers and when it goes.
class Loupe : public QWidget {
    Q_OBJECT

public:
    static constexpr int Span = loupe::Span;
    static constexpr int Zoom = loupe::Zoom;
    static constexpr int Border = loupe::Border;
    static constexpr int Side = loupe::Side;
    static constexpr int LingerMs = loupe::LingerMs;

    explicit Loupe(QWidget* parent);

    void showView(const LoupeView& view);
    CenterPoint center() const { return center_; }
    // The layout rectangle, relative to the loupe, that shows the center pixel.
    static QRect CenterCell();

    void setLinger(LingerTimer linger);
    // Times the moment it stays after the last move; tests watch it run out.
    const QTimer* lingerTimer() const { return &linger_; }

signals:
    void lingerOver();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    CenterPoint center_;
    QTimer linger_;
};

} // namespace quenz
