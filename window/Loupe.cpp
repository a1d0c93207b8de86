#include "window/Loupe.h"

#include <QPainter>
#include <algorithm>
#include <cstring>

namespace quenz {

namespace {

constexpr int Margin = 4; // layout units between the loupe and the view's edge

} // namespace

QPoint LoupePlace(QRect view, QPoint center, QSize loupe)
{
    const int x = center.x() <= view.center().x() ? view.right() - Margin - loupe.width() + 1
                                                  : view.left() + Margin;
    const int y = center.y() <= view.center().y() ? view.bottom() - Margin - loupe.height() + 1
                                                  : view.top() + Margin;
    return {x, y};
}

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
    constexpr int side = Span * Zoom;
    if (zoomed_.isNull())
        zoomed_ = QImage(side, side, QImage::Format_RGB32);
    const QRgb offPicture = qRgb(0x80, 0x80, 0x80);
    for (int row = 0; row < Span; ++row) {
        const int y = center.y - Span / 2 + row;
        auto* line = reinterpret_cast<QRgb*>(zoomed_.scanLine(row * Zoom));
        for (int column = 0; column < Span; ++column) {
            const int x = center.x - Span / 2 + column;
            const QRgb colour =
                pixels.valid(x, y) ? (pixels.pixel(x, y) | 0xFF000000u) : offPicture;
            std::fill_n(line + column * Zoom, Zoom, colour);
        }
        for (int copy = 1; copy < Zoom; ++copy)
            std::memcpy(zoomed_.scanLine(row * Zoom + copy), line, side * sizeof(QRgb));
    }
    move(at);
    show();
    update();
    linger_.start();
}

void Loupe::setHeld(bool held)
{
    held_ = held;
    if (!held && isVisible())
        linger_.start();
}

void Loupe::lingerOver()
{
    if (held_)
        linger_.start();
    else
        hide();
}

void Loupe::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect cells(Border, Border, Span * Zoom, Span * Zoom);
    painter.drawImage(cells.topLeft(), zoomed_);

    // The crosshair stops one pixel short of the center cell, so the pixel
    // the field names stays visible, framed by a square.
    const QRect cell = CenterCell();
    const int mid = cell.left() + Zoom / 2; // the cell's middle, in both axes
    painter.setPen(QPen(Qt::red, 1));
    painter.drawLine(cells.left(), mid, cell.left() - Zoom, mid);
    painter.drawLine(cell.right() + Zoom + 1, mid, cells.right(), mid);
    painter.drawLine(mid, cells.top(), mid, cell.top() - Zoom);
    painter.drawLine(mid, cell.bottom() + Zoom + 1, mid, cells.bottom());
    painter.drawRect(cell.adjusted(-1, -1, 0, 0));
    painter.setPen(QPen(Qt::black, 1));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace quenz
