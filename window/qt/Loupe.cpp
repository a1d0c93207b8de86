#include "window/qt/Loupe.h"

#include <QPainter>
#include <cstdint>
#include <optional>
#include <vector>

namespace quenz {

Loupe::Loupe(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(Side, Side);
    // Stays hidden until showAround has supplied an image, since an opaque widget must paint its
    // whole area.
    hide();
    linger_.setSingleShot(true);
    linger_.setInterval(LingerMs);
    connect(&linger_, &QTimer::timeout, this, &Loupe::lingerOver);
}

QRect Loupe::CenterCell()
{
    const LayoutRect cell = loupe::CenterCell();
    return {cell.left, cell.top, cell.width, cell.height};
}

void Loupe::showAround(const Picture& pixels, CenterPoint center, QPoint at)
{
    center_ = center;
    const std::vector<std::uint32_t> image = loupe::Image(
        [&pixels](int x, int y) -> std::optional<std::uint32_t> {
            if (x < 0 || y < 0 || x >= pixels.width || y >= pixels.height)
                return std::nullopt;
            return pixels.pixels[std::size_t(y) * std::size_t(pixels.width) + std::size_t(x)];
        },
        center);
    // 0xFFRRGGBB is QImage's own RGB32.
    image_ = QImage(reinterpret_cast<const uchar*>(image.data()), Side, Side, QImage::Format_RGB32)
                 .copy();
    move(at);
    show();
    update();
    linger_.start();
}

void Loupe::setPointerHeld(bool held)
{
    pointerHeld_ = held;
    // A release restarts the full delay; a hidden loupe needs no timer.
    if (!held && isVisible())
        linger_.start();
}

void Loupe::setFocusHeld(bool held)
{
    focusHeld_ = held;
    if (!held && isVisible())
        linger_.start();
}

void Loupe::lingerOver()
{
    if (pointerHeld_ || focusHeld_)
        linger_.start();
    else
        hide();
}

void Loupe::paintEvent(QPaintEvent*)
{
    QPainter(this).drawImage(0, 0, image_);
}

} // namespace quenz
