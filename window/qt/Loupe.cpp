#include "window/qt/Loupe.h"

#include <QPainter>
#include <algorithm>
#include <cstring>

namespace quenz {

Loupe::Loupe(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(Side, Side);
    hide();
    linger_.setSingleShot(true);
    linger_.setInterval(LingerMs);
    connect(&linger_, &QTimer::timeout, this, &Loupe::lingerOver);
}

QRect Loupe::CenterCell()
{
    const int at = Border + (Span / 2) * Zoom;
    return {at, at, Zoom, Zoom};
}

void Loupe::showAround(const QImage& pixels, CenterPoint center, QPoint at)
{
    center_ = center;
    // Magnified by hand, a block of Zoom x Zoom per pixel, so painting is a
    // plain copy; what lies off the picture stays grey rather than black.
    // The crosshair and the border are written into the same image, so
    // painting is one copy.
    if (image_.isNull())
        image_ = QImage(Side, Side, QImage::Format_RGB32);
    const QRgb offPicture = qRgb(0x80, 0x80, 0x80);
    for (int row = 0; row < Span; ++row) {
        const int y = center.y - Span / 2 + row;
        auto* line = reinterpret_cast<QRgb*>(image_.scanLine(Border + row * Zoom)) + Border;
        for (int column = 0; column < Span; ++column) {
            const int x = center.x - Span / 2 + column;
            const QRgb colour =
                pixels.valid(x, y) ? (pixels.pixel(x, y) | 0xFF000000u) : offPicture;
            std::fill_n(line + column * Zoom, Zoom, colour);
        }
        for (int copy = 1; copy < Zoom; ++copy)
            std::memcpy(reinterpret_cast<QRgb*>(image_.scanLine(Border + row * Zoom + copy)) +
                            Border,
                        line, Span * Zoom * sizeof(QRgb));
    }
    drawCrosshair();
    move(at);
    show();
    update();
    linger_.start();
}

void Loupe::setPointerHeld(bool held)
{
    pointerHeld_ = held;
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

void Loupe::drawCrosshair()
{
    const auto line = [this](int x1, int y1, int x2, int y2, QRgb colour) {
        for (int y = y1; y <= y2; ++y)
            std::fill_n(reinterpret_cast<QRgb*>(image_.scanLine(y)) + x1, x2 - x1 + 1, colour);
    };
    const auto frame = [&](QRect r, QRgb colour) {
        line(r.left(), r.top(), r.right(), r.top(), colour);
        line(r.left(), r.bottom(), r.right(), r.bottom(), colour);
        line(r.left(), r.top(), r.left(), r.bottom(), colour);
        line(r.right(), r.top(), r.right(), r.bottom(), colour);
    };
    // The crosshair stops one pixel short of the center cell, so the pixel
    // the field names stays visible, framed by a square.
    const QRgb red = qRgb(0xFF, 0x00, 0x00);
    const QRect cells(Border, Border, Span * Zoom, Span * Zoom);
    const QRect cell = CenterCell();
    const int mid = cell.left() + Zoom / 2; // the cell's middle, in both axes
    line(cells.left(), mid, cell.left() - Zoom, mid, red);
    line(cell.right() + Zoom + 1, mid, cells.right(), mid, red);
    line(mid, cells.top(), mid, cell.top() - Zoom, red);
    line(mid, cell.bottom() + Zoom + 1, mid, cells.bottom(), red);
    frame(cell.adjusted(-1, -1, 1, 1), red);
    frame(rect(), qRgb(0x00, 0x00, 0x00));
}

void Loupe::paintEvent(QPaintEvent*)
{
    QPainter(this).drawImage(0, 0, image_);
}

} // namespace quenz
